/*
 * Lets the user pick a goods category from a tree in a modal dialog and hands its code back.
 * ShowCategoryDialog() creates the dialog, has FormShow() build the tree before it opens, and
 * reads the selected node after it closes. FormShow() turns the flat category list into nodes by
 * working out a level for each code, then a parent, and sets the images when the tree is complete.
 * The confirm button and a double click both end in BitBtn1Click(), which marks the choice in
 * FChosen.
 */
#include "forms/FLQuery.h"
#include "ui_FLQuery.h"

#include "common/CodedTree.h"
#include "common/MsgBox.h"
#include "report/AnalysisLevels.h"
#include "app/PluginContext.h"

#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QStatusBar>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

TFenLQueryForm *FenLQueryForm = nullptr;

namespace {

// This text has no dash, so SplitSortStru() finds no code in it and the root cannot be chosen as a
// category.
const QString RootText = QStringLiteral("品类列表");
// Matches the size of m_levels, so a level found in that table lies between 1 and 10.
constexpr int LevelCount = 10;

// ImageList1: 0 the root, 1 a first-level category with children, 2 a deeper one with
// children, 3 a category without children, 4 the selected category.
const std::array<QPixmap, 5> &imageList()
{
    // The pictures are drawn on the first call and kept. Drawing them at program start would fail,
    // since QPixmap needs the GUI application to exist.
    static const std::array<QPixmap, 5> images = [] {
        std::array<QPixmap, 5> list;
        const QColor fills[5] = {QColor(0x20, 0x60, 0xc0), QColor(0xf0, 0xc0, 0x30), QColor(0xe0, 0xa0, 0x20),
                                 QColor(0xff, 0xff, 0xff), QColor(0xc0, 0x20, 0x20)};
        for (int i = 0; i < 5; ++i) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setPen(QColor(0x40, 0x40, 0x40));
            painter.setBrush(fills[i]);
            if (i == 3) {
                painter.drawRect(3, 1, 10, 13); // a sheet
                painter.drawLine(5, 5, 11, 5);
                painter.drawLine(5, 8, 11, 8);
            } else if (i == 0) {
                painter.drawRect(2, 2, 11, 11); // a book
                painter.drawLine(5, 2, 5, 13);
            } else {
                painter.drawRect(1, 5, 13, 8); // a folder with its tab
                painter.drawRect(1, 3, 5, 2);
            }
            list[size_t(i)] = pixmap;
        }
        return list;
    }();
    return images;
}

// The buttons' glyphs: a red tick and a red cross.
QIcon glyph(bool tick)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xd0, 0x10, 0x10), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (tick) {
        const QPointF points[] = {{3, 8}, {6.5, 12}, {13, 3.5}};
        painter.drawPolyline(points, 3);
    } else {
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return QIcon(pixmap);
}

// Counts the ancestors: the root has none and gives 0, a category directly under it gives 1.
int levelOf(const QTreeWidgetItem *node)
{
    int level = 0;
    for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        ++level;
    return level;
}

} // namespace

SortStru SplitSortStru(const QString &text)
{
    SortStru result;
    if (text.isEmpty())
        return result;
    // The cut is made at the first dash, so a description may hold more of them:
    // "0102-Soft-drinks" gives the code "0102" and the description "Soft-drinks".
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        result.Desc = text;
        return result;
    }
    result.Code = text.left(dash);
    result.Desc = text.mid(dash + 1);
    return result;
}

TFenLQueryForm::TFenLQueryForm(QWidget *parent)
    : QDialog(parent), ui(new Ui::FenLQueryForm)
{
    ui->setupUi(this);

    // The object names given to the two labels are what statusPanel() searches for, so name and
    // index must stay in step.
    auto *hint = new QLabel(QStringLiteral("提示信息"), ui->StatusBar1);
    hint->setObjectName(QStringLiteral("StatusPanel0"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setFixedWidth(60);
    auto *count = new QLabel(ui->StatusBar1);
    count->setObjectName(QStringLiteral("StatusPanel1"));
    count->setFixedWidth(50);
    ui->StatusBar1->addWidget(hint);
    ui->StatusBar1->addWidget(count);

    ui->tvwView->setFocusPolicy(Qt::StrongFocus);
    // The selection stays visible when the tree loses the focus.
    QPalette palette = ui->tvwView->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    ui->tvwView->setPalette(palette);
    ui->tvwView->sortByColumn(0, Qt::AscendingOrder);
    // A double click anywhere in the tree, on a node or not, acts on the selected node.
    ui->tvwView->viewport()->installEventFilter(this);
    ui->BitBtn1->setIcon(glyph(true));
    ui->BitBtn4->setIcon(glyph(false));
}

TFenLQueryForm::~TFenLQueryForm() { delete ui; }

// Returns null for an index other than 0 and 1, as no label has such a name.
QLabel *TFenLQueryForm::statusPanel(int index) const
{
    return ui->StatusBar1->findChild<QLabel *>(QStringLiteral("StatusPanel") + QString::number(index));
}

QTreeWidgetItem *TFenLQueryForm::selectedNode() const
{
    const QList<QTreeWidgetItem *> selected = ui->tvwView->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TFenLQueryForm::FormShow()
{
    // A blank setting ends the method here, before the tree and m_levels are touched.
    const QString levels = readCategoryLevelSetting(PluginDatabaseName());
    if (levels.trimmed().isEmpty()) {
        ShowErrorMsg(QStringLiteral("未设置品类系统参数！"));
        return;
    }

    m_levels = categoryLevelTable(levels);

    QTreeWidget *tree = ui->tvwView;
    tree->setSortingEnabled(false); // sorted once when complete
    tree->clear();
    auto *root = new QTreeWidgetItem(tree, QStringList{RootText});
    // The root's selected image has to be set here, because tvwViewGetSelectedIndex() passes over
    // a node without a parent. Its normal image is worked out again in applyImages().
    root->setData(0, ImageIndexRole, 0);
    root->setData(0, SelectedIndexRole, 0);

    const std::vector<CategoryEntry> categories = readCategories(PluginDatabaseName());
    statusPanel(1)->setText(QString::number(categories.size()));

    std::vector<QString> texts;
    std::vector<CodedEntry> entries;
    for (const CategoryEntry &category : categories) {
        texts.push_back(category.code + QLatin1Char('-') + category.description);
        // The first level whose cumulative length is the code's; 0 (unknown) for none.
        const auto found = std::find(m_levels.begin(), m_levels.end(), category.depth);
        // With a table starting 2, 4, 7, a depth of 4 is found at index 1 and gives level 2, while
        // a depth of 5 is not found and gives 0.
        const int level = found == m_levels.end() ? 0 : int(found - m_levels.begin()) + 1;
        entries.push_back({SplitSortStru(texts.back()).Code, level});
    }
    const std::vector<int> parents = codedTreeParents(entries, LevelCount, EmptyParentCode::MatchesNone);
    std::vector<QTreeWidgetItem *> nodes;
    nodes.reserve(texts.size());
    // A negative parent index hangs the node under the root: parents of -1, 0, 0 put the first
    // entry there and the next two below it. Any other index must be smaller than i, because nodes
    // holds just the items added so far.
    for (size_t i = 0; i < texts.size(); ++i)
        nodes.push_back(addNode(parents[i] < 0 ? root : nodes[size_t(parents[i])], texts[i]));
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);
    tree->expandAll();
    // Images depend on a node's depth and on whether it has children, so they can be set only
    // after the whole tree is linked.
    applyImages(root);

    // The tree is sorted by now, so child 0 is the first category in display order. With no
    // categories the root is selected, which BitBtn1Click() refuses.
    QTreeWidgetItem *selected = root->childCount() > 0 ? root->child(0) : root;
    tree->setCurrentItem(selected);
    selected->setSelected(true);
    tvwViewGetSelectedIndex(selected);
    tree->setFocus();
}

QTreeWidgetItem *TFenLQueryForm::addNode(QTreeWidgetItem *parent, const QString &text)
{
    return new QTreeWidgetItem(parent, QStringList{text});
}

int TFenLQueryForm::tvwViewGetImageIndex(const QTreeWidgetItem *node) const
{
    // The test for children comes first, so a root without categories also gets image 3. Otherwise
    // the level decides, capped at 2: a node at level 5 with children gets image 2.
    if (node->childCount() == 0)
        return 3;
    return std::min(levelOf(node), 2);
}

void TFenLQueryForm::tvwViewGetSelectedIndex(QTreeWidgetItem *node)
{
    if (node->parent())
        node->setData(0, SelectedIndexRole, 4);
}

// The tree is fixed once built, so each node's images are set once rather than asked for
// at every paint: the normal picture by its image index, the selected one by its selected index.
void TFenLQueryForm::applyImages(QTreeWidgetItem *node)
{
    node->setData(0, ImageIndexRole, tvwViewGetImageIndex(node));
    tvwViewGetSelectedIndex(node);
    QIcon icon(imageList()[size_t(node->data(0, ImageIndexRole).toInt())]);
    // The second pixmap is stored for the selected mode, so the view switches pictures by itself
    // when the selection moves.
    icon.addPixmap(imageList()[size_t(node->data(0, SelectedIndexRole).toInt())], QIcon::Selected);
    node->setIcon(0, icon);
    for (int i = 0; i < node->childCount(); ++i)
        applyImages(node->child(i));
}

void TFenLQueryForm::BitBtn1Click()
{
    const QTreeWidgetItem *node = selectedNode();
    // With no selection or with the root selected the dialog stays open and FChosen keeps its
    // value.
    if (!node || SplitSortStru(node->text(0)).Code.isEmpty()) {
        ShowInfoMsg(QStringLiteral("请选择品类！"));
        return;
    }
    // Set before accept(), because ShowCategoryDialog() returns this value once exec() has ended.
    FChosen = -1;
    accept();
}

void TFenLQueryForm::tvwViewDblClick() { BitBtn1Click(); }

void TFenLQueryForm::BitBtn4Click()
{
    // Escape and the close box do not pass through here; for them the 0 set by
    // ShowCategoryDialog() still stands.
    FChosen = 0;
    reject();
}

bool TFenLQueryForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->tvwView->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The press of the double click has already selected the node under the pointer.
        tvwViewDblClick();
        // Returning true keeps the event from the tree, which by default would expand or collapse
        // the node on a double click.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFenLQueryForm::FormClose() {}

void TFenLQueryForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

int ShowCategoryDialog(QString &code)
{
    TApplication *application = Application();
    QWidget *owner = application && application->mdiArea() ? application->mdiArea()->window() : nullptr;
    auto dialog = std::make_unique<TFenLQueryForm>(owner);
    FenLQueryForm = dialog.get();
    // Declared after dialog and therefore run before it is destroyed, so FenLQueryForm never
    // points to a deleted form, even when FormShow() throws.
    const auto reset = qScopeGuard([] { FenLQueryForm = nullptr; });

    dialog->FChosen = 0;
    // Built before the dialog opens: a bad level setting or a database error then never
    // shows an empty dialog, and passes to the caller with the dialog destroyed.
    dialog->FormShow();
    dialog->exec();
    const QTreeWidgetItem *node = dialog->selectedNode();
    // The closed dialog still owns its nodes, so the selection can be read. code is overwritten
    // after a cancel as well; a return value of -1 is what marks a choice.
    code = node ? SplitSortStru(node->text(0)).Code : QString();
    return dialog->FChosen;
}
