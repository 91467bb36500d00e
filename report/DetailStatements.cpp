#include "report/DetailStatements.h"

#include "platform/db/SqlDialect.h"

namespace {

struct DocumentTables {
    const char *header;
    const char *lines;
};

DocumentTables tablesOf(DocumentKind kind)
{
    if (kind == DocumentKind::Return)
        return {"spTuiHuo", "spTuiHuoitem"};
    return {"sptoxs", "sptoxsitem"};
}

// Each value under its own name, once, however often the statement names it.
class Params {
public:
    explicit Params(QList<QPair<QString, QVariant>> &params) : m_params(params) {}
    QString bind(const QString &name, const QVariant &value)
    {
        for (const auto &param : m_params)
            if (param.first == name)
                return u':' + name;
        m_params.append({name, value});
        return u':' + name;
    }
    // The dummy "aaa" and one parameter per code, as the result statement has its sets.
    QString codeSet(const SqlDialect &dialect, const QString &prefix, const QStringList &codes)
    {
        QString set = dialect.stringConstant(QStringLiteral("aaa"));
        for (int i = 0; i < codes.size(); ++i)
            set += u',' + bind(prefix + QString::number(i), codes.at(i));
        return set;
    }

private:
    QList<QPair<QString, QVariant>> &m_params;
};

// The department's and the supplier's names beside their codes. A scalar look-up, so that
// a code entered twice in its table cannot double the document's lines.
QString partyColumns()
{
    return QStringLiteral("b.grpno,(select max(d.describ) from dept d where d.code=b.grpno) as grpname,"
                          "b.custno,(select max(c.custname) from customer c where c.custno=b.custno) as custname");
}

QString notVoid(const SqlDialect &dialect) { return QStringLiteral("b.stat<>") + dialect.stringConstant(QStringLiteral("0")); }

// What narrows one part of the detail: the document conditions of the analysis's view, the
// goods, and the conditions of the result statement on that goods, so that a goods that no
// longer qualifies shows no lines.
QString lineConditions(const SqlDialect &dialect, const AnalysisCriteria &criteria, const QString &goodsCode,
                       Params &params)
{
    // Bound one by one: the operands of a "+" are evaluated in no fixed order, and the
    // parameters keep the order in which the statement names them.
    QString text = QStringLiteral(" where a.orderno=b.orderno and ") + notVoid(dialect)
        + QStringLiteral(" and (b.sdate between ");
    text += params.bind(QStringLiteral("msdate"), criteria.firstDay);
    text += QStringLiteral(" and ");
    text += params.bind(QStringLiteral("medate"), criteria.lastDay);
    text += u')';
    if (criteria.departmentCode)
        text += QStringLiteral(" and ")
            + dialect.likeCondition(QStringLiteral("b.grpno"),
                                    params.bind(QStringLiteral("grpno"), *criteria.departmentCode + u'%'));
    if (criteria.supplierCode)
        text += QStringLiteral(" and b.custno=") + params.bind(QStringLiteral("custno"), *criteria.supplierCode);
    text += QStringLiteral(" and a.incode=") + params.bind(QStringLiteral("incode"), goodsCode);
    // A line whose goods has no master row never reaches the result.
    text += QStringLiteral(" and exists(select 1 from goods g where g.incode=a.incode)");
    if (criteria.goodsCodes)
        text += QStringLiteral(" and a.incode in (") + params.codeSet(dialect, QStringLiteral("c"), *criteria.goodsCodes)
            + u')';
    if (criteria.category)
        text += QStringLiteral(" and a.incode in (select incode from goods where ")
            + dialect.likeCondition(QStringLiteral("stype"), params.bind(QStringLiteral("stype"), *criteria.category + u'%'))
            + u')';
    if (criteria.nameFragment)
        text += QStringLiteral(" and a.incode in (select incode from goods where ")
            + dialect.likeCondition(QStringLiteral("fname"),
                                    params.bind(QStringLiteral("fname"), u'%' + *criteria.nameFragment + u'%'))
            + u')';
    if (criteria.barcodes) {
        const QString set = params.codeSet(dialect, QStringLiteral("b"), *criteria.barcodes);
        text += QStringLiteral(" and a.incode in (select incode from goods where barcode in (") + set
            + QStringLiteral(") union select incode from barincode where barcode in (") + set + QStringLiteral("))");
    }
    return text;
}

} // namespace

QString documentKindText(DocumentKind kind)
{
    return kind == DocumentKind::Return ? QStringLiteral("退货") : QStringLiteral("进货");
}

std::optional<DocumentKind> documentKindOf(const QVariant &doctype)
{
    bool ok = false;
    const int value = doctype.toInt(&ok);
    if (ok && value == int(DocumentKind::Receipt))
        return DocumentKind::Receipt;
    if (ok && value == int(DocumentKind::Return))
        return DocumentKind::Return;
    return std::nullopt;
}

DetailStatement buildGoodsDetailStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                          const QString &goodsCode)
{
    Q_ASSERT(criteria.purchases || criteria.returns);
    DetailStatement statement;
    Params params(statement.params);
    const QString zero = dialect.decimalZero();
    const QString zero0 = QStringLiteral("0");
    const QString head = QStringLiteral(" as doctype,b.orderno,b.sdate,") + partyColumns() + u',';

    if (criteria.purchases) {
        const QString qty = u'(' + dialect.isNull(QStringLiteral("a.qty"), zero0) + u'+'
            + dialect.isNull(QStringLiteral("a.giftqty"), zero0) + u')';
        const QString iamt = dialect.isNull(QStringLiteral("a.iamt"), zero0);
        const QString ramt = dialect.isNull(QStringLiteral("a.ramt"), zero0);
        statement.lines << QStringLiteral("select ") + QString::number(int(DocumentKind::Receipt)) + head + qty
                + QStringLiteral(" as qty1,") + iamt + QStringLiteral(" as iamt1,") + ramt + QStringLiteral(" as ramt1,")
                + zero + QStringLiteral(" as qty2,") + zero + QStringLiteral(" as iamt2,") + zero
                + QStringLiteral(" as ramt2,") + qty + QStringLiteral(" as qty3,") + iamt + QStringLiteral(" as iamt3,")
                + ramt + QStringLiteral(" as ramt3 from sptoxsitem a,sptoxs b")
                + lineConditions(dialect, criteria, goodsCode, params);
    }
    if (criteria.returns) {
        if (!statement.lines.isEmpty())
            statement.lines << QStringLiteral(" union all ");
        const QString qty = dialect.isNull(QStringLiteral("a.qty"), zero0);
        const QString iamt = dialect.isNull(QStringLiteral("a.iamt"), zero0);
        const QString ramt = dialect.isNull(QStringLiteral("a.ramt"), zero0);
        statement.lines << QStringLiteral("select ") + QString::number(int(DocumentKind::Return)) + head + zero
                + QStringLiteral(" as qty1,") + zero + QStringLiteral(" as iamt1,") + zero + QStringLiteral(" as ramt1,")
                + qty + QStringLiteral(" as qty2,") + iamt + QStringLiteral(" as iamt2,") + ramt
                + QStringLiteral(" as ramt2,0-") + qty + QStringLiteral(" as qty3,0-") + iamt
                + QStringLiteral(" as iamt3,0-") + ramt + QStringLiteral(" as ramt3 from spTuiHuoitem a,spTuiHuo b")
                + lineConditions(dialect, criteria, goodsCode, params);
    }
    // By position: a name would be ambiguous between the two tables of a part alone.
    statement.lines << QStringLiteral(" order by 3,1,2");
    return statement;
}

DetailStatement buildDocumentHeaderStatement(const SqlDialect &dialect, DocumentKind kind, const QString &orderNo)
{
    DetailStatement statement;
    Params params(statement.params);
    statement.lines << QStringLiteral("select b.orderno,b.sdate,b.stat,") + partyColumns()
            + QStringLiteral(" from ") + QLatin1String(tablesOf(kind).header) + QStringLiteral(" b where b.orderno=")
            + params.bind(QStringLiteral("orderno"), orderNo) + QStringLiteral(" and ") + notVoid(dialect);
    return statement;
}

DetailStatement buildDocumentLinesStatement(const SqlDialect &dialect, DocumentKind kind, const QString &orderNo)
{
    DetailStatement statement;
    Params params(statement.params);
    const DocumentTables tables = tablesOf(kind);
    const QString quantities = kind == DocumentKind::Receipt ? QStringLiteral("a.qty,a.giftqty,") : QStringLiteral("a.qty,");
    statement.lines << QStringLiteral("select a.incode,a.barcode,a.fname,a.specs,a.unit,") + quantities
            + QStringLiteral("a.iamt,a.ramt from ") + QLatin1String(tables.lines) + QStringLiteral(" a where a.orderno=")
            + params.bind(QStringLiteral("orderno"), orderNo) + QStringLiteral(" and exists(select 1 from ")
            + QLatin1String(tables.header) + QStringLiteral(" b where b.orderno=a.orderno and ") + notVoid(dialect)
            + QStringLiteral(") order by a.incode");
    return statement;
}
