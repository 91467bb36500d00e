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
#include "platform/db/TDatabase.h"
#include "platform/db/TQuery.h"
#include "plugin/Startup.h"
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

void benchEngine(bool postgres, int lines, int goods)
{
    QTemporaryDir dir;
    const QDate today = QDate::currentDate();
    DemoSize size;
    size.goods = goods;
    size.documentLines = lines;
    size.days = 365;
    size.suppliers = 200;

    const QString file = QDir(dir.path()).filePath(QStringLiteral("demo.db"));
    QString pgName;
    QElapsedTimer made;
    made.start();
    {
        QSqlDatabase db = postgres ? testsupport::openPostgresFixture(
                                         QStringLiteral("bench_make"),
                                         pgName = testsupport::createPostgresDatabase(QStringLiteral("bench_cli")))
                                   : testsupport::openSqliteFixture(QStringLiteral("bench_make"), file);
        const DemoSummary summary = generateDemoDatabase(db, size, today);
        if (postgres) {
            QSqlQuery vacuum(db);
            vacuum.exec(QStringLiteral("vacuum analyze"));
        }
        std::printf("%s, %d lines (%d receipt lines, %d return lines), %d goods: made in %.1f s\n",
                    postgres ? "PostgreSQL" : "SQLite", lines, summary.receiptLines, summary.returnLines, summary.goods,
                    made.elapsed() / 1000.0);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_make"));
    const QString alias = postgres ? QStringLiteral("BenchPostgres") : QStringLiteral("BenchSqlite");
    testsupport::writeOdbcIni(dir.path(), {postgres ? testsupport::postgresSource(alias, pgName)
                                                    : testsupport::sqliteSource(alias, file)});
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
    QString engine = QStringLiteral("both");
    int lines = 1000000;
    int goods = 50000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--engine")
            engine = args[i + 1];
        else if (args[i] == u"--lines")
            lines = args[i + 1].toInt();
        else if (args[i] == u"--goods")
            goods = args[i + 1].toInt();
    }
    if (engine != u"postgres")
        benchEngine(false, lines, goods);
    if (engine != u"sqlite") {
        if (testsupport::postgresAvailable())
            benchEngine(true, lines, goods);
        else
            std::printf("PostgreSQL: no test server (scripts/pg-test-cluster start)\n");
    }
    return 0;
}
