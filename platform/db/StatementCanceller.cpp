#include "platform/db/StatementCanceller.h"

#include "platform/db/TDatabase.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

struct StatementCanceller::Handle {
    sqlite3 *sqlite = nullptr;
    // A cancel object holds the server's address and the back-end's key, not the
    // connection, so it may be used from any thread while the connection works.
    PGcancel *postgres = nullptr;

    ~Handle()
    {
        if (postgres)
            PQfreeCancel(postgres);
    }
};

namespace {

// The driver's handle, when the variant holds one of the type names it is known by (Qt's
// PostgreSQL driver names the struct behind the typedef: "pg_conn*").
template <class Pointer>
Pointer driverHandle(const QVariant &handle, std::initializer_list<const char *> typeNames)
{
    if (!handle.isValid())
        return nullptr;
    for (const char *typeName : typeNames)
        if (qstrcmp(handle.typeName(), typeName) == 0)
            return *static_cast<Pointer const *>(handle.constData());
    return nullptr;
}

} // namespace

StatementCanceller::StatementCanceller(const TDatabase &database) : m_handle(std::make_unique<Handle>())
{
    if (!database.Connected())
        return;
    const QSqlDatabase connection = database.connection();
    const QSqlDriver *driver = connection.driver();
    if (!driver)
        return;
    const QVariant handle = driver->handle();
    switch (database.dataSource().engine) {
    case DataSourceInfo::Engine::Sqlite:
        m_handle->sqlite = driverHandle<sqlite3 *>(handle, {"sqlite3*"});
        break;
    case DataSourceInfo::Engine::PostgreSql:
        if (PGconn *pg = driverHandle<PGconn *>(handle, {"PGconn*", "pg_conn*"}))
            m_handle->postgres = PQgetCancel(pg);
        break;
    case DataSourceInfo::Engine::Odbc:
        break;
    }
}

StatementCanceller::~StatementCanceller()
{
    std::lock_guard lock(m_mutex);
    m_handle.reset();
}

bool StatementCanceller::available() const { return m_handle->sqlite || m_handle->postgres; }

bool StatementCanceller::cancel() noexcept
{
    std::lock_guard lock(m_mutex);
    if (!m_handle)
        return false;
    if (m_handle->sqlite) {
        sqlite3_interrupt(m_handle->sqlite);
        return true;
    }
    if (m_handle->postgres) {
        char message[256];
        return PQcancel(m_handle->postgres, message, int(sizeof message)) == 1;
    }
    return false;
}
