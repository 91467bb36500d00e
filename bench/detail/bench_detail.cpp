// The detail of one goods and one document against the engine's own floor, on demo data.
//
//   bench_detail [--engine sqlite|postgres|both] [--lines 1000000] [--goods 5000]
//
// A year of document lines; the goods with the most lines, under the year's criteria (both
// kinds of document); a receipt of 50 lines added to the demo data. Per engine, first with
// the demo schema's indexes, then with an index on the lines' goods code added:
//   a  the floor: the same lines read bare (the goods' lines by code; the document's by number)
//   b  the statements the dialect renders, run bare (QSqlQuery, every value read)
//   c  the report layer: openGoodsDetail / openDocument until the rows are in the dataset
//   w  the window: made, read (on its worker) and painted once
// and the ratios b/a, c/a, c/b. Each time is the median of five runs after one warm-up.
// Plans of the goods detail are printed for both index settings.
#include "BenchSupport.h"
#include "forms/DocumentDetail.h"
#include "forms/GoodsDetail.h"
#include "host/DemoDatabase.h"
#include "db/SqlDialect.h"
#include "db/StatementParams.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "app/Startup.h"
#include "report/AnalysisRun.h"
#include "report/ResultColumns.h"
#include "report/DetailRun.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::execOrDie;
using bench::medianMs;

// Binds the way TQuery does for the engine (dates as text), by position.
QVariant bindable(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return value;
}

// Runs a statement and reads every value of every row, as a client that keeps them would.
// The parameters are bound by position, as TQuery binds them, a name as often as it stands.
int readAll(QSqlDatabase db, const QString &statement, const QList<QPair<QString, QVariant>> &params = {})
{
    const PositionalStatement positional = toPositional(statement);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(positional.text))
        qFatal("%s\n%s", qPrintable(statement), qPrintable(query.lastError().text()));
    for (const QString &name : positional.names)
        for (const auto &[param, value] : params)
            if (param == name)
                query.addBindValue(bindable(value));
    if (!query.exec())
        qFatal("%s\n%s", qPrintable(statement), qPrintable(query.lastError().text()));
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

int readStatement(QSqlDatabase db, const DetailStatement &statement)
{
    return readAll(db, statement.lines.join(u'\n'), statement.params);
}

// The plan of the statement with its values written in as constants: PostgreSQL explains no
// prepared statement.
void printPlan(QSqlDatabase db, const SqlDialect &dialect, const DetailStatement &statement)
{
    const bool sqlite = dialect.kind() == SqlDialect::Kind::Sqlite;
    const PositionalStatement positional = toPositional(statement.lines.join(u'\n'));
    QString text;
    qsizetype next = 0;
    for (const QString &name : positional.names) {
        const qsizetype mark = positional.text.indexOf(u'?', next);
        text += positional.text.mid(next, mark - next);
        for (const auto &[param, value] : statement.params)
            if (param == name)
                text += value.typeId() == QMetaType::QDateTime ? dialect.dateTimeConstant(value.toDateTime())
                                                               : dialect.stringConstant(value.toString());
        next = mark + 1;
    }
    text += positional.text.mid(next);
    QSqlQuery query(db);
    if (!query.exec((sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ANALYZE ")) + text)) {
        std::printf("    (no plan: %s)\n", qPrintable(query.lastError().text()));
        return;
    }
    while (query.next())
        std::printf("    %s\n", qPrintable(sqlite ? query.value(3).toString() : query.value(0).toString()));
}

// A receipt of 50 lines on the last day, of the first 50 goods.
const QString BenchDocument = QStringLiteral("BENCH50");

QString firstValue(QSqlDatabase db, const QString &statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next())
        qFatal("%s\n%s", qPrintable(statement), qPrintable(query.lastError().text()));
    return query.value(0).toString();
}

void addDocumentOf50Lines(QSqlDatabase db, const QDate &today)
{
    execOrDie(db, QStringLiteral("insert into sptoxs (orderno, sdate, stat, grpno, custno) values (?, ?, '1', ?, ?)"),
              {BenchDocument, today.toString(QStringLiteral("yyyy-MM-dd 00:00:00")),
               firstValue(db, QStringLiteral("select min(code) from dept")),
               firstValue(db, QStringLiteral("select min(custno) from customer"))});
    execOrDie(db, QStringLiteral("insert into sptoxsitem (orderno, incode, barcode, fname, specs, unit, qty, giftqty, "
                                 "iamt, ramt) select ?, incode, barcode, fname, specs, unit, 2, 0, 3.5, 4.25 from "
                                 "goods where incode in (select incode from goods order by incode limit 50)"),
              {BenchDocument});
}

void benchDetails(const char *label, QSqlDatabase db, const SqlDialect &dialect, const AnalysisCriteria &criteria,
                  const QString &goods)
{
    TGrantCtrl grant{};
    grant.QueryFlag[0] = 1;
    grant.QueryFlag[1] = 'Y';

    // The goods detail.
    const QList<QPair<QString, QVariant>> byCode{{QStringLiteral("incode"), goods}};
    int floorRows = 0;
    const double a = medianMs([&] {
        floorRows = readAll(db, QStringLiteral("select orderno, qty, giftqty, iamt, ramt from sptoxsitem where incode = "
                                               ":incode union all select orderno, qty, 0, iamt, ramt from spTuiHuoitem "
                                               "where incode = :incode"),
                            byCode);
    });
    const DetailStatement statement = buildGoodsDetailStatement(dialect, criteria, goods);
    int rows = 0;
    const double b = medianMs([&] { rows = readStatement(db, statement); });
    const double c = medianMs([&] {
        TQuery detail;
        declareGoodsDetailFields(detail);
        openGoodsDetail(PluginDatabaseName(), criteria, goods, detail);
    });
    TQuery result;
    declareAnalysisFields(result, QString());
    AnalysisCriteria one = criteria;
    one.goodsCodes = QStringList{goods};
    runAnalysisQuery(PluginDatabaseName(), one, result);
    const TfrmGoodsDetail::Source source{criteria, QString(), goodsRowAt(result, 0), 1};
    QString status;
    const double w = medianMs([&] {
        std::unique_ptr<TfrmGoodsDetail> window(TfrmGoodsDetail::open(nullptr, grant, source));
        window->waitForQuery();
        (void)window->DBGrid1()->grab();
        status = window->statusPanel(1)->text();
    });
    std::printf("  %s\n", label);
    std::printf("    goods %s: %d lines (floor %d lines of every date), status %s\n", qPrintable(goods), rows, floorRows,
                qPrintable(status));
    std::printf("      a %8.2f ms  b %8.2f ms  c %8.2f ms  w %8.2f ms   b/a %5.2f  c/a %5.2f  c/b %5.2f\n", a, b, c, w,
                b / a, c / a, c / b);

    // The document of 50 lines.
    const QList<QPair<QString, QVariant>> byNumber{{QStringLiteral("orderno"), BenchDocument}};
    const double da = medianMs([&] {
        readAll(db, QStringLiteral("select incode, barcode, fname, specs, unit, qty, giftqty, iamt, ramt from "
                                   "sptoxsitem where orderno = :orderno"),
                byNumber);
    });
    const DetailStatement header = buildDocumentHeaderStatement(dialect, DocumentKind::Receipt, BenchDocument);
    const DetailStatement lines = buildDocumentLinesStatement(dialect, DocumentKind::Receipt, BenchDocument);
    int documentLines = 0;
    const double db_ = medianMs([&] {
        readStatement(db, header);
        documentLines = readStatement(db, lines);
    });
    const double dc = medianMs([&] {
        TQuery head;
        TQuery body;
        declareDocumentHeaderFields(head);
        declareDocumentLineFields(body, DocumentKind::Receipt);
        openDocument(PluginDatabaseName(), DocumentKind::Receipt, BenchDocument, head, body);
    });
    const double dw = medianMs([&] {
        std::unique_ptr<TfrmDocumentDetail> window(
            TfrmDocumentDetail::open(nullptr, nullptr, grant, DocumentKind::Receipt, BenchDocument));
        window->waitForQuery();
        (void)window->DBGrid1()->grab();
    });
    std::printf("    document %s: %d lines\n", qPrintable(BenchDocument), documentLines);
    std::printf("      a %8.2f ms  b %8.2f ms  c %8.2f ms  w %8.2f ms   b/a %5.2f  c/a %5.2f  c/b %5.2f\n", da, db_, dc,
                dw, db_ / da, dc / da, dc / db_);
    std::printf("    plan of the goods detail:\n");
    printPlan(db, dialect, statement);
    std::fflush(stdout);
}

void benchEngine(testsupport::Engine engine, int lines, int goods)
{
    const bool postgres = engine == testsupport::Engine::PostgreSql;
    QTemporaryDir dir;
    const QDate today = QDate::currentDate();
    QString busiest;
    const bench::Demo demo =
        bench::makeDemo(engine, dir.path(), lines, goods, today, QStringLiteral("bench"), [&](QSqlDatabase &db) {
            addDocumentOf50Lines(db, today);
            busiest = bench::busiestGoods(db);
        });

    AnalysisCriteria criteria;
    criteria.purchases = true;
    criteria.returns = true;
    criteria.firstDay = QDateTime(today.addDays(-364), QTime(0, 0));
    criteria.lastDay = QDateTime(today, QTime(0, 0));

    const QString alias = postgres ? QStringLiteral("BenchPostgres") : QStringLiteral("BenchSqlite");
    testsupport::writeOdbcIni(dir.path(), {postgres ? testsupport::postgresSource(alias, demo.serverDatabase)
                                                    : testsupport::sqliteSource(alias, demo.sqliteFile)});
    for (const bool indexed : {false, true}) {
        if (indexed) {
            // The plug-in's connection may be read-only: the index is made on a connection
            // of its own, as a database administrator would make it.
            {
                QSqlDatabase db = postgres ? testsupport::openPostgresFixture(QStringLiteral("bench_index"), demo.serverDatabase)
                                           : testsupport::openSqliteFixture(QStringLiteral("bench_index"), demo.sqliteFile);
                execOrDie(db, QStringLiteral("create index sptoxsitem_incode on sptoxsitem (incode)"));
                execOrDie(db, QStringLiteral("create index sptuihuoitem_incode on spTuiHuoitem (incode)"));
                execOrDie(db, QStringLiteral("analyze"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("bench_index"));
        }
        TDatabase database;
        ConnectDatabase(&database, alias, QString());
        setPluginDatabase(&database);
        benchDetails(indexed ? "with an index on the lines' goods code" : "with the demo schema's indexes",
                     database.connection(), database.dialect(), criteria, busiest);
        setPluginDatabase(nullptr);
    }
    std::printf("\n");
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
