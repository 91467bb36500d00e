#pragma once
// The analysis window's result in the form its choices ask for: the plain result
// (Queryhead, one row per goods), grouped with subtotal rows, or beside an earlier period
// per goods or per group. The grid is switched to the dataset, columns and footer sums of
// the one shown; subtotal rows stand out and their groups collapse and expand; the goods
// rows carry their ABC class when it is asked for.
#include "forms/AnalysisChoices.h"
#include "report/AnalysisCriteria.h"
#include "widgets/GridXlsxWriter.h"
#include "report/PivotRun.h"

#include <QObject>
#include <QPointer>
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
class DBGridEh;
class DBNavigator;
class TQuery;
struct ResultColumn;

class AnalysisViews : public QObject {
    Q_OBJECT
public:
    enum class View { Plain, Grouped, Compared, ComparedGroups, Pivot };

    // plain and plainSums are the window's result and its footer sums; the grid shows
    // plain until another view is asked for.
    AnalysisViews(DBGridEh *grid, DBNavigator *navigator, TQuery *plain, DataSetSums *plainSums, QObject *parent);
    ~AnalysisViews() override;

    const AnalysisChoices &choices() const { return m_choices; }
    // Takes effect at the next run.
    void setChoices(const AnalysisChoices &choices) { m_choices = choices; }

    TQuery *qryGrouped() const { return m_results[size_t(View::Grouped)].dataSet; }
    TQuery *qryCompare() const { return m_results[size_t(View::Compared)].dataSet; }
    TQuery *qryCompareGroups() const { return m_results[size_t(View::ComparedGroups)].dataSet; }
    // The cross table's dataset (rowkind, rowcode, rowname, c0 ... total; see PivotRun.h)
    // and the table it shows, with its keys; the table is empty while none is shown.
    TQuery *qryPivot() const { return m_results[size_t(View::Pivot)].dataSet; }
    const PivotTable &pivotTable() const { return m_pivot; }
    // The cells of the shown cross table that total others, for a workbook; none for the
    // other views.
    std::optional<GridSumFormulas> sumFormulas() const;
    View shownView() const { return m_shown; }
    TQuery *shownDataSet() const;
    // The column table of the shown view.
    const std::vector<ResultColumn> &shownColumns() const;

    // One run of what the choices ask for on criteria, in three steps so that its
    // statements can run in another thread while the grid goes on showing the last result:
    // begin() here picks the view and prepares a dataset for its rows, without a statement;
    // work() reads the category structure when the grouping needs it and runs the statements
    // (the plain analysis exactly as without choices, or the grouped or compared statement)
    // in any one thread, and end() here again shows the rows. begin() raises when the
    // choices cannot be run (a comparison without a period), work() too (a category level
    // without the parameter); end() raises what work() raised, runAnalysisQuery's
    // EViewNotRemoved once the result is shown, and leaves the view's dataset as a failed
    // query leaves it (as it was, when the category structure could not be had).
    struct Run;
    std::shared_ptr<Run> begin(const AnalysisCriteria &criteria);
    static void work(Run &run, const QString &databaseName);
    void end(Run &run, std::exception_ptr error);
    // The three steps at once, on databaseName.
    void run(const QString &databaseName, const AnalysisCriteria &criteria);
    // Closes every result; the grid then shows none.
    void closeAll();

    // The outcome for the status bar: the goods rows found, or that there are none.
    QString statusText() const;
    // "A类:n  B类:n  C类:n" over the goods rows of the shown result; empty without classes.
    QString abcCountText() const { return m_abcCounts; }

    void applyDisplayFormats(const QString &moneyFormat, const QString &quantityFormat);
    // The optional columns (OptionalColumns.h) shown when a view's columns are laid out anew;
    // the others stand hidden, for the column setup. None by default.
    void setShownOptionalColumns(const QStringList &fields) { m_shownOptional = fields; }

    // The groups of the grouped view, by group code; a collapsed group shows its subtotal
    // row alone. A new result starts with every group expanded.
    bool isGroupCollapsed(const QString &groupCode) const { return m_collapsed.contains(groupCode); }
    void setGroupCollapsed(const QString &groupCode, bool collapsed);
    void setAllCollapsed(bool collapsed);
    // A double click on a row: a subtotal row collapses or expands its group, the grand
    // total all groups. Returns false for any other row.
    bool toggleAt(int row);

Q_SIGNALS:
    // The grid shows another dataset or other columns.
    void shownChanged();

private:
    struct Result {
        TQuery *dataSet = nullptr;
        DataSetSums *sums = nullptr;
    };

    View viewOfChoices() const;
    Grouping groupingOfChoices() const;
    void show(View view);
    void declareAbcField(TQuery &dataSet, const QString &objectPrefix);
    void classify(TQuery &dataSet);
    void layOutPivot();
    void applyCollapse();
    void showMembers(const std::function<bool(const QString &groupCode)> &ofGroup, bool shown);

    QPointer<DBGridEh> m_grid;
    DBNavigator *m_navigator;
    std::array<Result, 5> m_results{};
    PivotTable m_pivot;
    std::vector<ResultColumn> m_pivotColumns;
    QString m_moneyFormat, m_quantityFormat;
    AnalysisChoices m_choices;
    View m_shown = View::Plain;
    bool m_abcShown = false;
    QString m_abcCounts;
    QSet<QString> m_collapsed;
    QStringList m_shownOptional;
};
