// The report windows' queries on their worker threads: the analysis window stays live while
// its query runs, Esc and the cancel button stop it on every engine at every moment, and
// closing the window during a query ends it cleanly; the detail windows read in the same
// way. The rows themselves are the report layer's tests.
#include "QueryFixture.h"
#include "QueryRows.h"

#include "forms/DocumentDetail.h"
#include "forms/GoodsDetail.h"
#include "forms/JhThSpFX.h"
#include "db/DatabaseWorker.h"
#include "widgets/DBGridEh.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "app/PluginContext.h"
#include "support/QueryThreads.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using testsupport::queryThreads;

const QString CancelledText = QStringLiteral("查询已取消");
const QStringList Receipts{G001, G002, G003, G004, G005, Hostile};

enum class Trigger { Escape, Button };
enum class DetailKind { Goods, Document };
enum class Moment { AtStart, DuringStatement, WaitingForALock, AfterResult };

TGrantCtrl queryGrant()
{
    TGrantCtrl record{};
    record.QueryFlag[0] = 1;
    record.QueryFlag[1] = uint8_t('Y');
    return record;
}

// Holds the window's next statements back until released: on SQLite a progress handler of the
// worker's connection that sleeps (the engine's interrupt still reaches the statement), on
// PostgreSQL a lock on the goods that another session holds (the statement waits for it on
// the server, where a cancel request reaches it).
class SlowQuery {
public:
    // The window's worker, as long as the window is there.
    using WorkerOf = std::function<DatabaseWorker *()>;

    SlowQuery(Engine engine, const QueryFixture &fixture, TfrmJhThSpFX *window)
        : SlowQuery(engine, fixture, [w = QPointer<TfrmJhThSpFX>(window)] { return w ? w->queryWorker() : nullptr; })
    {
    }
    // The table that the PostgreSQL session locks is one that the window's statements read.
    SlowQuery(Engine engine, const QueryFixture &fixture, WorkerOf worker,
              const QString &lockedTable = QStringLiteral("goods"))
        : m_engine(engine), m_worker(std::move(worker))
    {
        if (engine == Engine::Sqlite) {
            onWorkerConnection([this](sqlite3 *db) { sqlite3_progress_handler(db, 1, &SlowQuery::stall, this); });
            return;
        }
        m_lockName = QStringLiteral("slow_query_lock");
        QSqlDatabase db = testsupport::openPostgresFixture(m_lockName, fixture.postgresDatabase());
        QSqlQuery(db).exec(QStringLiteral("begin"));
        if (!QSqlQuery(db).exec(QStringLiteral("lock table %1 in access exclusive mode").arg(lockedTable)))
            qFatal("the table could not be locked");
    }
    ~SlowQuery()
    {
        release();
        if (m_engine == Engine::Sqlite && m_worker())
            onWorkerConnection([](sqlite3 *db) { sqlite3_progress_handler(db, 0, nullptr, nullptr); });
    }
    void release()
    {
        m_slow = false;
        if (!m_lockName.isEmpty()) {
            {
                QSqlDatabase db = QSqlDatabase::database(m_lockName, false);
                QSqlQuery(db).exec(QStringLiteral("rollback"));
                db.close();
            }
            QSqlDatabase::removeDatabase(m_lockName);
            m_lockName.clear();
        }
    }

private:
    static int stall(void *self)
    {
        if (static_cast<SlowQuery *>(self)->m_slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        return 0;
    }
    void onWorkerConnection(const std::function<void(sqlite3 *)> &hook)
    {
        m_worker()->call([&](const QString &databaseName) {
            QSqlDatabase db = TDatabase::find(databaseName)->openSession();
            hook(*static_cast<sqlite3 *const *>(db.driver()->handle().constData()));
        });
    }

    Engine m_engine;
    WorkerOf m_worker;
    std::atomic<bool> m_slow{true};
    QString m_lockName;
};

// Another connection in the middle of writing the SQLite file: until it ends, a reader's
// statement waits for the lock (up to the data source's LockTimeout, 10 s).
class SqliteWriteLock {
public:
    explicit SqliteWriteLock(const QString &file)
    {
        QSqlDatabase db = testsupport::openSqliteFixture(Name, file);
        if (!QSqlQuery(db).exec(QStringLiteral("begin exclusive")))
            qFatal("the SQLite file could not be locked");
    }
    ~SqliteWriteLock()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(Name, false);
            QSqlQuery(db).exec(QStringLiteral("rollback"));
            db.close();
        }
        QSqlDatabase::removeDatabase(Name);
    }
    SqliteWriteLock(const SqliteWriteLock &) = delete;
    SqliteWriteLock &operator=(const SqliteWriteLock &) = delete;

private:
    static constexpr QLatin1StringView Name{"sqlite_write_lock"};
};

} // namespace

Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(DetailKind)

class TestQueryThread : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void windowStaysLiveDuringAQuery_data();
    void windowStaysLiveDuringAQuery();
    void cancel_data();
    void cancel();
    void cancelReachesTheEngine_data();
    void cancelReachesTheEngine();
    void manyQueriesInARow_data();
    void manyQueriesInARow();
    void closingDuringAQuery_data();
    void closingDuringAQuery();
    void unloadingDuringAQuery_data();
    void unloadingDuringAQuery();
    void detailShowsProgressAndCancels_data();
    void detailShowsProgressAndCancels();
    void closingADetailDuringItsQuery_data();
    void closingADetailDuringItsQuery();

private:
    void engineColumn(bool withTransactSql);
    bool useEngine(int engine);
    TfrmJhThSpFX *openWindow(void (*destroyNotify)() = nullptr);
    // One query to the end, which makes the worker's connection.
    void queryToTheEnd(TfrmJhThSpFX *window);
    // The goods detail of the result's first row, or the document of that detail's first
    // line, opened as the user opens it and read to the end; null when that failed.
    TfrmDetailFX *openDetail(TfrmJhThSpFX *window, DetailKind kind);
    // The detail's next statements held back: on SQLite by another connection's write lock
    // (the reader waits up to the lock timeout), on PostgreSQL by a lock on the suppliers.
    struct HeldBack {
        std::unique_ptr<SlowQuery> slow;
        std::unique_ptr<SqliteWriteLock> lock;
    };
    HeldBack holdBack(Engine engine, TfrmDetailFX *detail);

    QueryFixture m_fixture;
    RecordingApplication m_application;
    QMainWindow m_frame;
    QMdiArea *m_area = nullptr;
};

void TestQueryThread::initTestCase()
{
    m_area = new QMdiArea;
    m_frame.setCentralWidget(m_area);
    m_frame.resize(1000, 640);
    m_frame.show();
    setApplication(&m_application);
    for (const Engine engine : testsupport::allEngines())
        QVERIFY(m_fixture.prepare(engine) || engine != Engine::Sqlite);
}

void TestQueryThread::cleanup()
{
    for (QMdiSubWindow *sub : m_area->subWindowList())
        delete sub;
    m_application.boxes.clear();
    // The windows' threads are gone with them; each test counts from there, once the
    // process's list no longer shows them.
    QTRY_COMPARE(queryThreads(), 0);
}

void TestQueryThread::engineColumn(bool withTransactSql)
{
    QTest::addColumn<int>("engine");
    QList<Engine> engines{Engine::Sqlite, Engine::PostgreSql};
    if (withTransactSql)
        engines << Engine::TransactSql;
    for (const Engine engine : engines)
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << int(engine);
}

bool TestQueryThread::useEngine(int engine)
{
    if (!testsupport::engineAvailable(Engine(engine)))
        return false;
    m_fixture.use(Engine(engine));
    return true;
}

TfrmJhThSpFX *TestQueryThread::openWindow(void (*destroyNotify)())
{
    setPendingDestroyNotify(destroyNotify);
    auto *window = new TfrmJhThSpFX;
    window->setGrant(queryGrant());
    QMdiSubWindow *sub = m_area->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2026, 3, 1));
    window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(QDate(2026, 3, 31));
    return window;
}

void TestQueryThread::queryToTheEnd(TfrmJhThSpFX *window)
{
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    QCOMPARE(rowsOf(*window->Queryhead()), Receipts);
}

void TestQueryThread::windowStaysLiveDuringAQuery_data() { engineColumn(false); }

// While the statement is held back, the window's timers tick, it repaints, its status counts
// the seconds, and its filters and tools wait; then the whole result arrives at once.
void TestQueryThread::windowStaysLiveDuringAQuery()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *window = openWindow();
    queryToTheEnd(window);
    SlowQuery slow(Engine(engine), m_fixture, window);

    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    int rowsSeen = -1;
    connect(window->Queryhead(), &TQuery::opened, [&] { rowsSeen = window->Queryhead()->RecordCount(); });
    window->TBtnQueryClick();
    QVERIFY(window->queryRunning());
    QVERIFY(!window->TBtnQuery()->isEnabled());
    QVERIFY(window->tbtnCancelQuery()->isVisible());
    // The last result stays on screen until the new one is whole.
    QCOMPARE(rowsOf(*window->Queryhead()), Receipts);
    QTest::qWait(1300);
    QVERIFY(window->queryRunning());
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
    QVERIFY(!window->grab().isNull());
    QVERIFY2(window->statusPanel(1)->text().startsWith(QStringLiteral("正在查询...")), qPrintable(window->statusPanel(1)->text()));
    QVERIFY2(window->statusPanel(1)->text().contains(QStringLiteral("秒")), qPrintable(window->statusPanel(1)->text()));
    for (const char *name : {"chkBoxJH", "DateTimePicker1", "EditCust", "TBtnPrint", "TBtnPoint", "TBtnFilter", "TBtnSet",
                             "tbtnAnalysis"})
        QVERIFY2(!window->findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
    QVERIFY(!window->pmnuExpExcel()->isEnabled());

    slow.release();
    QVERIFY(window->waitForQuery());
    QCOMPARE(rowsSeen, 6);
    QCOMPARE(rowsOf(*window->Queryhead()), Receipts);
    QCOMPARE(window->statusPanel(1)->text(), found(6));
    QCOMPARE(m_application.texts(), QStringList{});
    QVERIFY(window->TBtnQuery()->isEnabled());
    QVERIFY(!window->tbtnCancelQuery()->isVisible());
    for (const char *name : {"chkBoxJH", "DateTimePicker1", "EditCust", "TBtnPrint", "TBtnPoint", "TBtnFilter", "TBtnSet",
                             "tbtnAnalysis"})
        QVERIFY2(window->findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
}

void TestQueryThread::cancel_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<Moment>("moment");
    const struct {
        const char *name;
        Moment moment;
    } moments[] = {{"right after the start", Moment::AtStart},
                   {"during the statement", Moment::DuringStatement},
                   {"while waiting for another connection's lock", Moment::WaitingForALock},
                   {"after the result arrived", Moment::AfterResult}};
    for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql, Engine::TransactSql})
        for (const auto &[name, moment] : moments)
            for (const Trigger trigger : {Trigger::Escape, Trigger::Button}) {
                // The Transact-SQL test server acts on a cancel only once its statement has
                // sent every row, so nothing holds the window's statement back there for a
                // cancel to cut short; cancelReachesTheEngine shows the cancel reaching it.
                if (engine == Engine::TransactSql && moment == Moment::DuringStatement)
                    continue;
                // The servers wait for a lock as they run the statement, as PostgreSQL does
                // during the statement above; SQLite waits in the client.
                if (engine != Engine::Sqlite && moment == Moment::WaitingForALock)
                    continue;
                QTest::newRow(qPrintable(QStringLiteral("%1: %2, %3")
                                             .arg(testsupport::engineName(engine), QLatin1String(name),
                                                  trigger == Trigger::Escape ? QStringLiteral("Esc")
                                                                             : QStringLiteral("button"))))
                    << int(engine) << trigger << moment;
            }
}

// A cancel ends the query without a box, the button enabled, the status saying so and the
// grid as a failure leaves it; no view stays behind, and the next query runs as usual. After
// the result arrived there is nothing to cancel: the result stands.
void TestQueryThread::cancel()
{
    QFETCH(int, engine);
    QFETCH(Trigger, trigger);
    QFETCH(Moment, moment);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *window = openWindow();
    queryToTheEnd(window);
    const auto cancelNow = [&] {
        if (trigger == Trigger::Escape)
            QTest::keyClick(window->DBGrid1(), Qt::Key_Escape);
        else if (window->tbtnCancelQuery()->isVisible())
            window->tbtnCancelQuery()->click();
    };

    std::unique_ptr<SlowQuery> slow;
    std::unique_ptr<SqliteWriteLock> lock;
    if (moment == Moment::DuringStatement)
        slow = std::make_unique<SlowQuery>(Engine(engine), m_fixture, window);
    if (moment == Moment::WaitingForALock)
        lock = std::make_unique<SqliteWriteLock>(m_fixture.sqliteFile());
    window->TBtnQueryClick();
    if (moment == Moment::DuringStatement || moment == Moment::WaitingForALock)
        QTest::qWait(300);
    if (moment == Moment::AfterResult)
        QVERIFY(window->waitForQuery());
    QElapsedTimer cancelled;
    cancelled.start();
    cancelNow();
    QVERIFY(window->waitForQuery(20000));
    // Stopped by the cancel, not by the slow statement ending: that one would take 10 s (the
    // lock's timeout) or longer.
    QVERIFY2(cancelled.elapsed() < 5000, qPrintable(QString::number(cancelled.elapsed())));
    slow.reset();
    lock.reset();

    QCOMPARE(m_application.texts(), QStringList{});
    QVERIFY(window->TBtnQuery()->isEnabled());
    QVERIFY(!window->tbtnCancelQuery()->isVisible());
    QVERIFY(window->findChild<QWidget *>(QStringLiteral("DateTimePicker1"))->isEnabled());
    if (moment == Moment::AfterResult) {
        QCOMPARE(window->statusPanel(1)->text(), found(6));
        QCOMPARE(rowsOf(*window->Queryhead()), Receipts);
    } else {
        QCOMPARE(window->statusPanel(1)->text(), CancelledText);
        // A cancel before the first statement leaves the last result; one during the result's
        // statement closes it, as a failure there does.
        if (moment == Moment::DuringStatement || moment == Moment::WaitingForALock)
            QVERIFY(!window->Queryhead()->Active());
    }
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)), QStringList{});

    queryToTheEnd(window);
    QCOMPARE(m_application.texts(), QStringList{});
}

void TestQueryThread::cancelReachesTheEngine_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("engineReports");
    const QString endless = QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n) ");
    QTest::newRow("SQLite: while the engine counts")
        << int(Engine::Sqlite) << endless + QStringLiteral("select count(*) from n") << true;
    QTest::newRow("SQLite: during the fetch") << int(Engine::Sqlite) << endless + QStringLiteral("select i from n") << false;
    QTest::newRow("PostgreSQL: while the server counts")
        << int(Engine::PostgreSql) << QStringLiteral("select count(*) from generate_series(1, 2000000000)") << true;
    // The Transact-SQL test server takes the cancel only once the statement has sent its
    // last row (about 4 s here): the statement reports that it was cancelled instead of its
    // result, but it is not cut short as SQL Server cuts it. During the fetch the rows stop
    // at the client, whose look at the request ends the statement.
    QTest::newRow("T-SQL: while the server counts")
        << int(Engine::TransactSql)
        << QStringLiteral("select count_big(*) from sys.all_columns a cross join sys.all_columns b") << true;
    QTest::newRow("T-SQL: during the fetch")
        << int(Engine::TransactSql)
        << QStringLiteral("select a.object_id, b.column_id from sys.all_columns a cross join sys.all_columns b") << false;
}

// A cancel from the window's thread reaches the statement that runs on the worker's
// connection: the engine ends it and says so (SQLite's interrupt, PostgreSQL's cancel
// request, ODBC's SQLCancel on the statement's handle), where a cancel that only stopped the
// next statement would let this one end with its result. The connection serves the next
// statement, and the worker keeps its one thread.
void TestQueryThread::cancelReachesTheEngine()
{
    QFETCH(int, engine);
    QFETCH(QString, statement);
    QFETCH(bool, engineReports);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *window = openWindow();
    queryToTheEnd(window);
    DatabaseWorker *worker = window->queryWorker();
    const int threads = queryThreads();
    for (int round = 0; round < 2; ++round) {
        std::atomic<bool> started{false};
        std::exception_ptr outcome;
        bool ended = false;
        worker->start(
            [&](const QString &databaseName) {
                TQuery query;
                query.setDatabaseName(databaseName);
                query.SQL() << statement;
                started = true;
                query.Open();
            },
            [&](std::exception_ptr error) {
                outcome = error;
                ended = true;
            });
        QTRY_VERIFY(started);
        // Long enough for the statement to be under way, short of the time the Transact-SQL
        // test server's big result can take under a loaded run.
        QTest::qWait(200);
        QVERIFY(worker->busy());
        worker->cancel();
        QVERIFY(worker->waitForJob(60000));
        QVERIFY(ended);
        QVERIFY(outcome);
        try {
            std::rethrow_exception(outcome);
        } catch (const EQueryCancelled &cancelled) {
            // The engine's own word for it follows the request's.
            if (engineReports)
                QVERIFY2(cancelled.message().contains(u'('), qPrintable(cancelled.message()));
        } catch (const EDatabaseError &error) {
            QFAIL(qPrintable(error.message()));
        }
        std::vector<QStringList> rows;
        worker->call([&](const QString &databaseName) {
            TQuery query;
            query.setDatabaseName(databaseName);
            query.SQL() << QStringLiteral("select 42 as answer");
            query.Open();
            rows.push_back({query.FieldByName(QStringLiteral("answer"))->AsString()});
        });
        QCOMPARE(rows, std::vector<QStringList>{QStringList{QStringLiteral("42")}});
    }
    QTRY_COMPARE(queryThreads(), threads);
    queryToTheEnd(window);
    QCOMPARE(m_application.texts(), QStringList{});
}

void TestQueryThread::manyQueriesInARow_data() { engineColumn(true); }

// Queries one after the other, every other one cancelled at once or a moment later: each
// ends with the button enabled, the worker keeps one thread, and nothing is left behind.
void TestQueryThread::manyQueriesInARow()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *window = openWindow();
    queryToTheEnd(window);
    const int threads = queryThreads();
    for (int i = 0; i < 20; ++i) {
        window->TBtnQueryClick();
        if (i % 2 == 1) {
            if (i % 4 == 3)
                QTest::qWait(5);
            window->cancelQuery();
        }
        QVERIFY(window->waitForQuery());
        QVERIFY(window->TBtnQuery()->isEnabled());
        const QString status = window->statusPanel(1)->text();
        QVERIFY2(status == found(6) || (i % 2 == 1 && status == CancelledText), qPrintable(status));
        if (status == found(6))
            QCOMPARE(rowsOf(*window->Queryhead()), Receipts);
    }
    QCOMPARE(m_application.texts(), QStringList{});
    QTRY_COMPARE(queryThreads(), threads);
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)), QStringList{});
}

namespace {
int g_destroyNotified = 0;
void destroyNotify() { ++g_destroyNotified; }
} // namespace

void TestQueryThread::closingDuringAQuery_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("how");
    for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql}) {
        const QString name = testsupport::engineName(engine);
        QTest::newRow(qPrintable(name + QStringLiteral(": Alt+X"))) << int(engine) << 0;
        QTest::newRow(qPrintable(name + QStringLiteral(": the close box"))) << int(engine) << 1;
        QTest::newRow(qPrintable(name + QStringLiteral(": the frame closes its windows"))) << int(engine) << 2;
    }
}

// Closing the window while its statement runs cancels it, waits for the worker, and closes:
// DestroyNotify once, the worker's thread and connection gone, no view left.
void TestQueryThread::closingDuringAQuery()
{
    QFETCH(int, engine);
    QFETCH(int, how);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    g_destroyNotified = 0;
    const int threads = queryThreads();
    const QStringList connections = QSqlDatabase::connectionNames();
    QPointer<TfrmJhThSpFX> window = openWindow(destroyNotify);
    window->show();
    queryToTheEnd(window);
    QTRY_COMPARE(queryThreads(), threads + 1);
    {
        SlowQuery slow(Engine(engine), m_fixture, window);
        window->TBtnQueryClick();
        QTest::qWait(200);
        QVERIFY(window->queryRunning());
        QElapsedTimer closing;
        closing.start();
        switch (how) {
        case 0:
            QTest::keyClick(window->DBGrid1(), Qt::Key_X, Qt::AltModifier);
            break;
        case 1:
            qobject_cast<QMdiSubWindow *>(window->parentWidget())->close();
            break;
        default:
            m_area->closeAllSubWindows();
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
        QVERIFY2(closing.elapsed() < 5000, qPrintable(QString::number(closing.elapsed())));
    }
    QCOMPARE(g_destroyNotified, 1);
    QTRY_COMPARE(queryThreads(), threads);
    QCOMPARE(QSqlDatabase::connectionNames(), connections);
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)), QStringList{});
    QCOMPARE(m_application.texts(), QStringList{});
}

void TestQueryThread::unloadingDuringAQuery_data() { engineColumn(false); }

// What the library's unload and SetOldApplication do while a query runs: every worker's
// query cancelled and its thread ended. The window learns that its query was cancelled and
// queries again on a thread started anew.
void TestQueryThread::unloadingDuringAQuery()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    const int threads = queryThreads();
    TfrmJhThSpFX *window = openWindow();
    queryToTheEnd(window);
    {
        SlowQuery slow(Engine(engine), m_fixture, window);
        window->TBtnQueryClick();
        QTest::qWait(200);
        QVERIFY(window->queryRunning());
        DatabaseWorker::stopAll(5000);
        QTRY_COMPARE(queryThreads(), threads);
        QVERIFY(window->waitForQuery());
    }
    QCOMPARE(window->statusPanel(1)->text(), CancelledText);
    QVERIFY(window->TBtnQuery()->isEnabled());
    QCOMPARE(m_application.texts(), QStringList{});
    queryToTheEnd(window);
}

TestQueryThread::HeldBack TestQueryThread::holdBack(Engine engine, TfrmDetailFX *detail)
{
    HeldBack held;
    // A detail's statements are too short for the slowed engine to hold them for long.
    if (engine == Engine::Sqlite)
        held.lock = std::make_unique<SqliteWriteLock>(m_fixture.sqliteFile());
    else
        held.slow = std::make_unique<SlowQuery>(
            engine, m_fixture, [window = QPointer<TfrmDetailFX>(detail)] { return window ? window->queryWorker() : nullptr; },
            // The document's header and the goods detail's lines both name their supplier.
            QStringLiteral("customer"));
    return held;
}

TfrmDetailFX *TestQueryThread::openDetail(TfrmJhThSpFX *window, DetailKind kind)
{
    window->TBtnQueryClick();
    if (!window->waitForQuery() || window->Queryhead()->RecordCount() == 0)
        return nullptr;
    window->DBGrid1()->setCurrentIndex(window->DBGrid1()->model()->index(0, 0));
    window->pmnuDetail()->trigger();
    const QList<TfrmGoodsDetail *> goods = m_area->findChildren<TfrmGoodsDetail *>();
    if (goods.size() != 1 || !goods.first()->waitForQuery() || goods.first()->qryDetail()->RecordCount() == 0)
        return nullptr;
    TfrmGoodsDetail *detail = goods.first();
    if (kind == DetailKind::Goods)
        return detail;
    detail->DBGrid1()->setCurrentIndex(detail->DBGrid1()->model()->index(0, 0));
    detail->pmnuDocument()->trigger();
    const QList<TfrmDocumentDetail *> documents = m_area->findChildren<TfrmDocumentDetail *>();
    if (documents.size() != 1 || !documents.first()->waitForQuery())
        return nullptr;
    return documents.first();
}

void TestQueryThread::detailShowsProgressAndCancels_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<DetailKind>("kind");
    QTest::addColumn<Trigger>("trigger");
    for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql})
        for (const DetailKind kind : {DetailKind::Goods, DetailKind::Document})
            for (const Trigger trigger : {Trigger::Escape, Trigger::Button})
                QTest::newRow(qPrintable(QStringLiteral("%1: %2, %3")
                                             .arg(testsupport::engineName(engine),
                                                  kind == DetailKind::Goods ? QStringLiteral("goods detail")
                                                                            : QStringLiteral("document"),
                                                  trigger == Trigger::Escape ? QStringLiteral("Esc")
                                                                             : QStringLiteral("button"))))
                    << int(engine) << kind << trigger;
}

// A detail window reads on a worker of its own: while its statement is held back it repaints,
// counts the seconds, keeps the lines it showed and lets no printing or grid tool act on
// them; Esc or the cancel button stops the statement (the window stays open), and 刷新 then
// reads the lines again.
void TestQueryThread::detailShowsProgressAndCancels()
{
    QFETCH(int, engine);
    QFETCH(DetailKind, kind);
    QFETCH(Trigger, trigger);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *window = openWindow();
    QPointer<TfrmDetailFX> detail = openDetail(window, kind);
    QVERIFY(detail);
    TQuery *shown = detail->DBGrid1()->DataSet();
    const int lines = shown->RecordCount();
    QVERIFY(lines > 0);
    QCOMPARE(detail->statusPanel(1)->text(), found(lines));
    const QStringList tools{QStringLiteral("TBtnPrint"), QStringLiteral("TBtnPoint"), QStringLiteral("TBtnFilter"),
                            QStringLiteral("TBtnSet")};
    {
        const HeldBack held = holdBack(Engine(engine), detail);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        detail->TBtnRefresh()->click();
        QVERIFY(detail->queryRunning());
        QVERIFY(!detail->TBtnRefresh()->isEnabled());
        QVERIFY(detail->tbtnCancelQuery()->isVisible());
        QCOMPARE(shown->RecordCount(), lines);
        QTest::qWait(1300);
        QVERIFY(detail->queryRunning());
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QVERIFY(!detail->grab().isNull());
        const QString status = detail->statusPanel(1)->text();
        QVERIFY2(status.startsWith(QStringLiteral("正在查询...")) && status.contains(QStringLiteral("秒")),
                 qPrintable(status));
        for (const QString &name : tools)
            QVERIFY2(!detail->findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
        QVERIFY(!detail->pmnuExpExcel()->isEnabled());

        QElapsedTimer cancelled;
        cancelled.start();
        if (trigger == Trigger::Escape) {
            detail->DBGrid1()->setFocus();
            QTest::keyClick(detail->DBGrid1(), Qt::Key_Escape);
        } else {
            detail->tbtnCancelQuery()->click();
        }
        QVERIFY(detail->waitForQuery(20000));
        QVERIFY2(cancelled.elapsed() < 5000, qPrintable(QString::number(cancelled.elapsed())));
    }
    QVERIFY(detail);
    QCOMPARE(detail->statusPanel(1)->text(), CancelledText);
    QCOMPARE(m_application.texts(), QStringList{});
    QVERIFY(detail->TBtnRefresh()->isEnabled());
    QVERIFY(!detail->tbtnCancelQuery()->isVisible());
    for (const QString &name : tools)
        QVERIFY2(detail->findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
    // Stopped while the lines were being read, as a failure there leaves them: gone.
    QVERIFY(!shown->Active());

    detail->TBtnRefresh()->click();
    QVERIFY(detail->waitForQuery());
    QCOMPARE(shown->RecordCount(), lines);
    QCOMPARE(detail->statusPanel(1)->text(), found(lines));
    QCOMPARE(m_application.texts(), QStringList{});
}

void TestQueryThread::closingADetailDuringItsQuery_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<DetailKind>("kind");
    QTest::addColumn<int>("how");
    for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql})
        for (const DetailKind kind : {DetailKind::Goods, DetailKind::Document}) {
            const QString name = testsupport::engineName(engine)
                                 + (kind == DetailKind::Goods ? QStringLiteral(": goods detail, ")
                                                              : QStringLiteral(": document, "));
            QTest::newRow(qPrintable(name + QStringLiteral("Alt+X"))) << int(engine) << kind << 0;
            QTest::newRow(qPrintable(name + QStringLiteral("the close box"))) << int(engine) << kind << 1;
            QTest::newRow(qPrintable(name + QStringLiteral("the analysis window closes"))) << int(engine) << kind << 2;
        }
}

// Closing a detail window while it reads cancels the reading and waits for it: the window
// goes at once, and with it its worker's thread and connection; no box shows. The analysis
// window closing takes its details along, reading or not.
void TestQueryThread::closingADetailDuringItsQuery()
{
    QFETCH(int, engine);
    QFETCH(DetailKind, kind);
    QFETCH(int, how);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *window = openWindow();
    QPointer<TfrmDetailFX> detail = openDetail(window, kind);
    QVERIFY(detail);
    QVERIFY(detail->queryWorker());
    const QString workerConnection = detail->queryWorker()->databaseName();
    QVERIFY(QSqlDatabase::connectionNames().contains(workerConnection));
    // Every window of the result has a thread of its own; the detail's goes with it, and
    // all of them with the analysis window.
    const int threads = how == 2 ? 0 : queryThreads() - 1;
    {
        const HeldBack held = holdBack(Engine(engine), detail);
        detail->TBtnRefresh()->click();
        QTest::qWait(200);
        QVERIFY(detail->queryRunning());
        QElapsedTimer closing;
        closing.start();
        switch (how) {
        case 0:
            detail->DBGrid1()->setFocus();
            QTest::keyClick(detail->DBGrid1(), Qt::Key_X, Qt::AltModifier);
            break;
        case 1:
            qobject_cast<QMdiSubWindow *>(detail->parentWidget())->close();
            break;
        default:
            qobject_cast<QMdiSubWindow *>(window->parentWidget())->close();
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(detail.isNull(), 10000);
        QVERIFY2(closing.elapsed() < 5000, qPrintable(QString::number(closing.elapsed())));
    }
    QTRY_COMPARE(queryThreads(), threads);
    QVERIFY(!QSqlDatabase::connectionNames().contains(workerConnection));
    QCOMPARE(m_application.texts(), QStringList{});
}

QTEST_MAIN(TestQueryThread)
#include "tst_querythread.moc"
