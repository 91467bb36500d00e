/*
 * Checks the error texts that queries and connections report on SQLite and PostgreSQL. The setup
 * creates a table t with one row in each engine; a test then writes a data source entry, connects
 * a TDatabase under its alias, runs a statement through a TQuery of the same name and compares the
 * message caught. Tests for the timeouts also read the limits back from the entry and from the
 * server session, and provoke a real lock wait and a slow statement. Where PostgreSQL is not
 * available its database is not created. The removal of passwords is tested on plain strings
 * without an engine.
 */
#include "db/EngineMessage.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "support/TestFixtures.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The message a statement fails with, or an empty text when it ran.
QString failure(const QString &databaseName, const QString &sql, const QVariantMap &params = {})
{
    // The query reaches its connection by name, so a connected TDatabase with this DatabaseName
    // has to be alive during the call.
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << sql;
    // Values go in as parameters and not into the text, so a statement with :p takes the prepared
    // route through the driver.
    for (auto it = params.begin(); it != params.end(); ++it)
        query.setParam(it.key(), it.value());
    try {
        // Open is used even for statements meant to fail. Just EDatabaseError is turned into text;
        // another exception would end the test.
        query.Open();
    } catch (const EDatabaseError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

// What a user reads of an engine's error: the engine's message, without the password,
// statement excerpts or driver internals, and a clear word where a wait ran out.
class TestEngineMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void secretKeptOut_data();
    void secretKeptOut();
    void postgresMessagesWithoutExcerpts_data();
    void postgresMessagesWithoutExcerpts();
    void sqliteFileErrorsNameTheFile();
    void waitSettings_data();
    void waitSettings();
    void lockWaitEnds_data();
    void lockWaitEnds();
    void postgresStatementTimeout();

private:
    // A database on the data source entry, connected.
    std::unique_ptr<TDatabase> connect(const QString &alias, const QStringList &extraLines = {});

    // Holds the SQLite files and the data source file, and is deleted with the test object.
    QTemporaryDir m_dir;
    QString m_sqliteFile;
    // Stays empty when there is no PostgreSQL server to create the database on.
    QString m_pgName;
    QList<QPair<QString, QStringList>> m_sources;
};

void TestEngineMessages::initTestCase()
{
    m_sqliteFile = m_dir.filePath(QStringLiteral("messages.db"));
    {
        // The block ends the handle's life before removeDatabase, which Qt requires: removing a
        // connection that is still referred to leaves its queries invalid and prints a warning.
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("fixture"), m_sqliteFile);
        testsupport::execScript(db, QStringLiteral("create table t (a integer); insert into t values (1)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    if (testsupport::postgresAvailable()) {
        m_pgName = testsupport::createPostgresDatabase(QStringLiteral("messages"));
        QSqlDatabase db = testsupport::openPostgresFixture(QStringLiteral("pgfixture"), m_pgName);
        // The same table and row as in SQLite, so one select statement can serve both engines.
        testsupport::execScript(db, QStringLiteral("create table t (a integer); insert into t values (1)"));
        db.close();
        // There is no inner block here, so the handle is emptied by hand before its connection is
        // removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("pgfixture"));
    }
}

void TestEngineMessages::cleanupTestCase() {}

// The alias picks the engine: one that starts with Pg gets the PostgreSQL entry, another the
// SQLite file. The caller owns the result and has to keep it for as long as its statements run.
std::unique_ptr<TDatabase> TestEngineMessages::connect(const QString &alias, const QStringList &extraLines)
{
    QPair<QString, QStringList> source = alias.startsWith(u"Pg") ? testsupport::postgresSource(alias, m_pgName)
                                                                 : testsupport::sqliteSource(alias, m_sqliteFile);
    // Settings such as LockTimeout=1 join the entry before it is written, because connecting is
    // what reads them.
    source.second << extraLines;
    testsupport::writeOdbcIni(m_dir.path(), {source});
    auto database = std::make_unique<TDatabase>();
    // Both names are the alias: one names the data source entry, the other is the name queries use
    // to find this connection.
    database->AliasName = database->DatabaseName = alias;
    database->setConnected(true);
    return database;
}

void TestEngineMessages::secretKeptOut_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ODBC password attribute")
        << "[unixODBC]connect failed: DSN=Shop;UID=clerk;PWD=s3cret;APP=x" << "s3cret"
        << "[unixODBC]connect failed: DSN=Shop;UID=clerk;APP=x";
    // Within braces a semicolon is part of the value and a doubled closing brace stands for one,
    // so {a;b}}c} is a;b}c and the value ends at the last brace.
    QTest::newRow("braced value with a closing brace and a semicolon")
        << "DSN=Shop;PWD={a;b}}c};Port=1" << "a;b}c" << "DSN=Shop;Port=1";
    // The name is matched in any case and with blanks around the equals sign. The blank before it
    // is left behind, hence the trailing one in the expected text.
    QTest::newRow("last attribute, any case and blanks") << "connect: DSN=Shop; pwd = s3cret" << "s3cret"
                                                          << "connect: DSN=Shop; ";
    // The blank inside the quotes does not end the value, and the one after it goes with the
    // attribute so that no double blank remains.
    QTest::newRow("libpq keyword with a quoted value") << "host=h password='se cret' dbname=d" << "se cret"
                                                       << "host=h dbname=d";
    QTest::newRow("a password attribute whatever the secret") << "DSN=Shop;Password=other" << "s3cret" << "DSN=Shop;";
    // The attribute is recognised by its name, so it goes even when the caller knows no password.
    QTest::newRow("no secret given") << "DSN=Shop;PWD=x" << "" << "DSN=Shop;";
    // A value the engine quotes that is the secret itself: a user name equal to the password.
    QTest::newRow("quoted value equal to the secret")
        << "FATAL:  password authentication failed for user \"Zq7-pw\"" << "Zq7-pw"
        << "FATAL:  password authentication failed for user \"******\"";
    // Outside an attribute the value is masked and not cut, so the sentence still reads. Single
    // quotes count as well as double ones.
    QTest::newRow("apostrophes") << "role 'Zq7-pw' does not exist" << "Zq7-pw" << "role '******' does not exist";
    // Short passwords are letters of ordinary words: nothing is cut out of those.
    QTest::newRow("one letter") << "data source name not found: \"Shop\"" << "a"
                                << "data source name not found: \"Shop\"";
    // The word port stands unquoted in the message, so it is left alone although it equals the
    // password.
    QTest::newRow("a word of the message") << "could not connect to server: port 5432 refused" << "port"
                                           << "could not connect to server: port 5432 refused";
    // A quoted value has to equal the password as a whole; containing it is not enough.
    QTest::newRow("inside a longer quoted value") << "database \"Zq7-pw-shop\" does not exist" << "Zq7-pw"
                                                  << "database \"Zq7-pw-shop\" does not exist";
    // Without an equals sign after it, the word password is ordinary text and not an attribute.
    QTest::newRow("the word password") << "password authentication failed" << "x"
                                       << "password authentication failed";
}

void TestEngineMessages::secretKeptOut()
{
    QFETCH(QString, message);
    QFETCH(QString, secret);
    QFETCH(QString, shown);
    QCOMPARE(withoutSecret(message, secret), shown);
}

void TestEngineMessages::postgresMessagesWithoutExcerpts_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("shown");
    QTest::newRow("syntax") << "selec 1" << QVariantMap() << "ERROR: syntax error at or near \"selec\"";
    QTest::newRow("unknown table, prepared") << "select a from nosuch where a = :p" << QVariantMap{{"p", 1}}
                                             << "ERROR: relation \"nosuch\" does not exist";
    QTest::newRow("unknown column") << "select b from t" << QVariantMap()
                                    << "ERROR: column \"b\" does not exist";
    QTest::newRow("value that is no number") << "select :p::integer as v" << QVariantMap{{"p", "abc"}}
                                             << "ERROR: invalid input syntax for type integer: \"abc\"";
    // The hint is kept, on a line of its own, while the excerpt of the statement with its position
    // marker is dropped.
    QTest::newRow("with a hint") << "select a from t where a = 'x'::text" << QVariantMap()
                                 << "ERROR: operator does not exist: integer = text\n"
                                    "HINT: No operator matches the given name and argument types. "
                                    "You might need to add explicit type casts.";
    QTest::newRow("run-time error, prepared") << "select 1/0 as x from t where a = :p" << QVariantMap{{"p", 1}}
                                   << "ERROR: division by zero";
}

void TestEngineMessages::postgresMessagesWithoutExcerpts()
{
    TERVALO_REQUIRE_POSTGRES();
    QFETCH(QString, sql);
    QFETCH(QVariantMap, params);
    QFETCH(QString, shown);
    // Not used by name below, but it has to stay in scope: the query finds its connection through
    // it.
    const auto database = connect(QStringLiteral("PgMessages"));
    const QString message = failure(QStringLiteral("PgMessages"), sql, params);
    QCOMPARE(message, shown);
}

void TestEngineMessages::sqliteFileErrorsNameTheFile()
{
    const QString file = m_dir.filePath(QStringLiteral("not a database.db"));
    {
        // The block closes the file, which writes out its contents, before the engine opens it.
        // 4096 bytes of x are a page's worth of data without the header of an SQLite file.
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(4096, 'x'));
    }
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("NoDb"), file)});
    TDatabase database;
    database.AliasName = database.DatabaseName = QStringLiteral("NoDb");
    QString message;
    // SQLite may not look into a file until the first statement needs it, so the error can come
    // from connecting or from the select. Either way the message must be the same and name the
    // file.
    try {
        database.setConnected(true);
        message = failure(QStringLiteral("NoDb"), QStringLiteral("select a from t"));
    } catch (const EDatabaseError &error) {
        message = error.message();
    }
    QCOMPARE(message, QStringLiteral("file is not a database: \"%1\"").arg(file));
    // A statement's own faults stay the engine's words alone.
    const auto items = connect(QStringLiteral("Lite"));
    QCOMPARE(failure(QStringLiteral("Lite"), QStringLiteral("select * from nosuch")),
             QStringLiteral("no such table: nosuch"));
}

void TestEngineMessages::waitSettings_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("lockTimeout");
    QTest::addColumn<int>("statementTimeout");
    // These are the defaults: 10 seconds for a lock and 0, no limit, for a statement.
    QTest::newRow("none given") << QStringList() << 10 << 0;
    QTest::newRow("both given") << QStringList{"LockTimeout=3", "StatementTimeout=600"} << 3 << 600;
    // A written 0 lifts the limit and must not be mistaken for a missing entry, which would give
    // 10.
    QTest::newRow("no limit") << QStringList{"LockTimeout=0"} << 0 << 0;
    // Text that is no number and a negative number both fall back to the default of their own
    // setting.
    QTest::newRow("not a number") << QStringList{"LockTimeout=soon", "StatementTimeout=-5"} << 10 << 0;
}

void TestEngineMessages::waitSettings()
{
    QFETCH(QStringList, lines);
    QFETCH(int, lockTimeout);
    QFETCH(int, statementTimeout);
    // This entry is just resolved and never connected to, so a driver line is all it needs beside
    // the settings.
    testsupport::writeOdbcIni(m_dir.path(), {{QStringLiteral("Waits"), QStringList{"Driver=SQLite3"} + lines}});
    const DataSourceInfo info = resolveDataSource(QStringLiteral("Waits"));
    QCOMPARE(info.lockTimeout, lockTimeout);
    QCOMPARE(info.statementTimeout, statementTimeout);
    // Returns and does not skip, so the checks of the resolved entry above still count as passed.
    if (!testsupport::postgresAvailable())
        return;
    // PostgreSQL takes them as its session settings, in milliseconds.
    const auto database = connect(QStringLiteral("PgWaits"), lines);
    QSqlQuery show(database->connection());
    QVERIFY(show.exec(QStringLiteral("select current_setting('lock_timeout'), current_setting('statement_timeout')")));
    QVERIFY(show.next());
    // PostgreSQL prints a time in the largest unit that divides it, and zero without a unit. The
    // lock timeouts in the table are below a minute, so seconds are enough for them.
    const auto setting = [](int seconds) { return seconds ? QStringLiteral("%1s").arg(seconds) : QStringLiteral("0"); };
    QCOMPARE(show.value(0).toString(), setting(lockTimeout));
    // 600 seconds come back as 10min. The second condition keeps 0, which 60 also divides, from
    // being expected as 0min.
    QCOMPARE(show.value(1).toString(), statementTimeout % 60 == 0 && statementTimeout
                                           ? QStringLiteral("%1min").arg(statementTimeout / 60)
                                           : setting(statementTimeout));
}

void TestEngineMessages::lockWaitEnds_data()
{
    QTest::addColumn<QString>("engineName");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
}

// Another session holds the data locked; the statement gives up after the data source's
// lock timeout and says why.
void TestEngineMessages::lockWaitEnds()
{
    QFETCH(QString, engineName);
    const bool sqlite = engineName == u"sqlite";
    if (!sqlite)
        TERVALO_REQUIRE_POSTGRES();
    const QString alias = sqlite ? QStringLiteral("LiteLocked") : QStringLiteral("PgLocked");
    // One second keeps the test short. The connection is opened before the lock is taken, so the
    // wait belongs to the select and not to connecting.
    const auto database = connect(alias, {QStringLiteral("LockTimeout=1")});
    QSqlDatabase other = sqlite ? testsupport::openSqliteFixture(QStringLiteral("locker"), m_sqliteFile)
                                : testsupport::openPostgresFixture(QStringLiteral("locker"), m_pgName);
    // SQLite's exclusive transaction (the file keeps a rollback journal) bars readers too.
    QSqlQuery lock(other);
    QVERIFY(lock.exec(sqlite ? QStringLiteral("begin exclusive") : QStringLiteral("begin")));
    // A PostgreSQL transaction locks nothing by itself, and its readers pass most locks; access
    // exclusive is the mode that also holds up a plain select.
    if (!sqlite)
        QVERIFY(lock.exec(QStringLiteral("lock table t in access exclusive mode")));
    // The message is just stored here and compared after the lock is gone, so a wrong text does
    // not leave the table locked for the tests that follow.
    const QString message = failure(alias, QStringLiteral("select a from t"));
    QVERIFY(lock.exec(QStringLiteral("rollback")));
    // The query and the handle both refer to the connection and have to let go before it is
    // removed. The next row opens one under the same name.
    lock = QSqlQuery();
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    QCOMPARE(message, QStringLiteral("The data is locked by another session and did not come free within 1 s "
                                     "(LockTimeout of the data source); try again when that session is done"));
    // Free again, the same connection reads.
    QCOMPARE(failure(alias, QStringLiteral("select a from t")), QString());
}

void TestEngineMessages::postgresStatementTimeout()
{
    TERVALO_REQUIRE_POSTGRES();
    const auto database = connect(QStringLiteral("PgSlow"), {QStringLiteral("StatementTimeout=1")});
    // The sleep of 5 seconds is well past the limit of 1, so the server has to break it off; had
    // it run to the end, the message would be empty.
    QCOMPARE(failure(QStringLiteral("PgSlow"), QStringLiteral("select pg_sleep(5) as s")),
             QStringLiteral("The statement ran longer than the 1 s the data source allows (StatementTimeout)"));
}

QTEST_GUILESS_MAIN(TestEngineMessages)
#include "tst_enginemessages.moc"
