/*
 * Holds the engine's cancel object for a database's current connection and shares it between
 * threads: TDatabase swaps it through rearm(), and after construction each use of it takes
 * m_mutex.
 */
#include "db/StatementCanceller.h"

#include "db/SqlDialect.h"
#include "db/TDatabase.h"

#include <algorithm>

StatementCanceller::StatementCanceller(const TDatabase &database) : m_database(&database)
{
    database.m_cancellers.push_back(this);
    if (database.Connected())
        m_cancel = database.dialect().statementCancel(database.connection());
}

StatementCanceller::~StatementCanceller()
{
    // Null when the database was destroyed first: its destructor clears the pointer, and no list
    // is left to leave.
    if (m_database) {
        auto &list = m_database->m_cancellers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    rearm(nullptr);
}

void StatementCanceller::rearm(std::unique_ptr<EngineCancel> cancel)
{
    std::lock_guard lock(m_mutex);
    // The old object is destroyed here, under the lock, so no cancel() can still be inside it.
    m_cancel = std::move(cancel);
}

bool StatementCanceller::available() const
{
    std::lock_guard lock(m_mutex);
    return m_cancel != nullptr;
}

bool StatementCanceller::cancel() noexcept
{
    std::lock_guard lock(m_mutex);
    return m_cancel && m_cancel->cancel();
}

bool StatementCanceller::cancelsStatements() const
{
    std::lock_guard lock(m_mutex);
    return m_cancel && m_cancel->cancelsStatements();
}

void StatementCanceller::setStatement(const QVariant &handle) noexcept
{
    std::lock_guard lock(m_mutex);
    if (m_cancel)
        m_cancel->setStatement(handle);
}
