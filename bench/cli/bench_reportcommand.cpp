// tervalo-report from start to exit, per format, against the report layer's own query.
//
//   bench_reportcommand [--engine sqlite|postgres|both] [--lines 1000000] [--goods 50000]
//
// Per engine, on demo data of LINES lines over the last 365 days, for the whole year
// (receipts and returns):
//   q  the report layer alone: runAnalysisQuery until the result is held, in this process
//   s  the program's floor: started, Qt and the platform set up, --version, ended
//   w  the program's wall time for each format, written to a file
// and the ratios w/q. q is the median of five runs after a warm-up, s and w of three.
#include "BenchSupport.h"
#include "host/DemoDatabase.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "app/Startup.h"
#include "report/AnalysisRun.h"
#include "report/ResultColumns.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::medianMs;

void runProgram(const QString &odbcIni, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ODBCINI"), odbcIni);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tervalo-report"), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("tervalo-report %s failed (%d)", qPrintable(arguments.join(u' ')), process.exitCode());
}

void benchEngine(testsupport::Engine engine, int lines, int goods)
{
    const bool postgres = engine == testsupport::Engine::PostgreSql;
    QTemporaryDir dir;
    const QDate today = QDate::currentDate();
    const bench::Demo demo = bench::makeDemo(engine, dir.path(), lines, goods, today, QStringLiteral("bench_cli"));
    const QString alias = postgres ? QStringLiteral("BenchPostgres") : QStringLiteral("BenchSqlite");
    testsupport::writeOdbcIni(dir.path(), {postgres ? testsupport::postgresSource(alias, demo.serverDatabase)
                                                    : testsupport::sqliteSource(alias, demo.sqliteFile)});
    const QString odbcIni = QDir(dir.path()).filePath(QStringLiteral("odbc.ini"));

    AnalysisCriteria criteria;
    criteria.purchases = criteria.returns = true;
    criteria.firstDay = QDateTime(today.addDays(-364), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(today, QTime(0, 0), Qt::UTC);
    int rows = 0;
    double q = 0;
    {
        TDatabase database;
        ConnectDatabase(&database, alias, QString());
        q = medianMs(5, [&] {
            TQuery result;
            declareAnalysisFields(result, QStringLiteral("Queryhead"));
            runAnalysisQuery(database.DatabaseName, criteria, result);
            rows = result.RecordCount();
        });
    }
    const double s = medianMs(3, [&] { runProgram(odbcIni, {QStringLiteral("--version")}); });
    std::printf("  year: %d rows; report layer q %8.1f ms, program floor s %6.1f ms\n", rows, q, s);
    for (const char *format : {"csv", "json", "xlsx", "pdf"}) {
        const QString output = QDir(dir.path()).filePath(QStringLiteral("report.") + QLatin1String(format));
        const double w = medianMs(3, [&] {
            runProgram(odbcIni, {QStringLiteral("--alias"), alias, QStringLiteral("--from"), QStringLiteral("today-364"),
                                 QStringLiteral("--to"), QStringLiteral("today"), QStringLiteral("--kinds"),
                                 QStringLiteral("receipts,returns"), QStringLiteral("--format"), QLatin1String(format),
                                 QStringLiteral("--output"), output});
        });
        std::printf("    %-4s w %9.1f ms  w/q %6.2f  (w-s)/q %6.2f  %8.1f kB\n", format, w, w / q, (w - s) / q,
                    double(QFileInfo(output).size()) / 1024.0);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bench::Options options = bench::parseOptions(app.arguments());
    for (const int lines : options.sizes)
        bench::forEachEngine(options, [&](testsupport::Engine engine) { benchEngine(engine, lines, options.goods); });
    return 0;
}
