#include "report/StatementParts.h"

#include "platform/db/SqlDialect.h"

QString BoundValues::add(const QString &value)
{
    const QString name = QStringLiteral("c") + QString::number(m_params.size());
    m_params.append({name, value});
    return u':' + name;
}

QString BoundValues::codeSet(const SqlDialect &dialect, const QStringList &codes)
{
    return (QStringList{dialect.stringConstant(QStringLiteral("aaa"))} + valuesOrConstants(dialect, codes)).join(u',');
}

QStringList BoundValues::valuesOrConstants(const SqlDialect &dialect, const QStringList &values)
{
    const bool bound = values.size() <= MaxBoundCodes && m_params.size() + values.size() <= MaxBoundValues;
    QStringList pieces;
    pieces.reserve(values.size());
    for (const QString &value : values)
        pieces << (bound ? add(value) : dialect.stringConstant(value));
    return pieces;
}

namespace {

QStringList constants(const SqlDialect &dialect, const QStringList &values)
{
    QStringList pieces;
    pieces.reserve(values.size());
    for (const QString &value : values)
        pieces << dialect.stringConstant(value);
    return pieces;
}

} // namespace

QString documentConditions(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params)
{
    const auto valuesOf = [&](const QStringList &values) {
        return params ? params->valuesOrConstants(dialect, values) : constants(dialect, values);
    };
    QString text;
    const QStringList &departments = criteria.departmentCodes;
    // A code comes from the department table, not from the user's typing: a wildcard inside
    // it must not widen the choice.
    if (departments.size() == 1) {
        text += QStringLiteral(" and ") + dialect.prefixCondition(QStringLiteral("b.grpno"), departments.first()) + u' ';
    } else if (departments.size() > 1) {
        QStringList patterns;
        for (const QString &code : departments)
            patterns << dialect.prefixPattern(code);
        QStringList tests;
        for (const QString &pattern : valuesOf(patterns))
            tests << dialect.prefixMatch(QStringLiteral("b.grpno"), pattern);
        text += QStringLiteral(" and (") + tests.join(QStringLiteral(" or ")) + QStringLiteral(") ");
    }
    const QStringList &suppliers = criteria.supplierCodes;
    if (suppliers.size() == 1)
        text += QStringLiteral(" and b.custno=") + dialect.stringConstant(suppliers.first()) + u' ';
    else if (suppliers.size() > 1)
        text += QStringLiteral(" and b.custno in (") + valuesOf(suppliers).join(u',') + QStringLiteral(") ");
    return text;
}

QString dateRange(const SqlDialect &dialect, const AnalysisCriteria &criteria)
{
    if (criteria.lastDayExcluded)
        return QStringLiteral(" (b.sdate >= ") + dialect.dateTimeConstant(criteria.firstDay)
            + QStringLiteral(" and b.sdate < ") + dialect.dateTimeConstant(criteria.lastDay) + QStringLiteral(") ");
    return QStringLiteral(" (b.sdate between ") + dialect.dateTimeConstant(criteria.firstDay)
        + QStringLiteral(" and ") + dialect.dateTimeConstant(criteria.lastDay) + QStringLiteral(") ");
}

QString documentsWhere(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params)
{
    return QStringLiteral(" where a.orderno=b.orderno and b.stat<>") + dialect.stringConstant(QStringLiteral("0"))
        + QStringLiteral(" and") + dateRange(dialect, criteria) + documentConditions(dialect, criteria, params);
}

QString documentLinesBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params,
                          const QString &extraColumns, bool withKind, const QString &lineCondition)
{
    const QString zero = dialect.decimalZero();
    const QString zero0 = QStringLiteral("0");
    // Each part binds its values of its own: an engine that binds by position counts every
    // appearance of a parameter.
    const auto where = [&] { return documentsWhere(dialect, criteria, params) + lineCondition; };
    const QString columns = QStringLiteral("b.orderno,b.sdate,") + extraColumns
        + QStringLiteral("a.incode,a.barcode,a.fname,a.specs,a.unit,");
    auto lineColumns = [&](int kind) {
        return QStringLiteral("select ") + (withKind ? QString::number(kind) + QStringLiteral(" as doctype,") : QString())
            + columns;
    };
    const auto typed = [&](const QString &expression) { return dialect.typedDecimal(expression); };
    QString body;
    if (criteria.purchases)
        body = lineColumns(1) + u' '
            + typed(QStringLiteral("(") + dialect.isNull(QStringLiteral("a.qty"), zero0) + u'+'
                    + dialect.isNull(QStringLiteral("a.giftqty"), zero0) + u')')
            + QStringLiteral(" as qty1,") + typed(dialect.isNull(QStringLiteral("a.iamt"), zero0))
            + QStringLiteral(" as iamt1,") + typed(dialect.isNull(QStringLiteral("a.ramt"), zero0))
            + QStringLiteral(" as ramt1, ") + zero + QStringLiteral(" as qty2,") + zero + QStringLiteral(" as iamt2,")
            + zero + QStringLiteral(" as ramt2 from sptoxsitem a,sptoxs b") + where();
    if (criteria.returns) {
        if (!body.isEmpty())
            body += QStringLiteral(" union all ");
        body += lineColumns(2) + u' ' + zero + QStringLiteral(" as qty1,") + zero + QStringLiteral(" as iamt1,") + zero
            + QStringLiteral(" as ramt1, ") + typed(dialect.isNull(QStringLiteral("a.qty"), zero0))
            + QStringLiteral(" as qty2,") + typed(dialect.isNull(QStringLiteral("a.iamt"), zero0))
            + QStringLiteral(" as iamt2,") + typed(dialect.isNull(QStringLiteral("a.ramt"), zero0))
            + QStringLiteral(" as ramt2 from spTuiHuoitem a,spTuiHuo b") + where();
    }
    return body;
}

QString summedLinesBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params,
                        const QString &keyColumns, const QString &constantColumns)
{
    const QString zero = dialect.decimalZero();
    const QString zero0 = QStringLiteral("0");
    const auto where = [&] { return documentsWhere(dialect, criteria, params); };
    const QString keys = keyColumns.isEmpty() ? QString() : keyColumns + u',';
    const QString head = QStringLiteral("select ") + constantColumns + keys + QStringLiteral("a.incode,");
    const QString groupBy = QStringLiteral(" group by ") + keys + QStringLiteral("a.incode");
    // A null adds nothing to a sum; only a group whose every value is null needs the zero.
    const auto total = [&](const QString &expression) {
        return dialect.typedDecimal(dialect.isNull(dialect.decimalSum(expression), zero0));
    };
    QString body;
    if (criteria.purchases)
        body = head
            + total(dialect.isNull(QStringLiteral("a.qty"), zero0) + u'+' + dialect.isNull(QStringLiteral("a.giftqty"), zero0))
            + QStringLiteral(" as qty1,") + total(QStringLiteral("a.iamt")) + QStringLiteral(" as iamt1,")
            + total(QStringLiteral("a.ramt")) + QStringLiteral(" as ramt1,") + zero + QStringLiteral(" as qty2,") + zero
            + QStringLiteral(" as iamt2,") + zero + QStringLiteral(" as ramt2 from sptoxsitem a,sptoxs b") + where()
            + groupBy;
    if (criteria.returns) {
        if (!body.isEmpty())
            body += QStringLiteral(" union all ");
        body += head + zero + QStringLiteral(" as qty1,") + zero + QStringLiteral(" as iamt1,") + zero
            + QStringLiteral(" as ramt1,") + total(QStringLiteral("a.qty")) + QStringLiteral(" as qty2,")
            + total(QStringLiteral("a.iamt")) + QStringLiteral(" as iamt2,") + total(QStringLiteral("a.ramt"))
            + QStringLiteral(" as ramt2 from spTuiHuoitem a,spTuiHuo b") + where() + groupBy;
    }
    return body;
}

QStringList goodsConditions(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues &params)
{
    QStringList lines;
    if (criteria.goodsCodes)
        lines << QStringLiteral(" and a.incode in (") + params.codeSet(dialect, *criteria.goodsCodes)
                + QStringLiteral(") ");
    if (criteria.category)
        lines << QStringLiteral(" and a.incode in (select incode from goods where ")
                + dialect.likeCondition(QStringLiteral("stype"), params.add(*criteria.category + u'%'))
                + QStringLiteral(") ");
    if (criteria.nameFragment)
        lines << QStringLiteral(" and ")
                + dialect.likeCondition(QStringLiteral("b.fname"), params.add(u'%' + *criteria.nameFragment + u'%'))
                + u' ';
    if (criteria.barcodes) {
        const QString goodsSet = params.codeSet(dialect, *criteria.barcodes);
        const QString furtherSet = params.codeSet(dialect, *criteria.barcodes);
        lines << QStringLiteral(" and a.incode in (select incode from goods where barcode in (") + goodsSet
                + QStringLiteral(") union select incode from barincode where barcode in (") + furtherSet
                + QStringLiteral(")) ");
    }
    return lines;
}

QString keyedLinesBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params,
                       const QString &keyColumns)
{
    const QString zero = dialect.decimalZero();
    const QString zero0 = QStringLiteral("0");
    const QString head = QStringLiteral("select ") + keyColumns + QStringLiteral(",a.incode,");
    const auto value = [&](const char *column) {
        return dialect.typedDecimal(dialect.isNull(QStringLiteral("a.") + QLatin1String(column), zero0));
    };
    const QString zeros = zero + QStringLiteral(" as qty%1,") + zero + QStringLiteral(" as iamt%1,") + zero
        + QStringLiteral(" as ramt%1");
    QString body;
    if (criteria.purchases)
        body = head
            + dialect.typedDecimal(dialect.isNull(QStringLiteral("a.qty"), zero0) + u'+'
                                   + dialect.isNull(QStringLiteral("a.giftqty"), zero0))
            + QStringLiteral(" as qty1,") + value("iamt") + QStringLiteral(" as iamt1,") + value("ramt")
            + QStringLiteral(" as ramt1,") + zeros.arg(2) + QStringLiteral(" from sptoxsitem a,sptoxs b")
            + documentsWhere(dialect, criteria, params);
    if (criteria.returns) {
        if (!body.isEmpty())
            body += QStringLiteral(" union all ");
        body += head + zeros.arg(1) + u',' + value("qty") + QStringLiteral(" as qty2,") + value("iamt")
            + QStringLiteral(" as iamt2,") + value("ramt") + QStringLiteral(" as ramt2 from spTuiHuoitem a,spTuiHuo b")
            + documentsWhere(dialect, criteria, params);
    }
    return body;
}

QString documentKeysBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params,
                         const QString &keyColumn)
{
    const QString where = QStringLiteral(" where b.stat<>") + dialect.stringConstant(QStringLiteral("0"))
        + QStringLiteral(" and");
    QStringList parts;
    if (criteria.purchases)
        parts << QStringLiteral("select ") + keyColumn + QStringLiteral(" from sptoxs b") + where
                + dateRange(dialect, criteria) + documentConditions(dialect, criteria, params);
    if (criteria.returns)
        parts << QStringLiteral("select ") + keyColumn + QStringLiteral(" from spTuiHuo b") + where
                + dateRange(dialect, criteria) + documentConditions(dialect, criteria, params);
    return parts.join(QStringLiteral(" union all "));
}
