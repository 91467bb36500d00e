/*
 * Shows the rows of a TQuery in a table with sortable titles, frozen columns at the left and a
 * footer row of sums. The dataset and the columns go to a model, whose reload signal brings the
 * views, the current row and the footer up to date. The main header is the authority on column
 * order, width and visibility; changes to it are carried over to a second table laid over the left
 * edge. Sorting is left to the dataset, which receives the grid's keys as its row order. The
 * current row is passed both ways between grid and dataset, with flags that stop each change from
 * coming back as an echo.
 */
#include "widgets/DBGridEh.h"

#include "db/DataSetSums.h"
#include "db/TField.h"
#include "db/TQuery.h"
#include "widgets/DBGridEhFooter.h"
#include "widgets/DBGridEhHeader.h"
#include "widgets/DBGridEhModel.h"

#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace {

// Also the width of a column declared with none, which setColumns gives the header's default size.
constexpr int DefaultColumnWidth = ReportColumn::DefaultWidth;

} // namespace

// The grid's state, deleted in its destructor. The widgets, the model and the grid's own sums are
// children of Qt parents, so deleting this object does not delete them.
class DBGridEh::Private {
public:
    DBGridEhModel *model = nullptr;
    DBGridEhHeader *header = nullptr;
    QTableView *frozen = nullptr;
    DBGridEhHeader *frozenHeader = nullptr;
    DBGridEhFooter *footer = nullptr;
    // The dataset is not owned; the pointer turns null by itself when the dataset is destroyed.
    QPointer<TQuery> dataSet;
    QColor color;
    QColor footerColor;
    // The grid sums its footer columns itself unless it is given the sums of its owner.
    DataSetSums *ownSums = nullptr;
    // Points at ownSums or at the owner's sums. An owner's object may be destroyed first, which
    // leaves null here, so the footer methods test it.
    QPointer<DataSetSums> sums;
    // Set while updateGeometries runs the base layout and changes the margins, either of which can
    // call it again.
    bool layingOut = false;
    // Set while the grid moves the current row in its own selection or in the dataset, so the
    // answering signal is ignored.
    bool syncingCurrent = false;
    // Set while setColumns sizes and hides sections, so those steps are not noted in the model as
    // changes of a section's state.
    bool applyingColumns = false;
    bool syncingFrozen = false;
    bool rowsKeptOut = false; // some row was kept out of sight since the last reload
    int frozenLogical = -2; // -2: the frozen view's columns are not set up yet
    // In order of precedence; the place in the list is also the number shown in the title.
    std::vector<DataSetOrder::Key> sortKeys;
    DataSetOrder::Groups sortGroups;
    int frozenCount = 1;
    QList<int> frozenSet; // the logical columns the frozen view shows, the first of them frozenLogical
    // Measured on the main header, so it holds even before the overlay's own sections have been
    // brought up to date.
    int frozenWidth() const
    {
        int width = 0;
        for (const int logical : frozenSet)
            width += header->sectionSize(logical);
        return width;
    }
};

DBGridEh::DBGridEh(QWidget *parent) : QTableView(parent), d(new Private)
{
    d->model = new DBGridEhModel(this);
    d->ownSums = new DataSetSums(this);
    // Points sums at ownSums. The footer does not exist yet, which is why setSums tests for it.
    setSums(nullptr);
    d->header = new DBGridEhHeader(this);
    d->header->setObjectName(QStringLiteral("titles"));
    setHorizontalHeader(d->header);
    // Creates the selection model that the frozen view is to share and that the connections below
    // need, so it has to come before both.
    setModel(d->model);

    d->header->setSectionsClickable(false);
    d->header->setHighlightSections(false);
    d->header->setMinimumSectionSize(8);
    d->header->setDefaultSectionSize(DefaultColumnWidth);
    connect(d->header, &DBGridEhHeader::titleClicked, this, &DBGridEh::sortByTitle);
    d->header->setSectionResizeMode(QHeaderView::Interactive);
    d->header->setStretchLastSection(false);

    verticalHeader()->hide();
    // Removes the style's minimum, so the height computed from the font applies even where it is
    // smaller.
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    d->color = palette().color(QPalette::Base);
    d->footerColor = palette().color(QPalette::Button);

    // The frozen column: a second view over the same model and selection laid over the
    // grid's left edge, showing only that column and following the grid's vertical scroll.
    d->frozen = new QTableView(this);
    d->frozen->setObjectName(QStringLiteral("frozenView"));
    d->frozenHeader = new DBGridEhHeader(d->frozen);
    d->frozen->setHorizontalHeader(d->frozenHeader);
    d->frozen->setModel(d->model);
    // setModel has just given the frozen view a selection model of its own. Replacing it does not
    // delete it, so it is kept at hand and deleted here. With the shared one, a cell selected in
    // either view is selected in both.
    QItemSelectionModel *ownSelection = d->frozen->selectionModel();
    d->frozen->setSelectionModel(selectionModel());
    delete ownSelection;
    d->frozenHeader->setSectionsClickable(false);
    d->frozenHeader->setHighlightSections(false);
    connect(d->frozenHeader, &DBGridEhHeader::titleClicked, this, &DBGridEh::sortByTitle);
    d->frozenHeader->setMinimumSectionSize(8);
    d->frozenHeader->setStretchLastSection(false);
    d->frozen->verticalHeader()->hide();
    d->frozen->verticalHeader()->setMinimumSectionSize(0);
    d->frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Keyboard focus stays with the grid, so keys are handled in one place.
    d->frozen->setFocusPolicy(Qt::NoFocus);
    d->frozen->setFrameShape(QFrame::NoFrame);
    d->frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->frozen->setSelectionMode(QAbstractItemView::SingleSelection);
    d->frozen->setSelectionBehavior(QAbstractItemView::SelectItems);
    d->frozen->setTabKeyNavigation(false);
    d->frozen->setWordWrap(false);
    d->frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->frozen->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    d->frozen->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Puts the overlay above the viewport; otherwise the scrolled cells would cover it.
    viewport()->stackUnder(d->frozen);

    d->footer = new DBGridEhFooter(this);

    applyRowHeight();

    // The two bars drive each other. This comes to rest because setValue emits nothing when the
    // value is unchanged.
    connect(d->frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, d->frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // The frozen column sizes its own range by pixels; it takes the grid's whole rows.
    connect(d->frozen->verticalScrollBar(), &QAbstractSlider::rangeChanged, this, [this] { followVerticalRange(); });
    // A position between two rows, as bringing a row into view at the bottom or dragging
    // leaves it, moves on to the next whole row: the top row is never cut under the titles,
    // and a row brought in at the bottom stays in view.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int value) {
        const int row = qMax(1, verticalHeader()->defaultSectionSize());
        if (value % row != 0)
            verticalScrollBar()->setValue(qMin(verticalScrollBar()->maximum(), (value / row + 1) * row));
    });
    // Sections resized by the user and by code both arrive here, so the overlay's widths and the
    // footer's cells follow either.
    connect(d->header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Hiding a section reports it as resized to nothing before it counts as hidden.
        if (!d->applyingColumns)
            d->model->noteSectionState(logical, size, size > 0);
        syncFrozenColumn();
        d->footer->update();
    });
    connect(d->header, &QHeaderView::sectionMoved, this, [this] {
        syncFrozenColumn();
        d->footer->update();
    });
    connect(d->frozenHeader, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Only the user's resizing in the overlay goes back to the grid; the overlay's own
        // set-up restores old sizes as it shows and hides columns.
        if (!d->syncingFrozen && d->frozenSet.contains(logical) && size > 0)
            d->header->resizeSection(logical, size);
    });
    connect(d->model, &DBGridEhModel::reloaded, this, &DBGridEh::dataReloaded);
    // Both views share the selection model, so this one connection also covers clicks in the
    // frozen columns.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { gridRowChanged(current); });

    syncFrozenColumn();
}

// The handlers use d, and the base class and the child objects are torn down only after this body.
// Their signals are cut off first, so none of these handlers runs on deleted state.
DBGridEh::~DBGridEh()
{
    disconnect(d->model, nullptr, this, nullptr);
    disconnect(selectionModel(), nullptr, this, nullptr);
    disconnect(d->header, nullptr, this, nullptr);
    disconnect(d->frozenHeader, nullptr, this, nullptr);
    disconnect(d->frozen->verticalScrollBar(), nullptr, this, nullptr);
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
    if (d->dataSet)
        disconnect(d->dataSet, nullptr, this, nullptr);
    delete d;
    d = nullptr;
}

// The stored sort order moves with the grid: it is taken off the old dataset and put on the new
// one before the model gets it, so the model first meets the rows already ordered.
void DBGridEh::setDataSet(TQuery *dataSet)
{
    if (d->dataSet == dataSet)
        return;
    if (d->dataSet) {
        disconnect(d->dataSet, nullptr, this, nullptr);
        // The order is the grid's: a dataset it no longer shows goes back to its own.
        if (!d->sortKeys.empty())
            d->dataSet->setRowOrder(DataSetOrder());
    }
    d->dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &TQuery::currentChanged, this, &DBGridEh::dataSetRowChanged);
        if (!d->sortKeys.empty())
            dataSet->setRowOrder(DataSetOrder(d->sortKeys, d->sortGroups));
    }
    // Kept up to date even while an owner's sums are shown, so setSums(nullptr) can go back to
    // them at once.
    d->ownSums->setDataSet(dataSet);
    d->model->setDataSet(dataSet);
}

// Keys equal to the present ones do nothing, so a listener may set the same keys again without
// starting a loop. The signal comes last, when rows and title marks already follow the new keys.
void DBGridEh::setSortKeys(const std::vector<DataSetOrder::Key> &keys)
{
    if (keys == d->sortKeys)
        return;
    d->sortKeys = keys;
    applySortOrder();
    Q_EMIT sortKeysChanged();
}

const std::vector<DataSetOrder::Key> &DBGridEh::sortKeys() const { return d->sortKeys; }

void DBGridEh::setSortGroups(const DataSetOrder::Groups &groups)
{
    // Kept even without sort keys, to be used once there are some. With none, the dataset's order
    // is not touched.
    d->sortGroups = groups;
    if (!d->sortKeys.empty())
        applySortOrder();
}

void DBGridEh::applySortOrder()
{
    if (d->dataSet)
        d->dataSet->setRowOrder(d->sortKeys.empty() ? DataSetOrder() : DataSetOrder(d->sortKeys, d->sortGroups));
    // The mark's number is the key's place counted from 1. A key whose field has no column still
    // sorts but gets no mark, so if that is the first of two keys, the second still shows 2.
    QHash<int, DBGridEhHeader::SortMark> marks;
    for (size_t k = 0; k < d->sortKeys.size(); ++k) {
        const int column = columnOfField(d->sortKeys[k].field);
        if (column >= 0)
            marks.insert(column, {d->sortKeys[k].descending, int(k) + 1});
    }
    d->header->setSortMarks(marks);
    d->frozenHeader->setSortMarks(marks);
}

void DBGridEh::sortByTitle(int column, Qt::KeyboardModifiers modifiers)
{
    const auto &columns = d->model->columns();
    if (column < 0 || column >= int(columns.size()))
        return;
    const QString field = columns[size_t(column)].fieldName;
    // Figures are looked at largest first; codes and names from the start of the alphabet.
    const TField *found = d->dataSet ? d->dataSet->FindField(field) : nullptr;
    // Any type other than the two text types counts as numeric here and starts descending. Without
    // a dataset or a matching field the sort starts ascending.
    const bool numeric = found && found->DataType() != TFieldType::String && found->DataType() != TFieldType::FixedChar;
    // A working copy: setSortKeys compares it with the stored keys and stores it if they differ.
    std::vector<DataSetOrder::Key> keys = d->sortKeys;
    const auto key = std::find_if(keys.begin(), keys.end(),
                                  [&](const DataSetOrder::Key &k) { return k.field.compare(field, Qt::CaseInsensitive) == 0; });
    // A key starts with descending equal to numeric, so being unequal means it was already turned
    // once. A number goes descending, ascending, then off; a text goes ascending, descending, then
    // off.
    const auto turnOrDrop = [&](std::vector<DataSetOrder::Key>::iterator at) {
        if (at->descending != numeric)
            keys.erase(at);
        else
            at->descending = !at->descending;
    };
    // With Shift the other keys stay: a new field joins at the end, a present one is turned or
    // dropped. A plain click does this only for the sole key; otherwise the clicked field replaces
    // them all.
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        if (key == keys.end())
            keys.push_back({field, numeric});
        else
            turnOrDrop(key);
    } else if (keys.size() == 1 && key == keys.begin()) {
        turnOrDrop(key);
    } else {
        keys = {{field, numeric}};
    }
    setSortKeys(keys);
}

// Null goes back to the grid's own sums. The old object is disconnected first, as its changes
// would otherwise go on refreshing the footer.
void DBGridEh::setSums(DataSetSums *sums)
{
    if (d->sums)
        disconnect(d->sums, nullptr, this, nullptr);
    d->sums = sums ? sums : d->ownSums;
    connect(d->sums, &DataSetSums::changed, this, [this] {
        if (d && d->footer) {
            d->footer->update();
            d->footer->requestFit();
        }
    });
    if (d->footer) {
        d->footer->update();
        d->footer->requestFit();
    }
}

DataSetSums *DBGridEh::sums() const
{
    return d->sums;
}

TQuery *DBGridEh::DataSet() const
{
    return d->dataSet;
}

// Replaces the columns together with their order, widths and visibility. The fields to be summed
// are handed over before the model changes, and the frozen view and the footer follow at the end,
// once the header is final.
void DBGridEh::setColumns(const std::vector<Column> &columns)
{
    d->applyingColumns = true;
    QStringList summed;
    for (const Column &column : columns)
        if (column.footer == FooterValueType::Sum)
            summed << column.fieldName;
    d->ownSums->setFields(summed);
    d->model->setColumns(columns);
    // New columns start in their declared order, whatever an earlier set was moved to.
    for (int i = 0; i < int(columns.size()); ++i) {
        // After step i the first i + 1 places hold columns 0 to i. A later column can then only
        // stand further right, so moving it does not disturb those already placed.
        const int visual = d->header->visualIndex(i);
        if (visual != i)
            d->header->moveSection(visual, i);
    }
    for (int i = 0; i < int(columns.size()); ++i) {
        const Column &c = columns[size_t(i)];
        // Shown before it is sized and hidden last, so a hidden column also has its declared width
        // when it is shown later.
        d->header->setSectionHidden(i, false);
        d->header->resizeSection(i, c.width > 0 ? c.width : d->header->defaultSectionSize());
        d->header->setSectionHidden(i, !c.visible);
    }
    d->applyingColumns = false;
    // Makes syncFrozenColumn set the overlay up again even if the column numbers are the same,
    // since they now belong to other columns.
    d->frozenLogical = -2;
    // The arrows go with their fields, wherever those stand now.
    applySortOrder();
    syncFrozenColumn();
    // A first or last footer column changes the room needed below the rows.
    updateGeometries();
    d->footer->update();
    d->footer->requestFit();
}

const std::vector<DBGridEh::Column> &DBGridEh::Columns() const
{
    return d->model->columns();
}

// Ignores case and returns the first match, or -1. A hidden column is found as well.
int DBGridEh::columnOfField(const QString &fieldName) const
{
    const auto &columns = d->model->columns();
    for (int i = 0; i < int(columns.size()); ++i)
        if (columns[size_t(i)].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString DBGridEh::footerText(int column) const
{
    const auto &columns = d->model->columns();
    if (column < 0 || column >= int(columns.size()) || columns[size_t(column)].footer != FooterValueType::Sum)
        return {};
    // Without a field in the dataset there is nothing to sum or to format, so the footer cell
    // stays empty.
    TField *field = d->model->fieldOf(column);
    if (!field)
        return {};
    const QVariant sum = d->sums ? d->sums->sum(field->FieldName()) : QVariant();
    // Formatted when shown, so a display format set after opening applies to the footer too.
    return sum.isValid() ? field->displayTextOf(sum) : QString();
}

// One row as soon as some column has a footer, even a hidden one, otherwise 0. The zero also hides
// the footer and removes the margin kept for it.
int DBGridEh::footerHeight() const
{
    for (const auto &c : d->model->columns())
        if (c.footer != FooterValueType::None)
            return rowHeight();
    return 0;
}

// The plain sum for calculations, under the same conditions as footerText; an invalid QVariant
// means there is none.
QVariant DBGridEh::footerValue(int column) const
{
    const auto &columns = d->model->columns();
    if (column < 0 || column >= int(columns.size()) || columns[size_t(column)].footer != FooterValueType::Sum)
        return {};
    TField *field = d->model->fieldOf(column);
    return field && d->sums ? d->sums->sum(field->FieldName()) : QVariant();
}

void DBGridEh::setRowLook(std::function<RowLook(int row)> look)
{
    d->model->setRowLook(std::move(look));
    viewport()->update();
    d->frozen->viewport()->update();
}

DBGridEh::RowLook DBGridEh::rowLook(int row) const
{
    return d->model->rowLook(row);
}

// Hides or shows the row in both views, as otherwise the frozen cells would stand beside other
// rows. It holds until the next reload, which shows the rows again. Row numbers outside the model
// are ignored.
void DBGridEh::setRowShown(int row, bool shown)
{
    if (row < 0 || row >= d->model->rowCount())
        return;
    setRowHidden(row, !shown);
    d->frozen->setRowHidden(row, !shown);
    d->rowsKeptOut = d->rowsKeptOut || !shown;
}

bool DBGridEh::isRowShown(int row) const
{
    return row >= 0 && row < d->model->rowCount() && !isRowHidden(row);
}

QColor DBGridEh::Color() const
{
    return d->color;
}

void DBGridEh::setColor(const QColor &color)
{
    d->color = color;
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

QColor DBGridEh::FooterColor() const
{
    return d->footerColor;
}

void DBGridEh::setFooterColor(const QColor &color)
{
    d->footerColor = color;
    d->footer->update();
}

int DBGridEh::titleRowCount() const
{
    return d->header->titleRowCount();
}

void DBGridEh::setFrozenColumnCount(int count)
{
    // At least one column is frozen, so 0 or a negative count becomes 1. If fewer columns are
    // visible than asked for, syncFrozenColumn takes those there are.
    d->frozenCount = std::max(1, count);
    syncFrozenColumn();
}

int DBGridEh::frozenColumnCount() const { return d->frozenCount; }

// The leftmost visible column in the order shown, which need not be column 0 after a move; -1 if
// none is visible.
int DBGridEh::frozenColumn() const
{
    for (int visual = 0; visual < d->header->count(); ++visual) {
        const int logical = d->header->logicalIndex(visual);
        if (!d->header->isSectionHidden(logical) && d->header->sectionSize(logical) > 0)
            return logical;
    }
    return -1;
}

QTableView *DBGridEh::frozenView() const
{
    return d->frozen;
}

QWidget *DBGridEh::footer() const
{
    return d->footer;
}

// The grid, the overlay and the footer all take this height, which keeps their rows level.
int DBGridEh::rowHeight() const
{
    return fontMetrics().height() + 4;
}

void DBGridEh::followVerticalRange()
{
    if (!d || !d->frozen)
        return;
    QScrollBar *own = verticalScrollBar();
    QScrollBar *frozen = d->frozen->verticalScrollBar();
    // setRange emits rangeChanged, which leads back here. The comparison ends that round, as the
    // ranges agree by then.
    if (frozen->maximum() != own->maximum() || frozen->minimum() != 0)
        frozen->setRange(0, own->maximum());
    if (frozen->value() != own->value())
        frozen->setValue(own->value());
}

void DBGridEh::applyRowHeight()
{
    const int height = rowHeight();
    verticalHeader()->setDefaultSectionSize(height);
    d->frozen->verticalHeader()->setDefaultSectionSize(height);
}

void DBGridEh::syncFrozenColumn()
{
    if (!d)
        return;
    QList<int> frozen;
    // Collects the first frozenCount visible columns in the order shown. With an order of 3, 0, 1,
    // column 3 hidden and a count of 2, the result is 0 and 1.
    for (int visual = 0; visual < d->header->count() && frozen.size() < d->frozenCount; ++visual) {
        const int logical = d->header->logicalIndex(visual);
        if (!d->header->isSectionHidden(logical) && d->header->sectionSize(logical) > 0)
            frozen << logical;
    }
    d->syncingFrozen = true;
    // Hiding and moving are done only when the set has changed or a new set-up is due; the widths
    // below are copied on each call.
    if (frozen != d->frozenSet || d->frozenLogical == -2) {
        d->frozenSet = frozen;
        d->frozenLogical = frozen.isEmpty() ? -1 : frozen.first();
        for (int column = 0; column < d->model->columnCount(); ++column)
            d->frozen->setColumnHidden(column, !frozen.contains(column));
        // The overlay shows its columns in the grid's order.
        for (qsizetype i = 0; i < frozen.size(); ++i) {
            const int from = d->frozenHeader->visualIndex(frozen[i]);
            if (from != int(i) && from >= 0)
                d->frozenHeader->moveSection(from, int(i));
        }
    }
    for (const int logical : std::as_const(frozen))
        d->frozen->setColumnWidth(logical, d->header->sectionSize(logical));
    d->syncingFrozen = false;
    layoutOverlays();
}

void DBGridEh::layoutOverlays()
{
    if (!d->frozen || !d->footer)
        return;
    const QRect port = viewport()->geometry();
    const int frozen = d->frozenLogical;
    if (frozen >= 0 && !horizontalHeader()->isHidden()) {
        // Frozen columns wider than the grid are cut at the viewport's edge, so the overlay does
        // not cover the scroll bar.
        const int width = qMin(d->frozenWidth(), port.width());
        const QRect titles = horizontalHeader()->geometry();
        // Reaches from the top of the titles to the bottom of the rows, because the overlay brings
        // its own title row.
        d->frozen->setGeometry(port.left(), titles.top(), width, titles.height() + port.height());
        d->frozen->show();
    } else {
        d->frozen->hide();
    }
    const int footerHeight = this->footerHeight();
    if (footerHeight > 0) {
        // The footer lies in the margin that updateGeometries keeps below the viewport.
        // QRect::bottom() is the last row of pixels inside, hence the + 1.
        d->footer->setGeometry(port.left(), port.bottom() + 1, port.width(), footerHeight);
        d->footer->show();
    } else {
        d->footer->hide();
    }
}

void DBGridEh::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    layoutOverlays();
}

void DBGridEh::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The footer is a separate widget and does not move with the viewport, so it is painted again
    // at the new sideways position. Vertical scrolling does not concern it.
    if (dx != 0)
        d->footer->update();
}

void DBGridEh::updateGeometries()
{
    if (!d || d->layingOut)
        return;
    d->layingOut = true;
    QTableView::updateGeometries();
    // The base lays the viewport out without room below it; the footer row takes that room.
    const QMargins margins = viewportMargins();
    setViewportMargins(margins.left(), margins.top(), margins.right(), footerHeight());
    d->layingOut = false;
    // The base sized the vertical range for the viewport without the footer. Rows scroll
    // whole: the range and the steps are whole rows, the last row in view at the end.
    const int height = viewport()->height();
    const int row = qMax(1, verticalHeader()->defaultSectionSize());
    const int excess = qMax(0, verticalHeader()->length() - height);
    verticalScrollBar()->setSingleStep(row);
    // Pages by the whole rows in view, at least one: a viewport of 330 pixels with rows of 20
    // gives 320.
    verticalScrollBar()->setPageStep(qMax(row, height / row * row));
    // Rounded up to whole rows: 1000 pixels of rows in a viewport of 330 leave 670 over, which
    // becomes 680. Rounding down would leave the last row partly out of sight.
    verticalScrollBar()->setRange(0, (excess + row - 1) / row * row);
    layoutOverlays();
    followVerticalRange();
}

void DBGridEh::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int frozen = d->frozenLogical;
    if (d->frozenSet.contains(index.column())) {
        // The frozen column is always in view sideways; only the row needs bringing in.
        const int sideways = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(sideways);
        return;
    }
    QTableView::scrollTo(index, hint);
    if (frozen >= 0) {
        // A cell that came to rest under the frozen column is moved out from under it.
        const int covered = d->frozenWidth() - visualRect(index).left();
        if (covered > 0)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - covered);
    }
}

void DBGridEh::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // The row height comes from the font, and the footer margin and the scroll range come from the
    // row height, so both are worked out again in that order.
    if (d && event->type() == QEvent::FontChange) {
        applyRowHeight();
        updateGeometries();
    }
}

void DBGridEh::dataReloaded()
{
    // The headers keep a hidden row through a reset of the rows, though it is another row
    // now; every row shows again, and owners hide anew what they keep out.
    if (d->rowsKeptOut) {
        d->rowsKeptOut = false;
        for (int row = 0; row < d->model->rowCount(); ++row) {
            setRowHidden(row, false);
            d->frozen->setRowHidden(row, false);
        }
    }
    // After a reset of the model the frozen column can be hidden in the overlay while its number
    // is unchanged; -2 forces a new set-up.
    if (d->frozenLogical >= 0 && d->frozen->isColumnHidden(d->frozenLogical))
        d->frozenLogical = -2;
    syncFrozenColumn();
    // The model is asked first, so the dataset is used only when it is open.
    const int row = d->model->isOpen() ? d->dataSet->RecNo() : -1;
    if (row >= 0 && row < d->model->rowCount())
        showDataSetRow(row);
    d->footer->update();
    // Emitted last, so rows that an owner hides in answer are not shown again by the loop above.
    Q_EMIT rowsReloaded();
}

void DBGridEh::showDataSetRow(int row)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    // The column the user was in is kept. Without one the first visible column is taken, and
    // column 0 if none is visible.
    int column = current.isValid() ? current.column() : frozenColumn();
    if (column < 0)
        column = 0;
    const QModelIndex target = d->model->index(row, column);
    if (!target.isValid())
        return;
    // Without the flag gridRowChanged would take this for a move by the user and set the dataset's
    // record in turn.
    d->syncingCurrent = true;
    setCurrentIndex(target);
    d->syncingCurrent = false;
}

void DBGridEh::dataSetRowChanged(int row)
{
    if (d->syncingCurrent || row < 0 || row >= d->model->rowCount())
        return;
    showDataSetRow(row);
}

void DBGridEh::gridRowChanged(const QModelIndex &current)
{
    if (d->syncingCurrent || !current.isValid() || !d->model->isOpen())
        return;
    // Already on that record, as after a move within the row, so the dataset is left alone.
    if (d->dataSet->RecNo() == current.row())
        return;
    // The dataset answers setRecNo with currentChanged; the flag makes dataSetRowChanged ignore
    // it, since the grid already stands on that row.
    d->syncingCurrent = true;
    d->dataSet->setRecNo(current.row());
    d->syncingCurrent = false;
}
