#pragma once
#include <memory>
#include <mutex>

class EngineCancel;
class QVariant;
class TDatabase;

// Stops the statement running on one database's connection from another thread, the way its
// dialect knows (SQLite's interrupt, PostgreSQL's cancel request, ODBC's SQLCancel). Made and
// destroyed on the connection's own thread; it follows the connection when the database makes
// it again, and does nothing while the database is not connected. cancel() may be called from
// any thread, and the destructor waits for one in progress. Where the engine offers no way it
// is not available() and cancel() does nothing.
//
// An engine that cancels statements rather than connections (ODBC) reaches only the statement
// it was given with setStatement(), on the connection's thread, for the time the statement
// runs; the lock that cancel() holds keeps the statement from being freed under it.
//
// A cancel that arrives while no statement runs is lost: a caller who must not start a
// statement after a cancel keeps a flag of its own.
class StatementCanceller {
public:
    explicit StatementCanceller(const TDatabase &database);
    ~StatementCanceller();
    StatementCanceller(const StatementCanceller &) = delete;
    StatementCanceller &operator=(const StatementCanceller &) = delete;

    bool available() const;
    // True when the request reached the engine (not whether a statement was running).
    bool cancel() noexcept;
    // Whether the engine needs the handle of the running statement (setStatement()).
    bool cancelsStatements() const;
    // The connection's thread: the driver's handle of the statement about to run, an invalid
    // variant before that statement is freed.
    void setStatement(const QVariant &handle) noexcept;

private:
    friend class TDatabase;
    // On the connection's thread, as the database closes or opens its connection.
    void rearm(std::unique_ptr<EngineCancel> cancel);

    const TDatabase *m_database;
    mutable std::mutex m_mutex;
    std::unique_ptr<EngineCancel> m_cancel;
};
