#pragma once
#include <memory>
#include <mutex>

class TDatabase;

// Stops the statement running on one connection from another thread: SQLite's interrupt,
// PostgreSQL's cancel request (a second, short connection to the server). Made on the
// connection's own thread while the connection is open, and destroyed before it closes;
// cancel() may be called from any thread meanwhile. Engines without a way to cancel
// (ODBC here) make a canceller that is not available() and whose cancel() does nothing.
//
// A cancel that arrives while no statement runs is lost: the caller who must not start a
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

private:
    struct Handle;
    std::mutex m_mutex; // the destructor waits for a cancel() in progress
    std::unique_ptr<Handle> m_handle;
};
