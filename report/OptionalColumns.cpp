/*
 * Defines the optional ratio columns and fills them in two ways. Average prices and the return
 * rate need just their own row, so declareOptionalFields chains calculateRowRatios onto the
 * result's OnCalcFields. Shares need the total of the goods rows first, so calculateTotalShares
 * must be called separately once the result is open. Both rest on averagePrice and percentOf,
 * where an absent operand gives an absent result.
 */
#include "report/OptionalColumns.h"

#include "db/Decimal.h"
#include "db/TQuery.h"
#include "report/GroupedRun.h"

#include <array>

namespace {

using Precision = ResultColumn::Precision;

// Titles hold Chinese text and are read as UTF-8, while the field names are plain ASCII.
ResultColumn ratioColumn(const char *field, const char *title, Precision precision)
{
    return ResultColumn{QString::fromLatin1(field), QString::fromUtf8(title), 70, false, TFieldType::BCD, 32,
                        precision, true};
}

// A value that does not convert to a decimal gives nothing instead of a number, which makes any
// ratio built on it null.
std::optional<Decimal> decimalOf(const QVariant &value)
{
    bool ok = false;
    const Decimal d = Decimal::fromVariant(value, &ok);
    return ok ? std::optional<Decimal>(d) : std::nullopt;
}

// The way back: no value becomes an invalid QVariant, which reads as null.
QVariant variantOf(const std::optional<Decimal> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

void calculateRowRatios(TQuery &result)
{
    // Runs for every row: the fields are found once per opening, the values stay decimals.
    struct Fields {
        TField *rate = nullptr;
        std::array<TField *, 3> price{}, amount{}, quantity{};
    };
    // The field pointers are looked up once and kept with the result. A null rate marks a result
    // without these columns, and the lookup then stops before FieldByName asks for the others.
    const Fields &fields = result.calculationState<Fields>([&] {
        Fields found;
        found.rate = result.FindField(QStringLiteral("rrate"));
        if (!found.rate)
            return found;
        for (int side = 0; side < 3; ++side) {
            const QString n = QString::number(side + 1);
            found.price[size_t(side)] = result.FieldByName(QStringLiteral("iprice") + n);
            found.amount[size_t(side)] = result.FieldByName(QStringLiteral("iamt") + n);
            found.quantity[size_t(side)] = result.FieldByName(QStringLiteral("qty") + n);
        }
        return found;
    });
    if (!fields.rate)
        return;
    // Index 0 stands for the fields ending in 1, and so on. An iamt1 of 100 with a qty1 of 8 sets
    // iprice1 to 12.5.
    for (size_t side = 0; side < 3; ++side)
        fields.price[side]->setValue(
            variantOf(averagePrice(fields.amount[side]->decimalOrNull(), fields.quantity[side]->decimalOrNull())));
    // Divides qty2 by qty1: 5 against 200 gives 2.5 percent.
    fields.rate->setValue(variantOf(percentOf(fields.quantity[1]->decimalOrNull(), fields.quantity[0]->decimalOrNull())));
}

const std::vector<ResultColumn> &analysisOptionalColumns()
{
    static const std::vector<ResultColumn> columns{
        ratioColumn("iprice1", "平均进价|进货", Precision::Money),
        ratioColumn("iprice2", "平均进价|退货", Precision::Money),
        ratioColumn("iprice3", "平均进价|合计", Precision::Money),
        ratioColumn("rrate", "比率|退货率%", Precision::Percent),
        ratioColumn("ishare3", "比率|占比%", Precision::Percent),
    };
    return columns;
}

const std::vector<ResultColumn> &comparisonOptionalColumns()
{
    static const std::vector<ResultColumn> columns{ratioColumn("dshare3", "增减%|总额贡献", Precision::Percent)};
    return columns;
}

const std::vector<ResultColumn> &optionalColumns(bool comparison)
{
    return comparison ? comparisonOptionalColumns() : analysisOptionalColumns();
}

QStringList optionalColumnFields(bool comparison)
{
    QStringList fields;
    for (const ResultColumn &column : optionalColumns(comparison))
        fields << column.field;
    return fields;
}

QVariant averagePrice(const QVariant &amount, const QVariant &quantity)
{
    return variantOf(averagePrice(decimalOf(amount), decimalOf(quantity)));
}

std::optional<Decimal> averagePrice(const std::optional<Decimal> &amount, const std::optional<Decimal> &quantity)
{
    if (!amount || !quantity)
        return std::nullopt;
    // A zero quantity is not tested here; the optional that quotient returns covers it.
    return Decimal::quotient(*amount, *quantity, AveragePriceScale);
}

QVariant percentOf(const QVariant &part, const QVariant &whole)
{
    return variantOf(percentOf(decimalOf(part), decimalOf(whole)));
}

std::optional<Decimal> percentOf(const std::optional<Decimal> &part, const std::optional<Decimal> &whole)
{
    if (!part || !whole)
        return std::nullopt;
    // The point is moved before the division, so rounding happens once, at the final scale: 1 of 8
    // becomes 100 / 8 = 12.5. If the move yields no value, the percentage is null.
    const std::optional<Decimal> hundredfold = part->movedPoint(2);
    return hundredfold ? Decimal::quotient(*hundredfold, *whole, PercentScale) : std::nullopt;
}

void declareOptionalFields(TQuery &result, const QString &objectPrefix, bool comparison)
{
    for (const ResultColumn &column : optionalColumns(comparison))
        result.addField(objectPrefix + column.field, column.field, column.type, column.size, column.calculated)
            ->setScale(scaleOf(column));
    // A comparison's one optional column depends on all the rows, so there is nothing to calculate
    // row by row.
    if (comparison)
        return;
    // The result's own calculation first (the margin), then the ratios of the same row.
    result.OnCalcFields = [own = result.OnCalcFields](TQuery &dataSet) {
        // The earlier handler was copied into the capture before this one replaced it, and it may
        // be unset.
        if (own)
            own(dataSet);
        calculateRowRatios(dataSet);
    };
}

// The presence of dshare3 picks the mode: with it the change against the earlier period is
// measured, without it the row's part of the total.
void calculateTotalShares(TQuery &result)
{
    const bool comparison = result.FindField(QStringLiteral("dshare3")) != nullptr;
    const QString shareField = comparison ? QStringLiteral("dshare3") : QStringLiteral("ishare3");
    if (!result.Active() || !result.FindField(shareField))
        return;
    const TField *later = result.FieldByName(QStringLiteral("iamt3"));
    const TField *earlier = comparison ? result.FieldByName(QStringLiteral("piamt3")) : nullptr;
    const int rows = result.RecordCount();
    // The goods rows make the total; subtotal rows and the grand total count once already.
    Decimal total;
    // A comparison sums the earlier period's piamt3, otherwise iamt3 is summed. Adding subtotal
    // rows as well would count their goods twice.
    for (int row = 0; row < rows; ++row)
        if (rowKindAt(result, row) == GoodsRowKind)
            total += Decimal::fromVariant((comparison ? earlier : later)->valueAt(row));
    // With the total made positive, a share keeps the sign of its row: -50 of a total of -200
    // gives -25 percent, not 25.
    if (total < Decimal())
        total = -total;
    const QVariant whole = QVariant::fromValue(total);
    QVariantList shares;
    shares.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        // In a comparison the part is the row's change: 120 after 100, against an earlier total of
        // 400, gives 20 / 400 = 5 percent.
        Decimal part = Decimal::fromVariant(later->valueAt(row));
        if (comparison)
            part -= Decimal::fromVariant(earlier->valueAt(row));
        // Each row gets an entry, null when the total is zero, so the list stays in step with the
        // row numbers. Subtotal rows get the share of their own sum.
        shares << percentOf(QVariant::fromValue(part), whole);
    }
    result.setCalculatedValues(shareField, shares);
}
