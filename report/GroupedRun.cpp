/*
 * Runs the grouped, folded and comparison statements into a caller's dataset and reads row kinds,
 * counts and ABC classes back from it. A long range may be split into parts whose sorted rows are
 * merged, and then the client adds the subtotals; otherwise the engine does so where it can. Where
 * the client makes the rows, they are first read into a local query and the result is given the
 * equivalent single statement before it is filled. The readers at the end depend on the rowkind
 * field to tell goods rows from sums.
 */
#include "report/GroupedRun.h"

#include "db/Decimal.h"
#include "db/TQuery.h"
#include "report/AnalysisRun.h"
#include "report/ComparisonStatements.h"
#include "report/GroupedSubtotals.h"
#include "report/ParallelRun.h"
#include "report/ResultColumns.h"
#include "db/SqlDialect.h"
#include "db/TDatabase.h"

namespace {

// A result the client made holds the statement that gives its rows, unfiltered.
void holdStatement(const GroupedStatement &statement, TQuery &result)
{
    result.setFiltered(false);
    result.SQL() = statement.lines;
    // Parameters left from an earlier statement would otherwise stay beside the new ones.
    result.clearParams();
    for (const auto &[name, value] : statement.params)
        result.setParam(name, value);
}

} // namespace

void runGroupedQuery(const QString &databaseName, const AnalysisCriteria &criteria, const Grouping &grouping,
                     TQuery &result)
{
    result.Close();
    result.setDatabaseName(databaseName);
    const SqlDialect &dialect = result.Dialect();
    const GroupedStatement statement = buildGroupedStatement(dialect, criteria, grouping, Subtotals::Included);
    const QList<AnalysisCriteria> parts = analysisParts(databaseName, criteria);
    // The parts are merged only when there are several and the engine's text order is known, since
    // merging has to compare keys as the engine sorted them. Without an order the whole range is
    // read by one statement.
    const std::optional<TextOrder> order = parts.size() > 1 ? engineTextOrder(databaseName) : std::nullopt;
    // An engine with grouping sets sums the subtotals in the same step as the goods rows; on
    // SQLite, and over the range's parts, the client adds them up from the goods rows.
    if (!order && dialect.kind() != SqlDialect::Kind::Sqlite) {
        openResultStatement(databaseName, statement.lines, statement.params, result);
        return;
    }
    TQuery goods;
    declareGroupedGoodsFields(goods);
    if (order) {
        // These keys repeat the order by of the statement built for each part, group code and then
        // goods code; the two have to change together. The parts come without subtotals, because a
        // part's subtotal would cover only its own days.
        openMergedParts(databaseName, parts, *order, {QStringLiteral("groupcode"), QStringLiteral("incode")},
                        [&grouping](const SqlDialect &partDialect, const AnalysisCriteria &part) {
                            const GroupedStatement goodsRows = buildGroupedStatement(partDialect, part, grouping, Subtotals::Left);
                            return PartStatement{goodsRows.lines, goodsRows.params};
                        },
                        goods);
    } else {
        const GroupedStatement goodsRows = buildGroupedStatement(dialect, criteria, grouping, Subtotals::Left);
        openResultStatement(databaseName, goodsRows.lines, goodsRows.params, goods);
    }
    // The dataset holds the statement that gives the same rows in one.
    holdStatement(statement, result);
    openWithSubtotals(goods, result);
}

bool groupingFolds(const QString &databaseName, const AnalysisCriteria &criteria, const Grouping &grouping)
{
    TDatabase *database = TDatabase::find(databaseName);
    // The cheap tests come first: another grouping, an unknown database or a reversed range is
    // answered without opening a session.
    if (grouping.kind != GroupKind::Supplier || !database || criteria.firstDay > criteria.lastDay)
        return false;
    database->openSession();
    const int least = database->dataSource().foldedGroupsFrom;
    // A threshold of zero or less turns folding off and spares the count of documents.
    return least > 0 && documentsAtLeast(databaseName, database->dialect(), criteria, least);
}

void runGroupTotalsQuery(const QString &databaseName, const AnalysisCriteria &criteria, const Grouping &grouping,
                         TQuery &result)
{
    result.Close();
    result.setDatabaseName(databaseName);
    const GroupedStatement statement = buildGroupTotalsStatement(result.Dialect(), criteria, grouping);
    // A group's sums are those of its parts' sums: a few hundred rows from each part.
    const QList<AnalysisCriteria> parts = analysisParts(databaseName, criteria);
    const std::optional<TextOrder> order = parts.size() > 1 ? engineTextOrder(databaseName) : std::nullopt;
    TQuery totals;
    if (order) {
        // A group may occur in several parts, so the group code alone is the merge key: received
        // quantities of 30 and 12 in two parts become one row of 42.
        openMergedParts(databaseName, parts, *order, {QStringLiteral("groupcode")},
                        [&grouping](const SqlDialect &partDialect, const AnalysisCriteria &part) {
                            const GroupedStatement sums = buildGroupTotalsStatement(partDialect, part, grouping);
                            return PartStatement{sums.lines, sums.params};
                        },
                        totals);
    } else {
        openResultStatement(databaseName, statement.lines, statement.params, totals);
    }
    holdStatement(statement, result);
    // The rows read so far are one per group, with neither a row kind nor a grand total; both come
    // in at this step.
    openGroupTotals(totals, result);
}

void runGroupGoodsQuery(const QString &databaseName, const AnalysisCriteria &criteria, const Grouping &grouping,
                        const QStringList &groupCodes, TQuery &goods)
{
    AnalysisCriteria restricted = criteria;
    // A document without a supplier counts under the empty code, which no condition on the
    // supplier matches: that group is read with all the others.
    const bool byCode = !groupCodes.isEmpty() && !groupCodes.contains(QString());
    // Only the supplier grouping is narrowed. For a department or category every group is read,
    // whatever codes were asked for. The codes replace the criteria's own supplier list, so they
    // should come from a result under the same criteria.
    if (byCode && grouping.kind == GroupKind::Supplier)
        restricted.supplierCodes = groupCodes;
    goods.Close();
    goods.setDatabaseName(databaseName);
    const GroupedStatement statement = buildGroupedStatement(goods.Dialect(), restricted, grouping, Subtotals::Left);
    openResultStatement(databaseName, statement.lines, statement.params, goods);
}

void runComparisonQuery(const QString &databaseName, const AnalysisCriteria &criteria, const QDate &earlierFirst,
                        const QDate &earlierLast, const Grouping &grouping, TQuery &result)
{
    result.Close();
    result.setDatabaseName(databaseName);
    const ComparisonStatement statement =
        buildComparisonStatement(result.Dialect(), criteria, earlierFirst, earlierLast, grouping);
    // The comparison is read by one statement over both periods and isn't split into parts.
    openResultStatement(databaseName, statement.lines, statement.params, result);
}

QChar rowKindAt(const TQuery &result, int row)
{
    const TField *kind = result.FindField(QStringLiteral("rowkind"));
    if (!kind)
        return QChar(GoodsRowKind);
    // Trimming drops the padding a fixed-width text column may carry; a null or blank kind counts
    // as a goods row.
    const QString text = kind->valueAt(row).toString().trimmed();
    return text.isEmpty() ? QChar(GoodsRowKind) : text.at(0);
}

QString groupedStatusText(const TQuery &result)
{
    int goods = 0;
    // A closed result counts no rows and so gets the text for no records.
    if (result.Active())
        for (int row = 0; row < result.RecordCount(); ++row)
            if (rowKindAt(result, row) == GoodsRowKind)
                ++goods;
    if (goods == 0)
        return QStringLiteral("没有满足条件的记录");
    return QStringLiteral("查询完成,共:") + QString::number(goods) + QStringLiteral("记录");
}

QVariantList abcClassesOfRows(const TQuery &result, const QString &measureField, const AbcThresholds &thresholds)
{
    const int rows = result.RecordCount();
    const TField *measure = result.FieldByName(measureField);
    // These two lists run in parallel: entry i of values belongs to the row number in entry i of
    // goodsRows. Subtotals and totals stay out, as they would be ranked against the goods they
    // sum.
    QList<int> goodsRows;
    QList<Decimal> values;
    for (int row = 0; row < rows; ++row) {
        if (rowKindAt(result, row) != GoodsRowKind)
            continue;
        goodsRows << row;
        const QVariant value = measure->valueAt(row);
        // A null measure still takes an entry, which keeps the lists aligned and gives its row a
        // class.
        values << (value.isNull() ? Decimal() : Decimal::fromVariant(value));
    }
    const QList<QChar> classes = abcClasses(values, thresholds);
    // Starts with a null for each row, and only goods rows are filled in. For the kinds G, G, S, T
    // with classes A and C the outcome is A, C, null, null.
    QVariantList perRow(rows);
    for (qsizetype i = 0; i < goodsRows.size(); ++i)
        perRow[goodsRows[i]] = QString(classes[i]);
    return perRow;
}
