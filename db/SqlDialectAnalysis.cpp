#include "db/SqlDialect.h"

QString SqlDialect::likeCondition(const QString &expression, const QString &pattern) const
{
    return expression + QStringLiteral(" like ") + pattern;
}

QString SqlDialect::prefixCondition(const QString &expression, const QString &prefix) const
{
    return prefixMatch(expression, stringConstant(prefixPattern(prefix)));
}

// The reference server has no escape character by default; a wildcard or an opening bracket
// inside brackets stands for itself. A prefix without them reads as it always did.
QString SqlDialect::prefixPattern(const QString &prefix) const
{
    QString literal;
    for (const QChar c : prefix) {
        if (c == u'%' || c == u'_' || c == u'[')
            literal += u'[' + QString(c) + u']';
        else
            literal += c;
    }
    return literal + u'%';
}

QString SqlDialect::prefixMatch(const QString &expression, const QString &pattern) const
{
    return likeCondition(expression, pattern);
}

// The backslash escapes the wildcards and itself.
QString StandardSql::prefixPattern(const QString &prefix) const
{
    QString literal;
    for (const QChar c : prefix) {
        if (c == u'%' || c == u'_' || c == u'\\')
            literal += u'\\';
        literal += c;
    }
    return literal + u'%';
}

QString StandardSql::prefixMatch(const QString &expression, const QString &pattern) const
{
    return expression + u' ' + likeOperator() + u' ' + pattern + QStringLiteral(" escape ")
        + stringConstant(QStringLiteral("\\"));
}

QString SqlDialect::leftPart(const QString &expression, const QString &length) const
{
    return QStringLiteral("left(") + expression + u',' + length + u')';
}

QString Sqlite::leftPart(const QString &expression, const QString &length) const
{
    return QStringLiteral("substr(") + expression + QStringLiteral(",1,") + length + u')';
}

QString SqlDialect::dayOf(const QString &expression) const
{
    return QStringLiteral("convert(date,") + expression + u')';
}

// Dates are kept as text "YYYY-MM-DD HH:MM:SS".
QString Sqlite::dayOf(const QString &expression) const { return leftPart(expression, QStringLiteral("10")); }

QString PostgreSql::dayOf(const QString &expression) const
{
    return QStringLiteral("date_trunc('day',") + expression + u')';
}

// SQLite compares texts by their bytes unless a column says otherwise.
QString SqlDialect::inByteOrder(const QString &expression) const
{
    return kind() == Kind::TransactSql ? expression + QStringLiteral(" collate Latin1_General_BIN2") : expression;
}

// The "C" collation compares the bytes; a database's own locale asks the C library per pair.
QString PostgreSql::inByteOrder(const QString &expression) const
{
    return expression + QStringLiteral(" collate \"C\"");
}

QString SqlDialect::decimalSum(const QString &expression) const
{
    return typedDecimal(QStringLiteral("sum(") + expression + QStringLiteral(")"));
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
