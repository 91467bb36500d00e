/*
 * Builds the SQL pieces from which statements over receipts and returns are put together.
 * Conditions on the document headers flow into documentsWhere, which the line bodies append once
 * per kind of document; the kinds are then joined with the same columns in the same places. Bound
 * values go through one BoundValues over the caller's parameter list, so pieces must be generated
 * in the order they will stand in the statement. In these bodies a is a document line and b its
 * header, and the callers' key columns rely on that. When neither kind is asked for, a body is an
 * empty string.
 */
#include "report/StatementParts.h"

#include "db/SqlDialect.h"

// The number in the name is the length of the shared list, so names stay unique only while entries
// are appended and none is removed. With two values already in the list, the next is stored as
// "c2" and returned as ":c2": the list holds the name without the colon.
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
    // Decided once for the whole list, before add() lengthens m_params, so a list is never half
    // bound. With 1,800 values bound, 200 more reach exactly 2,000 and are bound, while 201 are
    // all written as constants.
    const bool bound = values.size() <= MaxBoundCodes && m_params.size() + values.size() <= MaxBoundValues;
    QStringList pieces;
    pieces.reserve(values.size());
    for (const QString &value : values)
        pieces << (bound ? add(value) : dialect.stringConstant(value));
    return pieces;
}

namespace {

// The parts of the kinds of document asked for, receipts first, joined by " union all ";
// each part binds its values in the order the parts stand in.
QString eachKindAsked(const AnalysisCriteria &criteria, const std::function<QString(DocumentKind)> &part)
{
    QStringList parts;
    if (criteria.purchases)
        parts << part(DocumentKind::Receipt);
    if (criteria.returns)
        parts << part(DocumentKind::Return);
    return parts.join(QStringLiteral(" union all "));
}

QStringList constants(const SqlDialect &dialect, const QStringList &values)
{
    QStringList pieces;
    pieces.reserve(values.size());
    for (const QString &value : values)
        pieces << dialect.stringConstant(value);
    return pieces;
}

} // namespace

DocumentTables documentTablesOf(DocumentKind kind)
{
    if (kind == DocumentKind::Return)
        return {"spTuiHuo", "spTuiHuoitem"};
    return {"sptoxs", "sptoxsitem"};
}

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
        // The patterns are finished before they are bound or quoted, so prefixMatch receives a
        // parameter name or a constant, not a raw code. The parentheses around the tests are
        // needed because "or" binds more loosely than the "and" conditions on either side.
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

QString dateRange(const SqlDialect &dialect, const AnalysisCriteria &criteria, const QString &column)
{
    // The two forms differ only for a row dated exactly lastDay: it counts under "between" but not
    // under the half-open form. Adjoining ranges, where one ends at the moment the next begins,
    // count such a row once only in the half-open form.
    if (criteria.lastDayExcluded)
        return QStringLiteral(" (") + column + QStringLiteral(" >= ") + dialect.dateTimeConstant(criteria.firstDay)
            + QStringLiteral(" and ") + column + QStringLiteral(" < ") + dialect.dateTimeConstant(criteria.lastDay)
            + QStringLiteral(") ");
    return QStringLiteral(" (") + column + QStringLiteral(" between ") + dialect.dateTimeConstant(criteria.firstDay)
        + QStringLiteral(" and ") + dialect.dateTimeConstant(criteria.lastDay) + QStringLiteral(") ");
}

QString documentsWhere(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params)
{
    // The goods range includes goodsFrom and excludes goodsBefore, and an empty bound leaves that
    // side open. Parts that meet at code "M" therefore take "M" once, in the part that starts with
    // it. Both tests must use the same byte order, or a code could fall into two parts or into
    // none.
    QString goods;
    if (!criteria.goodsFrom.isEmpty())
        goods += QStringLiteral(" and ") + dialect.inByteOrder(QStringLiteral("a.incode")) + QStringLiteral(">=")
            + dialect.stringConstant(criteria.goodsFrom) + u' ';
    if (!criteria.goodsBefore.isEmpty())
        goods += QStringLiteral(" and ") + dialect.inByteOrder(QStringLiteral("a.incode")) + u'<'
            + dialect.stringConstant(criteria.goodsBefore) + u' ';
    // The equality of orderno is the only join between the two tables; without it every line would
    // be paired with every header. A header whose stat is null fails the "<>" test and is left out
    // as well.
    return QStringLiteral(" where a.orderno=b.orderno and b.stat<>") + dialect.stringConstant(QStringLiteral("0"))
        + QStringLiteral(" and") + dateRange(dialect, criteria) + documentConditions(dialect, criteria, params) + goods;
}

QString measureColumns(MeasureSide side, const std::function<QString(const DocumentMeasure &)> &expression)
{
    QStringList columns;
    for (const DocumentMeasure &measure : documentMeasures())
        columns << expression(measure) + QStringLiteral(" as ") + measure.field(side);
    return columns.join(u',');
}

// Takes no care of nulls: one on either side makes the whole difference null. The source must
// therefore deliver zeros, as the line bodies here do.
QString netOf(const QString &source, const DocumentMeasure &measure)
{
    return source + measure.field(MeasureSide::Received) + u'-' + source + measure.field(MeasureSide::Returned);
}

// With qty and giftqty, a line of quantity 5 and a null gift still counts 5, because each term is
// made zero on its own; a plain addition would give null. The list must name at least one column,
// since an empty one yields an empty expression.
LineValue lineValueOf(const SqlDialect &dialect, const QStringList &columns)
{
    if (columns.size() == 1)
        return {QStringLiteral("a.") + columns.front(), true};
    QStringList terms;
    for (const QString &column : columns)
        terms << dialect.isNull(QStringLiteral("a.") + column, QStringLiteral("0"));
    return {terms.join(u'+'), false};
}

// Every kind but Receipt counts as returned here, while documentTablesOf treats every kind but
// Return as a receipt. A further kind needs its own branch in both.
MeasureSide measureSideOf(DocumentKind kind)
{
    return kind == DocumentKind::Receipt ? MeasureSide::Received : MeasureSide::Returned;
}

QString linesWithHeaders(DocumentKind kind)
{
    const DocumentTables tables = documentTablesOf(kind);
    return QLatin1String(tables.lines) + QStringLiteral(" a,") + QLatin1String(tables.header) + QStringLiteral(" b");
}

// The result has exactly two entries, received then returned, for either kind. Because "union all"
// matches columns by position, receipts and returns must both fill all the places, and the zeros
// keep them aligned.
QStringList receivedAndReturned(const SqlDialect &dialect, DocumentKind kind,
                                const std::function<QString(const LineValue &)> &ownValue)
{
    const QString zero = dialect.decimalZero();
    QStringList sides;
    for (const MeasureSide side : {MeasureSide::Received, MeasureSide::Returned})
        sides << measureColumns(side, [&](const DocumentMeasure &measure) {
            return side == measureSideOf(kind) ? ownValue(lineValueOf(dialect, measure.lineColumns(side))) : zero;
        });
    return sides;
}

QString summedMeasures(const SqlDialect &dialect, const QString &source, bool fromLines)
{
    if (!fromLines)
        return summedColumns(dialect, source, analysisMeasureFields());
    // Rows made from lines have no net columns yet, so each is summed as a difference. A receipt
    // row of 10 and 0 and a return row of 0 and 3 give a net of 10 - 3 = 7.
    QStringList sides;
    for (const MeasureSide side : MeasureSides)
        sides << measureColumns(side, [&](const DocumentMeasure &measure) {
            // The net columns are the received less the returned, worked out from the lines.
            return dialect.decimalSum(side == MeasureSide::Net ? netOf(source, measure) : source + measure.field(side));
        });
    return sides.join(u',');
}

QString plainMeasures(const QString &source) { return plainColumns(source, analysisMeasureFields()); }

QString summedColumns(const SqlDialect &dialect, const QString &source, const QStringList &fields)
{
    QStringList columns;
    for (const QString &field : fields)
        columns << dialect.decimalSum(source + field) + QStringLiteral(" as ") + field;
    return columns.join(u',');
}

QString plainColumns(const QString &source, const QStringList &fields)
{
    QStringList columns;
    for (const QString &field : fields)
        columns << source + field;
    return columns.join(u',');
}

QString documentLinesBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params,
                          const QString &extraColumns, bool withKind, const QString &lineCondition)
{
    // Each part binds its values of its own: an engine that binds by position counts every
    // appearance of a parameter.
    const auto where = [&] { return documentsWhere(dialect, criteria, params) + lineCondition; };
    // extraColumns is inserted as it stands, so it must end with a comma when it is not empty.
    const QString columns = QStringLiteral("b.orderno,b.sdate,") + extraColumns
        + QStringLiteral("a.incode,a.barcode,a.fname,a.specs,a.unit,");
    // A line's value, null as zero.
    const auto lineValue = [&](const LineValue &value) {
        // The parentheses keep an addition of several columns together as one operand of the
        // conversion.
        return dialect.typedDecimal(value.mayBeNull ? dialect.isNull(value.expression, QStringLiteral("0"))
                                                    : u'(' + value.expression + u')');
    };
    // Only where() binds values. With two suppliers and both kinds asked for, the receipts use :c0
    // and :c1 and the returns :c2 and :c3, although the values are the same.
    const auto part = [&](DocumentKind kind) {
        return QStringLiteral("select ")
            + (withKind ? QString::number(int(kind)) + QStringLiteral(" as doctype,") : QString()) + columns + u' '
            + receivedAndReturned(dialect, kind, lineValue).join(QStringLiteral(", ")) + QStringLiteral(" from ")
            + linesWithHeaders(kind) + where();
    };
    return eachKindAsked(criteria, part);
}

QString summedLinesBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params,
                        const QString &keyColumns, const QString &constantColumns)
{
    const QString keys = keyColumns.isEmpty() ? QString() : keyColumns + u',';
    // constantColumns is left out of the grouping, so it may hold constants only; a column of a or
    // b belongs in keyColumns.
    const QString groupBy = QStringLiteral(" group by ") + keys + QStringLiteral("a.incode");
    // A null adds nothing to a sum; only a group whose every value is null needs the zero.
    const auto total = [&](const LineValue &value) {
        // The null test stands outside the sum: quantities null, 4 and null total 4 without it,
        // and only a group of nulls alone turns from null to 0.
        return dialect.typedDecimal(dialect.isNull(dialect.decimalSum(value.expression), QStringLiteral("0")));
    };
    const auto part = [&](DocumentKind kind) {
        return QStringLiteral("select ") + constantColumns + keys + QStringLiteral("a.incode,")
            + receivedAndReturned(dialect, kind, total).join(u',') + QStringLiteral(" from ") + linesWithHeaders(kind)
            + documentsWhere(dialect, criteria, params) + groupBy;
    };
    return eachKindAsked(criteria, part);
}

// These lines extend a statement of the caller in which a has incode and b has fname, so b is not
// the document header here. An absent criterion adds no line, whereas a code list that is present
// but empty leaves only the dummy to match.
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
        // Both sets are made in statements of their own because C++ does not fix the order in
        // which the operands of + are evaluated, and values must be bound in the order of the
        // text. Ten barcodes take twenty parameters. The sets may also be written differently:
        // with 1,700 values bound, 200 barcodes are bound the first time and become constants the
        // second.
        const QString goodsSet = params.codeSet(dialect, *criteria.barcodes);
        const QString furtherSet = params.codeSet(dialect, *criteria.barcodes);
        lines << QStringLiteral(" and a.incode in (select incode from goods where barcode in (") + goodsSet
                + QStringLiteral(") union select incode from barincode where barcode in (") + furtherSet
                + QStringLiteral(")) ");
    }
    return lines;
}

// Unlike in summedLinesBody, keyColumns must not be empty, since a comma always follows it. The
// measures are spelled out here and not read from documentMeasures(), so a change to those entries
// has to be repeated in this text.
QString keyedLinesBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params,
                       const QString &keyColumns)
{
    const QString zero = dialect.decimalZero();
    const QString zero0 = QStringLiteral("0");
    const QString head = QStringLiteral("select ") + keyColumns + QStringLiteral(",a.incode,");
    const auto value = [&](const char *column) {
        return dialect.typedDecimal(dialect.isNull(QStringLiteral("a.") + QLatin1String(column), zero0));
    };
    // arg() replaces every %1, so zeros.arg(2) names qty2, iamt2 and ramt2 for a receipt, and
    // zeros.arg(1) the received columns for a return.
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

// Reads headers only, so the goods bounds of the criteria are not applied and a document without
// lines still gives its key. The keys can be more than the lines really have, and they repeat,
// because "union all" removes no duplicates.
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
