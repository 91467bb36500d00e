/*
 * Builds, as SQL text with bound values, the statement that sets a period's net measures beside an
 * earlier period's; it runs nothing itself. The lines of both periods are united in one `lines`
 * table, each marked 1 or 2, and a single grouped pass splits them again into later, earlier and
 * change columns. The field names tie the nested selects together: periodMeasures() creates the
 * columns, and the outer levels pick them up through comparisonMeasureFields(), so the two have to
 * agree.
 */
#include "report/ComparisonStatements.h"

#include "db/SqlDialect.h"
#include "report/GroupKeys.h"
#include "report/StatementParts.h"

namespace {

// Each line carries its period, 1 the later and 2 the earlier; its net counts into its own
// period's columns, and into the change with the earlier period's sign turned.
QString periodMeasures(const SqlDialect &dialect, const QString &source)
{
    // A goods with 10 in period 1 and 4 in period 2 comes out as 10, 4 and 10 + (0-4) = 6. The
    // "else 0" branches let a goods found in one period alone still get a figure for the other.
    QStringList columns;
    // The nets of every measure, summed as value makes them of a line's net, named by prefix.
    const auto nets = [&](const char *prefix, const std::function<QString(const QString &)> &value) {
        for (const DocumentMeasure &measure : documentMeasures())
            columns << dialect.decimalSum(value(netOf(source, measure))) + QStringLiteral(" as ") + QLatin1String(prefix)
                    + measure.field(MeasureSide::Net);
    };
    const QString when = QStringLiteral("case when ") + source + QStringLiteral("period=");
    nets("", [&](const QString &net) { return when + QStringLiteral("1 then ") + net + QStringLiteral(" else 0 end"); });
    nets("p", [&](const QString &net) { return when + QStringLiteral("2 then ") + net + QStringLiteral(" else 0 end"); });
    // The parentheses around the net make the sign turn for the whole expression, not just for its
    // first term.
    nets("d", [&](const QString &net) {
        return when + QStringLiteral("1 then ") + net + QStringLiteral(" else 0-(") + net + QStringLiteral(") end");
    });
    return columns.join(u',');
}

} // namespace

QPair<QDate, QDate> earlierPeriodOf(EarlierPeriod kind, const QDate &first, const QDate &last)
{
    switch (kind) {
    case EarlierPeriod::YearBefore:
        // addYears() falls back to the last valid day, so 29 February becomes 28 February of the
        // year before.
        return {first.addYears(-1), last.addYears(-1)};
    case EarlierPeriod::Preceding: {
        // Both end days count, hence the + 1: 10 to 16 May is 7 days, which gives 3 to 9 May,
        // ending the day before the period starts.
        const qint64 days = first.daysTo(last) + 1;
        return {first.addDays(-days), first.addDays(-1)};
    }
    case EarlierPeriod::Chosen:
        break;
    }
    return {first, last};
}

QStringList comparisonMeasureFields()
{
    // All later fields come first, then all "p", then all "d". The prefixes are those
    // periodMeasures() gives its columns; one changed here alone would make the outer selects ask
    // for a column the inner one lacks.
    QStringList fields;
    for (const char *prefix : {"", "p", "d"})
        for (const DocumentMeasure &measure : documentMeasures())
            fields << QLatin1String(prefix) + measure.field(MeasureSide::Net);
    return fields;
}

ComparisonStatement buildComparisonStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                             const QDate &earlierFirst, const QDate &earlierLast,
                                             const Grouping &grouping)
{
    Q_ASSERT(criteria.purchases || criteria.returns);
    // The copy keeps every filter, so the two periods differ in their days alone. Both bounds are
    // set to midnight UTC of their day.
    AnalysisCriteria earlier = criteria;
    earlier.firstDay = QDateTime(earlierFirst, QTime(0, 0), Qt::UTC);
    earlier.lastDay = QDateTime(earlierLast, QTime(0, 0), Qt::UTC);

    ComparisonStatement statement;
    // One collector takes the values of both periods and of the goods conditions into
    // statement.params.
    BoundValues params(statement.params);
    QStringList &lines = statement.lines;
    // Per goods or per category each period's lines are summed per goods where they are read,
    // so that the goods are joined once per goods. Per supplier or department the rows come
    // per goods and key, nearly as many as the lines: those are joined as they are.
    if (documentKeyOf(grouping).isEmpty())
        lines << QStringLiteral("with lines as (") + summedLinesBody(dialect, criteria, &params, QString(), QStringLiteral("1 as period,"))
                + QStringLiteral(" union all ") + summedLinesBody(dialect, earlier, &params, QString(), QStringLiteral("2 as period,"))
                + u')';
    else
        lines << QStringLiteral("with lines as (")
                + documentLinesBody(dialect, criteria, &params, QStringLiteral("1 as period,b.custno,b.grpno,"))
                + QStringLiteral(" union all ")
                + documentLinesBody(dialect, earlier, &params, QStringLiteral("2 as period,b.custno,b.grpno,")) + u')';

    // The inner select groups by the goods code alone; the goods table is joined again outside it
    // for the texts, which therefore need not be in the group by.
    if (grouping.kind == GroupKind::None) {
        lines << QStringLiteral("select k.incode,g.barcode,g.fname,g.specs,g.unit,") + plainColumns(QStringLiteral("k."), comparisonMeasureFields());
        lines << QStringLiteral(" from (select a.incode,") + periodMeasures(dialect, QStringLiteral("a."))
                + QStringLiteral(" from lines a, goods b where a.incode=b.incode ");
        lines << goodsConditions(dialect, criteria, params);
        lines << QStringLiteral(" group by a.incode) k join goods g on g.incode=k.incode");
        lines << QStringLiteral(" order by k.incode");
        return statement;
    }

    // Grouping takes two rounds. The innermost select sums per raw key, the next turns each raw
    // key into its group code, and k sums once more, since several raw keys can share a group: two
    // with 5 and 7 make one row of 12. The names come by a left join, so a group without an entry
    // in the name table keeps its row, with a null name.
    const GroupNames names = groupNamesOf(grouping);
    lines << QStringLiteral("select k.groupcode,n.") + QLatin1String(names.name) + QStringLiteral(" as groupname,")
            + plainColumns(QStringLiteral("k."), comparisonMeasureFields());
    lines << QStringLiteral(" from (select m.groupcode,") + summedColumns(dialect, QStringLiteral("m."), comparisonMeasureFields());
    lines << QStringLiteral(" from (select ") + groupOfRawKey(dialect, grouping, QStringLiteral("p.rawkey"))
            + QStringLiteral(" as groupcode,") + plainColumns(QStringLiteral("p."), comparisonMeasureFields());
    lines << QStringLiteral(" from (select ") + groupRawKey(grouping) + QStringLiteral(" as rawkey,")
            + periodMeasures(dialect, QStringLiteral("a.")) + QStringLiteral(" from lines a, goods b where a.incode=b.incode ");
    lines << goodsConditions(dialect, criteria, params);
    lines << QStringLiteral(" group by ") + groupRawKey(grouping) + QStringLiteral(") p) m");
    lines << QStringLiteral(" group by m.groupcode) k left join ") + QLatin1String(names.table) + QStringLiteral(" n on n.")
            + QLatin1String(names.code) + QStringLiteral("=k.groupcode");
    lines << QStringLiteral(" order by k.groupcode");
    return statement;
}
