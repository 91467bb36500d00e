/*
 * Ties a cancellation request to a database for this object's lifetime and checks it before and
 * after a job.
 */
#include "db/ConnectionCancellation.h"

#include "db/TDatabase.h"

ConnectionCancellation::ConnectionCancellation(TDatabase &database)
    : m_database(database), m_canceller(database), m_request(m_canceller)
{
    m_database.setCancellation(&m_request);
}

// The body runs before the members are destroyed, so the request is detached while it still
// exists.
ConnectionCancellation::~ConnectionCancellation() { m_database.setCancellation(nullptr); }

void ConnectionCancellation::run(const std::function<void()> &job)
{
    m_request.raiseIfRequested();
    job();
    m_request.raiseIfRequested();
}
