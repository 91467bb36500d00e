// How long the event loop stands still while a goods detail window opens on a large database.
//
//   bench_detailwindow [--engine sqlite|postgres|both] [--lines 1000000] [--goods 5000]
//
// A year of demo document lines without an index on the lines' goods code; the goods with
// the most lines, under the year's criteria (both kinds of document). The window is opened as
// a double click opens it, from the event loop, and a timer of 1 ms ticks meanwhile; per
// engine, the median of five openings after one warm-up:
//   open  from the double click until the lines are on screen and painted
//   stall the longest time between two ticks of the timer: how long the window (and the
//         host's whole user interface with it) did not answer; the aim is at most 50 ms
// and stall/open, the part of the reading the user had to wait out with a frozen screen
// (1.0 when the reading ran on the user-interface thread).
#include "BenchSupport.h"
#include "forms/GoodsDetail.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "app/Startup.h"
#include "report/AnalysisRun.h"
#include "report/DetailRun.h"
#include "report/ResultColumns.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Opening {
    double openMs = 0;
    double stallMs = 0;
    int lines = 0;
    QString status;
};

// One opening from the event loop, as a double click on the result's row opens it.
Opening openOnce(const TGrantCtrl &grant, const TfrmGoodsDetail::Source &source)
{
    Opening opening;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    std::unique_ptr<TfrmGoodsDetail> window;
    qint64 opened = 0;
    clock.start();
    ticker.start();
    QTimer::singleShot(5, [&] {
        opened = clock.nsecsElapsed();
        window.reset(TfrmGoodsDetail::open(nullptr, grant, source));
    });
    while (!window)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    if (!window->waitForQuery(600000))
        qFatal("the detail did not end");
    window->DBGrid1()->repaint();
    QCoreApplication::processEvents();
    const qint64 shown = clock.nsecsElapsed();
    ticker.stop();
    longest = std::max(longest, shown - lastTick);
    opening.openMs = double(shown - opened) / 1e6;
    opening.stallMs = double(longest) / 1e6;
    opening.lines = window->qryDetail()->RecordCount();
    opening.status = window->statusPanel(1)->text();
    return opening;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void benchEngine(testsupport::Engine engine, int lines, int goods)
{
    const bool postgres = engine == testsupport::Engine::PostgreSql;
    QTemporaryDir dir;
    const QDate today = QDate::currentDate();
    QString busiest;
    const bench::Demo demo = bench::makeDemo(engine, dir.path(), lines, goods, today, QStringLiteral("benchwindow"),
                                             [&](QSqlDatabase &db) { busiest = bench::busiestGoods(db); });

    AnalysisCriteria criteria;
    criteria.purchases = true;
    criteria.returns = true;
    criteria.firstDay = QDateTime(today.addDays(-364), QTime(0, 0));
    criteria.lastDay = QDateTime(today, QTime(0, 0));

    const QString alias = postgres ? QStringLiteral("BenchPostgres") : QStringLiteral("BenchSqlite");
    testsupport::writeOdbcIni(dir.path(), {postgres ? testsupport::postgresSource(alias, demo.serverDatabase)
                                                    : testsupport::sqliteSource(alias, demo.sqliteFile)});
    TDatabase database;
    ConnectDatabase(&database, alias, QString());
    setPluginDatabase(&database);

    TGrantCtrl grant{};
    grant.QueryFlag[0] = 1;
    grant.QueryFlag[1] = 'Y';
    TQuery result;
    declareAnalysisFields(result, QString());
    AnalysisCriteria one = criteria;
    one.goodsCodes = QStringList{busiest};
    runAnalysisQuery(PluginDatabaseName(), one, result);
    const TfrmGoodsDetail::Source source{criteria, QString(), goodsRowAt(result, 0), 1};

    openOnce(grant, source);
    std::vector<double> opens, stalls;
    Opening last;
    for (int run = 0; run < 5; ++run) {
        last = openOnce(grant, source);
        opens.push_back(last.openMs);
        stalls.push_back(last.stallMs);
    }
    const double open = median(opens);
    const double stall = median(stalls);
    std::printf("  goods %s: %d lines, status %s\n", qPrintable(busiest), last.lines, qPrintable(last.status));
    std::printf("    open %8.2f ms  stall %7.2f ms (worst of five %7.2f ms)   stall/open %5.2f   %s\n", open, stall,
                *std::max_element(stalls.begin(), stalls.end()), stall / open,
                stall <= 50 ? "within 50 ms" : "OVER 50 ms");
    std::printf("\n");
    std::fflush(stdout);
    setPluginDatabase(nullptr);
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
    defaults.goods = 5000;
    const bench::Options options = bench::parseOptions(app.arguments(), defaults);
    for (const int lines : options.sizes)
        bench::forEachEngine(options, [&](testsupport::Engine engine) { benchEngine(engine, lines, options.goods); });
    return 0;
}
