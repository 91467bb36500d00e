/*
 * Defines the columns of the analysis, grouped and comparison results and declares them as fields
 * of a query. The measures from documentMeasures() are the base: a stem and a side's digit make a
 * field name, so the column lists, the footer lists and the calculations agree on names such as
 * ramt3. The column lists are built once, on first use, and handed out by reference. Each result's
 * declaring function also sets the OnCalcFields handler that fills its calculated columns, the
 * margin or the change percentages.
 */
#include "report/ResultColumns.h"

#include "db/TQuery.h"
#include "report/OptionalColumns.h"

#include <algorithm>

namespace {

using Precision = ResultColumn::Precision;

// The upper titles of the sides, in the order of MeasureSide.
const char *const SideTitles[] = {"进货", "退货", "合计"};

// The order of the entries is the order of the columns under each upper title: qty, iamt, ramt.
std::vector<DocumentMeasure> makeDocumentMeasures()
{
    const QString quantity = QStringLiteral("数量");
    const QString purchase = QStringLiteral("进价金额");
    const QString retail = QStringLiteral("售价金额");
    return {
        {QStringLiteral("qty"), {QStringLiteral("qty"), QStringLiteral("giftqty")}, {QStringLiteral("qty")},
         quantity, quantity, quantity, 50, false, Precision::Quantity},
        {QStringLiteral("iamt"), {QStringLiteral("iamt")}, {QStringLiteral("iamt")}, purchase, purchase, purchase,
         80, true, Precision::Money},
        {QStringLiteral("ramt"), {QStringLiteral("ramt")}, {QStringLiteral("ramt")}, retail,
         QStringLiteral("退货金额"), retail, 80, true, Precision::Money},
    };
}

ResultColumn textColumn(const char *field, const char *title, int width, int size)
{
    return ResultColumn{QString::fromLatin1(field), QString::fromUtf8(title), width, false,
                        TFieldType::FixedChar, size, Precision::None, false};
}

// Joins the titles in the "upper|lower" form that splitTitle() takes apart, so columns given the
// same upper title can share a title cell.
ResultColumn measureColumn(const DocumentMeasure &measure, MeasureSide side, const QString &upperTitle)
{
    return ResultColumn{measure.field(side), upperTitle + u'|' + measure.title(side), measure.width,
                        measure.footerSum, TFieldType::BCD, 32, measure.precision, false};
}

std::vector<ResultColumn> makeColumns()
{
    // These five goods texts must stay first and stay five: makeComparisonColumns() copies them by
    // position.
    std::vector<ResultColumn> columns{
        textColumn("incode", "商品编码", 77, 13), textColumn("barcode", "条码", 85, 30),
        textColumn("fname", "商品名称", 173, 30), textColumn("specs", "规格", 46, 12),
        textColumn("unit", "单位", 37, 6),
    };
    // The sides form the outer loop so that the columns of one upper title stand together;
    // titleGroups() merges only neighbours.
    for (const MeasureSide side : MeasureSides)
        for (const DocumentMeasure &measure : documentMeasures())
            columns.push_back(measureColumn(measure, side, QString::fromUtf8(SideTitles[int(side)])));
    // Placed last to continue the group of the same upper title. It is calculated, filled for each
    // row by calculateAnalysisMargin().
    columns.push_back(ResultColumn{QStringLiteral("cha"), QStringLiteral("合计|进销差价"), -1, true, TFieldType::BCD,
                                   32, Precision::Money, true});
    return columns;
}

std::vector<ResultColumn> groupKey()
{
    return {textColumn("groupcode", "分组编码", 77, 12), textColumn("groupname", "分组名称", 120, 60)};
}

std::vector<ResultColumn> makeComparisonColumns(bool grouped)
{
    std::vector<ResultColumn> columns = groupKey();
    if (!grouped) {
        // The goods code and its texts.
        const std::vector<ResultColumn> goods = makeColumns();
        // The goods texts replace the two group columns, giving 5 + 9 + 3 = 17 columns per goods
        // against 2 + 9 + 3 = 14 per group.
        columns.assign(goods.begin(), goods.begin() + 5);
    }
    // The nets of each period and their change, each named by its period's prefix.
    const char *const periods[][2] = {{"", "本期"}, {"p", "上期"}, {"d", "增减"}};
    for (const auto &period : periods)
        for (const DocumentMeasure &measure : documentMeasures()) {
            ResultColumn column = measureColumn(measure, MeasureSide::Net, QString::fromUtf8(period[1]));
            // ramt3 becomes ramt3, pramt3 and dramt3 for the three periods;
            // calculateChangePercents() finds the earlier value by the same "p".
            column.field.prepend(QLatin1String(period[0]));
            columns.push_back(column);
        }
    // No footer sum here, since percentages of single rows do not add up to the percentage of the
    // whole.
    for (const DocumentMeasure &measure : documentMeasures())
        columns.push_back({QStringLiteral("pct") + measure.field(MeasureSide::Net),
                           QStringLiteral("增减%|") + measure.title(MeasureSide::Net), 60, false, TFieldType::BCD, 32,
                           Precision::Percent, true});
    return columns;
}

void calculateChangePercents(TQuery &result)
{
    for (const DocumentMeasure &measure : documentMeasures()) {
        const QString later = measure.field(MeasureSide::Net);
        const Decimal now = Decimal::fromVariant(result.FieldByName(later)->Value());
        const Decimal before = Decimal::fromVariant(result.FieldByName(u'p' + later)->Value());
        // The percentage comes from the two periods' nets, not from the "d" column. Where the
        // earlier net is zero, the value set is an invalid QVariant.
        result.FieldByName(QStringLiteral("pct") + later)->setValue(changePercent(now, before));
    }
}

void declareFields(TQuery &result, const std::vector<ResultColumn> &columns, const QString &objectPrefix)
{
    // The prefix goes only into the first name; the field name stays bare, so lookups such as
    // FieldByName("ramt3") work whatever the prefix.
    for (const ResultColumn &column : columns)
        result.addField(objectPrefix + column.field, column.field, column.type, column.size, column.calculated)
            ->setScale(scaleOf(column));
}

} // namespace

// The digit is the side's place in MeasureSide counted from 1, so the net of ramt is ramt3.
// calculateAnalysisMargin() spells these names out, and reordering the sides would break it.
QString DocumentMeasure::field(MeasureSide side) const { return stem + QChar(u'1' + int(side)); }

QString DocumentMeasure::title(MeasureSide side) const
{
    switch (side) {
    case MeasureSide::Received:
        return receivedTitle;
    case MeasureSide::Returned:
        return returnedTitle;
    case MeasureSide::Net:
        break;
    }
    return netTitle;
}

const QStringList &DocumentMeasure::lineColumns(MeasureSide side) const
{
    // The net has no line columns of its own. The list is static because a reference to it is
    // returned.
    static const QStringList none;
    switch (side) {
    case MeasureSide::Received:
        return receiptColumns;
    case MeasureSide::Returned:
        return returnColumns;
    case MeasureSide::Net:
        break;
    }
    return none;
}

const std::vector<DocumentMeasure> &documentMeasures()
{
    // Built at the first call, so the column lists that draw on it do not depend on any order of
    // static initialisation.
    static const std::vector<DocumentMeasure> measures = makeDocumentMeasures();
    return measures;
}

const std::vector<ResultColumn> &analysisResultColumns()
{
    static const std::vector<ResultColumn> columns = makeColumns();
    return columns;
}

const std::vector<ResultColumn> &groupedResultColumns()
{
    static const std::vector<ResultColumn> columns = [] {
        std::vector<ResultColumn> all = groupKey();
        for (const ResultColumn &column : makeColumns())
            all.push_back(column);
        return all;
    }();
    return columns;
}

const std::vector<ResultColumn> &comparisonResultColumns(bool grouped)
{
    static const std::vector<ResultColumn> perGoods = makeComparisonColumns(false);
    // Both lists are built at the first call, whichever one is asked for.
    static const std::vector<ResultColumn> perGroup = makeComparisonColumns(true);
    return grouped ? perGroup : perGoods;
}

int scaleOf(const ResultColumn &column)
{
    if (column.type != TFieldType::BCD)
        return -1;
    return column.precision == Precision::Percent ? PercentScale : MeasureScale;
}

QVariant changePercent(const Decimal &later, const Decimal &earlier)
{
    // A change from zero has no percentage, so the result is an invalid QVariant and the division
    // below never meets a zero.
    if (earlier.isZero())
        return QVariant();
    // Both at one scale, the quotient of their mantissas is the ratio; the factor brings
    // it to PercentScale decimals of a percent. The measures' mantissas stay far below the
    // 128 bits this takes (4 decimals of 19 digits, times 10^4).
    const int scale = std::max(later.scale(), earlier.scale());
    using Mantissa = Decimal::Mantissa;
    Mantissa factor = 100;
    for (int i = 0; i < PercentScale; ++i)
        factor *= 10;
    // For 12.50 after 10.00 the scale is 2 and the mantissas are 1250 and 1000; 250 times the
    // factor 10000, divided by 1000, gives 2500, which is 25.00 percent.
    const Mantissa numerator = (later.rescaled(scale).mantissa() - earlier.rescaled(scale).mantissa()) * factor;
    const Mantissa base = earlier.rescaled(scale).mantissa();
    // Dividing by the absolute value lets the sign show the direction of the change: from -10 to
    // -5 is a rise of 50.00 percent, not a fall.
    const Mantissa denominator = base < 0 ? -base : base;
    Mantissa quotient = numerator / denominator;
    const Mantissa rest = numerator % denominator;
    // Rounds halves away from zero: 5 after 3 gives 6666 with rest 2 of 3, so 66.67. The sign is
    // taken from the numerator because the quotient itself may be 0.
    if ((rest < 0 ? -rest : rest) * 2 >= denominator)
        quotient += numerator < 0 ? -1 : 1;
    return QVariant::fromValue(Decimal(quotient, PercentScale));
}

QStringList analysisMeasureFields()
{
    QStringList fields;
    for (const ResultColumn &column : analysisResultColumns())
        if (column.type == TFieldType::BCD && !column.calculated)
            fields << column.field;
    return fields;
}

QStringList analysisMeasureFields(MeasureSide side)
{
    QStringList fields;
    for (const DocumentMeasure &measure : documentMeasures())
        fields << measure.field(side);
    return fields;
}

QStringList analysisFooterFields()
{
    QStringList fields;
    for (const ResultColumn &column : analysisResultColumns())
        if (column.footerSum)
            fields << column.field;
    return fields;
}

void declareAnalysisFields(TQuery &result, const QString &objectPrefix)
{
    declareFields(result, analysisResultColumns(), objectPrefix);
    result.OnCalcFields = calculateAnalysisMargin;
    declareOptionalFields(result, objectPrefix, false);
}

void declareGroupedFields(TQuery &result, const QString &objectPrefix)
{
    declareFields(result, groupedResultColumns(), objectPrefix);
    // The margin handler serves grouped results too, since they carry the same ramt3, iamt3 and
    // cha.
    result.OnCalcFields = calculateAnalysisMargin;
    declareOptionalFields(result, objectPrefix, false);
}

void declareGroupedGoodsFields(TQuery &goods)
{
    // No OnCalcFields is set for these rows, so a calculated column would stay unfilled; only the
    // stored ones are declared.
    std::vector<ResultColumn> stored;
    for (const ResultColumn &column : groupedResultColumns())
        if (!column.calculated)
            stored.push_back(column);
    declareFields(goods, stored, QString());
}

void declareComparisonFields(TQuery &result, const QString &objectPrefix, bool grouped)
{
    // The "d" columns are declared as stored, so the query has to deliver the differences; only
    // the percentages are worked out by the handler.
    declareFields(result, comparisonResultColumns(grouped), objectPrefix);
    result.OnCalcFields = calculateChangePercents;
    declareOptionalFields(result, objectPrefix, true);
}

void calculateAnalysisMargin(TQuery &result)
{
    struct Fields {
        TField *retail, *purchase, *margin;
    };
    const Fields &fields = result.calculationState<Fields>([&] {
        return Fields{result.FieldByName(QStringLiteral("ramt3")), result.FieldByName(QStringLiteral("iamt3")),
                      result.FieldByName(QStringLiteral("cha"))};
    });
    // Net retail less net purchase, subtracted as Decimal: 120.00 and 95.50 give 24.50.
    fields.margin->setValue(QVariant::fromValue(fields.retail->AsBCD() - fields.purchase->AsBCD()));
}

void applyAnalysisDisplayFormats(TQuery &result, const QString &moneyFormat, const QString &quantityFormat)
{
    // The presence of the first optional column is then taken to stand for the whole set.
    applyDisplayFormats(result, analysisResultColumns(), moneyFormat, quantityFormat);
    // A detail formats its measures like this but has no optional columns.
    if (result.FindField(analysisOptionalColumns().front().field))
        applyDisplayFormats(result, analysisOptionalColumns(), moneyFormat, quantityFormat);
}

void applyDisplayFormats(TQuery &result, const std::vector<ResultColumn> &columns, const QString &moneyFormat,
                         const QString &quantityFormat)
{
    // Each column that has a precision must already be a field of the result, as the format is set
    // on what FieldByName() returns without a check.
    for (const ResultColumn &column : columns) {
        switch (column.precision) {
        case Precision::None:
            break;
        case Precision::Money:
            result.FieldByName(column.field)->setDisplayFormat(moneyFormat);
            break;
        case Precision::Quantity:
            result.FieldByName(column.field)->setDisplayFormat(quantityFormat);
            break;
        case Precision::Percent:
            // Percentages ignore both formats passed in.
            result.FieldByName(column.field)->setDisplayFormat(QStringLiteral("0.00"));
            break;
        }
    }
}
