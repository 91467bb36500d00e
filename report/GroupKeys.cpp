/*
 * Produces the SQL fragments by which a line finds its group, without running anything. A
 * grouping's kind selects the raw key, the expression or row source that files that key under a
 * group code, and the table that gives the code its name. The fragments rely on the aliases a, b,
 * d and q, so a statement that embeds them has to keep to these.
 */
#include "report/GroupKeys.h"

#include "db/SqlDialect.h"

QString groupOfRawKey(const SqlDialect &dialect, const Grouping &grouping, const QString &rawKey)
{
    const QString none = dialect.stringConstant(QString());
    switch (grouping.kind) {
    case GroupKind::Category:
        // The level is a number of characters here: at level 2 the category "0102" is filed under
        // "01".
        return dialect.isNull(dialect.leftPart(rawKey, QString::number(grouping.level)), none);
    // With a department "01" of the chosen class, the key "0102" is cut to two characters and
    // matches it. If no code matches, max gives null and the key itself is the group; a null key
    // ends as the empty text.
    case GroupKind::Department:
        // The department of the chosen level above the document's own; codes of one level
        // may differ in length, so the test is on each code's own length.
        return dialect.isNull(
            QStringLiteral("(select max(d.code) from dept d where d.dclass=") + QString::number(grouping.level)
                + QStringLiteral(" and ")
                + dialect.leftPart(rawKey, dialect.textLength(QStringLiteral("d.code")))
                + QStringLiteral("=d.code)"),
            dialect.isNull(rawKey, none));
    case GroupKind::Supplier:
    case GroupKind::None:
        break;
    }
    return dialect.isNull(rawKey, none);
}

QString keyFiling(const SqlDialect &dialect, const Grouping &grouping, const QString &source, const QString &rawKey)
{
    // Distinct keys keep the filing at one row per key, so that joining it to the lines doesn't
    // multiply them.
    const QString keys = QStringLiteral(" from (select distinct ") + rawKey + QStringLiteral(" as rawkey from ") + source
        + QStringLiteral(") q");
    if (grouping.kind != GroupKind::Department)
        return QStringLiteral("select q.rawkey,") + groupOfRawKey(dialect, grouping, QStringLiteral("q.rawkey"))
            + QStringLiteral(" as groupcode") + keys;
    // The left join keeps a key that has no department above it, and grouping by the key leaves
    // one row even if several codes match, the greatest of them being taken.
    return QStringLiteral("select q.rawkey,")
        + dialect.isNull(QStringLiteral("max(d.code)"), dialect.isNull(QStringLiteral("q.rawkey"), dialect.stringConstant(QString())))
        + QStringLiteral(" as groupcode") + keys + QStringLiteral(" left join dept d on d.dclass=")
        + QString::number(grouping.level) + QStringLiteral(" and ")
        + dialect.leftPart(QStringLiteral("q.rawkey"), dialect.textLength(QStringLiteral("d.code")))
        + QStringLiteral("=d.code group by q.rawkey");
}

QString documentKeyOf(const Grouping &grouping)
{
    switch (grouping.kind) {
    case GroupKind::Supplier:
        return QStringLiteral("b.custno");
    case GroupKind::Department:
        return QStringLiteral("b.grpno");
    case GroupKind::Category:
    case GroupKind::None:
        break;
    }
    // An empty key also covers a grouping of kind None.
    return QString();
}

QString groupRawKey(const Grouping &grouping)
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

GroupNames groupNamesOf(const Grouping &grouping)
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

