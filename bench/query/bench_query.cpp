// The analysis query against the engine's own floor, on demo data.
//
//   bench_query [--engine sqlite|postgres|tsql|both|all] [--lines 100000,1000000] [--goods 50000]
//
// "both" (the default) is SQLite and PostgreSQL, "all" the Transact-SQL test server besides
// (TERVALO_TDSHOST and the rest, as the tests have them). That server is a compatibility layer
// on PostgreSQL, Babelfish: its times are PostgreSQL's plus a translation, not SQL Server's,
// and what they show is how the report's part (c/b) compares with the statements' own.
//
// Per engine, size and period (the last 30 days, the whole year):
//   a  the floor: one scan summing the receipt lines (count, qty, iamt, ramt of sptoxsitem)
//   b  the bare engine running the statements the dialect renders (QSqlQuery, every value read)
//   bR the same for the reference shape (one view row per line, grouped in the result)
//   bV where the body is a common table expression (SQLite, PostgreSQL): the same body as a
//      temporary view instead, created, read and dropped, as the analysis once ran there
//   c  RunAnalysisQuery end to end, until the result is fully in Queryhead (and, apart, the
//      same statements through TQuery alone)
//   d  the grid's first paint after it
//   (--parts 1,2,4,8 [--runs 5]: only the year's report layer in so many parts, phase by phase;
//   BENCH_PART_SESSION="set work_mem='64MB';..." runs statements in each part's session first,
//   BENCH_KEEP_DATABASE=1 leaves the server's demo database for a look with psql;
//   BENCH_REUSE=1 makes each size's demo data once and uses it again in later runs)
//   the report layer in parts (Parallel=0: one per core) against Parallel=1, and on PostgreSQL the
//   bare statement with max_parallel_workers_per_gather at the number of cores
//   and for the year, with the query on the window's worker thread: the longest gap between
//   the ticks of a 10 ms timer of the user-interface thread while the query runs (against
//   the same run in that thread, as the window ran it before), and the time from Esc to the
//   query button enabled again, Esc pressed at 10 %, 50 % and 90 % of the query's time
//   (the early ones fall into the engine's aggregation, the late ones into the fetch)
// and the ratios c/b, c/a and b/bV, and the dataset's bytes per result row against its raw
// values. On PostgreSQL all of it runs once more on the test server's hot-standby replica
// (when scripts/pg-test-cluster started one), and c/a and c there are set against the
// server's. Each time is the median of five runs after one warm-up. Plans are printed for
// the year.
#include "BenchSupport.h"
#include "forms/AnalysisViews.h"
#include "forms/JhThSpFX.h"
#include "host/DemoDatabase.h"
#include "db/SqlDialect.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "app/Startup.h"
#include "report/AnalysisRun.h"
#include "report/AnalysisStatements.h"
#include "report/ParallelRun.h"
#include "report/ResultColumns.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using bench::execOrDie;
using bench::medianMs;

// Runs a statement and reads every value of every row, as a client that keeps them would.
int readAll(QSqlDatabase db, const QString &statement, const QList<QPair<QString, QVariant>> &params = {})
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!params.isEmpty()) {
        if (!query.prepare(statement))
            qFatal("%s", qPrintable(query.lastError().text()));
        for (const auto &[name, value] : params)
            query.bindValue(u':' + name, value);
        if (!query.exec())
            qFatal("%s", qPrintable(query.lastError().text()));
    } else if (!query.exec(statement)) {
        qFatal("%s\n%s", qPrintable(statement), qPrintable(query.lastError().text()));
    }
    int rows = 0;
    std::vector<QVariant> values;
    while (query.next()) {
        const int columns = query.record().count();
        for (int c = 0; c < columns; ++c)
            values.push_back(query.value(c));
        ++rows;
    }
    return rows;
}

int runBare(QSqlDatabase db, const SqlDialect &dialect, const AnalysisCriteria &criteria, AnalysisShape shape)
{
    static int serial = 0;
    const QString view = QStringLiteral("TempViewBench%1").arg(++serial);
    const AnalysisStatements statements = buildAnalysisStatements(dialect, criteria, view, shape);
    // As the dataset sends them.
    if (!statements.viewStatement.isEmpty())
        execOrDie(db, dialect.sentText(statements.viewStatement));
    const int rows = readAll(db, dialect.sentText(statements.resultLines.join(u'\n')), statements.resultParams);
    if (!statements.viewStatement.isEmpty())
        execOrDie(db, dialect.sentText(dialect.dropViewIfExists(view)));
    return rows;
}

// The statements with the common table expression of their first line turned into a
// temporary view of the same body; none when the engine's statements already make a view.
struct ViewForm {
    QString createView;
    QString result;
    QString dropView;
};

std::optional<ViewForm> viewFormOf(const SqlDialect &dialect, const AnalysisStatements &statements,
                                   const QString &view)
{
    const QString head = QStringLiteral("with ") + view + QStringLiteral(" as (");
    if (!statements.viewStatement.isEmpty() || statements.resultLines.isEmpty()
        || !statements.resultLines.first().startsWith(head) || !statements.resultLines.first().endsWith(u')'))
        return std::nullopt;
    const QString &first = statements.resultLines.first();
    const QString body = first.mid(head.size(), first.size() - head.size() - 1);
    return ViewForm{dialect.createView(view, body), statements.resultLines.mid(1).join(u'\n'),
                    dialect.dropViewIfExists(view)};
}

int runBareAsView(QSqlDatabase db, const SqlDialect &dialect, const AnalysisCriteria &criteria)
{
    static int serial = 0;
    const QString view = QStringLiteral("TempViewBenchV%1").arg(++serial);
    const AnalysisStatements statements = buildAnalysisStatements(dialect, criteria, view);
    const std::optional<ViewForm> form = viewFormOf(dialect, statements, view);
    if (!form)
        return -1;
    execOrDie(db, form->createView);
    const int rows = readAll(db, form->result, statements.resultParams);
    execOrDie(db, form->dropView);
    return rows;
}

void printPlan(QSqlDatabase db, const SqlDialect &dialect, const AnalysisCriteria &criteria, AnalysisShape shape)
{
    if (dialect.kind() == SqlDialect::Kind::TransactSql) {
        std::printf("    (no plan on the Transact-SQL test server)\n");
        return;
    }
    const QString view = QStringLiteral("TempViewPlan");
    const AnalysisStatements statements = buildAnalysisStatements(dialect, criteria, view, shape);
    if (!statements.viewStatement.isEmpty())
        execOrDie(db, statements.viewStatement);
    QSqlQuery query(db);
    const bool sqlite = dialect.kind() == SqlDialect::Kind::Sqlite;
    const QString explain = sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ANALYZE ");
    if (query.exec(explain + statements.resultLines.join(u'\n'))) {
        while (query.next())
            std::printf("    %s\n", qPrintable(sqlite ? query.value(3).toString() : query.value(0).toString()));
    } else {
        std::printf("    (no plan: %s)\n", qPrintable(query.lastError().text()));
    }
    if (!statements.viewStatement.isEmpty())
        execOrDie(db, dialect.dropViewIfExists(view));
}

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Text as UTF-8 bytes, each number as eight bytes: what the values themselves take.
double rawBytesPerRow(const TQuery &result)
{
    if (result.RecordCount() == 0)
        return 0;
    double bytes = 0;
    for (int row = 0; row < result.RecordCount(); ++row)
        for (int field = 0; field < result.FieldCount(); ++field) {
            const QVariant value = result.valueAt(row, field);
            bytes += value.typeId() == QMetaType::QString ? value.toString().toUtf8().size() : 8;
        }
    return bytes / result.RecordCount();
}

// The longest gap between the ticks of a 10 ms timer while work runs, in ms.
double longestStall(const std::function<void()> &work)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    timer.start();
    clock.start();
    work();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return longest / 1e6;
}

void printResponsiveness(TfrmJhThSpFX &window, const AnalysisCriteria &criteria, double c)
{
    const double stall = [&] {
        QList<double> stalls;
        for (int i = 0; i < 3; ++i)
            stalls << longestStall([&] {
                window.TBtnQueryClick();
                window.waitForQuery();
            });
        std::sort(stalls.begin(), stalls.end());
        return stalls.at(1);
    }();
    // As the window ran the query before: in the user-interface thread.
    const double before = longestStall([&] { window.analysisViews()->run(PluginDatabaseName(), criteria); });
    std::printf("        event loop: longest stall through the worker %7.1f ms, in the window's thread %7.1f ms\n",
                stall, before);
    std::printf("        cancel, Esc to the query button enabled:");
    for (const double share : {0.1, 0.5, 0.9}) {
        QList<double> latencies;
        for (int i = 0; i < 3; ++i) {
            window.TBtnQueryClick();
            QElapsedTimer running;
            running.start();
            while (running.elapsed() < c * share && window.queryRunning())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QElapsedTimer latency;
            latency.start();
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(window.DBGrid1(), &esc);
            while (!window.TBtnQuery()->isEnabled())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
            latencies << latency.nsecsElapsed() / 1e6;
        }
        std::sort(latencies.begin(), latencies.end());
        std::printf("  at %2.0f %% %6.1f ms", share * 100, latencies.at(1));
    }
    std::printf(" (status %s)\n", qPrintable(window.statusPanel(1)->text()));
}

// The database of the same source with Parallel=1; empty where there is none (the replica).
QString g_singleDatabase;

struct PeriodTimes {
    double a = 0;
    double c = 0;
};

// readOnly: on a hot standby, where the temporary view of bV cannot be made.
PeriodTimes benchPeriod(const char *label, TfrmJhThSpFX &window, QSqlDatabase db, const SqlDialect &dialect,
                        const QDate &first, const QDate &last, bool plans, bool readOnly)
{
    AnalysisCriteria criteria;
    criteria.purchases = true;
    criteria.firstDay = QDateTime(first, QTime(0, 0));
    criteria.lastDay = QDateTime(last, QTime(0, 0));

    const double a = medianMs([&] { readAll(db, QStringLiteral("select count(*), sum(qty), sum(iamt), sum(ramt) from sptoxsitem")); });
    int rows = 0;
    const double b = medianMs([&] { rows = runBare(db, dialect, criteria, AnalysisShape::EngineDefault); });
    int referenceRows = 0;
    const double bReference = medianMs([&] { referenceRows = runBare(db, dialect, criteria, AnalysisShape::Reference); });
    int viewRows = -1;
    double bView = 0;
    if (!readOnly && viewFormOf(dialect, buildAnalysisStatements(dialect, criteria, QStringLiteral("v")),
                                QStringLiteral("v")))
        bView = medianMs([&] { viewRows = runBareAsView(db, dialect, criteria); });

    // The report layer alone, without the window, its grid and footer: where c/b goes.
    const double cData = medianMs([&] {
        TQuery result;
        declareAnalysisFields(result, QStringLiteral("Queryhead"));
        runAnalysisQuery(PluginDatabaseName(), criteria, result);
    });

    // The report in parts (Parallel=0) against one statement (Parallel=1), and on
    // PostgreSQL one statement with more of the server's own workers instead.
    double cSingle = 0;
    if (!g_singleDatabase.isEmpty())
        cSingle = medianMs([&] {
            TQuery result;
            declareAnalysisFields(result, QStringLiteral("Queryhead"));
            runAnalysisQuery(g_singleDatabase, criteria, result);
        });
    double bWorkers = 0;
    const int cores = QThread::idealThreadCount();
    if (dialect.kind() == SqlDialect::Kind::PostgreSql) {
        execOrDie(db, QStringLiteral("set max_parallel_workers_per_gather = %1").arg(cores));
        bWorkers = medianMs([&] { runBare(db, dialect, criteria, AnalysisShape::EngineDefault); });
        execOrDie(db, QStringLiteral("reset max_parallel_workers_per_gather"));
    }
    const int parts = int(analysisParts(PluginDatabaseName(), criteria).size());

    window.findChild<QCheckBox *>(QStringLiteral("chkBoxJH"))->setChecked(true);
    window.findChild<QCheckBox *>(QStringLiteral("chkBoxTH"))->setChecked(false);
    window.findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(first);
    window.findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(last);
    const double c = medianMs([&] {
        window.TBtnQueryClick();
        window.waitForQuery();
    });
    DBGridEh *grid = window.DBGrid1();
    const double d = medianMs([&] {
        grid->viewport()->update();
        (void)grid->grab();
    });

    window.Queryhead()->Close();
    const size_t before = heapInUse();
    window.TBtnQueryClick();
    window.waitForQuery();
    const size_t after = heapInUse();
    const int resultRows = window.Queryhead()->RecordCount();
    const double datasetPerRow = resultRows ? double(after > before ? after - before : 0) / resultRows : 0;
    const double rawPerRow = rawBytesPerRow(*window.Queryhead());

    std::printf("  %-5s rows %6d (reference %6d, window %6d, status %s)\n", label, rows, referenceRows, resultRows,
                qPrintable(window.statusPanel(1)->text()));
    std::printf("        a %9.1f ms  b %9.1f ms  bR %9.1f ms  c %9.1f ms  d %7.1f ms\n", a, b, bReference, c, d);
    std::printf("        report layer alone %9.1f ms (%.2f of b)\n", cData, cData / b);
    if (cSingle > 0)
        std::printf("        in %d parts %9.1f ms (c/a %6.2f), Parallel=1 %9.1f ms (c/a %6.2f): x%.2f\n", parts, cData,
                    cData / a, cSingle, cSingle / a, cSingle / cData);
    if (bWorkers > 0)
        std::printf("        one statement, max_parallel_workers_per_gather=%d: b %9.1f ms (b/a %6.2f) against %9.1f ms\n",
                    cores, bWorkers, bWorkers / a, b);
    if (viewRows >= 0)
        std::printf("        common table expression b %9.1f ms, temporary view bV %9.1f ms (rows %d): b/bV %.2f\n", b,
                    bView, viewRows, b / bView);
    std::printf("        c/b %5.2f  c/a %6.2f  bR/a %6.2f  dataset %6.0f B/row, raw %5.0f B/row (x%.2f)\n", c / b,
                c / a, bReference / a, datasetPerRow, rawPerRow, rawPerRow > 0 ? datasetPerRow / rawPerRow : 0.0);
    if (plans)
        printResponsiveness(window, criteria, c);
    if (plans) {
        std::printf("      plan, per-goods shape:\n");
        printPlan(db, dialect, criteria, AnalysisShape::EngineDefault);
        std::printf("      plan, reference shape:\n");
        printPlan(db, dialect, criteria, AnalysisShape::Reference);
    }
    std::fflush(stdout);
    return {a, c};
}

QString g_keepFolder; // --keep: the SQLite file stays there for a look with the sqlite3 shell

// BENCH_REUSE=1: the demo data of a size is made once and kept for later runs (10,000,000
// lines take minutes to make): on PostgreSQL the database bench_kept_<lines>_<goods>, on
// SQLite demo<lines>.db in the --keep folder. Its days are those of the day it was made.
bench::Demo demoOf(testsupport::Engine engine, const QString &folder, int lines, int goods, const QDate &today)
{
    const bool reuse = qEnvironmentVariableIsSet("BENCH_REUSE");
    if (!reuse || engine == testsupport::Engine::TransactSql)
        return bench::makeDemo(engine, folder, lines, goods, today, QStringLiteral("bench"));
    bench::Demo demo;
    if (engine == testsupport::Engine::Sqlite) {
        const QString file = QDir(folder).filePath(QStringLiteral("demo%1.db").arg(lines));
        if (QFile::exists(file)) {
            demo.sqliteFile = file;
            std::printf("SQLite, %d lines, %d goods: kept from an earlier run\n", lines, goods);
            return demo;
        }
        return bench::makeDemo(engine, folder, lines, goods, today, QStringLiteral("bench"));
    }
    const QString kept = QStringLiteral("bench_kept_%1_%2").arg(lines).arg(goods);
    bool exists = false;
    {
        QSqlDatabase admin = testsupport::openServerFixture(engine, QStringLiteral("bench_reuse"), QStringLiteral("postgres"));
        QSqlQuery query(admin);
        exists = query.exec(QStringLiteral("select 1 from pg_database where datname='%1'").arg(kept)) && query.next();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_reuse"));
    if (exists) {
        demo.serverDatabase = kept;
        std::printf("PostgreSQL, %d lines, %d goods: kept from an earlier run\n", lines, goods);
        return demo;
    }
    demo = bench::makeDemo(engine, folder, lines, goods, today, QStringLiteral("bench"));
    {
        QSqlDatabase admin = testsupport::openServerFixture(engine, QStringLiteral("bench_reuse"), QStringLiteral("postgres"));
        execOrDie(admin, QStringLiteral("alter database %1 rename to %2").arg(demo.serverDatabase, kept));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_reuse"));
    demo.serverDatabase = kept;
    return demo;
}

void benchEngine(testsupport::Engine engine, int lines, int goods)
{
    const bool postgres = engine == testsupport::Engine::PostgreSql;
    const bool tsql = engine == testsupport::Engine::TransactSql;
    QTemporaryDir temporary;
    QDir dir(g_keepFolder.isEmpty() ? temporary.path() : g_keepFolder);
    const QDate today = QDate::currentDate();
    const bench::Demo demo = demoOf(engine, dir.path(), lines, goods, today);
    const QString &file = demo.sqliteFile;
    const QString &serverName = demo.serverDatabase;

    const bool replica = postgres && testsupport::postgresAvailable(testsupport::PostgresTarget::Replica);
    QList<QPair<QString, QStringList>> sources{
        engine == testsupport::Engine::Sqlite
            ? testsupport::sqliteSource(QStringLiteral("BenchSqlite"), file)
            // FreeTDS reads its data source through unixODBC, which keeps what it read for the
            // life of the process: each size gets a name of its own.
            : testsupport::serverSource(engine, (tsql ? QStringLiteral("BenchTds") : QStringLiteral("BenchPostgres"))
                                                    + QString::number(lines),
                                        serverName)};
    // The same source with Parallel=1: the report as one statement.
    auto single = sources.first();
    single.first += QStringLiteral("One");
    single.second << QStringLiteral("Parallel=1");
    // The report in as many parts as the machine has cores.
    sources.first().second << QStringLiteral("Parallel=0");
    sources << single;
    if (replica)
        sources << testsupport::postgresSource(QStringLiteral("BenchReplica"), serverName,
                                               testsupport::PostgresTarget::Replica);
    testsupport::writeOdbcIni(dir.path(), sources);

    const auto benchOn = [&](const QString &alias, bool readOnly) {
        QList<PeriodTimes> times;
        TDatabase database;
        ConnectDatabase(&database, alias, testsupport::serverPassword(engine));
        setPluginDatabase(&database);
        TDatabase oneStatement;
        if (!readOnly) {
            ConnectDatabase(&oneStatement, single.first, testsupport::serverPassword(engine));
            g_singleDatabase = oneStatement.DatabaseName;
        } else {
            g_singleDatabase.clear();
        }
        {
            TfrmJhThSpFX window;
            TGrantCtrl grant{};
            grant.QueryFlag[0] = 1;
            grant.QueryFlag[1] = 'Y';
            window.setGrant(grant);
            window.resize(1000, 700);
            window.show();
            QSqlDatabase db = database.connection();
            times << benchPeriod("month", window, db, database.dialect(), today.addDays(-29), today, false, readOnly);
            times << benchPeriod("year", window, db, database.dialect(), today.addDays(-364), today, true, readOnly);
        }
        setPluginDatabase(nullptr);
        return times;
    };
    const QList<PeriodTimes> primary = benchOn(sources.first().first, false);
    if (replica) {
        if (!testsupport::waitForReplica())
            qFatal("the replica has not replayed the demo database within a minute");
        std::printf("PostgreSQL replica, the same database:\n");
        const QList<PeriodTimes> standby = benchOn(QStringLiteral("BenchReplica"), true);
        const char *labels[] = {"month", "year"};
        for (int i = 0; i < primary.size(); ++i)
            std::printf("  %-5s c/a server %6.2f  replica %6.2f   c replica/server %5.2f\n", labels[i],
                        primary[i].c / primary[i].a, standby[i].c / standby[i].a, standby[i].c / primary[i].c);
    } else if (postgres) {
        std::printf("PostgreSQL replica: not running (scripts/pg-test-cluster starts one)\n");
    }
    std::printf("\n");
}

// --parts 1,2,4,8: the year's report layer in so many parts each, against the floor, and where
// its time goes: the count per day that splits the range, the parts' statements (the slowest
// part's fetch beside it), the merge. Best of --runs runs each (default 5), after one warm-up:
// on a machine that shares its cores with other work the best run is the one least disturbed.
QList<int> g_partCounts;
int g_runs = 5;

double bestMs(const std::function<void()> &work)
{
    work();
    double best = 1e300;
    for (int i = 0; i < g_runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

void benchParts(const QString &databaseName, QSqlDatabase db, const SqlDialect &dialect, const QDate &today,
                const QString &defaultDatabase)
{
    AnalysisCriteria criteria;
    criteria.purchases = true;
    criteria.firstDay = QDateTime(today.addDays(-364), QTime(0, 0));
    criteria.lastDay = QDateTime(today, QTime(0, 0));
    const double a = bestMs([&] { readAll(db, QStringLiteral("select count(*), sum(qty), sum(iamt), sum(ramt) from sptoxsitem")); });
    int rows = 0;
    const double single = bestMs([&] {
        TQuery result;
        declareAnalysisFields(result, QStringLiteral("Queryhead"));
        runAnalysisQuery(databaseName, criteria, result);
        rows = result.RecordCount();
    });
    std::printf("  year, best of %d: floor a %8.1f ms; one statement %8.1f ms (c/a %6.2f), %d rows\n", g_runs, a, single,
                single / a, rows);
    if (dialect.kind() == SqlDialect::Kind::PostgreSql) {
        for (const int workers : {4, QThread::idealThreadCount()}) {
            execOrDie(db, QStringLiteral("set max_parallel_workers_per_gather = %1").arg(workers));
            const double withWorkers = bestMs([&] {
                TQuery result;
                declareAnalysisFields(result, QStringLiteral("Queryhead"));
                runAnalysisQuery(databaseName, criteria, result);
            });
            execOrDie(db, QStringLiteral("reset max_parallel_workers_per_gather"));
            std::printf("    one statement, max_parallel_workers_per_gather=%2d %8.1f ms (c/a %6.2f)\n", workers,
                        withWorkers, withWorkers / a);
        }
    }
    const double byDefault = bestMs([&] {
        TQuery result;
        declareAnalysisFields(result, QStringLiteral("Queryhead"));
        runAnalysisQuery(defaultDatabase, criteria, result);
    });
    std::printf("    without a Parallel entry: %d parts %8.1f ms (c/a %6.2f, x%.2f of one statement)\n",
                int(analysisParts(defaultDatabase, criteria).size()), byDefault, byDefault / a, single / byDefault);
    const std::optional<TextOrder> order = engineTextOrder(databaseName);
    if (!order)
        qFatal("no text order of the engine");
    for (const int count : std::as_const(g_partCounts)) {
        double split = 1e300, run = 1e300, merge = 1e300, total = 1e300, slowest = 0;
        qsizetype partRows = 0;
        int parts = 0;
        int mergedRows = 0;
        for (int i = 0; i <= g_runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QList<AnalysisCriteria> ranges = analysisParts(databaseName, criteria, count);
            const double tSplit = timer.nsecsElapsed() / 1e6;
            TQuery result;
            declareAnalysisFields(result, QStringLiteral("Queryhead"));
            std::mutex mutex;
            double partMax = 0;
            const auto partResults = runRangeParts(
                databaseName, ranges, result, [&](const QString &partDatabase, const AnalysisCriteria &part, TQuery &partQuery) {
                    QElapsedTimer own;
                    own.start();
                    // BENCH_PART_SESSION: statements (split by ;) each part's session runs first.
                    for (const QString &statement : qEnvironmentVariable("BENCH_PART_SESSION").split(u';', Qt::SkipEmptyParts)) {
                        TQuery set;
                        set.setDatabaseName(partDatabase);
                        set.SQL() << statement;
                        set.ExecSQL();
                    }
                    const AnalysisStatements statements = buildAnalysisStatements(
                        TDatabase::find(partDatabase)->dialect(), part, newAnalysisViewName());
                    openResultStatement(partDatabase, statements.resultLines, statements.resultParams, partQuery);
                    std::lock_guard lock(mutex);
                    partMax = std::max(partMax, own.nsecsElapsed() / 1e6);
                });
            const double tRun = timer.nsecsElapsed() / 1e6 - tSplit;
            mergeRangeParts(partResults, {QStringLiteral("incode")}, analysisMeasureFields(), *order, result);
            const double tTotal = timer.nsecsElapsed() / 1e6;
            if (i == 0)
                continue;
            parts = int(ranges.size());
            partRows = 0;
            for (const auto &part : partResults)
                partRows += part->RecordCount();
            mergedRows = result.RecordCount();
            split = std::min(split, tSplit);
            run = std::min(run, tRun);
            merge = std::min(merge, tTotal - tSplit - tRun);
            if (tTotal < total) {
                total = tTotal;
                slowest = partMax;
            }
        }
        std::printf("    Parallel=%2d: %2d parts %8.1f ms (c/a %6.2f, x%.2f of one statement): split %6.1f, parts %8.1f "
                    "(slowest %8.1f), merge %7.1f ms; %lld part rows, %d merged\n",
                    count, parts, total, total / a, single / total, split, run, slowest, merge, (long long)partRows,
                    mergedRows);
        std::fflush(stdout);
    }
}

void benchPartsOn(testsupport::Engine engine, int lines, int goods)
{
    QTemporaryDir temporary;
    QDir dir(g_keepFolder.isEmpty() ? temporary.path() : g_keepFolder);
    const QDate today = QDate::currentDate();
    const bench::Demo demo = demoOf(engine, dir.path(), lines, goods, today);
    QList<QPair<QString, QStringList>> sources{
        engine == testsupport::Engine::Sqlite
            ? testsupport::sqliteSource(QStringLiteral("BenchSqlite"), demo.sqliteFile)
            : testsupport::serverSource(engine, QStringLiteral("BenchPostgres") + QString::number(lines),
                                        demo.serverDatabase)};
    // The same source without the entry: the engine's own choice.
    auto automatic = sources.first();
    automatic.first += QStringLiteral("Default");
    sources << automatic;
    sources.first().second << QStringLiteral("Parallel=1");
    testsupport::writeOdbcIni(dir.path(), sources);
    TDatabase database;
    ConnectDatabase(&database, sources.first().first, testsupport::serverPassword(engine));
    TDatabase byDefault;
    ConnectDatabase(&byDefault, automatic.first, testsupport::serverPassword(engine));
    benchParts(database.DatabaseName, database.connection(), database.dialect(), today, byDefault.DatabaseName);
    byDefault.setConnected(false);
    database.setConnected(false);
    std::printf("\n");
    // A database of a million lines a run: the server's disk is not the benchmark's to fill.
    if (!demo.serverDatabase.isEmpty() && !qEnvironmentVariableIsSet("BENCH_KEEP_DATABASE")
        && !qEnvironmentVariableIsSet("BENCH_REUSE")) {
        {
            QSqlDatabase admin = testsupport::openServerFixture(engine, QStringLiteral("bench_drop"), QStringLiteral("postgres"));
            execOrDie(admin, QStringLiteral("drop database if exists ") + demo.serverDatabase);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_drop"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::PrintingApplication application;
    setApplication(&application);

    bench::Options defaults;
    defaults.sizes = {100000, 1000000};
    const bench::Options options = bench::parseOptions(app.arguments(), defaults);
    g_keepFolder = options.keep;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == u"--parts")
            for (const QString &n : arguments[i + 1].split(u','))
                g_partCounts << n.toInt();
        else if (arguments[i] == u"--runs")
            g_runs = std::max(1, arguments[i + 1].toInt());
    }
    if (!g_partCounts.isEmpty()) {
        for (const int lines : options.sizes)
            bench::forEachEngine(options, [&](testsupport::Engine engine) { benchPartsOn(engine, lines, options.goods); });
        return 0;
    }
    for (const int lines : options.sizes)
        bench::forEachEngine(
            options, [&](testsupport::Engine engine) { benchEngine(engine, lines, options.goods); }, true);
    return 0;
}
