#include "report/GroupedStatements.h"

#include "platform/db/SqlDialect.h"
#include "report/GroupKeys.h"
#include "report/ResultColumns.h"
#include "report/StatementParts.h"

GroupedStatement buildGroupedStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                       const Grouping &grouping)
{
    Q_ASSERT(criteria.purchases || criteria.returns);
    GroupedStatement statement;
    BoundValues params(statement.params);
    const GroupNames names = groupNamesOf(grouping);

    // Lines are summed per raw key (the document's supplier or department, or the goods'
    // category) and goods first, then the few raw keys are filed under their groups and
    // summed again: the level's look-up runs per key, not per line.
    QStringList &lines = statement.lines;
    lines << QStringLiteral("with lines as (")
            + documentLinesBody(dialect, criteria, QStringLiteral("b.custno,b.grpno,")) + u')';
    lines << QStringLiteral("select k.groupcode,n.") + QLatin1String(names.name)
            + QStringLiteral(" as groupname,k.incode,g.barcode,g.fname,g.specs,g.unit,") + plainMeasures(QStringLiteral("k."));
    lines << QStringLiteral(" from (select m.groupcode,m.incode,") + summedMeasures(dialect, QStringLiteral("m."), false);
    lines << QStringLiteral(" from (select ") + groupOfRawKey(dialect, grouping, QStringLiteral("p.rawkey"))
            + QStringLiteral(" as groupcode,p.incode,") + plainMeasures(QStringLiteral("p."));
    lines << QStringLiteral(" from (select ") + groupRawKey(grouping) + QStringLiteral(" as rawkey,a.incode,")
            + summedMeasures(dialect, QStringLiteral("a."), true)
            + QStringLiteral(" from lines a, goods b where a.incode=b.incode ");
    lines << goodsConditions(dialect, criteria, params);
    lines << QStringLiteral(" group by ") + groupRawKey(grouping) + QStringLiteral(",a.incode) p) m");
    lines << QStringLiteral(" group by m.groupcode,m.incode) k");
    lines << QStringLiteral(" join goods g on g.incode=k.incode left join ") + QLatin1String(names.table)
            + QStringLiteral(" n on n.") + QLatin1String(names.code) + QStringLiteral("=k.groupcode");
    lines << QStringLiteral(" order by k.groupcode,k.incode");
    return statement;
}

QStringList groupedKeyFields() { return {QStringLiteral("groupcode"), QStringLiteral("groupname")}; }
