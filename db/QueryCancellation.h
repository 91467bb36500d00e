#pragma once
#include <mutex>

class QVariant;
class StatementCanceller;

// A request to stop the work on one connection, made from any thread and acted on in the
// connection's thread. The request interrupts a statement that runs (through the engine's
// StatementCanceller) and stops the next one before the engine sees it; it is raised as
// EQueryCancelled once, at the first of those points that the connection's thread reaches.
// After that, statements run again, so that the work can clean up after itself (remove a
// view it made) on the same connection.
class QueryCancellation {
public:
    explicit QueryCancellation(StatementCanceller &engine) : m_engine(engine) {}
    QueryCancellation(const QueryCancellation &) = delete;
    QueryCancellation &operator=(const QueryCancellation &) = delete;

    // Any thread.
    void request() noexcept;
    bool requested() const noexcept;
    // A request not raised yet: what ends a wait of the connection's thread.
    bool pending() const noexcept;

    // The connection's thread, before new work: forgets an earlier request.
    void reset() noexcept;
    // Around each statement; starting and ending raise a request not yet raised.
    void statementStarting();
    // Whether the engine is to be told the statement's handle (statementPrepared()).
    bool cancelsStatements() const;
    // The statement that starting announced is prepared and about to run: from here until it
    // ends or stops, a request reaches it through its handle. Raises a request not yet raised,
    // so that one that came while it was prepared does not wait for it to end.
    void statementPrepared(const QVariant &handle);
    // The prepared statement has run and its rows wait to be fetched: a request no longer
    // goes to its handle, and the fetch stops at the next look at the request.
    void statementExecuted() noexcept;
    void statementEnded();
    // A statement that failed or was left by an exception: no cancel may reach it any more.
    void statementStopped() noexcept;
    // Between the rows of a result.
    void raiseIfRequested();
    // True, once, for a request not yet raised: the caller raises it (a statement that the
    // engine interrupted reports its interruption as an error).
    bool takeRequest() noexcept;

private:
    [[noreturn]] static void raise();
    bool takeLocked() noexcept;

    StatementCanceller &m_engine;
    mutable std::mutex m_mutex;
    bool m_requested = false;
    bool m_raised = false;
    bool m_running = false;
};
