#pragma once
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class QueryCancellation;

// SIGINT, SIGTERM and SIGHUP, taken on a thread of their own (the signals are blocked in
// every other thread, so no handler runs in the middle of the engine's or Qt's work).
// What a signal does depends on how far the run is:
//   Preparing  nothing to undo: the program ends at once;
//   Querying   the running statement is cancelled on the server, and no further one
//              starts; the run then unwinds as from a failed query, which removes the view;
//   Writing    the staging folder, with whatever was written, is removed and the program
//              ends at once;
//   Done       the report is in place: the signal is ignored.
// A second signal ends the program at once, whatever the phase.
//
// While a phase is under way and standard error is a terminal, it shows the phase's text
// and the time spent.
class InterruptWatcher {
public:
    enum class Phase { Preparing, Querying, Writing, Done };

    // Blocks the signals for the calling thread and every thread made after it: make the
    // watcher first thing in main(), before Qt starts a thread.
    InterruptWatcher();
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher &) = delete;
    InterruptWatcher &operator=(const InterruptWatcher &) = delete;

    void enterPhase(Phase phase, const QString &progressText = QString());
    void setProgressText(const QString &text);
    // The cancellation of the connection that runs the report's statements, or null.
    void setCancellation(QueryCancellation *cancellation);
    // Removed when a signal comes while writing.
    void setStagingFolder(const QString &folder);
    // Runs step while no signal can act (the rename that puts the report in place), then
    // enters Done.
    bool finishUninterrupted(const std::function<bool()> &step);

    // The first signal that came, or 0.
    int signalNumber() const { return m_signal.load(); }
    bool interrupted() const { return m_signal.load() != 0; }
    // The exit status for a run ended by the signal: 128 + its number.
    int interruptedStatus() const { return 128 + m_signal.load(); }

private:
    void watch();
    void onSignal(int signal);
    [[noreturn]] void endNow(int signal);
    void removeStagingFolder();
    void tick();

    std::mutex m_mutex;
    Phase m_phase = Phase::Preparing;
    QString m_progressText;
    QElapsedTimer m_phaseTimer;
    QueryCancellation *m_cancellation = nullptr;
    QString m_stagingFolder;
    std::atomic<int> m_signal{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
