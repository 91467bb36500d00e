/*
 * Collects the blocked signals on one thread with sigtimedwait and acts on them by the phase the
 * main thread last reported. The phase, texts, folder and cancellation are shared under m_mutex,
 * while the signal number and the stop flag are atomics read without it. Each wait that times out
 * serves as a tick for the progress line.
 */
#include "cli/InterruptWatcher.h"

#include "cli/ReportLog.h"
#include "db/QueryCancellation.h"

#include <QDir>

#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace {

// SIGUSR2 only wakes the watcher when the program ends.
sigset_t watchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR2);
    return set;
}

constexpr long TickNanoseconds = 100'000'000; // 0.1 s

QString signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace

InterruptWatcher::InterruptWatcher()
{
    const sigset_t set = watchedSignals();
    // Must come before the thread is made, which inherits the mask: sigtimedwait can only collect
    // signals that are blocked, and an unblocked one would take its default action.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A reader that went away (a closed pipe) is an output failure to report, not a death.
    std::signal(SIGPIPE, SIG_IGN);
    m_phaseTimer.start();
    m_thread = std::thread([this] { watch(); });
}

InterruptWatcher::~InterruptWatcher()
{
    // Set before the wake-up, so that the thread finds it when sigtimedwait returns and leaves
    // without treating SIGUSR2 as a request.
    m_stop = true;
    pthread_kill(m_thread.native_handle(), SIGUSR2);
    m_thread.join();
}

void InterruptWatcher::enterPhase(Phase phase, const QString &progressText)
{
    std::lock_guard lock(m_mutex);
    m_phase = phase;
    m_progressText = progressText;
    m_phaseTimer.restart();
}

void InterruptWatcher::setProgressText(const QString &text)
{
    std::lock_guard lock(m_mutex);
    m_progressText = text;
}

void InterruptWatcher::setCancellation(QueryCancellation *cancellation)
{
    std::lock_guard lock(m_mutex);
    m_cancellation = cancellation;
    // A signal may come after Querying was entered but before the cancellation was known; onSignal
    // then had nothing to call, so the request is made here. Passing null before the object is
    // destroyed keeps the watcher from using a dead pointer, as both sides hold the lock.
    if (m_cancellation && m_signal.load() != 0 && m_phase == Phase::Querying)
        m_cancellation->request();
}

void InterruptWatcher::setStagingFolder(const QString &folder)
{
    std::lock_guard lock(m_mutex);
    m_stagingFolder = folder;
}

bool InterruptWatcher::finishUninterrupted(const std::function<bool()> &step)
{
    std::lock_guard lock(m_mutex);
    // The lock is held throughout, so onSignal waits until Done is set. The step must not call
    // back into a method that takes this lock, which is not recursive.
    const bool done = step();
    // Set even when the step returns false: from here signals no longer end the program, and the
    // caller deals with the failure.
    m_phase = Phase::Done;
    m_stagingFolder.clear();
    return done;
}

void InterruptWatcher::watch()
{
    const sigset_t set = watchedSignals();
    const timespec timeout{0, TickNanoseconds};
    while (!m_stop.load()) {
        // Gives -1 when the time runs out, which leads to tick.
        const int signal = sigtimedwait(&set, nullptr, &timeout);
        if (m_stop.load())
            return;
        if (signal > 0 && signal != SIGUSR2)
            onSignal(signal);
        else
            tick();
    }
}

void InterruptWatcher::onSignal(int signal)
{
    std::lock_guard lock(m_mutex);
    int expected = 0;
    // Only the first signal is stored. A later one fails the exchange and ends the program under
    // its own number, unless the phase is Done.
    if (!m_signal.compare_exchange_strong(expected, signal)) {
        if (m_phase != Phase::Done)
            endNow(signal);
        return;
    }
    switch (m_phase) {
    case Phase::Preparing:
        endNow(signal);
    case Phase::Querying:
        reportlog::message(QStringLiteral("%1: cancelling the query").arg(signalName(signal)));
        if (m_cancellation)
            m_cancellation->request();
        return;
    case Phase::Writing:
        endNow(signal);
    case Phase::Done:
        return;
    }
}

// Runs with m_mutex held by onSignal. _exit runs no destructors, since the main thread may be in
// the middle of its work, so the folder has to be removed here first. SIGINT, number 2, gives
// status 130.
void InterruptWatcher::endNow(int signal)
{
    removeStagingFolder();
    reportlog::message(QStringLiteral("%1: stopped, nothing written").arg(signalName(signal)));
    ::_exit(128 + signal);
}

void InterruptWatcher::removeStagingFolder()
{
    // An empty path would mean the current directory to QDir, so it must not get as far as the
    // removal.
    if (!m_stagingFolder.isEmpty())
        QDir(m_stagingFolder).removeRecursively();
}

void InterruptWatcher::tick()
{
    std::lock_guard lock(m_mutex);
    // Phases shorter than half a second show no time. After that, 1234 ms reads as "1.2 s".
    if ((m_phase == Phase::Querying || m_phase == Phase::Writing) && !m_progressText.isEmpty()
        && m_phaseTimer.elapsed() >= 500)
        reportlog::progress(QStringLiteral("%1 %2 s").arg(m_progressText).arg(double(m_phaseTimer.elapsed()) / 1000.0,
                                                                             0, 'f', 1));
}
