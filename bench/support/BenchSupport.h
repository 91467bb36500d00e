#pragma once
// What the benchmarks share: an application object that prints its boxes, a median timing,
// and statements that must not fail.
#include "host/DemoDatabase.h"
#include "contracts/Tervalo.h"
#include "support/TestFixtures.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <thread>

namespace bench {

// Prints each box to standard output and answers OK.
class PrintingApplication : public TApplication {
public:
    QMdiArea *mdiArea() const override { return nullptr; }
    int messageBox(const QString &text, const QString &caption, unsigned flags) override;
};

// The median of so many runs, in milliseconds, after one warm-up run (caches and plans).
double medianMs(int runs, const std::function<void()> &work);
inline double medianMs(const std::function<void()> &work) { return medianMs(5, work); }

// Runs the statement, its values bound in order when there are any; stops the benchmark
// when it fails. Forward-only, as a server cursor would be on SQL Server.
void execOrDie(QSqlDatabase db, const QString &statement, const QVariantList &values = {});

// What the benchmarks of the report take on their command line: --engine, --lines (sizes
// separated by commas), --goods, and --keep (a folder for the SQLite file to stay in).
// What is not given keeps the value of defaults.
struct Options {
    QString engines = QStringLiteral("both"); // sqlite, postgres, both; tsql and all where offered
    QList<int> sizes{1000000};
    int goods = 50000;
    QString keep;
};
Options parseOptions(const QStringList &arguments, Options defaults = {});

// Runs bench on each engine that options.engines names ("both": SQLite and PostgreSQL, "all"
// the Transact-SQL test server too, for a benchmark that offers it), saying so instead for a
// server that is not running.
void forEachEngine(const Options &options, const std::function<void(testsupport::Engine)> &bench,
                   bool withTransactSql = false);

// A year of demo documents, 200 suppliers, on one engine: the SQLite file demo<lines>.db in
// folder, or a new database of the server named after prefix; statistics gathered on
// PostgreSQL. more runs on the open connection before it closes (documents of the benchmark's
// own). Prints what was made and how long it took.
struct Demo {
    QString sqliteFile;
    QString serverDatabase;
    DemoSummary summary;
};
Demo makeDemo(testsupport::Engine engine, const QString &folder, int lines, int goods, const QDate &today,
              const QString &prefix, const std::function<void(QSqlDatabase &)> &more = {});

// The goods with the most receipt lines (the first of them by code): the largest detail.
QString busiestGoods(QSqlDatabase db);

// A line of /proc/self/status in MB ("VmHWM", "VmRSS").
double statusMb(const char *key);

// The peak resident memory a job adds: the high-water mark is reset to the present use
// before it, and read after it.
class PeakMeter {
public:
    PeakMeter();
    double addedMb() const;

private:
    double m_before = 0;
};

// The same for the process's own memory alone (RssAnon, sampled every 5 ms while it lives):
// the high-water mark counts the pages of files mapped for reading too, such as the SQLite
// database that each connection maps.
class AnonymousPeakMeter {
public:
    AnonymousPeakMeter();
    ~AnonymousPeakMeter();
    AnonymousPeakMeter(const AnonymousPeakMeter &) = delete;
    AnonymousPeakMeter &operator=(const AnonymousPeakMeter &) = delete;
    double addedMb() const;

private:
    double m_before = 0;
    std::atomic<double> m_peak{0};
    std::atomic<bool> m_stop{false};
    std::thread m_sampler;
};

} // namespace bench
