#pragma once
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class TDatabase;

// A thread of its own with a connection of its own, for statements that take long: the
// thread that made the worker stays free while they run. The connection is made from the
// alias, password and settings of a model database, under a name of its own, at the first
// job, and kept for the later ones; it is closed in the worker's thread when the worker ends.
//
// One job runs at a time. A job may be cancelled from the thread that made the worker: a
// statement that runs is interrupted on the server and no further statement starts (they
// raise EQueryCancelled), except those the job runs to clean up after the cancel.
//
// Every worker of the process is known to stopAll(), which a library that is about to be
// unloaded calls, so that no thread of it outlives it.
class DatabaseWorker : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void(const QString &databaseName)>;
    // In the thread that made the worker: the job's exception, null when it succeeded.
    using Done = std::function<void(std::exception_ptr error)>;

    explicit DatabaseWorker(const TDatabase &model, QObject *parent = nullptr);
    // Cancels a running job and waits for the thread, bounded (see stop()).
    ~DatabaseWorker() override;

    // The name of the model database, and the one the worker's connection is registered
    // under, which the job's datasets attach to.
    const QString &modelName() const { return m_modelName; }
    QString databaseName() const;

    // Runs job in the worker's thread and then done in this thread, through its event loop
    // or from waitForJob(). Raises when a job runs.
    void start(Job job, Done done);
    bool busy() const;
    // Until done has been told, a job that succeeded ends as cancelled.
    void cancel() noexcept;
    // Waits up to timeoutMs for the running job to end, and hands its outcome to its done
    // before returning. True when no job runs any more.
    bool waitForJob(int timeoutMs);
    // Runs job in the worker and waits for it; raises what it raised.
    void call(const Job &job);

    // Cancels the running job and ends the thread, waiting up to timeoutMs, and hands the
    // job's outcome to its done (the destructor drops it). A thread that does not end in time is waited for again by stopAll().
    // A later start() starts the thread anew. True when the thread ended.
    bool stop(int timeoutMs);
    // stop() on every worker, and the wait for threads left by earlier stops.
    static void stopAll(int timeoutMs);

    struct Shared;

private:
    // The outcome of the job that ended, to its done; nothing when it was handed over already.
    Q_INVOKABLE void deliver();

    QString m_modelName;
    std::shared_ptr<Shared> m_shared;
};
