/*
 * Answers a goods receipt analysis in one of five views and keeps the rows of the view shown last.
 * A run has three steps: begin() copies the criteria and choices into a Run, work() does the
 * database reading on that Run alone, and end() moves the rows into the view's dataset and calls
 * show(). show() closes the datasets of the other views, grades the rows, lays out the cross table
 * and tells the listener. A grouped result may be folded, with only its totals read; the goods of
 * expanded groups then follow through beginUnfold(), workUnfold() and endUnfold(). m_generation
 * counts the results taken, so that goods read for an earlier result are not merged into a later
 * one.
 */
#include "report/AnalysisView.h"

#include "db/DataSetSums.h"
#include "db/EDatabaseError.h"
#include "db/QueryColumn.h"
#include "db/TQuery.h"
#include "report/AnalysisLevels.h"
#include "report/AnalysisRun.h"
#include "report/GroupedRun.h"
#include "report/OptionalColumns.h"
#include "report/PivotRun.h"
#include "report/ResultColumns.h"
#include "report/StoredChoices.h"

#include <QHash>

namespace {

const QString AbcField = QStringLiteral("abc");
// Subtotal rows on a pale yellow, the grand total on a pale orange: set off from the goods
// rows on screen, plain on paper.
constexpr unsigned SubtotalColour = 0xfff4c8;
constexpr unsigned TotalColour = 0xffe0b2;

QStringList footerFields(const std::vector<ResultColumn> &columns)
{
    QStringList fields;
    for (const ResultColumn &column : columns)
        if (column.footerSum)
            fields << column.field;
    return fields;
}

// Pivot has no fixed list, since its columns differ with each table. Its case here would give the
// plain columns, so shownColumns() takes m_pivotColumns for that view instead of asking here.
const std::vector<ResultColumn> &columnsOf(AnalysisView::View view)
{
    switch (view) {
    case AnalysisView::View::Plain:
        break;
    case AnalysisView::View::Grouped:
        return groupedResultColumns();
    case AnalysisView::View::Compared:
        return comparisonResultColumns(false);
    case AnalysisView::View::ComparedGroups:
        return comparisonResultColumns(true);
    case AnalysisView::View::Pivot:
        break;
    }
    return analysisResultColumns();
}

bool comparedView(AnalysisView::View view)
{
    return view == AnalysisView::View::Compared || view == AnalysisView::View::ComparedGroups;
}

void declareAbcField(TQuery &dataSet, const QString &objectPrefix)
{
    // The values come later, from classify(), which looks the field up by name and does nothing on
    // a dataset that lacks it.
    dataSet.addField(objectPrefix + AbcField, AbcField, TFieldType::FixedChar, 1, true);
}

ReportColumn reportColumnOf(const ResultColumn &column)
{
    return {column.field, column.title, column.width,
            column.footerSum ? ReportColumn::Footer::Sum : ReportColumn::Footer::None};
}

// The optional columns stand laid out hidden, for the column setup to show.
void appendOptionalColumns(std::vector<ReportColumn> &columns, bool comparison, const QStringList &shownOptional)
{
    // An optional column has no footer sum and is visible only when its field name is in
    // shownOptional.
    for (const ResultColumn &column : optionalColumns(comparison))
        columns.push_back({column.field, column.title, column.width, ReportColumn::Footer::None,
                           shownOptional.contains(column.field)});
}

} // namespace

std::vector<ReportColumn> analysisReportColumns(const QStringList &shownOptional)
{
    std::vector<ReportColumn> columns;
    for (const ResultColumn &column : analysisResultColumns())
        columns.push_back(reportColumnOf(column));
    appendOptionalColumns(columns, false, shownOptional);
    return columns;
}

// The plain dataset and its sums belong to the caller and must outlive their use here; those of
// the other four views are made and owned here. m_results holds bare pointers to both sorts. The
// owning vectors may grow while these are handed out, because each object sits behind its own
// unique_ptr and does not move.
AnalysisView::AnalysisView(TQuery *plain, DataSetSums *plainSums)
{
    m_results[size_t(View::Plain)] = {plain, plainSums};
    const auto own = [this](View view, const QString &name) -> Result & {
        Result &result = m_results[size_t(view)];
        m_ownedDataSets.push_back(std::make_unique<TQuery>());
        result.dataSet = m_ownedDataSets.back().get();
        result.dataSet->setObjectName(name);
        m_ownedSums.push_back(std::make_unique<DataSetSums>());
        result.sums = m_ownedSums.back().get();
        result.sums->setDataSet(result.dataSet);
        return result;
    };
    const struct {
        View view;
        const char *name;
    } declared[] = {{View::Grouped, "qryGrouped"}, {View::Compared, "qryCompare"}, {View::ComparedGroups, "qryCompareGroups"}};
    for (const auto &[view, name] : declared) {
        const QString prefix = QLatin1String(name);
        Result &result = own(view, prefix);
        if (view == View::Grouped)
            declareGroupedFields(*result.dataSet, prefix);
        else
            declareComparisonFields(*result.dataSet, prefix, view == View::ComparedGroups);
        // These three views have the class field from the start, used or not; the plain dataset
        // gets it in begin(), on the first run that asks for classes.
        declareAbcField(*result.dataSet, prefix);
        result.sums->setFields(footerFields(columnsOf(view)));
    }
    // The cross table brings its own total row and column; its fields come with each table.
    own(View::Pivot, QStringLiteral("qryPivot"));
    // The footer of the grouped view adds up the goods rows, never their subtotals.
    m_results[size_t(View::Grouped)].sums->setCountedRows(QStringLiteral("rowkind"), QString(QChar(GoodsRowKind)));
}

AnalysisView::~AnalysisView() = default;

DataSetSums *AnalysisView::shownSums() const { return m_results[size_t(m_shown)].sums; }

const std::vector<ResultColumn> &AnalysisView::shownColumns() const
{
    return m_shown == View::Pivot ? m_pivotColumns : columnsOf(m_shown);
}

std::vector<ReportColumn> AnalysisView::shownReportColumns() const
{
    std::vector<ReportColumn> columns;
    for (const ResultColumn &column : shownColumns()) {
        columns.push_back(reportColumnOf(column));
        // A subtotal adds up the quantities of its goods as it adds up their values.
        columns.back().subtotalled = m_shown == View::Grouped && column.precision == ResultColumn::Precision::Quantity;
    }
    // The cross table has columns of its own.
    if (m_shown != View::Pivot)
        appendOptionalColumns(columns, comparedView(m_shown), m_shownOptional);
    if (m_abcShown)
        columns.push_back({AbcField, QStringLiteral("ABC分类"), 56, ReportColumn::Footer::None});
    return columns;
}

DataSetOrder::Groups AnalysisView::sortGroups() const
{
    // Sorted, the goods stay within their groups and the groups go by their subtotals.
    // The cross table's total row stays last.
    if (m_shown == View::Grouped || m_shown == View::Pivot)
        return {QStringLiteral("rowkind"), QChar(GoodsRowKind), QChar(SubtotalRowKind)};
    return {};
}

// The third value rises from 0 on the grand total through 1 on a subtotal to 2 on goods. The last
// one is true on just the rows that toggleAt() acts on, so the two methods have to change
// together; the cross table's total row has false there because toggleAt() refuses that view.
ReportRowLook AnalysisView::rowLook(int row) const
{
    const TQuery *shown = shownDataSet();
    if (!hasRowLooks() || !shown->Active())
        return {};
    const QChar kind = rowKindAt(*shown, row);
    if (m_shown == View::Pivot)
        return kind == TotalRowKind ? ReportRowLook{true, TotalColour, 0, false} : ReportRowLook{};
    switch (kind.unicode()) {
    case SubtotalRowKind:
        return {true, SubtotalColour, 1, true};
    case TotalRowKind:
        return {true, TotalColour, 0, true};
    default:
        return {false, std::nullopt, 2, false};
    }
}

// Names the first and last cell field and the total field, plus the total row when the last row is
// one. With 3 column keys and 12 rows ending in a total, the cells run from pivotCellField(0) to
// pivotCellField(2) and totalRow is 11. A table without column keys has no cell to name and gives
// nothing.
std::optional<AnalysisView::PivotTotals> AnalysisView::pivotTotals() const
{
    const TQuery *pivot = qryPivot();
    if (m_shown != View::Pivot || !pivot->Active() || m_pivot.columns.empty())
        return std::nullopt;
    PivotTotals totals{pivotCellField(0), pivotCellField(int(m_pivot.columns.size()) - 1), QStringLiteral("total")};
    const int last = pivot->RecordCount() - 1;
    if (last >= 0 && rowKindAt(*pivot, last) == TotalRowKind)
        totals.totalRow = last;
    return totals;
}

// The choices can be set together, and the order here decides: the cross table wins over
// comparison and grouping, and a comparison with a grouping becomes ComparedGroups, not Grouped.
AnalysisView::View AnalysisView::viewOfChoices() const
{
    if (m_choices.pivot)
        return View::Pivot;
    if (m_choices.comparison != ComparisonKind::None)
        return m_choices.grouping == GroupKind::None ? View::Compared : View::ComparedGroups;
    return m_choices.grouping == GroupKind::None ? View::Plain : View::Grouped;
}

Grouping AnalysisView::groupingOfChoices() const
{
    switch (m_choices.grouping) {
    // None comes here too, because begin() asks for a grouping for View::Compared, which has no
    // groups.
    case GroupKind::None:
    case GroupKind::Supplier:
        return {m_choices.grouping, 1};
    case GroupKind::Department:
        return {GroupKind::Department, m_choices.departmentLevel};
    case GroupKind::Category:
        // The code length of the level comes from the database, with the run's statements.
        return {GroupKind::Category, 0};
    }
    return {};
}

// All that work() needs, copied when the run begins, so that work() reads no member of the view
// and later changes to the choices do not reach a run under way. begin() fills the upper part,
// work() adds the results, and end() moves them out.
struct AnalysisView::Run {
    View view = View::Plain;
    AnalysisCriteria criteria;
    Grouping grouping;
    std::pair<QDate, QDate> earlier;
    PivotShape pivotShape;
    QList<int> categoryLengths;
    PivotTable pivot;
    int categoryLevel = 0; // grouped by this level of the category structure; 0: not by category
    // Only the permission to fold. work() also asks groupingFolds() and records the outcome in
    // folded, which is what end() goes by.
    bool mayFold = false;
    bool folded = false; // the groups' totals alone were read
    bool failedBeforeStatements = false; // the category structure could not be had
    // Made here and filled by work(); nothing else sees it until end() takes its rows.
    std::unique_ptr<TQuery> rows;
};

// Throws when a comparison is chosen without an earlier period. At that point no dataset has been
// closed, and run() calls this outside its try block, so end() does not follow.
std::shared_ptr<AnalysisView::Run> AnalysisView::begin(const AnalysisCriteria &criteria)
{
    auto run = std::make_shared<Run>();
    run->view = viewOfChoices();
    run->criteria = criteria;
    m_collapsed.clear();
    TQuery &target = *dataSetOf(run->view);
    switch (run->view) {
    case View::Plain:
        if (m_choices.abc && !target.FindField(AbcField)) {
            // Queryhead gets its class field the first time classes are asked for, so that
            // a result without them keeps the plain result's fields as they always were.
            target.Close();
            declareAbcField(target, target.objectName());
        }
        break;
    case View::Grouped:
        run->grouping = groupingOfChoices();
        run->mayFold = m_foldingAllowed;
        break;
    case View::Compared:
    case View::ComparedGroups: {
        const auto earlier = earlierPeriodFor(m_choices, criteria.firstDay.date(), criteria.lastDay.date());
        if (!earlier)
            throw EDatabaseError(QStringLiteral("没有选择对比期间"));
        run->earlier = *earlier;
        run->grouping = groupingOfChoices();
        break;
    }
    case View::Pivot:
        run->pivotShape = m_choices.pivotShape;
        break;
    }
    if (run->grouping.kind == GroupKind::Category)
        run->categoryLevel = m_choices.categoryLevel;
    // end() hands these rows over with takeRows(), so they are declared with the fields of the
    // target. For the cross table the copying goes the other way as well: end() declares the
    // target like the rows, whose fields came with the new table.
    run->rows = std::make_unique<TQuery>();
    run->rows->setObjectName(target.objectName());
    run->rows->declareFieldsLike(target);
    return run;
}

namespace {

// The category structure a run needs; a failure to read it, or a structure not set, fails the
// run before any of its statements.
QList<int> categoryLengthsFor(bool &failedBeforeStatements, const QString &databaseName)
{
    // The flag is set on both ways of failing. end() reads it to tell that no statement of the
    // view was tried, and then leaves the last result on show.
    QList<int> lengths;
    try {
        lengths = categoryCodeLengths(databaseName);
    } catch (...) {
        failedBeforeStatements = true;
        throw;
    }
    if (lengths.isEmpty()) {
        failedBeforeStatements = true;
        throw EDatabaseError(QStringLiteral("未设置品类系统参数！"));
    }
    return lengths;
}

} // namespace

void AnalysisView::work(Run &run, const QString &databaseName)
{
    if (run.categoryLevel > 0) {
        // From here on the grouping's level is a code length, not a level number. With lengths 2,
        // 4, 6, level 2 gives 4, and level 5 is cut to the third entry, 6. The index stays in
        // range because the list is not empty here and the level is at least 1.
        const QList<int> lengths = categoryLengthsFor(run.failedBeforeStatements, databaseName);
        // A level deeper than the structure has groups by the deepest one.
        run.grouping.level = lengths.at(std::min<qsizetype>(run.categoryLevel, lengths.size()) - 1);
    }
    if (run.view == View::Pivot && pivotUsesCategories(run.pivotShape))
        run.categoryLengths = categoryLengthsFor(run.failedBeforeStatements, databaseName);
    TQuery &rows = *run.rows;
    switch (run.view) {
    case View::Plain:
        runAnalysisQuery(databaseName, run.criteria, rows);
        break;
    case View::Grouped:
        // groupingFolds() is asked only when folding is allowed; otherwise the goods rows are read
        // at once.
        run.folded = run.mayFold && groupingFolds(databaseName, run.criteria, run.grouping);
        if (run.folded)
            runGroupTotalsQuery(databaseName, run.criteria, run.grouping, rows);
        else
            runGroupedQuery(databaseName, run.criteria, run.grouping, rows);
        break;
    case View::Compared:
    case View::ComparedGroups:
        runComparisonQuery(databaseName, run.criteria, run.earlier.first, run.earlier.second, run.grouping, rows);
        break;
    case View::Pivot:
        run.pivot = runPivotQuery(databaseName, run.criteria, run.pivotShape, run.categoryLengths);
        openPivotDataSet(run.pivot, rows);
        break;
    }
}

// Takes over the outcome of work(), with error null on success. Any error is thrown again at the
// end, even when the rows are complete and have been taken, so a caller must expect an exception
// together with a new result.
void AnalysisView::end(Run &run, std::exception_ptr error)
{
    TQuery &target = *dataSetOf(run.view);
    const auto takeRows = [&] {
        // A filter put on the previous result does not carry over to a new one.
        target.setFiltered(false);
        if (run.view == View::Pivot) {
            // Each table has the fields of its own columns.
            target.Close();
            target.declareFieldsLike(*run.rows);
            m_pivot = std::move(run.pivot);
        }
        // An Unfold begun on the previous result still carries the old number, and endUnfold()
        // drops its goods. The set of fetched groups described that result too, so it is emptied
        // with it.
        ++m_generation;
        m_fetched.clear();
        // The criteria and grouping of this run are kept for reading goods later, so that an
        // expanded group matches its subtotal even if the choices have changed since.
        if (run.folded)
            m_folded = Folded{run.criteria, run.grouping};
        else
            m_folded.reset();
        // Folded, the goods rows are few of all and the grand total row holds the sums.
        m_results[size_t(View::Grouped)].sums->setCountedRows(
            QStringLiteral("rowkind"), QString(QChar(run.folded ? TotalRowKind : GoodsRowKind)));
        target.takeRows(*run.rows);
        // Has to come after takeRows(), because the group codes are read from the new rows, and
        // before show(), whose listener should find the groups already collapsed.
        if (run.folded)
            setAllCollapsed(true);
        show(run.view);
    };
    if (!error) {
        takeRows();
        return;
    }
    // Nothing of the view was asked for: the last result stays as it was.
    if (run.failedBeforeStatements)
        std::rethrow_exception(error);
    // The error is thrown here only to learn its type. EViewNotRemoved with an open dataset means
    // that the rows were read and just the removal of the view failed.
    bool viewLeft = false;
    try {
        std::rethrow_exception(error);
    } catch (const EViewNotRemoved &) {
        viewLeft = true;
    } catch (...) {
    }
    if (viewLeft && run.rows->Active()) {
        // The result is complete and stands.
        takeRows();
    } else if (run.view != View::Plain || !run.rows->SQL().isEmpty()) {
        // The failure came while the result was being opened, which closes the dataset; a
        // plain analysis that failed before (its view) leaves the last result as it was.
        target.Close();
        target.setFiltered(false);
        if (run.view == View::Grouped)
            m_folded.reset();
    }
    std::rethrow_exception(error);
}

// The error of work() is carried to end() instead of leaving at once, because end() decides
// whether the last result stays, is replaced or is closed.
void AnalysisView::run(const QString &databaseName, const AnalysisCriteria &criteria)
{
    const std::shared_ptr<Run> steps = begin(criteria);
    std::exception_ptr error;
    try {
        work(*steps, databaseName);
    } catch (...) {
        error = std::current_exception();
    }
    end(*steps, error);
}

// Also called by endUnfold() for rows already on show, so it must bear being repeated for the same
// view.
void AnalysisView::show(View view)
{
    // Results of the other views are not kept: they answered earlier filters.
    for (size_t i = 0; i < m_results.size(); ++i)
        if (i != size_t(view))
            m_results[i].dataSet->Close();
    classify(*dataSetOf(view));
    calculateTotalShares(*dataSetOf(view));

    if (view != View::Pivot)
        m_pivot = PivotTable();
    const bool withAbc = m_choices.abc && view != View::Pivot;
    if (view == View::Pivot)
        layOutPivot();
    // The cross table counts as a new layout every time, since its columns may differ from one
    // table to the next. The comparison needs the old m_shown and m_abcShown, so both are set
    // after it, and before the listener is called, which may ask for the columns of the new view.
    const bool layoutChanged = view == View::Pivot || view != m_shown || withAbc != m_abcShown;
    m_shown = view;
    m_abcShown = withAbc;
    if (m_onShown)
        m_onShown(layoutChanged);
}

// Clears the counts first, so that a result without classes has no count text left from the one
// before. Grades A, A, C and one empty give "A类:2  B类:0  C类:1".
void AnalysisView::classify(TQuery &dataSet)
{
    m_abcCounts.clear();
    if (!m_choices.abc || !dataSet.Active() || !dataSet.FindField(AbcField))
        return;
    const QVariantList classes = abcClassesOfRows(dataSet, m_choices.abcField, m_choices.thresholds);
    dataSet.setCalculatedValues(AbcField, classes);
    int counts[3] = {};
    for (const QVariant &grade : classes) {
        const QString text = grade.toString();
        // The index is the letter's distance from A, so C counts in counts[2]. A grade must
        // therefore be A, B, C or empty; any other letter would write outside the array.
        if (!text.isEmpty())
            ++counts[text.at(0).unicode() - u'A'];
    }
    m_abcCounts = QStringLiteral("A类:%1  B类:%2  C类:%3").arg(counts[0]).arg(counts[1]).arg(counts[2]);
}

// m_shown and the folded state stay as they are, so code that reads rows has to test Active()
// first.
void AnalysisView::closeAll()
{
    for (const Result &result : m_results)
        result.dataSet->Close();
    m_abcCounts.clear();
}

// While folded, the number of goods is not known, so the text counts the subtotal rows, one per
// group. It stays that way after some groups are unfolded, because m_folded lasts until the next
// run.
QString AnalysisView::statusText() const
{
    const TQuery &shown = *shownDataSet();
    if (m_shown == View::Grouped && m_folded && shown.Active() && shown.RecordCount() > 0) {
        int groups = 0;
        for (int row = 0; row < shown.RecordCount(); ++row)
            if (rowKindAt(shown, row) == SubtotalRowKind)
                ++groups;
        return QStringLiteral("查询完成,共:") + QString::number(groups)
            + QStringLiteral("组,已折叠,展开一组时读取其商品");
    }
    return m_shown == View::Grouped || m_shown == View::Pivot ? groupedStatusText(shown) : analysisStatusText(shown);
}

// The columns of the table just taken: the row key's code and name, one per column key and
// the row total, each cell in the format of the measure.
void AnalysisView::layOutPivot()
{
    // With 3 column keys this gives 6 columns: code, name, three cells and the total. The cells
    // take the quantity format when the measure's name starts with "qty", and the money format
    // otherwise.
    m_pivotColumns.clear();
    const auto text = [](const char *field, const char *title, int width) {
        return ResultColumn{QLatin1String(field), QString::fromUtf8(title), width, false, TFieldType::String, 60,
                            ResultColumn::Precision::None, false};
    };
    m_pivotColumns.push_back(text("rowcode", "编码", 77));
    m_pivotColumns.push_back(text("rowname", "名称", 150));
    const bool quantity = m_pivot.shape.measure.startsWith(QStringLiteral("qty"));
    const auto cell = [&](const QString &field, const QString &title, int width) {
        return ResultColumn{field, title, width, false, TFieldType::BCD, 32,
                            quantity ? ResultColumn::Precision::Quantity : ResultColumn::Precision::Money, false};
    };
    for (size_t c = 0; c < m_pivot.columns.size(); ++c)
        m_pivotColumns.push_back(cell(pivotCellField(int(c)), m_pivot.columns[c].title, 80));
    m_pivotColumns.push_back(cell(QStringLiteral("total"), QStringLiteral("合计"), 90));
    // The fields are new with each table, so formats set earlier have to be put on again here.
    if (!m_moneyFormat.isNull() || !m_quantityFormat.isNull())
        ::applyDisplayFormats(*qryPivot(), m_pivotColumns, m_moneyFormat, m_quantityFormat);
}

// Both formats are kept because later cross tables need them in layOutPivot(). The other views
// listed here have fixed fields and are formatted at once, whether open or closed.
void AnalysisView::applyDisplayFormats(const QString &moneyFormat, const QString &quantityFormat)
{
    m_moneyFormat = moneyFormat;
    m_quantityFormat = quantityFormat;
    if (m_shown == View::Pivot && qryPivot()->Active())
        ::applyDisplayFormats(*qryPivot(), m_pivotColumns, moneyFormat, quantityFormat);
    for (View view : {View::Grouped, View::Compared, View::ComparedGroups}) {
        ::applyDisplayFormats(*dataSetOf(view), columnsOf(view), moneyFormat, quantityFormat);
        ::applyDisplayFormats(*dataSetOf(view), optionalColumns(comparedView(view)), moneyFormat, quantityFormat);
    }
}

void AnalysisView::setGroupCollapsed(const QString &groupCode, bool collapsed)
{
    if (collapsed)
        m_collapsed.insert(groupCode);
    else
        m_collapsed.remove(groupCode);
}

// Expanding needs only the empty set. Collapsing collects the code of every subtotal row, so the
// grouped rows must already be in place.
void AnalysisView::setAllCollapsed(bool collapsed)
{
    m_collapsed.clear();
    TQuery *grouped = qryGrouped();
    if (collapsed && grouped->Active()) {
        const TField *code = grouped->FieldByName(QStringLiteral("groupcode"));
        for (int row = 0; row < grouped->RecordCount(); ++row)
            if (rowKindAt(*grouped, row) == SubtotalRowKind)
                m_collapsed.insert(code->valueAt(row).toString());
    }
}

// Returns true when the set of collapsed groups was changed. It reads nothing from the database:
// the goods of a folded group that is now expanded wait for unfold().
bool AnalysisView::toggleAt(int row)
{
    TQuery *grouped = qryGrouped();
    if (m_shown != View::Grouped || !grouped->Active() || row < 0 || row >= grouped->RecordCount())
        return false;
    switch (rowKindAt(*grouped, row).unicode()) {
    case SubtotalRowKind: {
        const QString code = grouped->FieldByName(QStringLiteral("groupcode"))->valueAt(row).toString();
        setGroupCollapsed(code, !isGroupCollapsed(code));
        return true;
    }
    case TotalRowKind:
        // Every group collapsed, unless some already are: then every group expanded.
        setAllCollapsed(m_collapsed.isEmpty());
        return true;
    default:
        return false;
    }
}

// True only for a goods row whose group code passes the test. Subtotals and the grand total are
// not members, which is why isRowShown() keeps them visible when their groups are collapsed.
bool AnalysisView::isMemberOf(int row, const std::function<bool(const QString &groupCode)> &ofGroup) const
{
    const TQuery *grouped = qryGrouped();
    if (m_shown != View::Grouped || !grouped->Active() || row < 0 || row >= grouped->RecordCount()
        || rowKindAt(*grouped, row) != GoodsRowKind)
        return false;
    return ofGroup(grouped->FieldByName(QStringLiteral("groupcode"))->valueAt(row).toString());
}

bool AnalysisView::isRowShown(int row) const
{
    return m_collapsed.isEmpty() || !isMemberOf(row, [this](const QString &code) { return m_collapsed.contains(code); });
}

// The counterpart of Run for reading goods: a copy of what workUnfold() needs, with the generation
// it was begun in.
struct AnalysisView::Unfold {
    Folded folded;
    QStringList groupCodes;
    bool allGroups = false; // every group not yet read is asked for: one statement for all
    int generation = 0;
    std::unique_ptr<TQuery> goods;
};

// Goes through the stored columns, so groups hidden by a filter are found too. With group 01
// fetched, 02 expanded and 03 collapsed it returns 02 and sets allGroups to false; with 03
// expanded as well it returns 02 and 03 and leaves it true. An early return leaves it true with an
// empty list, so look at the list first.
QStringList AnalysisView::expandedUnreadGroups(bool *allGroups) const
{
    QStringList groups;
    if (allGroups)
        *allGroups = true;
    TQuery *grouped = qryGrouped();
    if (!m_folded || m_shown != View::Grouped || !grouped->Active())
        return groups;
    const int code = grouped->FieldByName(QStringLiteral("groupcode"))->Index();
    const int kind = grouped->FieldByName(QStringLiteral("rowkind"))->Index();
    const QueryColumn &codes = grouped->storedColumn(code);
    const QueryColumn &kinds = grouped->storedColumn(kind);
    for (int row = 0; row < codes.rowCount(); ++row) {
        if (!kinds.value(row).toString().startsWith(QChar(SubtotalRowKind)))
            continue;
        const QString group = codes.value(row).toString();
        if (m_fetched.contains(group))
            continue;
        if (m_collapsed.contains(group)) {
            if (allGroups)
                *allGroups = false;
        } else {
            groups << group;
        }
    }
    return groups;
}

// Returns null when there is nothing to read. The groups are marked as fetched before the reading
// starts, so that a second call in the meantime does not ask for them again; endUnfold() takes the
// mark back if the reading fails.
std::shared_ptr<AnalysisView::Unfold> AnalysisView::beginUnfold()
{
    auto unfold = std::make_shared<Unfold>();
    unfold->groupCodes = expandedUnreadGroups(&unfold->allGroups);
    if (unfold->groupCodes.isEmpty())
        return nullptr;
    for (const QString &group : std::as_const(unfold->groupCodes))
        m_fetched.insert(group);
    unfold->folded = *m_folded;
    unfold->generation = m_generation;
    unfold->goods = std::make_unique<TQuery>();
    return unfold;
}

// An empty list stands for all groups. It cannot be mistaken for "no groups", because
// beginUnfold() makes no Unfold without a code in it.
void AnalysisView::workUnfold(Unfold &unfold, const QString &databaseName)
{
    runGroupGoodsQuery(databaseName, unfold.folded.criteria, unfold.folded.grouping,
                       unfold.allGroups ? QStringList() : unfold.groupCodes, *unfold.goods);
}

void AnalysisView::endUnfold(Unfold &unfold, std::exception_ptr error)
{
    // Another result has taken the place of the one these goods belong to. Nothing is changed,
    // since m_fetched and m_collapsed now describe the new result, but an error is still passed
    // on.
    if (unfold.generation != m_generation || !m_folded) {
        if (error)
            std::rethrow_exception(error);
        return;
    }
    if (error) {
        // The groups go back to unread and collapsed, so that no group stands open without its
        // goods and expanding it again repeats the reading.
        for (const QString &group : std::as_const(unfold.groupCodes)) {
            m_fetched.remove(group);
            m_collapsed.insert(group);
        }
        std::rethrow_exception(error);
    }
    // Every fetched row in its order, whatever the filter shows; each group's new goods rows
    // go before its subtotal.
    TQuery &grouped = *qryGrouped();
    const TQuery &goods = *unfold.goods;
    // A statement for all groups also brings back goods of groups fetched earlier. Without this
    // check their rows would be in the result twice.
    const QSet<QString> wanted(unfold.groupCodes.cbegin(), unfold.groupCodes.cend());
    QHash<QString, QList<int>> goodsOfGroup;
    const int goodsCode = goods.FieldByName(QStringLiteral("groupcode"))->Index();
    for (int row = 0; row < goods.RecordCount(); ++row)
        if (const QString group = goods.valueAt(row, goodsCode).toString(); wanted.contains(group))
            goodsOfGroup[group] << row;
    QStringList columns;
    std::vector<const QueryColumn *> stored;
    std::vector<int> fromGoods;
    // Calculated fields are left out, as show() works them out again. The three lists therefore
    // share positions of their own, which can differ from the field indexes of the dataset. A
    // field that the goods do not have is marked -1 and becomes an empty value in their rows.
    for (int f = 0; f < grouped.FieldCount(); ++f) {
        const TField *field = grouped.Fields(f);
        if (field->Calculated())
            continue;
        columns << field->FieldName();
        stored.push_back(&grouped.storedColumn(f));
        const TField *goodsField = goods.FindField(field->FieldName());
        fromGoods.push_back(goodsField ? goodsField->Index() : -1);
    }
    const int codeColumn = int(columns.indexOf(QStringLiteral("groupcode")));
    const int kindColumn = int(columns.indexOf(QStringLiteral("rowkind")));
    const int tailColumn = int(columns.indexOf(QStringLiteral("tail")));
    struct Row {
        int shownRow; // a row of the grouped result, or -1
        int goodsRow; // else a row of goods
    };
    std::vector<Row> rows;
    const int shownRows = stored.front()->rowCount();
    // With stored rows subtotal 01, subtotal 02 and total, and goods rows 0 and 1 for group 02,
    // the order becomes: subtotal 01, goods 0, goods 1, subtotal 02, total.
    for (int row = 0; row < shownRows; ++row) {
        if (stored[size_t(kindColumn)]->value(row).toString().startsWith(QChar(SubtotalRowKind)))
            for (int goodsRow : goodsOfGroup.value(stored[size_t(codeColumn)]->value(row).toString()))
                rows.push_back({-1, goodsRow});
        rows.push_back({row, -1});
    }
    // The stored pointers lead into the columns of the grouped dataset itself, so that dataset
    // must stay untouched until the merged one is complete. Only then does takeRows() replace its
    // rows.
    TQuery merged;
    merged.setObjectName(grouped.objectName());
    merged.declareFieldsLike(grouped);
    merged.openOnValues(columns, int(rows.size()), [&](int index, int column) -> QVariant {
        const Row &row = rows[size_t(index)];
        if (row.shownRow >= 0)
            return stored[size_t(column)]->value(row.shownRow);
        // The row kind and tail of goods rows are set here and not looked up in the goods, so
        // these rows are recognised as goods by rowKindAt() and the row looks.
        if (column == kindColumn)
            return QString(QChar(GoodsRowKind));
        if (column == tailColumn)
            return 0;
        const int field = fromGoods[size_t(column)];
        return field >= 0 ? goods.valueAt(row.goodsRow, field) : QVariant();
    });
    grouped.takeRows(merged);
    show(View::Grouped);
}

// Does nothing when no expanded group is waiting for its goods. As in run(), a failure goes
// through the last step, which restores the groups before it throws.
void AnalysisView::unfold(const QString &databaseName)
{
    const std::shared_ptr<Unfold> steps = beginUnfold();
    if (!steps)
        return;
    std::exception_ptr error;
    try {
        workUnfold(*steps, databaseName);
    } catch (...) {
        error = std::current_exception();
    }
    endUnfold(*steps, error);
}
