#include "db/SqlDialect.h"

#include "db/EDatabaseError.h"
#include "db/EngineMessage.h"
#include "db/SqliteFunctions.h"
#include "db/TDatabase.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {

// SQLite counts every allocation of every connection under one process-wide mutex unless
// told otherwise before the library starts; reports split over several connections then
// queue on it. Nothing here reads those counts. Where the library has started already (a
// host that uses SQLite itself) the call is refused and nothing changes.
const int g_sqliteWithoutMemoryCounts = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// Pages read through a mapping of the file are the system's, shared by every connection,
// instead of each connection's copy in its own cache.
constexpr qint64 SqliteMappedBytes = qint64(1) << 30;

// A value of an ODBC connection string: braced when it holds a character that would end
// it or start another attribute. Inside braces the standard doubles a "}"; FreeTDS takes the
// braced text up to the first "};" as it is instead, so a value holding that pair cannot be
// given to it at all.
QString connectionValue(const QString &value, bool freeTds)
{
    static const QString special = QStringLiteral(";{}=[]()*,?!@ ");
    const bool plain = std::none_of(value.begin(), value.end(), [](QChar c) { return special.contains(c); });
    if (plain)
        return value;
    if (freeTds) {
        if (value.contains(QStringLiteral("};")))
            throw EDatabaseError(QStringLiteral("FreeTDS cannot take a connection value that holds \"};\""));
        return u'{' + value + u'}';
    }
    QString escaped = value;
    escaped.replace(u'}', QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

// The connection string of a data source. QODBC puts another "DSN=" before any string that
// names neither a driver nor a server, so the data source's own driver is named beside it; the
// driver still reads the data source's entries. A driver such as FreeTDS reads no user name
// from its entry, so the user name comes from it here. The closing ";" keeps the terminating
// zero, which Qt 6.4 counts as part of the string, out of the password.
QString dataSourceConnection(const DataSourceInfo &source, const ConnectionLogin &login)
{
    const bool freeTds = QFileInfo(source.driverLibrary).fileName().contains(u"tdsodbc", Qt::CaseInsensitive);
    const auto value = [freeTds](const QString &text) { return connectionValue(text, freeTds); };
    QString connection = QStringLiteral("DSN=") + value(login.dataSourceName) + QStringLiteral(";DRIVER=")
        + value(source.driver) + u';';
    const QString user = login.user.isEmpty() ? source.user : login.user;
    // The intent lets an availability group route the connection to a readable secondary;
    // FreeTDS sends it from 1.0 on, with TDS 7.4, and older drivers pass over the attribute.
    if (source.readOnly)
        connection += QStringLiteral("ApplicationIntent=ReadOnly;");
    if (!user.isEmpty())
        connection += QStringLiteral("UID=") + value(user) + u';';
    if (!login.password.isEmpty())
        connection += QStringLiteral("PWD=") + value(login.password) + u';';
    return connection;
}

void exec(QSqlDatabase &db, const QString &statement, const SqlDialect &dialect, const DataSourceInfo &source)
{
    QSqlQuery query(db);
    // A scrollable statement would be a server cursor, which SQL Server opens for queries only.
    query.setForwardOnly(true);
    if (!query.exec(statement))
        throw EDatabaseError(dialect.errorText(query.lastError(), source));
}

// SQLite result codes that concern the database file rather than a statement.
constexpr int SqliteIoError = 10;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteFull = 13;
constexpr int SqliteCantOpen = 14;
constexpr int SqliteNotADatabase = 26;
constexpr int SqliteReadOnly = 8;
// Another connection holds the lock the statement needs.
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;

// SQL Server's "Lock request time out period exceeded", raised when LOCK_TIMEOUT runs out.
const QString SqlServerLockTimeout = QStringLiteral("1222");

// PostgreSQL's lock_not_available, raised when lock_timeout runs out.
const QString PgLockNotAvailable = QStringLiteral("55P03");
const QString PgQueryCanceled = QStringLiteral("57014");

// Port numbers separated by commas; empty when any of them is not a port.
QList<int> portList(const QString &entry)
{
    QList<int> ports;
    for (const QString &part : entry.split(u',')) {
        bool ok = false;
        const int port = part.trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return {};
        ports << port;
    }
    return ports;
}

// A keyword value of a libpq connection string, quoted so that it stays one value.
QString conninfoValue(const QString &value)
{
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

int milliseconds(int seconds)
{
    return seconds > std::numeric_limits<int>::max() / 1000 ? std::numeric_limits<int>::max() : seconds * 1000;
}

} // namespace

// ---- ODBC, where Transact-SQL is spoken ----

void SqlDialect::resolveServers(DataSourceInfo &info, const QString &, const QString &servers,
                                const QString &ports) const
{
    info.host = servers;
    info.port = ports.isEmpty() ? defaultPort() : ports.toInt();
}

QSqlDatabase SqlDialect::addConnection(const QString &connectionName, const DataSourceInfo &source,
                                       const ConnectionLogin &login) const
{
    const QString connection = dataSourceConnection(source, login);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
    db.setDatabaseName(connection);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(source.connectTimeout));
    // Decimals come as text, so they stay exact.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return db;
}

// The password is the connection string's last attribute, written in one of the two forms.
void SqlDialect::forgetSecret(QSqlDatabase &db, const ConnectionLogin &login) const
{
    QString connection = db.databaseName();
    if (!login.password.isEmpty()) {
        for (const bool freeTds : {false, true}) {
            const QString attribute = QStringLiteral("PWD=") + connectionValue(login.password, freeTds) + u';';
            if (connection.endsWith(attribute)) {
                connection.chop(attribute.size());
                break;
            }
        }
    }
    db.setDatabaseName(connection);
    db.setPassword(QString());
}

void SqlDialect::prepareSession(QSqlDatabase &db, const DataSourceInfo &source) const
{
    for (const QString &statement : connectStatements() + sessionStatements(source))
        exec(db, statement, *this, source);
}

QString SqlDialect::errorText(const QSqlError &error, const DataSourceInfo &) const
{
    // "QODBC: Unable to connect" and the like: the prefix names Qt's driver, nothing the
    // user knows.
    static const QRegularExpression driverPrefix(QStringLiteral("^Q[A-Z0-9]+: "));
    QString text = engineMessage(error);
    if (error.databaseText().trimmed().isEmpty())
        text.remove(driverPrefix);
    return text;
}

// A lock wait ends with an error instead of holding the window. The server's 0 would mean
// not waiting at all; its "no limit" is -1.
QStringList TransactSql::sessionStatements(const DataSourceInfo &source) const
{
    return {QStringLiteral("SET LOCK_TIMEOUT %1").arg(source.lockTimeout > 0 ? milliseconds(source.lockTimeout) : -1)};
}

QString TransactSql::errorText(const QSqlError &error, const DataSourceInfo &source) const
{
    // The driver gives the native numbers of every message it received, separated by ";".
    if (error.nativeErrorCode().split(u';').contains(SqlServerLockTimeout))
        return lockWaitText(source.lockTimeout);
    return SqlDialect::errorText(error, source);
}

bool SqlDialect::rightRefused(const QSqlError &) const { return false; }

// SQL Server's refusals: a permission denied on an object (229, 230, 300), in the database
// (262: CREATE VIEW), for the action (297), a schema the login may not use (2760), and a
// database that takes no changes (3906: a read-only database or secondary replica). The test
// server passes PostgreSQL's own "permission denied for schema ..." under a number of its own.
bool TransactSql::rightRefused(const QSqlError &error) const
{
    static const QStringList refusals{QStringLiteral("229"), QStringLiteral("230"), QStringLiteral("262"),
                                      QStringLiteral("297"), QStringLiteral("300"), QStringLiteral("2760"),
                                      QStringLiteral("3906")};
    for (const QString &code : error.nativeErrorCode().split(u';'))
        if (refusals.contains(code.trimmed()))
            return true;
    return error.databaseText().contains(QStringLiteral("permission denied"), Qt::CaseInsensitive);
}

QString SqlDialect::lockWaitText(int seconds)
{
    return QStringLiteral("The data is locked by another session and did not come free within %1 s "
                          "(LockTimeout of the data source); try again when that session is done")
        .arg(seconds);
}

// ---- What SQLite and PostgreSQL share ----

void StandardSql::forgetSecret(QSqlDatabase &db, const ConnectionLogin &) const { db.setPassword(QString()); }

// ---- SQLite ----

QSqlDatabase Sqlite::addConnection(const QString &connectionName, const DataSourceInfo &source,
                                   const ConnectionLogin &) const
{
    // Read-only: the library writes nothing, and a mistyped path must not leave an empty
    // database behind.
    if (source.database.isEmpty() || !QFileInfo(source.database).isFile())
        throw EDatabaseError(QStringLiteral("unable to open database file: \"%1\"").arg(source.database));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(source.database);
    const int wait = source.lockTimeout > 0 ? milliseconds(source.lockTimeout) : std::numeric_limits<int>::max();
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=") + QString::number(wait));
    return db;
}

void Sqlite::prepareSession(QSqlDatabase &db, const DataSourceInfo &source) const
{
    registerSqliteFunctions(db);
    (void)g_sqliteWithoutMemoryCounts;
    QSqlQuery(db).exec(QStringLiteral("PRAGMA mmap_size=%1").arg(SqliteMappedBytes));
    SqlDialect::prepareSession(db, source);
}

QString Sqlite::errorText(const QSqlError &error, const DataSourceInfo &source) const
{
    const QString text = SqlDialect::errorText(error, source);
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (!numeric)
        return text;
    switch (code) {
    case SqliteBusy:
    case SqliteLocked:
        return lockWaitText(source.lockTimeout);
    case SqliteIoError:
    case SqliteCorrupt:
    case SqliteFull:
    case SqliteCantOpen:
    case SqliteNotADatabase:
    case SqliteReadOnly:
        return text + QStringLiteral(": \"%1\"").arg(source.database);
    default:
        return text;
    }
}

// ---- PostgreSQL ----

// libpq takes several servers, each with its port or all with one, and tries them in turn.
void PostgreSql::resolveServers(DataSourceInfo &info, const QString &dataSourceName, const QString &servers,
                                const QString &ports) const
{
    QStringList hosts = servers.split(u',');
    for (QString &host : hosts)
        host = host.trimmed();
    info.host = hosts.join(u',');
    info.ports = ports.isEmpty() ? QList<int>{defaultPort()} : portList(ports);
    if (info.ports.isEmpty() || (info.ports.size() != 1 && info.ports.size() != hosts.size()))
        throw EDatabaseError(QStringLiteral("invalid port list \"%1\" for %2 servers in \"%3\"")
                                 .arg(ports)
                                 .arg(hosts.size())
                                 .arg(dataSourceName));
    info.port = info.ports.first();
}

QSqlDatabase PostgreSql::addConnection(const QString &connectionName, const DataSourceInfo &source,
                                       const ConnectionLogin &login) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    // Several servers are libpq's to try: the timeout holds for each in turn, so one that
    // does not answer leaves time for the next.
    QStringList options{QStringLiteral("connect_timeout=%1").arg(source.connectTimeout)};
    db.setHostName(source.host);
    if (source.ports.size() > 1) {
        QStringList ports;
        for (const int port : source.ports)
            ports << QString::number(port);
        options << QStringLiteral("port=") + conninfoValue(ports.join(u','));
    } else {
        db.setPort(source.port);
    }
    if (!source.targetSessionAttrs.isEmpty())
        options << QStringLiteral("target_session_attrs=") + conninfoValue(source.targetSessionAttrs);
    db.setDatabaseName(source.database);
    db.setUserName(login.user.isEmpty() ? source.user : login.user);
    db.setPassword(login.password);
    db.setConnectOptions(options.join(u';'));
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return db;
}

// A lock wait ends with an error instead of holding the window; a statement may run as long
// as the data source allows (0: no limit, the server's own default).
QStringList PostgreSql::sessionStatements(const DataSourceInfo &source) const
{
    return {QStringLiteral("SET lock_timeout = %1").arg(milliseconds(std::max(source.lockTimeout, 0))),
            QStringLiteral("SET statement_timeout = %1").arg(milliseconds(std::max(source.statementTimeout, 0)))};
}

// The server's own workers for a statement would compete with the other parts for the cores,
// and their partial sums are summed once more by the part; a part's share of the goods is
// grouped in memory instead of sorted on disk. Measured on a year of 1,000,000 lines in 8
// parts: 1.4 times as fast as the server's defaults.
QStringList PostgreSql::partSessionStatements() const
{
    return {QStringLiteral("SET max_parallel_workers_per_gather = 0"), QStringLiteral("SET work_mem = '64MB'")};
}

// The server's message comes as libpq formats it: "ERROR:  message", then the statement
// with a caret under the fault ("LINE 1: PREPARE qpsqlpstmt_16 AS select …"), where the
// statement is Qt's own wrapping of ours, and the SQLSTATE in brackets. Only the message
// and the server's detail and hint lines are for the user.
QString PostgreSql::errorText(const QSqlError &error, const DataSourceInfo &source) const
{
    const QString code = error.nativeErrorCode();
    if (code == PgLockNotAvailable)
        return lockWaitText(source.lockTimeout);
    const QString text = SqlDialect::errorText(error, source);
    static const QRegularExpression excerptLine(QStringLiteral(R"(^LINE \d+:|^\s*\^\s*$)"));
    static const QRegularExpression serverLine(QStringLiteral(R"(^(DETAIL|HINT):)"));
    static const QRegularExpression statementBlock(QStringLiteral(R"(^(QUERY|CONTEXT|STATEMENT|LOCATION):)"));
    static const QRegularExpression sqlState(QStringLiteral(R"(\s*\([0-9A-Z]{5}\)\s*$)"));
    static const QRegularExpression statementName(QStringLiteral(R"(\s*"?qpsqlpstmt_[0-9a-fA-F]+"?)"));
    static const QRegularExpression labelGap(QStringLiteral(R"(\b(ERROR|FATAL|PANIC|DETAIL|HINT|WARNING):\s{2,})"));
    QStringList kept;
    bool inStatementBlock = false; // a QUERY or CONTEXT block runs on over the lines after it
    for (const QString &line : text.split(u'\n')) {
        if (excerptLine.match(line).hasMatch())
            continue;
        if (serverLine.match(line).hasMatch())
            inStatementBlock = false;
        else if (statementBlock.match(line).hasMatch())
            inStatementBlock = true;
        if (!inStatementBlock)
            kept << line;
    }
    QString message = kept.join(u'\n');
    message.remove(sqlState);
    message.remove(statementName);
    message.replace(labelGap, QStringLiteral("\\1: "));
    message = message.trimmed();
    if (code == PgQueryCanceled && message.contains(QStringLiteral("statement timeout")))
        return QStringLiteral("The statement ran longer than the %1 s the data source allows (StatementTimeout)")
            .arg(source.statementTimeout);
    return message.isEmpty() ? text : message;
}
