#include "db/SqlDialect.h"

#include "db/DriverHandle.h"
#include "db/TDatabase.h"

#include <libpq-fe.h>
#include <sql.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>

namespace {

// The engine's interrupt, which is made to be called from another thread.
class SqliteInterrupt final : public EngineCancel {
public:
    explicit SqliteInterrupt(sqlite3 *connection) : m_connection(connection) {}
    bool cancel() noexcept override
    {
        sqlite3_interrupt(m_connection);
        return true;
    }

private:
    sqlite3 *m_connection;
};

// A cancel request: a short connection of its own to the server with the back-end's key.
// The cancel object holds the address and the key, not the connection, so it may be used
// while the connection's thread waits in a statement.
class PostgresCancelRequest final : public EngineCancel {
public:
    explicit PostgresCancelRequest(PGcancel *cancel) : m_cancel(cancel) {}
    ~PostgresCancelRequest() override { PQfreeCancel(m_cancel); }
    PostgresCancelRequest(const PostgresCancelRequest &) = delete;
    PostgresCancelRequest &operator=(const PostgresCancelRequest &) = delete;
    bool cancel() noexcept override
    {
        char message[256];
        return PQcancel(m_cancel, message, int(sizeof message)) == 1;
    }

private:
    PGcancel *m_cancel;
};

// ODBC cancels a statement, not a connection: SQLCancel on the handle of the statement that
// runs, the one call of the interface made to be called while another thread waits in
// SQLExecute or SQLFetch on that handle. The statement is handed in while it runs; the
// canceller's lock keeps it from being freed while a cancel is under way.
class OdbcStatementCancel final : public EngineCancel {
public:
    bool cancel() noexcept override { return m_statement && SQL_SUCCEEDED(SQLCancel(m_statement)); }
    bool cancelsStatements() const noexcept override { return true; }
    void setStatement(const QVariant &handle) noexcept override
    {
        // Qt's ODBC driver wraps the handle as the type behind the typedef in Qt 6.4
        // ("void*"), and under its own name where the driver declares the type.
        m_statement = handleAs<SQLHANDLE>(handle, {"SQLHANDLE", "void*"});
    }

private:
    SQLHANDLE m_statement = nullptr;
};

// SQLite waits for another connection's lock in the client, in its busy handler, and its
// interrupt does not end that wait: the handler looks at the cancel between its tries.
constexpr int LockPollMs = 10;

int waitForLock(void *context, int tries)
{
    const auto &watch = *static_cast<const LockWaitWatch *>(context);
    if (watch.cancelled && watch.cancelled())
        return 0;
    if (watch.waitMs >= 0 && qint64(tries) * LockPollMs >= watch.waitMs)
        return 0;
    sqlite3_sleep(LockPollMs);
    return 1;
}

} // namespace

std::unique_ptr<EngineCancel> SqlDialect::statementCancel(const QSqlDatabase &db) const
{
    // Only Qt's ODBC driver hands out the statements' handles.
    if (db.driverName() == QLatin1String("QODBC"))
        return std::make_unique<OdbcStatementCancel>();
    return nullptr;
}

std::unique_ptr<EngineCancel> Sqlite::statementCancel(const QSqlDatabase &db) const
{
    if (sqlite3 *connection = driverHandle<sqlite3 *>(db, {"sqlite3*"}))
        return std::make_unique<SqliteInterrupt>(connection);
    return nullptr;
}

void SqlDialect::watchLockWaits(QSqlDatabase &, const DataSourceInfo &, LockWaitWatch &) const {}

void Sqlite::watchLockWaits(QSqlDatabase &db, const DataSourceInfo &source, LockWaitWatch &watch) const
{
    // As long as the data source lets a statement wait for a lock (its LockTimeout), as the
    // busy timeout it replaces.
    watch.waitMs = source.lockTimeout > 0 ? int(std::min<qint64>(qint64(source.lockTimeout) * 1000, INT_MAX)) : -1;
    if (sqlite3 *connection = driverHandle<sqlite3 *>(db, {"sqlite3*"}))
        sqlite3_busy_handler(connection, &waitForLock, &watch);
}

std::unique_ptr<EngineCancel> PostgreSql::statementCancel(const QSqlDatabase &db) const
{
    if (PGconn *connection = driverHandle<PGconn *>(db, {"PGconn*", "pg_conn*"}))
        if (PGcancel *cancel = PQgetCancel(connection))
            return std::make_unique<PostgresCancelRequest>(cancel);
    return nullptr;
}
