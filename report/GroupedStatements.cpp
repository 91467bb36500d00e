#include "report/GroupedStatements.h"

#include "platform/db/SqlDialect.h"
#include "report/ResultColumns.h"
#include "report/StatementParts.h"

namespace {

// The nine measures summed from the columns of an inner row source.
QString summedMeasures(const SqlDialect &dialect, const QString &source, bool fromLines)
{
    QStringList columns;
    for (const QString &field : analysisMeasureFields()) {
        QString expression = source + field;
        // The net columns are the received less the returned, worked out from the lines.
        if (fromLines && field.endsWith(u'3')) {
            const QString stem = field.left(field.size() - 1);
            expression = source + stem + u'1' + u'-' + source + stem + u'2';
        }
        columns << dialect.decimalSum(expression) + QStringLiteral(" as ") + field;
    }
    return columns.join(u',');
}

QString plainMeasures(const QString &source)
{
    QStringList columns;
    for (const QString &field : analysisMeasureFields())
        columns << source + field;
    return columns.join(u',');
}

// The key each (raw key, goods) row is filed under.
QString groupOf(const SqlDialect &dialect, const Grouping &grouping)
{
    const QString none = dialect.stringConstant(QString());
    switch (grouping.kind) {
    case GroupKind::Category:
        return dialect.isNull(dialect.leftPart(QStringLiteral("p.rawkey"), QString::number(grouping.level)), none);
    case GroupKind::Department:
        // The department of the chosen level above the document's own; codes of one level
        // may differ in length, so the test is on each code's own length.
        return dialect.isNull(
            QStringLiteral("(select max(d.code) from dept d where d.dclass=") + QString::number(grouping.level)
                + QStringLiteral(" and ")
                + dialect.leftPart(QStringLiteral("p.rawkey"), dialect.textLength(QStringLiteral("d.code")))
                + QStringLiteral("=d.code)"),
            dialect.isNull(QStringLiteral("p.rawkey"), none));
    case GroupKind::Supplier:
    case GroupKind::None:
        break;
    }
    return dialect.isNull(QStringLiteral("p.rawkey"), none);
}

QString rawKey(const Grouping &grouping)
{
    switch (grouping.kind) {
    case GroupKind::Category:
        return QStringLiteral("b.stype");
    case GroupKind::Department:
        return QStringLiteral("a.grpno");
    case GroupKind::Supplier:
    case GroupKind::None:
        break;
    }
    return QStringLiteral("a.custno");
}

// The table that names a group, its code column and its name column.
struct Names {
    const char *table;
    const char *code;
    const char *name;
};

Names namesOf(const Grouping &grouping)
{
    switch (grouping.kind) {
    case GroupKind::Category:
        return {"ssort", "stype", "sdesc"};
    case GroupKind::Department:
        return {"dept", "code", "describ"};
    case GroupKind::Supplier:
    case GroupKind::None:
        break;
    }
    return {"customer", "custno", "custname"};
}

} // namespace

GroupedStatement buildGroupedStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                       const Grouping &grouping)
{
    Q_ASSERT(criteria.purchases || criteria.returns);
    GroupedStatement statement;
    BoundValues params(statement.params);
    const Names names = namesOf(grouping);

    // Lines are summed per raw key (the document's supplier or department, or the goods'
    // category) and goods first, then the few raw keys are filed under their groups and
    // summed again: the level's look-up runs per key, not per line.
    QStringList &lines = statement.lines;
    lines << QStringLiteral("with lines as (")
            + documentLinesBody(dialect, criteria, QStringLiteral("b.custno,b.grpno,")) + u')';
    lines << QStringLiteral("select k.groupcode,n.") + QLatin1String(names.name)
            + QStringLiteral(" as groupname,k.incode,g.barcode,g.fname,g.specs,g.unit,") + plainMeasures(QStringLiteral("k."));
    lines << QStringLiteral(" from (select m.groupcode,m.incode,") + summedMeasures(dialect, QStringLiteral("m."), false);
    lines << QStringLiteral(" from (select ") + groupOf(dialect, grouping)
            + QStringLiteral(" as groupcode,p.incode,") + plainMeasures(QStringLiteral("p."));
    lines << QStringLiteral(" from (select ") + rawKey(grouping) + QStringLiteral(" as rawkey,a.incode,")
            + summedMeasures(dialect, QStringLiteral("a."), true)
            + QStringLiteral(" from lines a, goods b where a.incode=b.incode ");
    lines << goodsConditions(dialect, criteria, params);
    lines << QStringLiteral(" group by ") + rawKey(grouping) + QStringLiteral(",a.incode) p) m");
    lines << QStringLiteral(" group by m.groupcode,m.incode) k");
    lines << QStringLiteral(" join goods g on g.incode=k.incode left join ") + QLatin1String(names.table)
            + QStringLiteral(" n on n.") + QLatin1String(names.code) + QStringLiteral("=k.groupcode");
    lines << QStringLiteral(" order by k.groupcode,k.incode");
    return statement;
}

QStringList groupedKeyFields() { return {QStringLiteral("groupcode"), QStringLiteral("groupname")}; }
