/*
 * Keeps the state of a cancel request in three flags under one mutex: asked for, already raised,
 * and a statement in progress. request() sets the first and, while a statement runs, calls the
 * engine with the mutex still held. The connection's thread brackets its work from
 * statementStarting() to statementEnded() or statementStopped(), and takeLocked() decides at each
 * look whether the request is still to be raised. reset() clears all three flags.
 */
#include "db/QueryCancellation.h"

#include "db/EDatabaseError.h"
#include "db/StatementCanceller.h"

#include <QVariant>

void QueryCancellation::request() noexcept
{
    std::lock_guard lock(m_mutex);
    if (m_requested)
        return;
    m_requested = true;
    // A statement that is just starting may miss the interrupt; it raises the request
    // when it ends (statementEnded), so the work stops one statement later at worst.
    if (m_running)
        m_engine.cancel();
}

bool QueryCancellation::requested() const noexcept
{
    std::lock_guard lock(m_mutex);
    return m_requested;
}

bool QueryCancellation::pending() const noexcept
{
    std::lock_guard lock(m_mutex);
    return m_requested && !m_raised;
}

void QueryCancellation::reset() noexcept
{
    std::lock_guard lock(m_mutex);
    m_requested = false;
    m_raised = false;
    m_running = false;
}

// The caller must hold m_mutex, which cannot be locked twice by one thread. Yields true once per
// request: m_raised stays set until reset(), while requested() goes on answering true.
bool QueryCancellation::takeLocked() noexcept
{
    if (!m_requested || m_raised)
        return false;
    m_raised = true;
    return true;
}

void QueryCancellation::raise() { throw EQueryCancelled(QStringLiteral("The statement was cancelled")); }

void QueryCancellation::statementStarting()
{
    std::lock_guard lock(m_mutex);
    if (takeLocked())
        raise();
    m_running = true;
}

bool QueryCancellation::cancelsStatements() const { return m_engine.cancelsStatements(); }

void QueryCancellation::statementPrepared(const QVariant &handle)
{
    std::lock_guard lock(m_mutex);
    if (takeLocked())
        raise();
    m_engine.setStatement(handle);
}

void QueryCancellation::statementExecuted() noexcept
{
    std::lock_guard lock(m_mutex);
    m_engine.setStatement(QVariant());
}

void QueryCancellation::statementEnded()
{
    std::lock_guard lock(m_mutex);
    // Cleared before the raise below, so that the exception leaves neither a running statement nor
    // a handle behind.
    m_running = false;
    // Before the statement's handle is freed: a cancel under way holds the engine's lock.
    m_engine.setStatement(QVariant());
    if (takeLocked())
        raise();
}

void QueryCancellation::statementStopped() noexcept
{
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_engine.setStatement(QVariant());
}

void QueryCancellation::raiseIfRequested()
{
    std::lock_guard lock(m_mutex);
    if (takeLocked())
        raise();
}

bool QueryCancellation::takeRequest() noexcept
{
    std::lock_guard lock(m_mutex);
    return takeLocked();
}
