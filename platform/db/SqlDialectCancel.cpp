#include "platform/db/SqlDialect.h"

#include "platform/db/DriverHandle.h"

#include <libpq-fe.h>
#include <sqlite3.h>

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

} // namespace

std::unique_ptr<EngineCancel> SqlDialect::statementCancel(const QSqlDatabase &) const { return nullptr; }

std::unique_ptr<EngineCancel> Sqlite::statementCancel(const QSqlDatabase &db) const
{
    if (sqlite3 *connection = driverHandle<sqlite3 *>(db, {"sqlite3*"}))
        return std::make_unique<SqliteInterrupt>(connection);
    return nullptr;
}

std::unique_ptr<EngineCancel> PostgreSql::statementCancel(const QSqlDatabase &db) const
{
    if (PGconn *connection = driverHandle<PGconn *>(db, {"PGconn*", "pg_conn*"}))
        if (PGcancel *cancel = PQgetCancel(connection))
            return std::make_unique<PostgresCancelRequest>(cancel);
    return nullptr;
}
