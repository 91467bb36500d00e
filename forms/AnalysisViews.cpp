/*
 * Keeps the grid in step with the report layer's view, which owns the state of what is shown and
 * which groups are collapsed. When the view reports a new result, the grid is laid out again only
 * if its dataset or layout changed. Collapsing goes the other way: the view's state changes first,
 * then grid rows are hidden or shown to match it, and again after each reload of the rows.
 */
#include "forms/AnalysisViews.h"

#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "widgets/DBNavigator.h"

#include <QAbstractItemView>

namespace {

// A look without a background becomes an invalid QColor, which stands for no colour of its own.
DBGridEh::RowLook gridRowLook(const ReportRowLook &look)
{
    return {look.bold, look.background ? QColor(QRgb(*look.background)) : QColor(), look.outlineLevel, look.summary};
}

} // namespace

AnalysisViews::AnalysisViews(DBGridEh *grid, DBNavigator *navigator, TQuery *plain, DataSetSums *plainSums,
                             QObject *parent)
    : QObject(parent), m_grid(grid), m_navigator(navigator), m_view(plain, plainSums)
{
    // A grid shows a large supplier grouping folded, its goods read as groups unfold.
    m_view.setFoldingAllowed(true);
    m_view.setShownHandler([this](bool layoutChanged) {
        if (layoutChanged || m_grid->DataSet() != m_view.shownDataSet())
            layOutGrid();
    });
    // Rows come and go with every opening and filtering; a collapsed group stays collapsed.
    connect(m_grid, &DBGridEh::rowsReloaded, this, &AnalysisViews::applyCollapse);
    // The frozen columns are a view of their own, so a double click there would otherwise go
    // unnoticed.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_grid),
                                    static_cast<QAbstractItemView *>(m_grid->frozenView())})
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex &index) { toggleAt(index.row()); });
}

// The grid pointer is guarded because the grid may be destroyed first.
AnalysisViews::~AnalysisViews()
{
    // The look reads the view's datasets, which go with this object.
    if (m_grid)
        m_grid->setRowLook(nullptr);
}

void AnalysisViews::layOutGrid()
{
    TQuery *shown = m_view.shownDataSet();
    m_grid->setSortGroups(m_view.sortGroups());
    m_grid->setDataSet(shown);
    m_grid->setSums(m_view.shownSums());
    m_grid->setColumns(m_view.shownReportColumns());
    m_grid->setFrozenColumnCount(m_view.frozenColumnCount());
    // The look asks the view again at each call, so it needs no renewal while the same layout
    // stays.
    if (m_view.hasRowLooks())
        m_grid->setRowLook([this](int row) { return gridRowLook(m_view.rowLook(row)); });
    else
        m_grid->setRowLook(nullptr);
    if (m_navigator)
        m_navigator->setDataSet(shown);
    Q_EMIT shownChanged();
}

std::optional<GridSumFormulas> AnalysisViews::sumFormulas() const
{
    const std::optional<AnalysisView::PivotTotals> totals = m_view.pivotTotals();
    // Column positions are looked up in the grid, so they mean something only while it holds the
    // cross table.
    if (!totals || m_grid->DataSet() != qryPivot())
        return std::nullopt;
    GridSumFormulas formulas;
    formulas.firstColumn = m_grid->columnOfField(totals->firstField);
    formulas.lastColumn = m_grid->columnOfField(totals->lastField);
    formulas.totalColumn = m_grid->columnOfField(totals->totalField);
    if (totals->totalRow >= 0)
        formulas.totalRow = totals->totalRow;
    return formulas;
}

void AnalysisViews::setGroupCollapsed(const QString &groupCode, bool collapsed)
{
    // Must come before showMembers, which touches only rows whose state in the view already
    // agrees.
    m_view.setGroupCollapsed(groupCode, collapsed);
    showMembers([&](const QString &code) { return code == groupCode; }, !collapsed);
    if (!collapsed)
        askUnfold();
}

void AnalysisViews::setAllCollapsed(bool collapsed)
{
    m_view.setAllCollapsed(collapsed);
    showMembers([](const QString &) { return true; }, !collapsed);
    if (!collapsed)
        askUnfold();
}

bool AnalysisViews::toggleAt(int row)
{
    if (!m_view.toggleAt(row))
        return false;
    // Each member row of the grid as the groups now stand.
    showMembers([](const QString &) { return true; }, true);
    // One toggle may expand or collapse, and the grand total affects all groups, so both passes
    // run; each changes only the rows that the view wants in that state.
    showMembers([](const QString &) { return true; }, false);
    askUnfold();
    return true;
}

void AnalysisViews::askUnfold()
{
    if (m_view.isFolded())
        Q_EMIT unfoldWanted();
}

void AnalysisViews::applyCollapse()
{
    // After a reload every row is shown; only the members of collapsed groups go.
    if (m_view.anyGroupCollapsed())
        showMembers([this](const QString &code) { return m_view.isGroupCollapsed(code); }, false);
}

void AnalysisViews::showMembers(const std::function<bool(const QString &groupCode)> &ofGroup, bool shown)
{
    TQuery *grouped = qryGrouped();
    // Row numbers below are records of the grouped result and would hit unrelated rows if the grid
    // held another dataset.
    if (m_view.shownView() != View::Grouped || m_grid->DataSet() != grouped || !grouped->Active())
        return;
    // With shown false, a member still visible in the grid is hidden only if the view counts it as
    // hidden; rows already right are left alone.
    for (int row = 0; row < grouped->RecordCount(); ++row)
        if (m_grid->isRowShown(row) != shown && m_view.isMemberOf(row, ofGroup)
            && m_view.isRowShown(row) == shown)
            m_grid->setRowShown(row, shown);
}
