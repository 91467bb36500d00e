#include "report/ResultColumns.h"

#include "platform/db/TQuery.h"

namespace {

using Precision = ResultColumn::Precision;

std::vector<ResultColumn> makeColumns()
{
    auto text = [](const char *field, const char *title, int width, int size) {
        return ResultColumn{QString::fromLatin1(field), QString::fromUtf8(title), width, false,
                            TFieldType::FixedChar, size, Precision::None, false};
    };
    auto measure = [](const char *field, const char *title, int width, bool footerSum, Precision precision) {
        return ResultColumn{QString::fromLatin1(field), QString::fromUtf8(title), width, footerSum,
                            TFieldType::BCD, 32, precision, false};
    };
    return {
        text("incode", "商品编码", 77, 13),
        text("barcode", "条码", 85, 30),
        text("fname", "商品名称", 173, 30),
        text("specs", "规格", 46, 12),
        text("unit", "单位", 37, 6),
        measure("qty1", "进货|数量", 50, false, Precision::Quantity),
        measure("iamt1", "进货|进价金额", 80, true, Precision::Money),
        measure("ramt1", "进货|售价金额", 80, true, Precision::Money),
        measure("qty2", "退货|数量", 50, false, Precision::Quantity),
        measure("iamt2", "退货|进价金额", 80, true, Precision::Money),
        measure("ramt2", "退货|退货金额", 80, true, Precision::Money),
        measure("qty3", "合计|数量", 50, false, Precision::Quantity),
        measure("iamt3", "合计|进价金额", 80, true, Precision::Money),
        measure("ramt3", "合计|售价金额", 80, true, Precision::Money),
        ResultColumn{QStringLiteral("cha"), QStringLiteral("合计|进销差价"), -1, true, TFieldType::Float, 0,
                     Precision::Money, true},
    };
}

} // namespace

const std::vector<ResultColumn> &analysisResultColumns()
{
    static const std::vector<ResultColumn> columns = makeColumns();
    return columns;
}

QStringList analysisMeasureFields()
{
    QStringList fields;
    for (const ResultColumn &column : analysisResultColumns())
        if (column.type == TFieldType::BCD)
            fields << column.field;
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
    for (const ResultColumn &column : analysisResultColumns())
        result.addField(objectPrefix + column.field, column.field, column.type, column.size, column.calculated);
    result.OnCalcFields = calculateAnalysisMargin;
}

void calculateAnalysisMargin(TQuery &result)
{
    const double retail = result.FieldByName(QStringLiteral("ramt3"))->AsFloat();
    const double purchase = result.FieldByName(QStringLiteral("iamt3"))->AsFloat();
    result.FieldByName(QStringLiteral("cha"))->setValue(retail - purchase);
}

void applyAnalysisDisplayFormats(TQuery &result, const QString &moneyFormat, const QString &quantityFormat)
{
    for (const ResultColumn &column : analysisResultColumns()) {
        if (column.precision == Precision::None)
            continue;
        result.FieldByName(column.field)
            ->setDisplayFormat(column.precision == Precision::Money ? moneyFormat : quantityFormat);
    }
}
