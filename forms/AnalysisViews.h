#pragma once
// The analysis window's result shown in its grid: the report layer's AnalysisView chooses the
// view and runs it; this switches the grid to the dataset, columns, footer sums and row looks
// of the one shown, collapses and expands the groups of the grid, and lets a double click on a
// subtotal row do it.
#include "report/AnalysisView.h"
#include "widgets/GridXlsxWriter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DataSetSums;
class DBGridEh;
class DBNavigator;
class TQuery;
struct ResultColumn;

class AnalysisViews : public QObject {
    Q_OBJECT
public:
    using View = AnalysisView::View;
    using Run = AnalysisView::Run;

    // plain and plainSums are the window's result and its footer sums; the grid shows
    // plain until another view is asked for.
    AnalysisViews(DBGridEh *grid, DBNavigator *navigator, TQuery *plain, DataSetSums *plainSums, QObject *parent);
    ~AnalysisViews() override;

    // What is shown, without the grid.
    AnalysisView &view() { return m_view; }
    const AnalysisView &view() const { return m_view; }

    const AnalysisChoices &choices() const { return m_view.choices(); }
    // Takes effect at the next run.
    void setChoices(const AnalysisChoices &choices) { m_view.setChoices(choices); }

    TQuery *qryGrouped() const { return m_view.qryGrouped(); }
    TQuery *qryCompare() const { return m_view.qryCompare(); }
    TQuery *qryCompareGroups() const { return m_view.qryCompareGroups(); }
    TQuery *qryPivot() const { return m_view.qryPivot(); }
    const PivotTable &pivotTable() const { return m_view.pivotTable(); }
    // The cells of the shown cross table that total others, for a workbook; none for the
    // other views.
    std::optional<GridSumFormulas> sumFormulas() const;
    View shownView() const { return m_view.shownView(); }
    TQuery *shownDataSet() const { return m_view.shownDataSet(); }
    // The column table of the shown view.
    const std::vector<ResultColumn> &shownColumns() const { return m_view.shownColumns(); }

    // The run's steps as AnalysisView has them; end() shows the rows in the grid.
    std::shared_ptr<Run> begin(const AnalysisCriteria &criteria) { return m_view.begin(criteria); }
    static void work(Run &run, const QString &databaseName) { AnalysisView::work(run, databaseName); }
    void end(Run &run, std::exception_ptr error) { m_view.end(run, error); }
    void run(const QString &databaseName, const AnalysisCriteria &criteria) { m_view.run(databaseName, criteria); }
    // Closes every result; the grid then shows none.
    void closeAll() { m_view.closeAll(); }

    QString statusText() const { return m_view.statusText(); }
    QString abcCountText() const { return m_view.abcCountText(); }

    void applyDisplayFormats(const QString &moneyFormat, const QString &quantityFormat)
    {
        m_view.applyDisplayFormats(moneyFormat, quantityFormat);
    }
    void setShownOptionalColumns(const QStringList &fields) { m_view.setShownOptionalColumns(fields); }

    // The groups of the grouped view, by group code; a collapsed group shows its subtotal
    // row alone. A new result starts with every group expanded.
    bool isGroupCollapsed(const QString &groupCode) const { return m_view.isGroupCollapsed(groupCode); }
    void setGroupCollapsed(const QString &groupCode, bool collapsed);
    void setAllCollapsed(bool collapsed);
    // A double click on a row: a subtotal row collapses or expands its group, the grand
    // total all groups. Returns false for any other row.
    bool toggleAt(int row);

    // The reading of the goods of groups expanded in a folded result (AnalysisView::isFolded);
    // endUnfold() shows them in the grid.
    using Unfold = AnalysisView::Unfold;
    std::shared_ptr<Unfold> beginUnfold() { return m_view.beginUnfold(); }
    static void workUnfold(Unfold &unfold, const QString &databaseName) { AnalysisView::workUnfold(unfold, databaseName); }
    void endUnfold(Unfold &unfold, std::exception_ptr error) { m_view.endUnfold(unfold, error); }
    bool hasExpandedUnreadGroups() const { return m_view.hasExpandedUnreadGroups(); }

Q_SIGNALS:
    // The grid shows another dataset or other columns.
    void shownChanged();
    // Groups of a folded result were expanded whose goods rows are still to be read.
    void unfoldWanted();

private:
    void layOutGrid();
    void applyCollapse();
    void showMembers(const std::function<bool(const QString &groupCode)> &ofGroup, bool shown);
    void askUnfold();

    QPointer<DBGridEh> m_grid;
    DBNavigator *m_navigator;
    AnalysisView m_view;
};
