/*
 * Fetches the dialect's cancel object once, at construction, and lets cancel() and destruction
 * touch it one at a time.
 */
#include "platform/db/StatementCanceller.h"

#include "platform/db/SqlDialect.h"
#include "platform/db/TDatabase.h"

StatementCanceller::StatementCanceller(const TDatabase &database)
{
    if (database.Connected())
        m_cancel = database.dialect().statementCancel(database.connection());
}

StatementCanceller::~StatementCanceller()
{
    std::lock_guard lock(m_mutex);
    m_cancel.reset();
}

bool StatementCanceller::available() const { return m_cancel != nullptr; }

bool StatementCanceller::cancel() noexcept
{
    std::lock_guard lock(m_mutex);
    // Null, hence false, if the database was closed at construction.
    return m_cancel && m_cancel->cancel();
}
