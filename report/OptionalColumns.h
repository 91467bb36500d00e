#pragma once
// The columns a buyer may add to a result, off until asked for: the average purchase price
// of receipts, returns and the net, the return rate, the share of the total, and beside an
// earlier period each row's part in the change of the total. Exact decimals at a fixed
// scale; a ratio over zero is null (shown empty).
#include "report/ResultColumns.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class TQuery;

// Decimals an average price keeps; a percentage keeps PercentScale's.
inline constexpr int AveragePriceScale = 4;

// iprice1, iprice2, iprice3 (平均进价), rrate (退货率%) and ishare3 (占比%): of the plain and
// the grouped result, where a subtotal row has them from its own sums.
const std::vector<ResultColumn> &analysisOptionalColumns();
// dshare3 (总额贡献): the change of the row's net purchase value in percent of the earlier
// period's total; the rows' values add up to the change of the total in percent.
const std::vector<ResultColumn> &comparisonOptionalColumns();
const std::vector<ResultColumn> &optionalColumns(bool comparison);
QStringList optionalColumnFields(bool comparison);

// amount / quantity at AveragePriceScale; null when the quantity is zero (or null).
QVariant averagePrice(const QVariant &amount, const QVariant &quantity);
std::optional<Decimal> averagePrice(const std::optional<Decimal> &amount, const std::optional<Decimal> &quantity);
// part / whole * 100 at PercentScale; null when whole is zero (or null).
QVariant percentOf(const QVariant &part, const QVariant &whole);
std::optional<Decimal> percentOf(const std::optional<Decimal> &part, const std::optional<Decimal> &whole);

// Declares the optional fields of a result declared by declareAnalysisFields,
// declareGroupedFields or declareComparisonFields; the row's own ratios join its OnCalcFields.
void declareOptionalFields(TQuery &result, const QString &objectPrefix, bool comparison);
// The ratios of the current record from its own measures (the average prices and the return
// rate), for an OnCalcFields; does nothing to a result without them.
void calculateRowRatios(TQuery &result);
// The ratios that need every row, on the open, unfiltered result: the share of the total
// (ishare3) or the part in the change of the total (dshare3), against the goods rows' sum.
// Does nothing to a result without those fields.
void calculateTotalShares(TQuery &result);
