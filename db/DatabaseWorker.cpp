#include "db/DatabaseWorker.h"

#include "db/ConnectionCancellation.h"
#include "db/EDatabaseError.h"
#include "db/QueryCancellation.h"
#include "db/TDatabase.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

// What the worker and its thread share. The thread keeps it alive as long as it runs, so a
// worker that stopped waiting for its thread leaves nothing dangling behind.
struct DatabaseWorker::Shared {
    // The settings of the connection, fixed when the worker is made.
    QString alias;
    QMap<QString, QString> params;
    QString databaseName;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable jobEnded;
    Job job;               // the job waiting for the thread
    bool running = false;  // a job has been started and has not ended
    bool stopping = false;
    QueryCancellation *cancellation = nullptr; // while the thread is there
    bool cancelPending = false; // a cancel that came before the thread took the job
    std::exception_ptr outcome;
    bool outcomeReady = false;
    Done done;
    DatabaseWorker *owner = nullptr; // null once the worker has let go of the thread
    std::unique_ptr<QThread> thread;
};

namespace {

// The registry is never destroyed: at a process's exit the library's unload handler runs
// after the static objects are gone, and it still asks for the workers.
std::mutex &registryMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

// The workers alive, and the threads of stopped workers that did not end in time.
std::vector<DatabaseWorker *> &liveWorkers()
{
    static auto *workers = new std::vector<DatabaseWorker *>;
    return *workers;
}

std::vector<std::shared_ptr<DatabaseWorker::Shared>> &strayThreads()
{
    static auto *threads = new std::vector<std::shared_ptr<DatabaseWorker::Shared>>;
    return *threads;
}

// As long as a library's unload waits for its threads.
constexpr int ExitWaitMs = 10000;

void stopWorkersAtExit() { DatabaseWorker::stopAll(ExitWaitMs); }

// A process that exits while a query runs destroys its static objects (Qt's registry of
// connections among them) before the library's unload handler could stop the thread that
// uses them; a handler registered once the first thread exists runs before every static
// object made until then. In a library, the handler goes with the library when it is
// unloaded first.
void stopWorkersBeforeStaticsGo()
{
    static const bool registered = [] {
        liveWorkers();
        strayThreads();
        return std::atexit(&stopWorkersAtExit) == 0;
    }();
    Q_UNUSED(registered);
}

std::atomic<quint64> g_serial{0};

class WorkerThread final : public QThread {
public:
    explicit WorkerThread(std::shared_ptr<DatabaseWorker::Shared> shared) : m_shared(std::move(shared))
    {
        setObjectName(QStringLiteral("DatabaseWorker"));
    }

protected:
    void run() override
    {
        DatabaseWorker::Shared &s = *m_shared;
        TDatabase database;
        database.AliasName = s.alias;
        database.Params = s.params;
        database.DatabaseName = s.databaseName;
        database.LoginPrompt = false;
        database.KeepConnection = true;
        ConnectionCancellation cancellable(database);
        QueryCancellation &cancellation = cancellable.request();
        {
            std::lock_guard lock(s.mutex);
            s.cancellation = &cancellation;
        }
        for (;;) {
            DatabaseWorker::Job job;
            {
                std::unique_lock lock(s.mutex);
                s.wake.wait(lock, [&s] { return s.stopping || s.job; });
                if (!s.job)
                    break;
                job = std::move(s.job);
                s.job = nullptr;
                cancellation.reset();
                if (s.cancelPending || s.stopping)
                    cancellation.request();
                s.cancelPending = false;
            }
            std::exception_ptr outcome;
            try {
                cancellable.run([&] { job(s.databaseName); });
            } catch (...) {
                outcome = std::current_exception();
            }
            job = nullptr;
            std::lock_guard lock(s.mutex);
            s.outcome = outcome;
            s.outcomeReady = true;
            s.running = false;
            s.jobEnded.notify_all();
            if (s.owner)
                QMetaObject::invokeMethod(s.owner, "deliver", Qt::QueuedConnection);
        }
        {
            std::lock_guard lock(s.mutex);
            s.cancellation = nullptr;
        }
        database.setCancellation(nullptr);
        try {
            database.setConnected(false);
        } catch (...) {
            // Closing has nothing left to report to.
        }
    }

private:
    std::shared_ptr<DatabaseWorker::Shared> m_shared;
};

} // namespace

DatabaseWorker::DatabaseWorker(const TDatabase &model, QObject *parent)
    : QObject(parent), m_modelName(model.DatabaseName), m_shared(std::make_shared<Shared>())
{
    m_shared->alias = model.AliasName;
    m_shared->params = model.Params;
    m_shared->databaseName = QStringLiteral("%1#worker%2").arg(model.DatabaseName).arg(++g_serial);
    m_shared->owner = this;
    std::lock_guard lock(registryMutex());
    liveWorkers().push_back(this);
}

DatabaseWorker::~DatabaseWorker()
{
    {
        std::lock_guard lock(registryMutex());
        auto &workers = liveWorkers();
        workers.erase(std::remove(workers.begin(), workers.end(), this), workers.end());
    }
    {
        // Whoever is told about the job goes with the worker.
        std::lock_guard lock(m_shared->mutex);
        m_shared->done = nullptr;
    }
    stop(5000);
    std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

QString DatabaseWorker::databaseName() const { return m_shared->databaseName; }

void DatabaseWorker::start(Job job, Done done)
{
    Shared &s = *m_shared;
    std::unique_lock lock(s.mutex);
    if (s.running)
        throw EDatabaseError(QStringLiteral("A statement of this window is still running"));
    if (!s.thread || s.thread->isFinished()) {
        s.thread.reset();
        s.stopping = false;
        stopWorkersBeforeStaticsGo();
        s.thread = std::make_unique<WorkerThread>(m_shared);
        s.thread->start();
    }
    s.job = std::move(job);
    s.done = std::move(done);
    s.outcome = nullptr;
    s.outcomeReady = false;
    s.cancelPending = false;
    s.running = true;
    s.wake.notify_all();
}

bool DatabaseWorker::busy() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->running;
}

void DatabaseWorker::cancel() noexcept
{
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->running) {
        // The job has ended but the one who started it has not been told yet: to them it
        // still runs, and the cancel wins, as one that came after the job's last statement.
        if (m_shared->outcomeReady && !m_shared->outcome) {
            try {
                m_shared->outcome = std::make_exception_ptr(EQueryCancelled(QStringLiteral("The statement was cancelled")));
            } catch (...) {
                // Without memory for the cancel the result stands.
            }
        }
        return;
    }
    if (m_shared->job || !m_shared->cancellation)
        m_shared->cancelPending = true; // the thread has not taken the job yet
    else
        m_shared->cancellation->request();
}

void DatabaseWorker::deliver()
{
    Done done;
    std::exception_ptr outcome;
    {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->outcomeReady)
            return;
        m_shared->outcomeReady = false;
        done = std::move(m_shared->done);
        m_shared->done = nullptr;
        outcome = m_shared->outcome;
        m_shared->outcome = nullptr;
    }
    if (done)
        done(outcome);
}

bool DatabaseWorker::waitForJob(int timeoutMs)
{
    {
        std::unique_lock lock(m_shared->mutex);
        if (!m_shared->jobEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [this] { return !m_shared->running; }))
            return false;
    }
    deliver();
    return true;
}

void DatabaseWorker::call(const Job &job)
{
    std::exception_ptr error;
    bool ended = false;
    start(job, [&](std::exception_ptr outcome) {
        error = outcome;
        ended = true;
    });
    waitForJob(std::numeric_limits<int>::max());
    if (!ended)
        throw EDatabaseError(QStringLiteral("The worker's job did not end"));
    if (error)
        std::rethrow_exception(error);
}

bool DatabaseWorker::stop(int timeoutMs)
{
    Shared &s = *m_shared;
    {
        std::lock_guard lock(s.mutex);
        if (!s.thread)
            return true;
        s.stopping = true;
        // A job not taken yet does not run at all; it ends as cancelled.
        if (s.job) {
            s.job = nullptr;
            s.running = false;
            s.outcome = std::make_exception_ptr(EQueryCancelled(QStringLiteral("The statement was cancelled")));
            s.outcomeReady = true;
        }
        if (s.cancellation)
            s.cancellation->request();
        s.wake.notify_all();
    }
    if (s.thread->wait(QDeadlineTimer(timeoutMs))) {
        {
            std::lock_guard lock(s.mutex);
            s.thread.reset();
        }
        // The one who started the job learns how it ended before the stop returns.
        deliver();
        return true;
    }
    // The thread is left to stopAll(); this worker starts a new one when asked to.
    auto stray = std::make_shared<Shared>();
    {
        std::lock_guard lock(s.mutex);
        s.owner = nullptr;
        stray.swap(m_shared);
        m_shared->alias = stray->alias;
        m_shared->params = stray->params;
        m_shared->databaseName = QStringLiteral("%1#worker%2").arg(m_modelName).arg(++g_serial);
        m_shared->owner = this;
    }
    std::lock_guard lock(registryMutex());
    strayThreads().push_back(std::move(stray));
    return false;
}

void DatabaseWorker::stopAll(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    std::vector<DatabaseWorker *> workers;
    {
        std::lock_guard lock(registryMutex());
        workers = liveWorkers();
    }
    for (DatabaseWorker *worker : workers)
        worker->stop(int(std::max<qint64>(0, deadline.remainingTime())));
    std::vector<std::shared_ptr<Shared>> strays;
    {
        std::lock_guard lock(registryMutex());
        strays.swap(strayThreads());
    }
    for (const auto &stray : strays) {
        if (stray->thread && !stray->thread->wait(QDeadlineTimer(std::max<qint64>(0, deadline.remainingTime())))) {
            // Still running past every bound: kept, so its object is not destroyed under it.
            std::lock_guard lock(registryMutex());
            strayThreads().push_back(stray);
        }
    }
}
