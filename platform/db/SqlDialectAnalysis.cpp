#include "platform/db/SqlDialect.h"

QString SqlDialect::likeCondition(const QString &expression, const QString &pattern) const
{
    return expression + QStringLiteral(" like ") + pattern;
}

QString SqlDialect::decimalSum(const QString &expression) const
{
    return QStringLiteral("sum(") + expression + QStringLiteral(")");
}

// SQLite keeps numeric(19,4) values as doubles; rounding the sum to the column's scale gives
// back the exact decimal the reference server computes.
QString Sqlite::decimalSum(const QString &expression) const
{
    return QStringLiteral("round(sum(") + expression + QStringLiteral("),4)");
}

// LIKE is case-sensitive on PostgreSQL and treats the backslash as its escape character;
// ILIKE with no escape character matches as the reference server does.
QString PostgreSql::likeCondition(const QString &expression, const QString &pattern) const
{
    return expression + QStringLiteral(" ilike ") + pattern + QStringLiteral(" escape ''");
}
