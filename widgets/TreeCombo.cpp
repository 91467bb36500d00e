#include "widgets/TreeCombo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QStylePainter>
#include <QProxyStyle>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWheelEvent>

#include <vector>

namespace {

constexpr int NodeIndexRole = Qt::UserRole + 1;
constexpr int VisibleRows = 8;

// The drop-down as a list under the box, so that it honours the eight visible rows; the
// styles that place the popup over the box instead show every row.
class ListPopupStyle : public QProxyStyle {
public:
    explicit ListPopupStyle(const QString &baseKey) : QProxyStyle(baseKey) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

class TreeCombo::Private {
public:
    QStandardItemModel *model = nullptr;
    QTreeView *tree = nullptr;
    std::vector<QStandardItem *> nodes; // adding order
    QList<QPersistentModelIndex> announced; // the nodes textChanged last reported (they may be gone since)
    bool adding = false;
    bool checkable = false;
    bool ticking = false; // while a tick changes the box's own choice
    QString typed;            // the prefix typed so far
    QElapsedTimer typing;     // since its last character
};

TreeCombo::TreeCombo(QWidget *parent) : QComboBox(parent), d(new Private)
{
    auto *style = new ListPopupStyle(QApplication::style()->name());
    style->setParent(this);
    setStyle(style);

    d->model = new QStandardItemModel(this);
    d->tree = new QTreeView(this);
    d->tree->setObjectName(QStringLiteral("treeView"));
    d->tree->setHeaderHidden(true);
    d->tree->setUniformRowHeights(true);
    d->tree->setSortingEnabled(false);
    d->tree->setItemsExpandable(false);
    d->tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    setModel(d->model);
    setView(d->tree);
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(VisibleRows);

    connect(this, &QComboBox::currentIndexChanged, this, &TreeCombo::announce);
    // Choosing the node that is already current changes no index, but still ends a choice
    // of several.
    connect(this, &QComboBox::activated, this, [this] {
        if (!d->ticking && !checkedNodes().isEmpty()) {
            clearTicks();
            announceIfChanged();
        }
    });
    // Ahead of the popup's own handling, which would take a click on a check box for a choice.
    d->tree->viewport()->installEventFilter(this);
    d->tree->installEventFilter(this);
}

TreeCombo::~TreeCombo()
{
    disconnect(this, &QComboBox::currentIndexChanged, this, &TreeCombo::announce);
    delete d;
}

QTreeView *TreeCombo::treeView() const
{
    return d->tree;
}

void TreeCombo::clearNodes()
{
    d->nodes.clear();
    d->model->clear();
    announce();
}

TreeCombo::Node *TreeCombo::appendNode(QStandardItem *parent, const QString &text)
{
    auto *node = new QStandardItem(text);
    node->setEditable(false);
    if (d->checkable) {
        node->setCheckable(true);
        node->setCheckState(Qt::Unchecked);
    }
    node->setData(int(d->nodes.size()), NodeIndexRole);
    const bool hadChoice = selectedNode() != nullptr;
    d->adding = true;
    parent->appendRow(node);
    d->adding = false;
    d->nodes.push_back(node);
    // A combo box chooses its first row by itself when it gets one; a node is chosen only
    // by the user or by setText.
    if (!hadChoice && currentIndex() >= 0) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(-1);
    }
    return node;
}

TreeCombo::Node *TreeCombo::addTopNode(const QString &text)
{
    return appendNode(d->model->invisibleRootItem(), text);
}

TreeCombo::Node *TreeCombo::addChildNode(Node *parent, const QString &text)
{
    if (!parent || parent->model() != d->model)
        return nullptr;
    return appendNode(parent, text);
}

int TreeCombo::nodeCount() const
{
    return int(d->nodes.size());
}

TreeCombo::Node *TreeCombo::nodeAt(int index) const
{
    if (index < 0 || index >= int(d->nodes.size()))
        return nullptr;
    return d->nodes[size_t(index)];
}

QString TreeCombo::nodeText(const Node *node)
{
    return node ? node->text() : QString();
}

QString TreeCombo::Text() const
{
    const QList<Node *> checked = checkedNodes();
    if (checked.size() < 2)
        return currentText();
    QStringList texts;
    for (const Node *node : checked)
        texts << node->text();
    return texts.join(QStringLiteral("、"));
}

void TreeCombo::setText(const QString &text)
{
    for (QStandardItem *node : d->nodes) {
        if (node->text() == text) {
            selectNode(node);
            return;
        }
    }
    selectNode(nullptr);
}

TreeCombo::Node *TreeCombo::selectedNode() const
{
    // The box's current item may lie anywhere in the tree; its own index says which node.
    const QVariant index = currentData(NodeIndexRole);
    return index.isValid() ? nodeAt(index.toInt()) : nullptr;
}

void TreeCombo::selectNode(Node *node)
{
    // Chosen alone, also when it is the current node already.
    d->ticking = true;
    clearTicks();
    if (!node || node->model() != d->model) {
        setCurrentIndex(-1);
    } else {
        // The box chooses rows under its root index; pointing the root at the node's parent
        // for the moment makes any node choosable.
        const QModelIndex index = node->index();
        setRootModelIndex(index.parent());
        setCurrentIndex(index.row());
        setRootModelIndex(QModelIndex());
    }
    d->ticking = false;
    announceIfChanged();
}

void TreeCombo::announce()
{
    if (d->adding || d->ticking)
        return;
    // A node chosen alone ends a choice of several.
    clearTicks();
    announceIfChanged();
}

void TreeCombo::announceIfChanged()
{
    QList<QPersistentModelIndex> chosen;
    for (Node *node : chosenNodes())
        chosen << QPersistentModelIndex(node->index());
    if (chosen == d->announced)
        return;
    d->announced = chosen;
    Q_EMIT textChanged(Text());
}

void TreeCombo::setNodesCheckable(bool checkable)
{
    d->checkable = checkable;
    for (QStandardItem *node : d->nodes) {
        node->setCheckable(checkable);
        if (checkable)
            node->setCheckState(Qt::Unchecked);
        else
            node->setData(QVariant(), Qt::CheckStateRole);
    }
    announceIfChanged();
    update();
}

bool TreeCombo::nodesCheckable() const { return d->checkable; }

QList<TreeCombo::Node *> TreeCombo::checkedNodes() const
{
    QList<Node *> checked;
    if (!d->checkable)
        return checked;
    for (QStandardItem *node : d->nodes)
        if (node->checkState() == Qt::Checked)
            checked << node;
    return checked;
}

QList<TreeCombo::Node *> TreeCombo::chosenNodes() const
{
    QList<Node *> chosen = checkedNodes();
    if (chosen.isEmpty())
        if (Node *node = selectedNode())
            chosen << node;
    return chosen;
}

void TreeCombo::setCheckedNodes(const QList<Node *> &nodes)
{
    if (!d->checkable)
        return;
    d->ticking = true;
    for (QStandardItem *node : d->nodes)
        node->setCheckState(nodes.contains(node) ? Qt::Checked : Qt::Unchecked);
    // The first ticked node is the current one, so that one tick chooses as selectNode does.
    const QList<Node *> checked = checkedNodes();
    if (!checked.isEmpty() && checked.first() != selectedNode()) {
        const QModelIndex index = checked.first()->index();
        setRootModelIndex(index.parent());
        setCurrentIndex(index.row());
        setRootModelIndex(QModelIndex());
    }
    d->ticking = false;
    setToolTip(checked.size() > 1 ? Text() : QString());
    announceIfChanged();
    update();
}

void TreeCombo::toggleTick(Node *node)
{
    if (!node || !d->checkable)
        return;
    QList<Node *> checked = checkedNodes();
    // The first tick adds to what was chosen alone until then.
    if (checked.isEmpty())
        if (Node *current = selectedNode(); current && current != node)
            checked << current;
    if (checked.contains(node))
        checked.removeAll(node);
    else
        checked << node;
    setCheckedNodes(checked);
}

void TreeCombo::clearTicks()
{
    if (!d->checkable)
        return;
    for (QStandardItem *node : d->nodes)
        if (node->checkState() != Qt::Unchecked)
            node->setCheckState(Qt::Unchecked);
    setToolTip(QString());
}

void TreeCombo::paintEvent(QPaintEvent *event)
{
    if (checkedNodes().size() < 2) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = Text();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool TreeCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (!d->checkable)
        return QComboBox::eventFilter(watched, event);
    if (watched == d->tree->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = d->tree->indexAt(mouse->position().toPoint());
        if (index.isValid()) {
            QStyleOptionViewItem option;
            option.initFrom(d->tree);
            option.rect = d->tree->visualRect(index);
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            const QRect box = d->tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, d->tree);
            // Up to the text, so that a click beside the small box counts as well.
            const QRect area(option.rect.left(), option.rect.top(), box.right() + 3 - option.rect.left(),
                             option.rect.height());
            if (area.contains(mouse->position().toPoint())) {
                if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
                    toggleTick(d->model->itemFromIndex(index));
                return true;
            }
        }
    }
    if (watched == d->tree && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        toggleTick(d->model->itemFromIndex(d->tree->currentIndex()));
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void TreeCombo::showPopup()
{
    d->tree->expandAll();
    QComboBox::showPopup();
    widenPopupToNodes();
    if (Node *node = selectedNode()) {
        d->tree->setCurrentIndex(node->index());
        d->tree->scrollTo(node->index());
    }
}

void TreeCombo::widenPopupToNodes()
{
    // The box sizes its popup for the top rows only; nested nodes sit further right and
    // would be cut to "0101…", so the popup grows to the widest node, within the screen.
    QWidget *popup = d->tree->window();
    if (popup == window())
        return;
    const QFontMetrics metrics(d->tree->font());
    const int itemMargins = 2 * (d->tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, d->tree) + 1);
    int widest = 0;
    for (const QStandardItem *node : d->nodes) {
        int depth = 1; // the root is decorated too
        for (const QStandardItem *parent = node->parent(); parent; parent = parent->parent())
            ++depth;
        widest = qMax(widest, depth * d->tree->indentation() + metrics.horizontalAdvance(node->text()) + itemMargins);
    }
    const int chrome = popup->width() - d->tree->viewport()->width(); // frames and the scroll bar
    if (widest + chrome <= popup->width())
        return;
    QRect geometry = popup->geometry();
    geometry.setWidth(widest + chrome);
    if (const QScreen *screen = popup->screen()) {
        const QRect available = screen->availableGeometry();
        if (geometry.right() > available.right())
            geometry.moveRight(available.right());
        if (geometry.left() < available.left())
            geometry.setLeft(available.left());
    }
    popup->setGeometry(geometry);
}

TreeCombo::Node *TreeCombo::nextInTree(Node *node) const
{
    QStandardItem *root = d->model->invisibleRootItem();
    if (!node)
        return root->rowCount() > 0 ? root->child(0) : nullptr;
    if (node->rowCount() > 0)
        return node->child(0);
    while (node) {
        QStandardItem *parent = node->parent() ? node->parent() : root;
        const int row = node->row();
        if (row + 1 < parent->rowCount())
            return parent->child(row + 1);
        if (parent == root)
            return nullptr;
        node = parent;
    }
    return nullptr;
}

TreeCombo::Node *TreeCombo::previousInTree(Node *node) const
{
    if (!node)
        return nullptr;
    QStandardItem *root = d->model->invisibleRootItem();
    QStandardItem *parent = node->parent() ? node->parent() : root;
    const int row = node->row();
    if (row == 0)
        return parent == root ? nullptr : parent;
    QStandardItem *previous = parent->child(row - 1);
    while (previous->rowCount() > 0)
        previous = previous->child(previous->rowCount() - 1);
    return previous;
}

TreeCombo::Node *TreeCombo::lastInTree() const
{
    QStandardItem *item = d->model->invisibleRootItem();
    if (item->rowCount() == 0)
        return nullptr;
    while (item->rowCount() > 0)
        item = item->child(item->rowCount() - 1);
    return item;
}

void TreeCombo::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
        QComboBox::keyPressEvent(event);
        return;
    }
    Node *current = selectedNode();
    Node *target = nullptr;
    switch (event->key()) {
    case Qt::Key_Down:
        target = nextInTree(current);
        break;
    case Qt::Key_Up:
        target = previousInTree(current);
        break;
    case Qt::Key_Home:
        target = nextInTree(nullptr);
        break;
    case Qt::Key_End:
        target = lastInTree();
        break;
    case Qt::Key_PageDown:
        target = current;
        for (int i = 0; i < VisibleRows; ++i)
            if (Node *next = nextInTree(target))
                target = next;
        break;
    case Qt::Key_PageUp:
        target = current;
        for (int i = 0; i < VisibleRows && target; ++i)
            if (Node *previous = previousInTree(target))
                target = previous;
        break;
    default:
        if (chooseByTyping(event->text())) {
            event->accept();
            return;
        }
        QComboBox::keyPressEvent(event);
        return;
    }
    if (target && target != current)
        selectNode(target);
    event->accept();
}

bool TreeCombo::chooseByTyping(const QString &text)
{
    // Space keeps its meaning of dropping the tree down.
    if (text.isEmpty() || !text.at(0).isPrint() || text == QLatin1String(" "))
        return false;
    // Characters typed in quick succession make one prefix, as in any list.
    if (!d->typing.isValid() || d->typing.elapsed() > QApplication::keyboardInputInterval())
        d->typed.clear();
    d->typing.start();
    d->typed += text;
    // The whole tree is searched in the order it shows, not only the top nodes the box holds
    // as its rows.
    for (const QString &prefix : {d->typed, text}) {
        for (Node *node = nextInTree(nullptr); node; node = nextInTree(node)) {
            if (node->text().startsWith(prefix, Qt::CaseInsensitive)) {
                if (node != selectedNode())
                    selectNode(node);
                if (prefix != d->typed)
                    d->typed = prefix;
                return true;
            }
        }
    }
    d->typed.clear();
    return true;
}

void TreeCombo::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    Node *current = selectedNode();
    Node *target = delta < 0 ? nextInTree(current) : delta > 0 ? previousInTree(current) : nullptr;
    if (target)
        selectNode(target);
    event->accept();
}
