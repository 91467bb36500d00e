#include "db/SqlDialect.h"

#include "db/DriverHandle.h"
#include "db/EDatabaseError.h"
#include "db/TDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>

// ---- ODBC: the driver marks a connection dead once it has failed to reach the server ----

QVariant SqlDialect::sessionIdentity(const DataSourceInfo &) const { return QVariant(); }

namespace {

bool odbcConnectionDead(const QSqlDatabase &db)
{
    const SQLHDBC connection = driverHandle<SQLHDBC>(db, {"SQLHANDLE", "void*"});
    if (!connection)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN status = SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(status) && dead == SQL_CD_TRUE;
}

// Takes in what the server sent without waiting for more, so that libpq sees a close that
// has arrived: the connection is bad from then on. A connection that received anything while
// idle is given a moment for the close, which may follow the server's last words.
bool postgresConnectionBad(PGconn *connection)
{
    int waitMs = 0;
    for (int round = 0; round < 8 && PQstatus(connection) == CONNECTION_OK; ++round) {
        pollfd ready{PQsocket(connection), POLLIN, 0};
        if (::poll(&ready, 1, waitMs) <= 0 || !PQconsumeInput(connection))
            break;
        waitMs = 50;
    }
    return PQstatus(connection) != CONNECTION_OK;
}

} // namespace

bool SqlDialect::sessionLost(const QSqlDatabase &db, const DataSourceInfo &, const QVariant &) const
{
    return odbcConnectionDead(db);
}

bool SqlDialect::connectionLost(const QSqlDatabase &db, const QSqlError &) const { return odbcConnectionDead(db); }

// ---- SQLite: the file at the path ----

namespace {

// The device and inode of the file at path: a file put in its place by a rename or a copy
// is another file, although the path is the same. Empty, with errno set, when there is none.
QString fileIdentity(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    return QStringLiteral("%1:%2").arg(qulonglong(status.st_dev)).arg(qulonglong(status.st_ino));
}

} // namespace

// The path made absolute, so that a host that changes its working folder later still finds
// the file where the connection opened it.
QVariant Sqlite::sessionIdentity(const DataSourceInfo &source) const
{
    const QString path = QFileInfo(source.database).absoluteFilePath();
    const QString identity = fileIdentity(path);
    return identity.isEmpty() ? QVariant() : QVariant(QStringList{path, identity});
}

// An open connection keeps reading the file it opened, however the path changes: a file
// replaced by a rename would go on serving the old data, a deleted one too.
bool Sqlite::sessionLost(const QSqlDatabase &, const DataSourceInfo &source, const QVariant &identity) const
{
    const QStringList opened = identity.toStringList();
    const QString path = opened.value(0, QFileInfo(source.database).absoluteFilePath());
    errno = 0;
    const QString now = fileIdentity(path);
    if (!now.isEmpty())
        return now != opened.value(1);
    if (errno == ENOENT || errno == ENOTDIR)
        throw EDatabaseError(QStringLiteral("the database file \"%1\" is no longer there: it was removed or "
                                            "renamed after it was opened")
                                 .arg(source.database));
    throw EDatabaseError(QStringLiteral("the database file \"%1\" cannot be reached: %2")
                             .arg(source.database, QString::fromLocal8Bit(std::strerror(errno))));
}

// A file has no server to lose.
bool Sqlite::connectionLost(const QSqlDatabase &, const QSqlError &) const { return false; }

// ---- PostgreSQL: what the server said before it closed ----

// Between statements the server sends nothing but notifications, unless it ends the
// back-end (an administrator, a restart): then it sends its reason and closes.
bool PostgreSql::sessionLost(const QSqlDatabase &db, const DataSourceInfo &, const QVariant &) const
{
    PGconn *connection = driverHandle<PGconn *>(db, {"PGconn*", "pg_conn*"});
    return connection && postgresConnectionBad(connection);
}

// The server's reason comes first, as the statement's error, and the close may not have
// been read yet: the reason alone tells that the back-end ends (a connection exception,
// or the server or an administrator shutting it down).
bool PostgreSql::connectionLost(const QSqlDatabase &db, const QSqlError &error) const
{
    const QString code = error.nativeErrorCode();
    if (code.startsWith(QStringLiteral("08")) || code == QStringLiteral("57P01") || code == QStringLiteral("57P02")
        || code == QStringLiteral("57P03"))
        return true;
    PGconn *connection = driverHandle<PGconn *>(db, {"PGconn*", "pg_conn*"});
    return connection && postgresConnectionBad(connection);
}
