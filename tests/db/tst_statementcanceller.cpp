// A statement stopped from another thread while the connection's own thread waits in it,
// on SQLite and on the PostgreSQL test server; and the connection still usable after.
#include "db/SqlDialect.h"
#include "db/StatementCanceller.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "support/TestFixtures.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

void connectTo(TDatabase &database, const QString &alias)
{
    database.AliasName = alias;
    database.DatabaseName = alias;
    database.LoginPrompt = false;
    database.setConnected(true);
}

// Runs without end for any practical purpose unless it is stopped.
QString endlessStatement(SqlDialect::Kind engine)
{
    if (engine == SqlDialect::Kind::Sqlite)
        return QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000000000) "
                              "select count(*) from n");
    return QStringLiteral("select pg_sleep(600)");
}

} // namespace

class TestStatementCanceller : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void stopsTheRunningStatement_data();
    void stopsTheRunningStatement();
    void idleCancelIsHarmless();

private:
    QString alias(int engine) const;
    QTemporaryDir m_dir;
};

void TestStatementCanceller::initTestCase()
{
    const QString file = m_dir.filePath(QStringLiteral("cancel.db"));
    {
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("cancel_fixture"), file);
        testsupport::execScript(db, QStringLiteral("create table t (x integer)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cancel_fixture"));
    QList<QPair<QString, QStringList>> sources{testsupport::sqliteSource(QStringLiteral("CancelSqlite"), file)};
    if (testsupport::postgresAvailable())
        sources << testsupport::postgresSource(QStringLiteral("CancelPostgres"), QStringLiteral("postgres"));
    testsupport::writeOdbcIni(m_dir.path(), sources);
}

QString TestStatementCanceller::alias(int engine) const
{
    return SqlDialect::Kind(engine) == SqlDialect::Kind::Sqlite ? QStringLiteral("CancelSqlite")
                                                                            : QStringLiteral("CancelPostgres");
}

void TestStatementCanceller::stopsTheRunningStatement_data()
{
    QTest::addColumn<int>("engine");
    // The connection is lost after the canceller was made, and the statement runs on the
    // connection made again (the SQLite file replaced, the PostgreSQL back-end ended).
    QTest::addColumn<bool>("lostFirst");
    QTest::newRow("SQLite") << int(SqlDialect::Kind::Sqlite) << false;
    QTest::newRow("PostgreSQL") << int(SqlDialect::Kind::PostgreSql) << false;
    QTest::newRow("SQLite, connection made again") << int(SqlDialect::Kind::Sqlite) << true;
    QTest::newRow("PostgreSQL, connection made again") << int(SqlDialect::Kind::PostgreSql) << true;
}

void TestStatementCanceller::stopsTheRunningStatement()
{
    QFETCH(int, engine);
    QFETCH(bool, lostFirst);
    if (SqlDialect::Kind(engine) == SqlDialect::Kind::PostgreSql)
        TERVALO_REQUIRE_POSTGRES();
    TDatabase database;
    connectTo(database, alias(engine));
    StatementCanceller canceller(database);
    QVERIFY(canceller.available());
    if (lostFirst && SqlDialect::Kind(engine) == SqlDialect::Kind::Sqlite) {
        const QString file = database.dataSource().database;
        const QString copy = file + QStringLiteral(".copy");
        QVERIFY(QFile::copy(file, copy));
        QVERIFY(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) == 0);
    } else if (lostFirst) {
        testsupport::terminatePostgresBackend(testsupport::PostgresTarget::Primary,
                                              testsupport::postgresBackend(database.connection()));
    }

    // The cancel goes on being asked for until the statement has ended, so that one sent
    // before the statement reached the engine does not leave the test waiting.
    std::atomic<bool> ended{false};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (!ended.load()) {
            canceller.cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    TQuery query;
    query.setDatabaseName(database.DatabaseName);
    query.SQL() << endlessStatement(SqlDialect::Kind(engine));
    QString message;
    try {
        query.Open();
    } catch (const EDatabaseError &error) {
        message = error.message();
    }
    ended = true;
    other.join();
    QVERIFY2(!message.isEmpty(), "the statement ended without an error");

    // The connection goes on serving the next statement.
    TQuery next;
    next.setDatabaseName(database.DatabaseName);
    next.SQL() << QStringLiteral("select 1 as one");
    next.Open();
    QCOMPARE(next.FieldByName(QStringLiteral("one"))->AsInteger(), 1);
}

void TestStatementCanceller::idleCancelIsHarmless()
{
    TDatabase database;
    connectTo(database, alias(int(SqlDialect::Kind::Sqlite)));
    {
        StatementCanceller canceller(database);
        QVERIFY(canceller.cancel());
        // A cancel with nothing running does not stop the statement that comes after it.
        TQuery query;
        query.setDatabaseName(database.DatabaseName);
        query.SQL() << QStringLiteral("select count(*) as n from t");
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("n"))->AsInteger(), 0);
    }
    // Without a connection there is nothing to cancel.
    TDatabase closed;
    StatementCanceller none(closed);
    QVERIFY(!none.available());
    QVERIFY(!none.cancel());
}

QTEST_GUILESS_MAIN(TestStatementCanceller)
#include "tst_statementcanceller.moc"
