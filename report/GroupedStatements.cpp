#include "report/GroupedStatements.h"

#include "db/SqlDialect.h"
#include "report/GroupKeys.h"
#include "report/ResultColumns.h"
#include "report/StatementParts.h"

namespace {

// The pieces every grouped statement shares: the common table expressions of the lines (and
// of the departments' groups), and the rows that the one aggregation per group reads.
struct GroupedSource {
    QString groupCode; // the group of a row of lines a, goods b (and filed f)
    QString from;      // " from lines a join goods b on ..." with the goods conditions
};

GroupedSource groupedSource(const SqlDialect &dialect, const AnalysisCriteria &criteria, const Grouping &grouping,
                            BoundValues &params, QStringList &lines)
{
    const QString none = dialect.stringConstant(QString());
    const QString documentKey = documentKeyOf(grouping);
    // A supplier delivers a goods about once in a year: summing each kind of document first
    // would hardly shrink the lines, so they are summed once, per supplier and goods. A goods
    // is received by few departments, many times each, and a category is a property of its
    // goods: there each kind is summed per key and goods where it is read, which shrinks the
    // lines to a row per goods or little more before they are summed per group.
    if (grouping.kind == GroupKind::Supplier)
        lines << QStringLiteral("with lines as (") + keyedLinesBody(dialect, criteria, &params, documentKey) + u')';
    else
        lines << QStringLiteral("with lines as (") + summedLinesBody(dialect, criteria, &params, documentKey) + u')';
    GroupedSource source;
    source.from = QStringLiteral(" from lines a join goods b on b.incode=a.incode")
        + goodsConditions(dialect, criteria, params).join(QString());
    const QString rawKey = dialect.isNull(groupRawKey(grouping), none);
    if (grouping.kind == GroupKind::Department) {
        // Each department that occurs is filed under the department of its level once: the
        // keys are those of the document headers, so that the lines are read once.
        const QString keys =
            u'(' + documentKeysBody(dialect, criteria, &params, QStringLiteral("b.grpno")) + QStringLiteral(") a");
        lines << QStringLiteral(",filed as (") + keyFiling(dialect, grouping, keys, rawKey) + u')';
        source.from += QStringLiteral(" join filed f on f.rawkey=") + rawKey;
        source.groupCode = QStringLiteral("f.groupcode");
    } else {
        source.groupCode = grouping.kind == GroupKind::Supplier ? rawKey
                                                                : groupOfRawKey(dialect, grouping, groupRawKey(grouping));
    }
    return source;
}

// The nine measures summed from rows of source with the six received and returned columns.
// The net columns are the difference of those sums: exact decimals on these engines, so the
// same values as the sums of the differences, for six sums per group instead of nine.
// SQLite, which sums doubles, sums the differences line by line as the plain result does.
QString measureSums(const SqlDialect &dialect, const QString &source)
{
    if (dialect.kind() == SqlDialect::Kind::Sqlite)
        return summedMeasures(dialect, source, true);
    QStringList columns;
    for (const QString &field : analysisMeasureFields()) {
        if (!field.endsWith(u'3')) {
            columns << dialect.decimalSum(source + field) + QStringLiteral(" as ") + field;
            continue;
        }
        const QString stem = field.left(field.size() - 1);
        columns << dialect.typedDecimal(QStringLiteral("sum(") + source + stem + QStringLiteral("1)-sum(") + source
                                        + stem + QStringLiteral("2)"))
                + QStringLiteral(" as ") + field;
    }
    return columns.join(u',');
}

QString textOf(const SqlDialect &dialect, const char *value) { return dialect.stringConstant(QString::fromUtf8(value)); }

// Each group's goods, its subtotal and the grand total from one aggregation by grouping
// sets; the goods texts and the group names are joined to its rows afterwards.
void addGroupingSets(const SqlDialect &dialect, const Grouping &grouping, const GroupedSource &source,
                     QStringList &lines)
{
    const GroupNames names = groupNamesOf(grouping);
    const QString none = textOf(dialect, "");
    const auto rowKind = [&](const char *kind) { return QStringLiteral("k.rowkind=") + textOf(dialect, kind); };
    QStringList perLine;
    for (const QString &field : analysisMeasureFields())
        if (!field.endsWith(u'3'))
            perLine << QStringLiteral("a.") + field;
    lines << QStringLiteral("select k.tail,k.groupcode,case when ") + rowKind("T") + QStringLiteral(" then ")
            + textOf(dialect, "合计") + QStringLiteral(" else n.") + QLatin1String(names.name)
            + QStringLiteral(" end as groupname,k.rowkind,k.incode");
    for (const char *text : {"barcode", "fname", "specs", "unit"}) {
        const QString column = QLatin1String(text);
        lines << QStringLiteral(",case when ") + rowKind("G") + QStringLiteral(" then g.") + column
                + (column == u"fname" ? QStringLiteral(" when ") + rowKind("S") + QStringLiteral(" then ")
                           + textOf(dialect, "小计")
                                      : QString())
                + QStringLiteral(" else ") + none + QStringLiteral(" end as ") + column;
    }
    lines << u',' + plainMeasures(QStringLiteral("k."));
    lines << QStringLiteral(" from (select case when grouping(s.groupcode)=1 then 1 else 0 end as tail,case when "
                            "grouping(s.groupcode)=1 then ")
            + none + QStringLiteral(" else s.groupcode end as groupcode,case when grouping(s.groupcode)=1 then ")
            + textOf(dialect, "T") + QStringLiteral(" when grouping(s.incode)=1 then ") + textOf(dialect, "S")
            + QStringLiteral(" else ") + textOf(dialect, "G")
            + QStringLiteral(" end as rowkind,case when grouping(s.incode)=1 then ") + none
            + QStringLiteral(" else s.incode end as incode,") + measureSums(dialect, QStringLiteral("s."));
    lines << QStringLiteral(" from (select ") + source.groupCode + QStringLiteral(" as groupcode,a.incode,")
            + perLine.join(u',') + source.from + QStringLiteral(") s");
    // No rows give no total: the empty grouping set has a row of its own even then.
    lines << QStringLiteral(" group by grouping sets ((s.groupcode,s.incode),(s.groupcode),()) having count(*)>0) k");
    lines << QStringLiteral(" left join goods g on ") + rowKind("G") + QStringLiteral(" and g.incode=k.incode");
    lines << QStringLiteral(" left join ") + QLatin1String(names.table) + QStringLiteral(" n on k.rowkind<>")
            + textOf(dialect, "T") + QStringLiteral(" and n.") + QLatin1String(names.code) + QStringLiteral("=k.groupcode");
    lines << QStringLiteral(" order by k.tail,k.groupcode,k.rowkind,k.incode");
}

} // namespace

GroupedStatement buildGroupedStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                       const Grouping &grouping, Subtotals subtotals)
{
    Q_ASSERT(criteria.purchases || criteria.returns);
    GroupedStatement statement;
    BoundValues params(statement.params);
    QStringList &lines = statement.lines;
    const GroupedSource source = groupedSource(dialect, criteria, grouping, params, lines);
    const bool withSubtotals = subtotals == Subtotals::Included;
    if (withSubtotals && dialect.kind() != SqlDialect::Kind::Sqlite) {
        addGroupingSets(dialect, grouping, source, lines);
        return statement;
    }

    const GroupNames names = groupNamesOf(grouping);
    if (withSubtotals)
        lines << QStringLiteral(",grouped as (");
    if (dialect.kind() == SqlDialect::Kind::Sqlite) {
        // SQLite sums by sorting: with the goods texts and the group's name taken in the same
        // step (one goods and one name per goods code and group code), the sorted groups are
        // the rows in their order, and no second sort follows.
        lines << QStringLiteral("select ") + source.groupCode + QStringLiteral(" as groupcode,n.")
                + QLatin1String(names.name) + QStringLiteral(" as groupname,a.incode,b.barcode,b.fname,b.specs,b.unit,")
                + measureSums(dialect, QStringLiteral("a.")) + source.from;
        lines << QStringLiteral(" left join ") + QLatin1String(names.table) + QStringLiteral(" n on n.")
                + QLatin1String(names.code) + u'=' + source.groupCode;
        lines << QStringLiteral(" group by ") + source.groupCode + QStringLiteral(",a.incode");
        if (!withSubtotals) {
            lines << QStringLiteral(" order by ") + source.groupCode + QStringLiteral(",a.incode");
            return statement;
        }
    } else {
    lines << QStringLiteral("select k.groupcode,n.") + QLatin1String(names.name)
            + QStringLiteral(" as groupname,k.incode,g.barcode,g.fname,g.specs,g.unit,") + plainMeasures(QStringLiteral("k."));
    lines << QStringLiteral(" from (select ") + source.groupCode + QStringLiteral(" as groupcode,a.incode,")
            + measureSums(dialect, QStringLiteral("a.")) + source.from;
    lines << QStringLiteral(" group by ") + source.groupCode + QStringLiteral(",a.incode) k");
    lines << QStringLiteral(" join goods g on g.incode=k.incode left join ") + QLatin1String(names.table)
            + QStringLiteral(" n on n.") + QLatin1String(names.code) + QStringLiteral("=k.groupcode");
    if (!withSubtotals) {
        lines << QStringLiteral(" order by k.groupcode,k.incode");
        return statement;
    }
    }

    // An engine without grouping sets: each group's goods, then its subtotal, the grand total
    // last, from the goods rows (read three times, materialised once). The total row comes
    // from a column that is one on every row, so that no rows give no total either.
    const auto text = [&](const char *value) { return textOf(dialect, value); };
    const QString sums = summedColumns(dialect, QString(), analysisMeasureFields());
    lines << QStringLiteral(")");
    lines << QStringLiteral("select 0 as tail,groupcode,groupname,") + text("G")
            + QStringLiteral(" as rowkind,incode,barcode,fname,specs,unit,") + plainMeasures(QString())
            + QStringLiteral(" from grouped");
    lines << QStringLiteral(" union all select 0,groupcode,max(groupname),") + text("S") + u',' + text("") + u','
            + text("") + u',' + text("小计") + u',' + text("") + u',' + text("") + u',' + sums
            + QStringLiteral(" from grouped group by groupcode");
    lines << QStringLiteral(" union all select 1,") + text("") + u',' + text("合计") + u',' + text("T") + u','
            + text("") + u',' + text("") + u',' + text("") + u',' + text("") + u',' + text("") + u',' + sums
            + QStringLiteral(" from (select 1 as one,grouped.* from grouped) t group by t.one");
    lines << QStringLiteral(" order by tail,groupcode,rowkind,incode");
    return statement;
}

GroupedStatement buildGroupTotalsStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                           const Grouping &grouping)
{
    Q_ASSERT(criteria.purchases || criteria.returns);
    GroupedStatement statement;
    BoundValues params(statement.params);
    QStringList &lines = statement.lines;
    const GroupedSource source = groupedSource(dialect, criteria, grouping, params, lines);
    const GroupNames names = groupNamesOf(grouping);
    lines << QStringLiteral("select k.groupcode,n.") + QLatin1String(names.name) + QStringLiteral(" as groupname,")
            + plainMeasures(QStringLiteral("k."));
    lines << QStringLiteral(" from (select ") + source.groupCode + QStringLiteral(" as groupcode,")
            + measureSums(dialect, QStringLiteral("a.")) + source.from;
    lines << QStringLiteral(" group by ") + source.groupCode + QStringLiteral(") k left join ")
            + QLatin1String(names.table) + QStringLiteral(" n on n.") + QLatin1String(names.code)
            + QStringLiteral("=k.groupcode");
    lines << QStringLiteral(" order by k.groupcode");
    return statement;
}

QStringList groupedKeyFields() { return {QStringLiteral("groupcode"), QStringLiteral("groupname")}; }
