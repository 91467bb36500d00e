#include "platform/TreeCombo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPersistentModelIndex>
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
    QPersistentModelIndex announced;   // the node textChanged last reported
    bool announcedNode = false;        // whether that was a node at all (it may be gone since)
    bool adding = false;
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
    return currentText();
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
    if (!node || node->model() != d->model) {
        setCurrentIndex(-1);
        return;
    }
    // The box chooses rows under its root index; pointing the root at the node's parent
    // for the moment makes any node choosable.
    const QModelIndex index = node->index();
    setRootModelIndex(index.parent());
    setCurrentIndex(index.row());
    setRootModelIndex(QModelIndex());
}

void TreeCombo::announce()
{
    if (d->adding)
        return;
    Node *node = selectedNode();
    const QModelIndex index = node ? node->index() : QModelIndex();
    const bool isNode = index.isValid();
    if (isNode == d->announcedNode && (!isNode || index == d->announced))
        return;
    d->announced = index;
    d->announcedNode = isNode;
    Q_EMIT textChanged(Text());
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
