/*
 * Builds the statements behind a drill-down: the document lines of one goods, then the header and
 * the lines of one document. Goods codes and order numbers travel as bound parameters, never
 * inside the text. The goods detail is put together from the same line source and goods conditions
 * as the analysis, so that its lines can be summed and compared with the result row; the two
 * document statements read the tables of their kind directly.
 */
#include "report/DetailStatements.h"

#include "db/SqlDialect.h"
#include "report/StatementParts.h"

// documentKindOf() matches a line's doctype against these numbers, so renumbering the enum stops
// the build instead of mislabelling documents.
static_assert(int(DocumentKind::Receipt) == 1 && int(DocumentKind::Return) == 2,
              "the kinds as the document lines number them");

namespace {

// The department's and the supplier's names beside their codes. A scalar look-up, so that
// a code entered twice in its table cannot double the document's lines.
QString partyColumns(const QString &alias)
{
    // A code missing from its table costs no line either: max() over no rows is null, so the line
    // stays with an empty name.
    const QString a = alias + u'.';
    return a + QStringLiteral("grpno,(select max(d.describ) from dept d where d.code=") + a
        + QStringLiteral("grpno) as grpname,") + a + QStringLiteral("custno,(select max(c.custname) from customer c "
                                                                   "where c.custno=")
        + a + QStringLiteral("custno) as custname");
}

// Expects the document header under the alias b. A header whose stat is null fails this test too,
// since a comparison with null is not true in SQL.
QString notVoid(const SqlDialect &dialect) { return QStringLiteral("b.stat<>") + dialect.stringConstant(QStringLiteral("0")); }

QString boundOrderNo(QList<QPair<QString, QVariant>> &params, const QString &orderNo)
{
    // Adds the value and returns its placeholder together, so it is to be called once per
    // statement.
    params.append({QStringLiteral("orderno"), orderNo});
    return QStringLiteral(":orderno");
}

} // namespace

QString documentKindText(DocumentKind kind)
{
    return kind == DocumentKind::Return ? QStringLiteral("退货") : QStringLiteral("进货");
}

std::optional<DocumentKind> documentKindOf(const QVariant &doctype)
{
    // A value that does not convert to a number, or any number but 1 and 2, gives no kind; callers
    // have to handle that case.
    bool ok = false;
    const int value = doctype.toInt(&ok);
    if (ok && value == int(DocumentKind::Receipt))
        return DocumentKind::Receipt;
    if (ok && value == int(DocumentKind::Return))
        return DocumentKind::Return;
    return std::nullopt;
}

// The lines of the analysis's own view, as its result reads them: joined to the goods and
// narrowed by the goods conditions, and here also to the one goods. The goods is tested in
// each part of the lines as well, so that an engine finds them by its code there.
DetailStatement buildGoodsDetailStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                          const QString &goodsCode)
{
    Q_ASSERT(criteria.purchases || criteria.returns);
    DetailStatement statement;
    // The parameter is bound once by name, though the text mentions :incode both within the lines
    // and in the outer condition.
    statement.params.append({QStringLiteral("incode"), goodsCode});
    BoundValues params(statement.params);
    QStringList &lines = statement.lines;
    const QString source = QStringLiteral("a.");
    // Received and returned measures are passed on as they are read, while the net is worked out
    // for each line.
    lines << QStringLiteral("select a.doctype,a.orderno,a.sdate,") + partyColumns(QStringLiteral("a")) + u','
            + plainColumns(source, analysisMeasureFields(MeasureSide::Received)) + u','
            + plainColumns(source, analysisMeasureFields(MeasureSide::Returned)) + u','
            + measureColumns(MeasureSide::Net, [&](const DocumentMeasure &measure) {
                  return dialect.typedDecimal(netOf(source, measure));
              });
    lines << QStringLiteral(" from (")
            + documentLinesBody(dialect, criteria, &params, QStringLiteral("b.grpno,b.custno,"), true,
                                QStringLiteral(" and a.incode=:incode "))
            + QStringLiteral(") a, goods b where a.incode=b.incode and a.incode=:incode ");
    lines << goodsConditions(dialect, criteria, params);
    // At an equal sdate, receipts (1) come before returns (2), then the order number decides.
    lines << QStringLiteral(" order by a.sdate,a.doctype,a.orderno");
    return statement;
}

DetailStatement buildDocumentHeaderStatement(const SqlDialect &dialect, DocumentKind kind, const QString &orderNo)
{
    DetailStatement statement;
    statement.lines << QStringLiteral("select b.orderno,b.sdate,b.stat,") + partyColumns(QStringLiteral("b"))
            + QStringLiteral(" from ") + QLatin1String(documentTablesOf(kind).header) + QStringLiteral(" b where b.orderno=")
            + boundOrderNo(statement.params, orderNo) + QStringLiteral(" and ") + notVoid(dialect);
    return statement;
}

DetailStatement buildDocumentLinesStatement(const SqlDialect &dialect, DocumentKind kind, const QString &orderNo)
{
    DetailStatement statement;
    const DocumentTables tables = documentTablesOf(kind);
    const QString quantities = kind == DocumentKind::Receipt ? QStringLiteral("a.qty,a.giftqty,") : QStringLiteral("a.qty,");
    // Whether a document is void stands in its header, so the lines look there through exists,
    // which filters them without ever repeating one as a join could. A void or vanished document
    // therefore yields no lines, in step with the header statement.
    statement.lines << QStringLiteral("select a.incode,a.barcode,a.fname,a.specs,a.unit,") + quantities
            + QStringLiteral("a.iamt,a.ramt from ") + QLatin1String(tables.lines) + QStringLiteral(" a where a.orderno=")
            + boundOrderNo(statement.params, orderNo) + QStringLiteral(" and exists(select 1 from ")
            + QLatin1String(tables.header) + QStringLiteral(" b where b.orderno=a.orderno and ") + notVoid(dialect)
            + QStringLiteral(") order by a.incode");
    return statement;
}
