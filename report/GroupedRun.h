#pragma once
// The grouped result and the comparison of periods run into a dataset, and what a reader
// takes from them: the count of their goods rows and the ABC classes of a measure.
#include "report/AbcClasses.h"
#include "report/AnalysisCriteria.h"
#include "report/GroupedStatements.h"

#include <QDate>
#include <QString>
#include <QVariantList>

class TQuery;

// The row kinds of a grouped result with subtotals (field rowkind).
inline constexpr char16_t GoodsRowKind = u'G';
inline constexpr char16_t SubtotalRowKind = u'S';
inline constexpr char16_t TotalRowKind = u'T';

// Opens result on each group's goods, its subtotal after them and the grand total last.
// One statement that reads, on every engine. Raises EDatabaseError.
void runGroupedQuery(const QString &databaseName, const AnalysisCriteria &criteria, const Grouping &grouping,
                     TQuery &result);

// Whether the grouping of criteria is read folded (runGroupTotalsQuery, then the goods of a
// group as it is unfolded): the supplier grouping of a range with at least the data
// source's FoldedGroupsFrom documents, whose rows are nearly as many as its lines. Raises
// EDatabaseError.
bool groupingFolds(const QString &databaseName, const AnalysisCriteria &criteria, const Grouping &grouping);

// Opens result, with the fields of runGroupedQuery's, on each group's subtotal row and the
// grand total alone: the rows of runGroupedQuery's result without its goods rows, from one
// aggregation per group. Raises EDatabaseError.
void runGroupTotalsQuery(const QString &databaseName, const AnalysisCriteria &criteria, const Grouping &grouping,
                         TQuery &result);

// Opens goods on the goods rows of the groups groupCodes names (all groups for none), as
// buildGroupedStatement gives them without subtotals; they may come with the rows of other
// groups (those of the empty code are read with all groups), which the caller leaves out.
// Raises EDatabaseError.
void runGroupGoodsQuery(const QString &databaseName, const AnalysisCriteria &criteria, const Grouping &grouping,
                        const QStringList &groupCodes, TQuery &goods);

// Opens result on criteria's period beside the earlier one, per goods or per group.
// Raises EDatabaseError.
void runComparisonQuery(const QString &databaseName, const AnalysisCriteria &criteria, const QDate &earlierFirst,
                        const QDate &earlierLast, const Grouping &grouping, TQuery &result);

// The kind of a row of the open result: G, S or T for a grouped result with subtotals; G
// for every row of a result without that field.
QChar rowKindAt(const TQuery &result, int row);

// "查询完成,共:" + the number of goods rows (subtotal and total rows not counted) + "记录",
// or "没有满足条件的记录".
QString groupedStatusText(const TQuery &result);

// One value per visible row of the open result: the ABC class ("A", "B", "C") of the row's
// measure among the goods rows, null on subtotal and total rows; for setCalculatedValues on
// the unfiltered result.
QVariantList abcClassesOfRows(const TQuery &result, const QString &measureField, const AbcThresholds &thresholds);
