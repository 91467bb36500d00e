#include "db/SqlDialect.h"

#include "db/StatementParams.h"

namespace {

QString quoted(const QString &value, QChar quote)
{
    QString text = value;
    text.replace(quote, QString(2, quote));
    return quote + text + quote;
}

} // namespace

// ---- Transact-SQL, the reference the statements were written for ----

// With quoted identifiers off a double-quoted text is a string; a doubled quote stands for
// one, and the backslash has no meaning of its own.
QString SqlDialect::stringConstant(const QString &value) const { return quoted(value, u'"'); }

// The unseparated form is read the same under every language and date-format setting.
QString SqlDialect::dateTimeConstant(const QDateTime &value) const
{
    return u'\'' + value.toString(QStringLiteral("yyyyMMdd hh:mm:ss")) + u'\'';
}

QString SqlDialect::createView(const QString &viewName, const QString &body) const
{
    return QStringLiteral(" Create View ") + viewName + QStringLiteral(" As ") + body;
}

QString SqlDialect::dropViewIfExists(const QString &viewName) const
{
    return QStringLiteral("if exists(select name from sysobjects where type=\"V\" and name=\"") + viewName
        + QStringLiteral("\") drop view ") + viewName + QStringLiteral(" ");
}

namespace {

// An application lock of the session: free once the session is gone, whatever ended it,
// and needing no right beyond the database's public role (the list of sessions would need
// VIEW SERVER STATE, without which a login sees its own session alone). Names are compared
// as the server keeps them: the test server gives view names back in lower case.
QString viewClaim(const QString &viewName) { return QStringLiteral("N'Tervalo ") + viewName.toLower() + u'\''; }

QString takeClaim(const QString &viewName)
{
    return QStringLiteral("declare @claim int exec @claim = sp_getapplock @Resource=") + viewClaim(viewName)
        + QStringLiteral(", @LockMode='Exclusive', @LockOwner='Session', @LockTimeout=0 ");
}

} // namespace

QString SqlDialect::claimViewQuery(const QString &viewName) const
{
    return takeClaim(viewName) + QStringLiteral("select @claim");
}

QString SqlDialect::releaseViewClaim(const QString &viewName) const
{
    return QStringLiteral("exec sp_releaseapplock @Resource=") + viewClaim(viewName)
        + QStringLiteral(", @LockOwner='Session'");
}

QString SqlDialect::viewsQuery(const QString &prefix) const
{
    return QStringLiteral("select name from sysobjects where type=\"V\" and uid=schema_id() and name like ")
        + stringConstant(prefix + u'%');
}

// A claim that another session holds is refused at once (a negative result); only a view
// whose claim this session got is removed, and the claim given back.
QString SqlDialect::dropUnclaimedView(const QString &viewName) const
{
    return takeClaim(viewName)
        + QStringLiteral("if @claim >= 0 begin if exists(select name from sysobjects where type=\"V\" and "
                         "uid=schema_id() and name=")
        + stringConstant(viewName) + QStringLiteral(") drop view ") + viewName + u' ' + releaseViewClaim(viewName)
        + QStringLiteral(" end");
}

QString SqlDialect::isNull(const QString &expression, const QString &fallback) const
{
    return QStringLiteral("isnull(") + expression + u',' + fallback + u')';
}

QString SqlDialect::decimalZero() const { return QStringLiteral("convert(decimal(19,4),0)"); }

QString SqlDialect::textLength(const QString &expression) const
{
    return QStringLiteral("len(") + expression + u')';
}

// Type "U": a user table, not a view.
QString SqlDialect::tableExistsQuery(const QString &tableName) const
{
    return QStringLiteral("select name from sysobjects where type=\"U\" and name=") + stringConstant(tableName);
}

std::optional<QString> SqlDialect::ifExists(const QString &query, const QString &thenStatement,
                                            const QString &elseStatement) const
{
    return QStringLiteral("if exists(") + query + QStringLiteral(")  ") + thenStatement + QStringLiteral(" else  ")
        + elseStatement + u' ';
}

std::unique_ptr<SqlDialect> SqlDialect::create(Kind kind)
{
    switch (kind) {
    case Kind::Sqlite:
        return std::make_unique<Sqlite>();
    case Kind::PostgreSql:
        return std::make_unique<PostgreSql>();
    case Kind::TransactSql:
        break;
    }
    return std::make_unique<TransactSql>();
}

QStringList TransactSql::connectStatements() const { return {QStringLiteral("SET QUOTED_IDENTIFIER OFF")}; }

// The statements' double-quoted constants go in the single-quoted form, which means the same
// text whatever the setting: a server may read some statements with quoted identifiers on
// although the session has them off (Babelfish reads a view's definition so).
QString TransactSql::sentText(const QString &statement) const { return withSingleQuotedConstants(statement); }

// ---- What SQLite and PostgreSQL share ----

QString StandardSql::stringConstant(const QString &value) const { return quoted(value, u'\''); }

// A temporary view is private to the connection and lives in the temporary schema, so it
// works on a database opened read-only.
QString StandardSql::createView(const QString &viewName, const QString &body) const
{
    return QStringLiteral("CREATE TEMP VIEW ") + viewName + QStringLiteral(" AS ") + body;
}

QString StandardSql::dropViewIfExists(const QString &viewName) const
{
    return QStringLiteral("DROP VIEW IF EXISTS ") + viewName;
}

QString StandardSql::isNull(const QString &expression, const QString &fallback) const
{
    return QStringLiteral("coalesce(") + expression + u',' + fallback + u')';
}

QString StandardSql::textLength(const QString &expression) const
{
    return QStringLiteral("length(rtrim(") + expression + QStringLiteral("))");
}

// These engines compile a statement only when every table it names exists, so a statement
// cannot test for one of its own tables.
std::optional<QString> StandardSql::ifExists(const QString &, const QString &, const QString &) const
{
    return std::nullopt;
}

// ---- SQLite ----

// Dates are kept as text of this form, so constants compare with them as text.
QString Sqlite::dateTimeConstant(const QDateTime &value) const
{
    return u'\'' + value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u'\'';
}

// SQLite has no fixed-point type; a real zero keeps sums real, and the dataset reads them
// back as decimals.
QString Sqlite::decimalZero() const { return QStringLiteral("0.0"); }

// Names match as the engine matches them in a statement: ignoring the case of ASCII letters.
// Type "table" holds virtual tables too, which read like ordinary ones; views are "view".
QString Sqlite::tableExistsQuery(const QString &tableName) const
{
    return QStringLiteral("select 1 from sqlite_master where type='table' and name=") + stringConstant(tableName)
        + QStringLiteral(" collate nocase");
}

// ---- PostgreSQL ----

// With standard conforming strings a backslash inside '...' is an ordinary character; the
// setting is made on every connection so that no server default can turn it into an escape.
// The server's notices (a view that was not there to drop) would go to the host's stderr.
QStringList PostgreSql::connectStatements() const
{
    return {QStringLiteral("SET standard_conforming_strings = on"), QStringLiteral("SET client_min_messages = warning")};
}

QString PostgreSql::dateTimeConstant(const QDateTime &value) const
{
    return QStringLiteral("timestamp '") + value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u'\'';
}

QString PostgreSql::decimalZero() const { return QStringLiteral("CAST(0 AS NUMERIC(19,4))"); }

// On the connection's search path, as the statement itself would look the unquoted name up;
// relkind "r" is an ordinary table, "p" a partitioned one.
QString PostgreSql::tableExistsQuery(const QString &tableName) const
{
    return QStringLiteral("select 1 from pg_catalog.pg_class c join pg_catalog.pg_namespace n "
                          "on n.oid = c.relnamespace where c.relkind in ('r','p') "
                          "and c.relname = lower(")
        + stringConstant(tableName) + QStringLiteral(") and n.nspname = any (current_schemas(true))");
}
