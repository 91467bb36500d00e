#include "report/GroupedStatements.h"

#include "db/SqlDialect.h"
#include "report/GroupKeys.h"
#include "report/ResultColumns.h"
#include "report/StatementParts.h"

GroupedStatement buildGroupedStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                       const Grouping &grouping, Subtotals subtotals)
{
    Q_ASSERT(criteria.purchases || criteria.returns);
    GroupedStatement statement;
    BoundValues params(statement.params);
    const GroupNames names = groupNamesOf(grouping);

    // Lines are summed per document key and goods where they are read, then per raw key (the
    // document's supplier or department, or the goods' category) and goods; each of the few
    // raw keys is filed under its group once, and the rows are summed again per group: the
    // goods are joined and the level is looked up per key, not per line.
    QStringList &lines = statement.lines;
    const QString none = dialect.stringConstant(QString());
    lines << QStringLiteral("with lines as (") + summedLinesBody(dialect, criteria, &params, documentKeyOf(grouping)) + u')';
    lines << QStringLiteral(",keyed as (select ") + dialect.isNull(groupRawKey(grouping), none)
            + QStringLiteral(" as rawkey,a.incode,") + summedMeasures(dialect, QStringLiteral("a."), true)
            + QStringLiteral(" from lines a, goods b where a.incode=b.incode ");
    lines << goodsConditions(dialect, criteria, params);
    lines << QStringLiteral(" group by ") + groupRawKey(grouping) + QStringLiteral(",a.incode)");
    lines << QStringLiteral(",filed as (select q.rawkey,") + groupOfRawKey(dialect, grouping, QStringLiteral("q.rawkey"))
            + QStringLiteral(" as groupcode from (select distinct rawkey from keyed) q)");
    const bool withSubtotals = subtotals == Subtotals::Included;
    if (withSubtotals)
        lines << QStringLiteral(",grouped as (");
    lines << QStringLiteral("select k.groupcode,n.") + QLatin1String(names.name)
            + QStringLiteral(" as groupname,k.incode,g.barcode,g.fname,g.specs,g.unit,") + plainMeasures(QStringLiteral("k."));
    lines << QStringLiteral(" from (select f.groupcode,p.incode,") + summedMeasures(dialect, QStringLiteral("p."), false)
            + QStringLiteral(" from keyed p join filed f on f.rawkey=p.rawkey group by f.groupcode,p.incode) k");
    lines << QStringLiteral(" join goods g on g.incode=k.incode left join ") + QLatin1String(names.table)
            + QStringLiteral(" n on n.") + QLatin1String(names.code) + QStringLiteral("=k.groupcode");
    if (!withSubtotals) {
        lines << QStringLiteral(" order by k.groupcode,k.incode");
        return statement;
    }

    // Each group's goods, then its subtotal; the grand total last. The total row comes
    // from a column that is one on every row, so that no rows give no total either.
    const auto text = [&](const char *value) { return dialect.stringConstant(QString::fromUtf8(value)); };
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

QStringList groupedKeyFields() { return {QStringLiteral("groupcode"), QStringLiteral("groupname")}; }
