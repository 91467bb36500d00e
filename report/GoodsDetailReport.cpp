/*
 * Turns a goods row, the analysis criteria and the result's column list into the texts and grid
 * columns of a goods detail, with no state and no database access. The title line is put together
 * from the goods text and the kinds text, ahead of the result's own title line.
 */
#include "report/GoodsDetailReport.h"

#include "report/DetailRun.h"
#include "report/DetailStatements.h"
#include "report/ResultColumns.h"

#include <QStringList>

QString goodsDetailTitle() { return QStringLiteral("商品实收明细表"); }

QString goodsDetailGoodsText(const GoodsRow &row)
{
    // Code and name go in even when empty; an empty specs or unit is left out, so that it adds no
    // second blank.
    QStringList parts{row.incode, row.fname};
    for (const QString &part : {row.specs, row.unit})
        if (!part.isEmpty())
            parts << part;
    return parts.join(u' ');
}

QString goodsDetailKindsText(const AnalysisCriteria &criteria)
{
    QStringList kinds;
    if (criteria.purchases)
        kinds << documentKindText(DocumentKind::Receipt);
    if (criteria.returns)
        kinds << documentKindText(DocumentKind::Return);
    // Both flags give "进货,退货"; neither gives an empty text.
    return kinds.join(u',');
}

QString goodsDetailTitleLine(const GoodsRow &row, const AnalysisCriteria &criteria, const QString &resultTitleLine)
{
    return QStringLiteral("商品:") + goodsDetailGoodsText(row) + QStringLiteral("    单据:")
        + goodsDetailKindsText(criteria) + QStringLiteral("    ") + resultTitleLine;
}

QString goodsDetailEmptyText() { return QStringLiteral("该商品已没有满足条件的单据"); }

std::vector<ReportColumn> goodsDetailGridColumns()
{
    using Footer = ReportColumn::Footer;
    // The field names are those of buildGoodsDetailStatement's rows, except docname: those rows
    // carry doctype instead.
    std::vector<ReportColumn> columns{
        {QStringLiteral("docname"), QStringLiteral("类型"), 40, Footer::None},
        // Room for the sixteen characters a document number may take.
        {QStringLiteral("orderno"), QStringLiteral("单据号"), 136, Footer::None},
        {QStringLiteral("sdate"), QStringLiteral("日期"), 132, Footer::None},
        {QStringLiteral("grpno"), QStringLiteral("部门|编码"), 50, Footer::None},
        {QStringLiteral("grpname"), QStringLiteral("部门|名称"), 80, Footer::None},
        {QStringLiteral("custno"), QStringLiteral("供应商|编码"), 60, Footer::None},
        {QStringLiteral("custname"), QStringLiteral("供应商|名称"), 120, Footer::None},
    };
    // Taken from the result's own list, so a numeric column added there appears here too, with its
    // title, width and a sum; columns without a precision are skipped.
    for (const ResultColumn &column : analysisResultColumns())
        if (column.precision != ResultColumn::Precision::None)
            columns.push_back({column.field, column.title, column.width, Footer::Sum});
    return columns;
}
