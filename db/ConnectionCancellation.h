#pragma once
#include "db/QueryCancellation.h"
#include "db/StatementCanceller.h"

#include <functional>

class TDatabase;

// A database's statements made cancellable for as long as this object lives: the engine's
// canceller of its connection and the request it acts on, attached to the database, whose
// statements consult the request. Made and destroyed on the connection's thread; request()
// may be asked from any thread. The database outlives the object.
class ConnectionCancellation {
public:
    explicit ConnectionCancellation(TDatabase &database);
    ~ConnectionCancellation();
    ConnectionCancellation(const ConnectionCancellation &) = delete;
    ConnectionCancellation &operator=(const ConnectionCancellation &) = delete;

    QueryCancellation &request() { return m_request; }

    // Runs job, whose statements the request stops: a request made before it starts stops it
    // before its first statement, and one that no statement saw (it came after the last)
    // ends it as cancelled all the same (EQueryCancelled), for whoever asked is told so.
    void run(const std::function<void()> &job);

private:
    TDatabase &m_database;
    StatementCanceller m_canceller;
    QueryCancellation m_request;
};
