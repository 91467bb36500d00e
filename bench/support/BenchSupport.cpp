/*
 * Turns the command line into Options, calls a benchmark for the chosen engines that can be
 * reached, and builds the demo data to measure. Time comes from medianMs; memory comes from two
 * meters that note a baseline when made and report the growth over it, so a meter must be made
 * just before the job and asked right after it. A failed statement ends the process through
 * qFatal, so no figure is taken from half-made data.
 */
#include "BenchSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

int PrintingApplication::messageBox(const QString &text, const QString &, unsigned)
{
    std::printf("  box: %s\n", qPrintable(text));
    return 1;
}

double medianMs(int runs, const std::function<void()> &work)
{
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With an even number of runs this is the upper of the two middle times: 4 runs give index 2,
    // the third fastest. runs must be at least 1, as an empty list has no element to return.
    return times[times.size() / 2];
}

void execOrDie(QSqlDatabase db, const QString &statement, const QVariantList &values)
{
    QSqlQuery query(db);
    // Has to be set before the statement runs; it has no effect on a result already open.
    query.setForwardOnly(true);
    const bool ran = [&] {
        // Without values the text goes to the driver as it stands, with no prepare step.
        if (values.isEmpty())
            return query.exec(statement);
        if (!query.prepare(statement))
            return false;
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    }();
    if (!ran)
        qFatal("%s\n%s", qPrintable(statement), qPrintable(query.lastError().text()));
}

Options parseOptions(const QStringList &arguments, Options defaults)
{
    Options options = std::move(defaults);
    // Arguments are read as name and value pairs after the program name. A last name without a
    // value is dropped, and an unknown name is skipped together with its value.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments[i];
        const QString &value = arguments[i + 1];
        if (name == u"--engine") {
            options.engines = value;
        } else if (name == u"--lines") {
            // The sizes given replace the defaults instead of adding to them: "1000,50000" leaves
            // exactly those two. Text that is not a number becomes 0.
            options.sizes.clear();
            for (const QString &n : value.split(u','))
                options.sizes << n.toInt();
        } else if (name == u"--goods") {
            options.goods = value.toInt();
        } else if (name == u"--keep") {
            options.keep = value;
        }
    }
    return options;
}

void forEachEngine(const Options &options, const std::function<void(testsupport::Engine)> &bench,
                   bool withTransactSql)
{
    using testsupport::Engine;
    const QString &engines = options.engines;
    const bool all = engines == u"all";
    const bool both = engines == u"both";
    if (all || both || engines == u"sqlite")
        bench(Engine::Sqlite);
    if (all || both || engines == u"postgres") {
        if (testsupport::postgresAvailable())
            bench(Engine::PostgreSql);
        else
            std::printf("PostgreSQL: the test server is not running (scripts/pg-test-cluster)\n\n");
    }
    // "both" does not reach this engine, and "tsql" or "all" does so only when the caller passes
    // withTransactSql.
    if (withTransactSql && (all || engines == u"tsql")) {
        if (testsupport::tdsAvailable())
            bench(Engine::TransactSql);
        else
            std::printf("T-SQL: the test server is not running (../shared/tds-server/tds-test-server start)\n\n");
    }
}

Demo makeDemo(testsupport::Engine engine, const QString &folder, int lines, int goods, const QDate &today,
              const QString &prefix, const std::function<void(QSqlDatabase &)> &more)
{
    DemoSize size;
    size.goods = goods;
    size.documentLines = lines;
    size.days = 365;
    size.suppliers = 200;
    Demo demo;
    QElapsedTimer made;
    made.start();
    {
        // The handle lives in this inner block so that it is gone before removeDatabase below; Qt
        // warns that a connection is still in use while a QSqlDatabase refers to it.
        QSqlDatabase db;
        if (engine == testsupport::Engine::Sqlite) {
            demo.sqliteFile = QDir(folder).filePath(QStringLiteral("demo%1.db").arg(lines));
            // A file left by an earlier run with the same number of lines would otherwise be
            // opened with its old content.
            QFile::remove(demo.sqliteFile);
            db = testsupport::openSqliteFixture(QStringLiteral("bench_make"), demo.sqliteFile);
        } else {
            demo.serverDatabase = testsupport::createServerDatabase(engine, prefix);
            db = testsupport::openServerFixture(engine, QStringLiteral("bench_make"), demo.serverDatabase);
        }
        demo.summary = generateDemoDatabase(db, size, today);
        if (more)
            more(db);
        // Comes after more, so that the statistics cover the rows the benchmark added itself. The
        // time printed below includes both steps.
        if (engine == testsupport::Engine::PostgreSql)
            execOrDie(db, QStringLiteral("vacuum analyze"));
        std::printf("%s%s, %d lines (%d receipt lines, %d return lines), %d goods, %d suppliers: made in %.1f s\n",
                    qPrintable(testsupport::engineName(engine)),
                    engine == testsupport::Engine::TransactSql
                        ? " (Babelfish on PostgreSQL: a compatibility layer, not SQL Server's speed)"
                        : "",
                    lines, demo.summary.receiptLines, demo.summary.returnLines, demo.summary.goods,
                    demo.summary.suppliers, made.elapsed() / 1000.0);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_make"));
    return demo;
}

QString busiestGoods(QSqlDatabase db)
{
    QSqlQuery query(db);
    // Ties go to the lowest code, which keeps the choice the same from run to run. An empty table
    // ends the program too, as next() then finds no row.
    if (!query.exec(QStringLiteral("select incode, count(*) from sptoxsitem group by incode order by 2 desc, 1 limit 1"))
        || !query.next())
        qFatal("no goods: %s", qPrintable(query.lastError().text()));
    return query.value(0).toString();
}

double statusMb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

PeakMeter::PeakMeter()
{
    // What the heap has freed goes back first, or a job reusing it would not show.
    malloc_trim(0);
    // Writing 5 here makes the kernel reset VmHWM to the present resident size, so that a higher
    // peak from earlier work is not charged to this job.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    m_before = statusMb("VmRSS:");
}

double PeakMeter::addedMb() const { return std::max(0.0, statusMb("VmHWM:") - m_before); }

AnonymousPeakMeter::AnonymousPeakMeter()
{
    // Returns freed heap pages to the system first, so that a job filling them again shows as
    // growth.
    malloc_trim(0);
    m_before = statusMb("RssAnon:");
    m_peak = m_before;
    // Started last, once the baseline and the first peak are set. From here on only this thread
    // writes m_peak, so a plain compare and store is enough.
    m_sampler = std::thread([this] {
        while (!m_stop) {
            const double now = statusMb("RssAnon:");
            if (now > m_peak)
                m_peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

AnonymousPeakMeter::~AnonymousPeakMeter()
{
    // The flag must be set before the join, or the loop would never end. The wait is about one
    // sleep of 5 ms; destroying a thread still joinable would terminate the program.
    m_stop = true;
    m_sampler.join();
}

double AnonymousPeakMeter::addedMb() const
{
    // The fresh reading covers growth since the last sample, though a spike that rises and falls
    // between two samples goes unseen. Baseline 100, peak 180 and 120 now give 80.
    return std::max(0.0, std::max(m_peak.load(), statusMb("RssAnon:")) - m_before);
}

} // namespace bench
