#pragma once
// The analysis result in the form its choices ask for, without a screen: the plain result
// (Queryhead, one row per goods), grouped with subtotal rows, beside an earlier period per
// goods or per group, or as a cross table; the goods rows carry their ABC class when it is
// asked for. Which of them is shown, its dataset, its columns as a report lays them out, its
// sums, the look of each row and the groups that are collapsed are data here, for the
// window's grid and for whatever writes the report without one.
#include "db/DataSetOrder.h"
#include "report/AnalysisChoices.h"
#include "report/AnalysisCriteria.h"
#include "report/GroupedStatements.h"
#include "report/PivotRun.h"
#include "report/ReportColumn.h"
#include "report/ReportRowLook.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DataSetSums;
class TQuery;
struct ResultColumn;

// The plain result's columns as a report lays them out: the result's, then the optional
// columns, those in shownOptional shown and the others standing hidden for the column setup.
std::vector<ReportColumn> analysisReportColumns(const QStringList &shownOptional = {});

class AnalysisView {
public:
    enum class View { Plain, Grouped, Compared, ComparedGroups, Pivot };

    // plain and plainSums are the caller's result and its footer sums, shown until another
    // view is asked for; they outlive this object.
    AnalysisView(TQuery *plain, DataSetSums *plainSums);
    ~AnalysisView();
    AnalysisView(const AnalysisView &) = delete;
    AnalysisView &operator=(const AnalysisView &) = delete;

    const AnalysisChoices &choices() const { return m_choices; }
    // Takes effect at the next run.
    void setChoices(const AnalysisChoices &choices) { m_choices = choices; }
    // The optional columns (OptionalColumns.h) shown when a view's columns are laid out anew;
    // the others stand hidden, for the column setup. None by default.
    void setShownOptionalColumns(const QStringList &fields) { m_shownOptional = fields; }

    TQuery *qryGrouped() const { return dataSetOf(View::Grouped); }
    TQuery *qryCompare() const { return dataSetOf(View::Compared); }
    TQuery *qryCompareGroups() const { return dataSetOf(View::ComparedGroups); }
    // The cross table's dataset (rowkind, rowcode, rowname, c0 ... total; see PivotRun.h)
    // and the table it shows, with its keys; the table is empty while none is shown.
    TQuery *qryPivot() const { return dataSetOf(View::Pivot); }
    const PivotTable &pivotTable() const { return m_pivot; }

    View shownView() const { return m_shown; }
    TQuery *shownDataSet() const { return dataSetOf(m_shown); }
    DataSetSums *shownSums() const;
    // The column table of the shown view.
    const std::vector<ResultColumn> &shownColumns() const;
    // The shown view's columns as a report lays them out: its column table, the optional
    // columns (hidden unless asked for) and the ABC class when it is asked for.
    std::vector<ReportColumn> shownReportColumns() const;
    // The columns that stay in view sideways: the row titles of a cross table, else the code.
    int frozenColumnCount() const { return m_shown == View::Pivot ? 2 : 1; }
    // How a sort keeps the shown rows together: the goods within their groups, the cross
    // table's total row last.
    DataSetOrder::Groups sortGroups() const;
    // Whether the shown view's rows differ in their looks (grouped and cross table), and the
    // look of one row of the shown dataset.
    bool hasRowLooks() const { return m_shown == View::Grouped || m_shown == View::Pivot; }
    ReportRowLook rowLook(int row) const;
    // The cells of the shown cross table that total others, by field; none for the other views.
    struct PivotTotals {
        QString firstField, lastField, totalField;
        int totalRow = -1; // -1: none
    };
    std::optional<PivotTotals> pivotTotals() const;

    // Told each time a run's rows are taken, after the rows are classed: layoutChanged when the
    // shown view, its columns or its row looks are others than before (every cross table).
    void setShownHandler(std::function<void(bool layoutChanged)> handler) { m_onShown = std::move(handler); }

    // One run of what the choices ask for on criteria, in three steps so that its
    // statements can run in another thread while the last result stays shown:
    // begin() picks the view and prepares a dataset for its rows, without a statement;
    // work() reads the category structure when the grouping needs it and runs the statements
    // (the plain analysis exactly as without choices, or the grouped or compared statement)
    // in any one thread, and end(), in begin()'s thread again, takes the rows. begin() raises
    // when the choices cannot be run (a comparison without a period), work() too (a category
    // level without the parameter); end() raises what work() raised, runAnalysisQuery's
    // EViewNotRemoved once the result is taken, and leaves the view's dataset as a failed
    // query leaves it (as it was, when the category structure could not be had).
    struct Run;
    std::shared_ptr<Run> begin(const AnalysisCriteria &criteria);
    static void work(Run &run, const QString &databaseName);
    void end(Run &run, std::exception_ptr error);
    // The three steps at once, on databaseName.
    void run(const QString &databaseName, const AnalysisCriteria &criteria);
    // Closes every result.
    void closeAll();

    // The outcome for the status bar: the goods rows found, or that there are none.
    QString statusText() const;
    // "A类:n  B类:n  C类:n" over the goods rows of the shown result; empty without classes.
    QString abcCountText() const { return m_abcCounts; }

    void applyDisplayFormats(const QString &moneyFormat, const QString &quantityFormat);

    // The groups of the grouped view, by group code; a collapsed group shows its subtotal
    // row alone. A new result starts with every group expanded.
    bool isGroupCollapsed(const QString &groupCode) const { return m_collapsed.contains(groupCode); }
    bool anyGroupCollapsed() const { return !m_collapsed.isEmpty(); }
    void setGroupCollapsed(const QString &groupCode, bool collapsed);
    void setAllCollapsed(bool collapsed);
    // A double click on a row: a subtotal row collapses or expands its group, the grand
    // total all groups. Returns false for any other row.
    bool toggleAt(int row);
    // Whether a row of the shown dataset is in sight: false for the members of a collapsed group.
    bool isRowShown(int row) const;
    // Whether a row of the grouped dataset is a goods row of a group that ofGroup names.
    bool isMemberOf(int row, const std::function<bool(const QString &groupCode)> &ofGroup) const;

    // A supplier grouping of a large range (groupingFolds) comes folded: each group's subtotal
    // and the grand total, every group collapsed, the footer summing the grand total; a
    // group's goods rows are read when it is expanded, and come before its subtotal. A print
    // or an export of it writes what is shown.
    // Only where it is allowed (the window): a report written without one has every row.
    void setFoldingAllowed(bool allowed) { m_foldingAllowed = allowed; }
    bool isFolded() const { return m_folded.has_value(); }
    // The reading of the goods of the groups that stand expanded without them, in three steps
    // as a run's: beginUnfold() is null when there are none; workUnfold() runs the statement
    // in any one thread; endUnfold() puts the rows in, or on a failure collapses the groups
    // again and raises it. A new run in between leaves the rows unused.
    struct Unfold;
    std::shared_ptr<Unfold> beginUnfold();
    static void workUnfold(Unfold &unfold, const QString &databaseName);
    void endUnfold(Unfold &unfold, std::exception_ptr error);
    // The three steps at once, on databaseName.
    void unfold(const QString &databaseName);
    // Whether groups stand expanded without their goods (expanded while another reading ran).
    bool hasExpandedUnreadGroups() const { return !expandedUnreadGroups(nullptr).isEmpty(); }

private:
    // The groups of a folded result that stand expanded and whose goods are neither read nor
    // being read; allGroups tells whether that is every group still unread.
    QStringList expandedUnreadGroups(bool *allGroups) const;
    struct Folded {
        AnalysisCriteria criteria;
        Grouping grouping;
    };
    struct Result {
        TQuery *dataSet = nullptr;
        DataSetSums *sums = nullptr;
    };

    TQuery *dataSetOf(View view) const { return m_results[size_t(view)].dataSet; }
    View viewOfChoices() const;
    Grouping groupingOfChoices() const;
    void show(View view);
    void classify(TQuery &dataSet);
    void layOutPivot();

    std::array<Result, 5> m_results{};
    // The datasets and sums of the views beyond the plain one, owned here.
    std::vector<std::unique_ptr<TQuery>> m_ownedDataSets;
    std::vector<std::unique_ptr<DataSetSums>> m_ownedSums;
    PivotTable m_pivot;
    std::vector<ResultColumn> m_pivotColumns;
    QString m_moneyFormat, m_quantityFormat;
    AnalysisChoices m_choices;
    View m_shown = View::Plain;
    bool m_abcShown = false;
    QString m_abcCounts;
    QSet<QString> m_collapsed;
    bool m_foldingAllowed = false;
    std::optional<Folded> m_folded;
    QSet<QString> m_fetched; // the groups of a folded result whose goods are read or being read
    int m_generation = 0;    // counts the results taken, which an unfold belongs to
    QStringList m_shownOptional;
    std::function<void(bool)> m_onShown;
};
