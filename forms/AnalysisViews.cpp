#include "forms/AnalysisViews.h"

#include "forms/AnalysisLevels.h"
#include "widgets/DBNavigator.h"
#include "db/DataSetSums.h"
#include "db/EDatabaseError.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "report/AnalysisRun.h"
#include "report/GroupedRun.h"
#include "report/OptionalColumns.h"
#include "report/PivotRun.h"
#include "report/ResultColumns.h"

#include <QAbstractItemView>
#include <QPointer>

namespace {

const QString AbcField = QStringLiteral("abc");
// Subtotal rows on a pale yellow, the grand total on a pale orange: set off from the goods
// rows on screen, plain on paper.
const QColor SubtotalColour(0xff, 0xf4, 0xc8);
const QColor TotalColour(0xff, 0xe0, 0xb2);

QStringList footerFields(const std::vector<ResultColumn> &columns)
{
    QStringList fields;
    for (const ResultColumn &column : columns)
        if (column.footerSum)
            fields << column.field;
    return fields;
}

const std::vector<ResultColumn> &columnsOf(AnalysisViews::View view)
{
    switch (view) {
    case AnalysisViews::View::Plain:
        break;
    case AnalysisViews::View::Grouped:
        return groupedResultColumns();
    case AnalysisViews::View::Compared:
        return comparisonResultColumns(false);
    case AnalysisViews::View::ComparedGroups:
        return comparisonResultColumns(true);
    case AnalysisViews::View::Pivot:
        break;
    }
    return analysisResultColumns();
}

bool comparedView(AnalysisViews::View view)
{
    return view == AnalysisViews::View::Compared || view == AnalysisViews::View::ComparedGroups;
}

} // namespace

AnalysisViews::AnalysisViews(DBGridEh *grid, DBNavigator *navigator, TQuery *plain, DataSetSums *plainSums,
                             QObject *parent)
    : QObject(parent), m_grid(grid), m_navigator(navigator)
{
    m_results[size_t(View::Plain)] = {plain, plainSums};
    const struct {
        View view;
        const char *name;
    } declared[] = {{View::Grouped, "qryGrouped"}, {View::Compared, "qryCompare"}, {View::ComparedGroups, "qryCompareGroups"}};
    for (const auto &[view, name] : declared) {
        Result &result = m_results[size_t(view)];
        result.dataSet = new TQuery(this);
        result.dataSet->setObjectName(QLatin1String(name));
        const QString prefix = QLatin1String(name);
        if (view == View::Grouped)
            declareGroupedFields(*result.dataSet, prefix);
        else
            declareComparisonFields(*result.dataSet, prefix, view == View::ComparedGroups);
        declareAbcField(*result.dataSet, prefix);
        result.sums = new DataSetSums(this);
        result.sums->setDataSet(result.dataSet);
        result.sums->setFields(footerFields(columnsOf(view)));
    }
    // The cross table brings its own total row and column; its fields come with each table.
    Result &pivot = m_results[size_t(View::Pivot)];
    pivot.dataSet = new TQuery(this);
    pivot.dataSet->setObjectName(QStringLiteral("qryPivot"));
    pivot.sums = new DataSetSums(this);
    pivot.sums->setDataSet(pivot.dataSet);
    // The footer of the grouped view adds up the goods rows, never their subtotals.
    m_results[size_t(View::Grouped)].sums->setCountedRows(QStringLiteral("rowkind"), QString(QChar(GoodsRowKind)));

    // Rows come and go with every opening and filtering; a collapsed group stays collapsed.
    connect(m_grid, &DBGridEh::rowsReloaded, this, &AnalysisViews::applyCollapse);
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_grid),
                                    static_cast<QAbstractItemView *>(m_grid->frozenView())})
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex &index) { toggleAt(index.row()); });
}

AnalysisViews::~AnalysisViews()
{
    // The look reads the grouped dataset, which goes with this object.
    if (m_grid)
        m_grid->setRowLook(nullptr);
}

void AnalysisViews::declareAbcField(TQuery &dataSet, const QString &objectPrefix)
{
    dataSet.addField(objectPrefix + AbcField, AbcField, TFieldType::FixedChar, 1, true);
}

TQuery *AnalysisViews::shownDataSet() const { return m_results[size_t(m_shown)].dataSet; }

const std::vector<ResultColumn> &AnalysisViews::shownColumns() const
{
    return m_shown == View::Pivot ? m_pivotColumns : columnsOf(m_shown);
}

AnalysisViews::View AnalysisViews::viewOfChoices() const
{
    if (m_choices.pivot)
        return View::Pivot;
    if (m_choices.comparison != ComparisonKind::None)
        return m_choices.grouping == GroupKind::None ? View::Compared : View::ComparedGroups;
    return m_choices.grouping == GroupKind::None ? View::Plain : View::Grouped;
}

Grouping AnalysisViews::groupingOfChoices() const
{
    switch (m_choices.grouping) {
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

struct AnalysisViews::Run {
    View view = View::Plain;
    AnalysisCriteria criteria;
    Grouping grouping;
    std::pair<QDate, QDate> earlier;
    PivotShape pivotShape;
    QList<int> categoryLengths;
    PivotTable pivot;
    int categoryLevel = 0; // grouped by this level of the category structure; 0: not by category
    bool failedBeforeStatements = false; // the category structure could not be had
    // Made here and filled by work(); nothing else sees it until end() takes its rows.
    std::unique_ptr<TQuery> rows;
};

std::shared_ptr<AnalysisViews::Run> AnalysisViews::begin(const AnalysisCriteria &criteria)
{
    auto run = std::make_shared<Run>();
    run->view = viewOfChoices();
    run->criteria = criteria;
    m_collapsed.clear();
    TQuery &target = *m_results[size_t(run->view)].dataSet;
    switch (run->view) {
    case View::Plain:
        if (m_choices.abc && !target.FindField(AbcField)) {
            // Queryhead gets its class field the first time classes are asked for, so that
            // a window without them keeps the plain result's fields as they always were.
            target.Close();
            declareAbcField(target, target.objectName());
        }
        break;
    case View::Grouped:
        run->grouping = groupingOfChoices();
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
    run->rows = std::make_unique<TQuery>();
    run->rows->setObjectName(target.objectName());
    run->rows->declareFieldsLike(target);
    return run;
}

void AnalysisViews::work(Run &run, const QString &databaseName)
{
    if (run.categoryLevel > 0) {
        QList<int> lengths;
        try {
            lengths = categoryCodeLengths(databaseName);
        } catch (...) {
            run.failedBeforeStatements = true;
            throw;
        }
        if (lengths.isEmpty()) {
            run.failedBeforeStatements = true;
            throw EDatabaseError(QStringLiteral("未设置品类系统参数！"));
        }
        // A level deeper than the structure has groups by the deepest one.
        run.grouping.level = lengths.at(std::min<qsizetype>(run.categoryLevel, lengths.size()) - 1);
    }
    if (run.view == View::Pivot && pivotUsesCategories(run.pivotShape)) {
        try {
            run.categoryLengths = categoryCodeLengths(databaseName);
        } catch (...) {
            run.failedBeforeStatements = true;
            throw;
        }
        if (run.categoryLengths.isEmpty()) {
            run.failedBeforeStatements = true;
            throw EDatabaseError(QStringLiteral("未设置品类系统参数！"));
        }
    }
    TQuery &rows = *run.rows;
    switch (run.view) {
    case View::Plain:
        runAnalysisQuery(databaseName, run.criteria, rows);
        break;
    case View::Grouped:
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

void AnalysisViews::end(Run &run, std::exception_ptr error)
{
    TQuery &target = *m_results[size_t(run.view)].dataSet;
    const auto takeRows = [&] {
        // A filter put on the previous result does not carry over to a new one.
        target.setFiltered(false);
        if (run.view == View::Pivot) {
            // Each table has the fields of its own columns.
            target.Close();
            target.declareFieldsLike(*run.rows);
            m_pivot = std::move(run.pivot);
        }
        target.takeRows(*run.rows);
        show(run.view);
    };
    if (!error) {
        takeRows();
        return;
    }
    // Nothing of the view was asked for: the last result stays as it was.
    if (run.failedBeforeStatements)
        std::rethrow_exception(error);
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
    }
    std::rethrow_exception(error);
}

void AnalysisViews::run(const QString &databaseName, const AnalysisCriteria &criteria)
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

void AnalysisViews::show(View view)
{
    // Results of the other views are not kept: they answered earlier filters.
    for (size_t i = 0; i < m_results.size(); ++i)
        if (i != size_t(view))
            m_results[i].dataSet->Close();
    classify(*m_results[size_t(view)].dataSet);
    calculateTotalShares(*m_results[size_t(view)].dataSet);

    if (view != View::Pivot)
        m_pivot = PivotTable();
    const bool withAbc = m_choices.abc && view != View::Pivot;
    if (view == View::Pivot)
        layOutPivot();
    else if (view == m_shown && withAbc == m_abcShown && m_grid->DataSet() == m_results[size_t(view)].dataSet)
        return;
    m_shown = view;
    m_abcShown = withAbc;
    const Result &result = m_results[size_t(view)];
    using Footer = DBGridEh::FooterValueType;
    std::vector<DBGridEh::Column> columns;
    for (const ResultColumn &column : view == View::Pivot ? m_pivotColumns : columnsOf(view)) {
        columns.push_back({column.field, column.title, column.width, column.footerSum ? Footer::Sum : Footer::None});
        // A subtotal adds up the quantities of its goods as it adds up their values.
        columns.back().subtotalled = view == View::Grouped && column.precision == ResultColumn::Precision::Quantity;
    }
    // The optional columns stand in the grid hidden, for the column setup to show; the
    // cross table has columns of its own.
    if (view != View::Pivot)
        for (const ResultColumn &column : optionalColumns(comparedView(view)))
            columns.push_back({column.field, column.title, column.width, Footer::None,
                               m_shownOptional.contains(column.field)});
    if (withAbc)
        columns.push_back({AbcField, QStringLiteral("ABC分类"), 56, Footer::None});
    // Sorted, the goods stay within their groups and the groups go by their subtotals.
    // The cross table's total row stays last.
    m_grid->setSortGroups(view == View::Grouped || view == View::Pivot
                              ? DataSetOrder::Groups{QStringLiteral("rowkind"), QChar(GoodsRowKind), QChar(SubtotalRowKind)}
                              : DataSetOrder::Groups{});
    m_grid->setDataSet(result.dataSet);
    m_grid->setSums(result.sums);
    m_grid->setColumns(columns);
    // The row titles of a cross table, its key's code and name, stay in view sideways.
    m_grid->setFrozenColumnCount(view == View::Pivot ? 2 : 1);
    if (view == View::Pivot) {
        TQuery *pivot = result.dataSet;
        m_grid->setRowLook([pivot](int row) {
            if (pivot->Active() && rowKindAt(*pivot, row) == TotalRowKind)
                return DBGridEh::RowLook{true, TotalColour, 0, false};
            return DBGridEh::RowLook{};
        });
    } else if (view == View::Grouped) {
        TQuery *grouped = result.dataSet;
        m_grid->setRowLook([grouped](int row) {
            DBGridEh::RowLook look;
            if (!grouped->Active())
                return look;
            switch (rowKindAt(*grouped, row).unicode()) {
            case SubtotalRowKind:
                return DBGridEh::RowLook{true, SubtotalColour, 1, true};
            case TotalRowKind:
                return DBGridEh::RowLook{true, TotalColour, 0, true};
            default:
                return DBGridEh::RowLook{false, QColor(), 2, false};
            }
        });
    } else {
        m_grid->setRowLook(nullptr);
    }
    if (m_navigator)
        m_navigator->setDataSet(result.dataSet);
    Q_EMIT shownChanged();
}

void AnalysisViews::classify(TQuery &dataSet)
{
    m_abcCounts.clear();
    if (!m_choices.abc || !dataSet.Active() || !dataSet.FindField(AbcField))
        return;
    const QVariantList classes = abcClassesOfRows(dataSet, m_choices.abcField, m_choices.thresholds);
    dataSet.setCalculatedValues(AbcField, classes);
    int counts[3] = {};
    for (const QVariant &grade : classes) {
        const QString text = grade.toString();
        if (!text.isEmpty())
            ++counts[text.at(0).unicode() - u'A'];
    }
    m_abcCounts = QStringLiteral("A类:%1  B类:%2  C类:%3").arg(counts[0]).arg(counts[1]).arg(counts[2]);
}

void AnalysisViews::closeAll()
{
    for (const Result &result : m_results)
        result.dataSet->Close();
    m_abcCounts.clear();
}

QString AnalysisViews::statusText() const
{
    const TQuery &shown = *shownDataSet();
    return m_shown == View::Grouped || m_shown == View::Pivot ? groupedStatusText(shown) : analysisStatusText(shown);
}

std::optional<GridSumFormulas> AnalysisViews::sumFormulas() const
{
    const TQuery *pivot = qryPivot();
    if (m_shown != View::Pivot || !pivot->Active() || m_pivot.columns.empty() || m_grid->DataSet() != pivot)
        return std::nullopt;
    GridSumFormulas totals;
    totals.firstColumn = m_grid->columnOfField(pivotCellField(0));
    totals.lastColumn = m_grid->columnOfField(pivotCellField(int(m_pivot.columns.size()) - 1));
    totals.totalColumn = m_grid->columnOfField(QStringLiteral("total"));
    const int last = pivot->RecordCount() - 1;
    if (last >= 0 && rowKindAt(*pivot, last) == TotalRowKind)
        totals.totalRow = last;
    return totals;
}

// The columns of the table just taken: the row key's code and name, one per column key and
// the row total, each cell in the format of the measure.
void AnalysisViews::layOutPivot()
{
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
    if (!m_moneyFormat.isNull() || !m_quantityFormat.isNull())
        ::applyDisplayFormats(*qryPivot(), m_pivotColumns, m_moneyFormat, m_quantityFormat);
}

void AnalysisViews::applyDisplayFormats(const QString &moneyFormat, const QString &quantityFormat)
{
    m_moneyFormat = moneyFormat;
    m_quantityFormat = quantityFormat;
    if (m_shown == View::Pivot && qryPivot()->Active())
        ::applyDisplayFormats(*qryPivot(), m_pivotColumns, moneyFormat, quantityFormat);
    for (View view : {View::Grouped, View::Compared, View::ComparedGroups}) {
        ::applyDisplayFormats(*m_results[size_t(view)].dataSet, columnsOf(view), moneyFormat, quantityFormat);
        ::applyDisplayFormats(*m_results[size_t(view)].dataSet, optionalColumns(comparedView(view)), moneyFormat,
                              quantityFormat);
    }
}

void AnalysisViews::setGroupCollapsed(const QString &groupCode, bool collapsed)
{
    if (collapsed)
        m_collapsed.insert(groupCode);
    else
        m_collapsed.remove(groupCode);
    showMembers([&](const QString &code) { return code == groupCode; }, !collapsed);
}

void AnalysisViews::setAllCollapsed(bool collapsed)
{
    m_collapsed.clear();
    TQuery *grouped = qryGrouped();
    if (collapsed && grouped->Active()) {
        const TField *code = grouped->FieldByName(QStringLiteral("groupcode"));
        for (int row = 0; row < grouped->RecordCount(); ++row)
            if (rowKindAt(*grouped, row) == SubtotalRowKind)
                m_collapsed.insert(code->valueAt(row).toString());
    }
    showMembers([](const QString &) { return true; }, !collapsed);
}

bool AnalysisViews::toggleAt(int row)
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

void AnalysisViews::applyCollapse()
{
    // After a reload every row is shown; only the members of collapsed groups go.
    if (!m_collapsed.isEmpty())
        showMembers([this](const QString &code) { return m_collapsed.contains(code); }, false);
}

void AnalysisViews::showMembers(const std::function<bool(const QString &groupCode)> &ofGroup, bool shown)
{
    TQuery *grouped = qryGrouped();
    if (m_shown != View::Grouped || m_grid->DataSet() != grouped || !grouped->Active())
        return;
    const TField *code = grouped->FieldByName(QStringLiteral("groupcode"));
    for (int row = 0; row < grouped->RecordCount(); ++row)
        if (rowKindAt(*grouped, row) == GoodsRowKind && m_grid->isRowShown(row) != shown
            && ofGroup(code->valueAt(row).toString()))
            m_grid->setRowShown(row, shown);
}
