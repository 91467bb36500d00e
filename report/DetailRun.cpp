/*
 * Runs the detail statements on queries the caller owns, declares the fields their rows are read
 * through, and checks a detail's sums against the result row it was opened from. The fields are
 * declared once on a closed query; the open functions can then be called again and again, as each
 * closes the query and replaces its text and parameters. The declared names have to match the
 * columns the statement builders select.
 */
#include "report/DetailRun.h"

#include "db/DataSetSums.h"
#include "db/TQuery.h"
#include "report/ResultColumns.h"

namespace {

TField *addField(TQuery &query, const QString &fieldName, TFieldType type, int size = 0, bool calculated = false)
{
    // The query's object name has to be set before this: a query named "detail" gets the component
    // "detailincode" for the field "incode", which keeps the components of two queries with the
    // same columns apart.
    return query.addField(query.objectName() + fieldName, fieldName, type, size, calculated);
}

// A money or quantity field of the host's tables, at their four decimals on every engine.
void addMeasure(TQuery &query, const QString &fieldName)
{
    addField(query, fieldName, TFieldType::BCD, 32)->setScale(MeasureScale);
}

void addParties(TQuery &query)
{
    addField(query, QStringLiteral("grpno"), TFieldType::FixedChar, 12);
    addField(query, QStringLiteral("grpname"), TFieldType::FixedChar, 30);
    addField(query, QStringLiteral("custno"), TFieldType::FixedChar, 10);
    addField(query, QStringLiteral("custname"), TFieldType::FixedChar, 60);
}

void openStatement(const QString &databaseName, const DetailStatement &statement, TQuery &query)
{
    // The query is closed before its text changes, and the old parameters are cleared because the
    // next statement may name others. Values are set only after the new text is in place, just
    // before opening.
    query.Close();
    // A filter put on an earlier opening does not carry over.
    query.setFiltered(false);
    query.setDatabaseName(databaseName);
    query.SQL().clear();
    query.clearParams();
    query.SQL() << statement.lines;
    for (const auto &[name, value] : statement.params)
        query.setParam(name, value);
    query.Open();
}

} // namespace

GoodsRow goodsRowAt(const TQuery &result, int row)
{
    // A text column the result does not have gives an empty string, whereas the measures below are
    // expected in every result passed here.
    auto text = [&](const char *field) {
        const TField *found = result.FindField(QLatin1String(field));
        return found ? found->valueAt(row).toString() : QString();
    };
    GoodsRow goods{text("incode"), text("barcode"), text("fname"), text("specs"), text("unit"), {}};
    for (const QString &name : analysisMeasureFields())
        goods.measures.insert(name, Decimal::fromVariant(result.FieldByName(name)->valueAt(row)));
    return goods;
}

QStringList changedMeasures(const DataSetSums &detailSums, const GoodsRow &row)
{
    // The values are compared as exact decimals, without a tolerance: a row that shows 12 while
    // its lines now sum to 10 puts that measure's name in the list. An empty list means the detail
    // still agrees with the row.
    QStringList changed;
    for (const QString &name : analysisMeasureFields()) {
        // A row that knows only some measures (a cell of a cross table) is compared on those.
        if (!row.measures.contains(name))
            continue;
        const QVariant sum = detailSums.sum(name);
        if (!sum.isValid() || Decimal::fromVariant(sum) != row.measures.value(name))
            changed << name;
    }
    return changed;
}

void declareGoodsDetailFields(TQuery &detail)
{
    addField(detail, QStringLiteral("doctype"), TFieldType::Integer);
    addField(detail, QStringLiteral("orderno"), TFieldType::FixedChar, 16);
    addField(detail, QStringLiteral("sdate"), TFieldType::DateTime);
    addParties(detail);
    // The measures and the margin as the result declares them.
    for (const ResultColumn &column : analysisResultColumns())
        if (column.type == TFieldType::BCD || column.calculated)
            addField(detail, column.field, column.type, column.size, column.calculated)->setScale(scaleOf(column));
    addField(detail, QStringLiteral("docname"), TFieldType::FixedChar, 4, true);
    // Runs for each row to fill the calculated fields, which the statement does not select. A
    // doctype that is no known kind leaves docname empty instead of taking a wrong label.
    detail.OnCalcFields = [](TQuery &dataSet) {
        const auto kind = documentKindOf(dataSet.FieldByName(QStringLiteral("doctype"))->Value());
        dataSet.FieldByName(QStringLiteral("docname"))->setValue(kind ? documentKindText(*kind) : QString());
        calculateAnalysisMargin(dataSet);
    };
}

void declareDocumentHeaderFields(TQuery &header)
{
    addField(header, QStringLiteral("orderno"), TFieldType::FixedChar, 16);
    addField(header, QStringLiteral("sdate"), TFieldType::DateTime);
    addField(header, QStringLiteral("stat"), TFieldType::FixedChar, 1);
    addParties(header);
}

void declareDocumentLineFields(TQuery &lines, DocumentKind kind)
{
    addField(lines, QStringLiteral("incode"), TFieldType::FixedChar, 13);
    addField(lines, QStringLiteral("barcode"), TFieldType::FixedChar, 30);
    addField(lines, QStringLiteral("fname"), TFieldType::FixedChar, 30);
    addField(lines, QStringLiteral("specs"), TFieldType::FixedChar, 12);
    addField(lines, QStringLiteral("unit"), TFieldType::FixedChar, 6);
    addMeasure(lines, QStringLiteral("qty"));
    // The gift quantity is selected for receipts only, so this condition and the one in
    // buildDocumentLinesStatement() have to change together.
    if (kind == DocumentKind::Receipt)
        addMeasure(lines, QStringLiteral("giftqty"));
    addMeasure(lines, QStringLiteral("iamt"));
    addMeasure(lines, QStringLiteral("ramt"));
}

void openGoodsDetail(const QString &databaseName, const AnalysisCriteria &criteria, const QString &goodsCode,
                     TQuery &detail)
{
    detail.Close();
    // The name is set here although openStatement() sets it again: the statement is built first,
    // in the dialect the query reports, so the query must already belong to the right database.
    detail.setDatabaseName(databaseName);
    openStatement(databaseName, buildGoodsDetailStatement(detail.Dialect(), criteria, goodsCode), detail);
}

void openDocument(const QString &databaseName, DocumentKind kind, const QString &orderNo, TQuery &header,
                  TQuery &lines)
{
    // Both are closed before either is opened, so if the header fails to open, the lines of the
    // previous document do not remain beside it. The header's dialect serves for both statements,
    // as both run on the same database.
    header.Close();
    lines.Close();
    header.setDatabaseName(databaseName);
    openStatement(databaseName, buildDocumentHeaderStatement(header.Dialect(), kind, orderNo), header);
    openStatement(databaseName, buildDocumentLinesStatement(header.Dialect(), kind, orderNo), lines);
}
