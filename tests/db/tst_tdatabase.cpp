/*
 * Checks the way from an ODBC data source entry to a working connection, and what a caller sees
 * when that connection fails, is refused or is lost. A test writes an odbc.ini, names its entry as
 * the AliasName of a TDatabase and connects; statements then go through TQuery objects, which find
 * the database by its DatabaseName and not by a pointer. Two tests stop at resolveDataSource and
 * look only at what it made of the entry. The ini has to be written before the resolve or connect
 * that reads it, and each test writes its own, so none relies on entries left by another. Tests
 * that need a PostgreSQL or TDS server ask for it with a TERVALO_REQUIRE macro.
 */
#include "db/SqlDialect.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "support/TestFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <thread>

// Qt Test keeps the values of a data row through the meta-type system, and this lets the engine be
// a column of resolves_data. The macro has to stand at global scope with the full type name.
Q_DECLARE_METATYPE(SqlDialect::Kind)

using testsupport::PostgresTarget;

namespace {

// The environment replaces these two values for another test server. The fallback counts only
// while the variable is unset; one that is set but empty is taken as it is.
QString pgPasswordUser() { return qEnvironmentVariable("TERVALO_PGPWUSER", QStringLiteral("tervalo")); }
QString pgPassword() { return qEnvironmentVariable("TERVALO_PGPASSWORD", QStringLiteral("tervalo-secret")); }

// The message of connecting, or an empty text when it connected.
QString connectError(TDatabase &database)
{
    // Only EDatabaseError is turned into a text. Another exception passes through and fails the
    // running test, so a wrong exception type is not mistaken for an ordinary connection error.
    try {
        database.setConnected(true);
    } catch (const EDatabaseError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot once per row
// when a slot of the same name with _data behind it exists. A new test has to be a private slot to
// be run, and should write its own ini, as there is no common set-up here.
class TestTDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolves_data();
    void resolves();
    void unknownAliasRaises_data();
    void unknownAliasRaises();
    void resolvesServerLists_data();
    void resolvesServerLists();
    void sqliteIsReadOnly();
    void missingSqliteFileIsNotCreated();
    void registersUnderItsName();
    void postgresWithPassword();
    void tdsUserFromTheDataSource_data();
    void tdsUserFromTheDataSource();
    void tdsReadOnlyIntent_data();
    void tdsReadOnlyIntent();
    void tdsWithoutUserFails();
    void tdsPasswordWithSeparators();
    void connectsToFirstServerThatAnswers_data();
    void connectsToFirstServerThatAnswers();
    void passwordNeverInMessages_data();
    void passwordNeverInMessages();
    void lostPostgresConnection_data();
    void lostPostgresConnection();
    void replacedSqliteFile();
    void silentServerNamedAfterTheTimeout_data();
    void silentServerNamedAfterTheTimeout();

private:
    // Shared by the tests for the whole run and removed with the test object. Database files stay
    // in it between tests, so each test uses file names of its own (ro.db, named.db, replaced.db).
    QTemporaryDir m_dir;
};

// Each row is the text of one ini entry and what it has to become. The Driver line must come
// first, because resolves() takes the expected driver name from it.
void TestTDatabase::resolves_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<SqlDialect::Kind>("engine");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("library");

    QTest::newRow("SQLite3 by name") << QStringList{"Driver=SQLite3", "Database=/data/shop.db"}
                                     << SqlDialect::Kind::Sqlite << "/data/shop.db" << "" << 0 << ""
                                     << "libsqlite3odbc.so";
    // A Driver given as a path comes back unchanged as the library, while a driver name as in the
    // row above is turned into a library name. Both must lead to the same engine.
    QTest::newRow("SQLite3 by library path")
        << QStringList{"Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "Database=/data/shop.db"}
        << SqlDialect::Kind::Sqlite << "/data/shop.db" << "" << 0 << ""
        << "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
    QTest::newRow("PostgreSQL with our keys")
        << QStringList{"Driver=PostgreSQL Unicode", "Servername=db.local", "Port=5433", "Database=shop", "Username=clerk"}
        << SqlDialect::Kind::PostgreSql << "shop" << "db.local" << 5433 << "clerk" << "psqlodbcw.so";
    // With no Port line the PostgreSQL default 5432 is expected, and Server stands for Servername.
    // This row and the next also vary the key of the user name: UserName here, User there,
    // Username in the row before.
    QTest::newRow("PostgreSQL with psqlodbc keys")
        << QStringList{"Driver=PostgreSQL ANSI", "Server=10.0.0.2", "Database=shop", "UserName=clerk"}
        << SqlDialect::Kind::PostgreSql << "shop" << "10.0.0.2" << 5432 << "clerk" << "psqlodbca.so";
    QTest::newRow("PostgreSQL with User") << QStringList{"Driver=PostgreSQL Unicode", "Server=h", "Database=d", "User=u"}
                                          << SqlDialect::Kind::PostgreSql << "d" << "h" << 5432 << "u"
                                          << "psqlodbcw.so";
    // The 0 for the port is only a filler: resolves() does not compare the port for this engine.
    QTest::newRow("SQL Server through FreeTDS")
        << QStringList{"Driver=FreeTDS", "Server=mssql.local", "Database=shop"} << SqlDialect::Kind::TransactSql
        << "shop" << "mssql.local" << 0 << "" << "libtdsodbc.so";
    // The SQLite 2 driver reads another file format than Qt's SQLite.
    QTest::newRow("SQLite 2 stays ODBC") << QStringList{"Driver=SQLite", "Database=/data/old.db"}
                                         << SqlDialect::Kind::TransactSql << "/data/old.db" << "" << 0 << ""
                                         << "libsqliteodbc.so";
}

void TestTDatabase::resolves()
{
    QFETCH(QStringList, lines);
    QFETCH(SqlDialect::Kind, engine);
    QFETCH(QString, database);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, library);
    // Rewritten for every row: unixODBC must read the current file, not a remembered one.
    testsupport::writeOdbcIni(m_dir.path(), {{QStringLiteral("Shop"), lines}, {QStringLiteral("Other"), {"Driver=SQLite3"}}});
    // The entry is written as "Shop" and asked for as "shop", so a lookup that minds the case
    // fails here. The second entry, "Other", makes sure that the right section is picked and not
    // just the only one.
    const DataSourceInfo info = resolveDataSource(QStringLiteral("shop"));
    QCOMPARE(info.engine, engine);
    // Seven is the length of "Driver=", so "Driver=SQLite3" leaves "SQLite3".
    QCOMPARE(info.driver, lines.first().mid(7));
    QCOMPARE(info.database, database);
    QCOMPARE(info.host, host);
    // Leaves only the PostgreSQL rows of the table: 5433 where the entry says so, 5432 where it is
    // silent.
    if (engine != SqlDialect::Kind::Sqlite && engine != SqlDialect::Kind::TransactSql)
        QCOMPARE(info.port, port);
    QCOMPARE(info.user, user);
    QCOMPARE(info.driverLibrary, library);
}

void TestTDatabase::unknownAliasRaises_data()
{
    // An empty or blank alias has to end in the same error as an unknown one, and must not fall
    // back to the one entry that does exist.
    QTest::addColumn<QString>("alias");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    QTest::newRow("unknown") << "NoSuchShop";
}

void TestTDatabase::unknownAliasRaises()
{
    QFETCH(QString, alias);
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("Shop"), QStringLiteral("/x.db"))});
    TDatabase database;
    database.AliasName = alias;
    database.DatabaseName = alias;
    // With a password given, the unknown name is still what the message has to be about.
    database.Params.insert(QStringLiteral("Password"), QStringLiteral("pw"));
    const QString message = connectError(database);
    // Only a part of the message is compared, and without regard to case, so text around it may
    // differ.
    QVERIFY2(message.contains(QStringLiteral("data source name not found"), Qt::CaseInsensitive), qPrintable(message));
    QVERIFY(!database.Connected());
}

void TestTDatabase::resolvesServerLists_data()
{
    // A row expects either a resolved entry or an error. In the error rows host, ports and attrs
    // are fillers that are not compared, since resolveDataSource throws before there is anything
    // to compare.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("error"); // a part of the message, or empty when it resolves

    const QString pg = QStringLiteral("Driver=PostgreSQL Unicode");
    QTest::newRow("one server") << QStringList{pg, "Servername=db1", "Port=5433"} << "db1" << QList<int>{5433} << ""
                                << "";
    QTest::newRow("a port for each, blanks around the commas")
        << QStringList{pg, "Servername=db1 , db2,10.0.0.3", "Port=5433, 5434,5435", "target_session_attrs=prefer-standby"}
        << "db1,db2,10.0.0.3" << QList<int>{5433, 5434, 5435} << "prefer-standby" << "";
    // A single port is kept as a list of one and not repeated for each host. Code that walks hosts
    // and ports together must therefore allow one port for two hosts.
    QTest::newRow("one port for every server") << QStringList{pg, "Server=db1,db2", "Port=6000"} << "db1,db2"
                                               << QList<int>{6000} << "" << "";
    QTest::newRow("no port: the default for every server")
        << QStringList{pg, "Server=db1,db2", "target_session_attrs=standby"} << "db1,db2" << QList<int>{5432}
        << "standby" << "";
    // Two ports for three servers leave open which server lacks one, so the entry is refused as a
    // whole. The message repeats the list as it was written, along with the number of servers.
    QTest::newRow("fewer ports than servers") << QStringList{pg, "Server=a,b,c", "Port=1,2"} << "" << QList<int>{}
                                              << "" << "invalid port list \"1,2\" for 3 servers";
    QTest::newRow("more ports than servers") << QStringList{pg, "Server=a", "Port=1,2"} << "" << QList<int>{} << ""
                                             << "invalid port list";
    QTest::newRow("a port that is no number") << QStringList{pg, "Server=a,b", "Port=5432,x"} << "" << QList<int>{}
                                              << "" << "invalid port list";
    // A port list is what keeps other connection keywords out of the entry.
    QTest::newRow("a port with a keyword after it")
        << QStringList{pg, "Server=a", "Port=5432 sslmode=disable"} << "" << QList<int>{} << "" << "invalid port list";
    // 70000 is a number but lies above 65535, the highest TCP port, so reading it as an integer is
    // not enough of a check.
    QTest::newRow("a port out of range") << QStringList{pg, "Server=a", "Port=70000"} << "" << QList<int>{} << ""
                                         << "invalid port list";
}

void TestTDatabase::resolvesServerLists()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, host);
    QFETCH(QList<int>, ports);
    QFETCH(QString, attrs);
    QFETCH(QString, error);
    testsupport::writeOdbcIni(m_dir.path(), {{QStringLiteral("Shop"), lines}});
    // Both outcomes go through this block. A row that expects an error fails at the first check if
    // the call returns; a row that expects a result fails in the handler if the call throws, and
    // shows the message it got.
    try {
        const DataSourceInfo info = resolveDataSource(QStringLiteral("Shop"));
        QVERIFY2(error.isEmpty(), "resolved unexpectedly");
        QCOMPARE(info.host, host);
        QCOMPARE(info.ports, ports);
        // The single port always mirrors the first of the list: 5433 for 5433, 5434, 5435.
        QCOMPARE(info.port, ports.first());
        QCOMPARE(info.targetSessionAttrs, attrs);
    } catch (const EDatabaseError &raised) {
        QVERIFY2(!error.isEmpty() && raised.message().contains(error), qPrintable(raised.message()));
    }
}

void TestTDatabase::sqliteIsReadOnly()
{
    const QString file = m_dir.filePath(QStringLiteral("ro.db"));
    {
        // The fixture goes through a Qt connection of its own, since the one under test must not
        // write. The block ends the life of db before removeDatabase is called, because Qt warns
        // about a connection that is removed while a QSqlDatabase still refers to it.
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("fixture"), file);
        testsupport::execScript(db, QStringLiteral("create table t (a integer); insert into t values (1)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("RoShop"), file)});
    TDatabase database;
    database.AliasName = QStringLiteral("RoShop");
    database.DatabaseName = QStringLiteral("RoShop");
    database.setConnected(true);
    QCOMPARE(database.dialect().kind(), SqlDialect::Kind::Sqlite);

    TQuery write;
    write.setDatabaseName(QStringLiteral("RoShop"));
    write.SQL() << QStringLiteral("insert into t values (2)");
    // The refusal has to arrive as an exception. The count below then shows that nothing was
    // written all the same: the fixture put in one row, and it must still be 1.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, write.ExecSQL());
    TQuery read;
    read.setDatabaseName(QStringLiteral("RoShop"));
    read.SQL() << QStringLiteral("select count(*) as n from t");
    read.Open();
    QCOMPARE(read.FieldByName(QStringLiteral("n"))->AsInteger(), 1);
}

void TestTDatabase::missingSqliteFileIsNotCreated()
{
    const QString file = m_dir.filePath(QStringLiteral("mistyped.db"));
    // Two ways to have no file: "Typo" names one that does not exist, and "NoFile" has no Database
    // line at all.
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("Typo"), file),
                                             {QStringLiteral("NoFile"), {QStringLiteral("Driver=SQLite3")}}});
    for (const QString &alias : {QStringLiteral("Typo"), QStringLiteral("NoFile")}) {
        TDatabase database;
        database.AliasName = alias;
        database.DatabaseName = alias;
        QVERIFY(!connectError(database).isEmpty());
        QVERIFY(!database.Connected());
    }
    // SQLite creates a missing file when it is opened in the ordinary way for writing. A mistyped
    // path would then look like an empty database and not like an error, so the absence of the
    // file is checked as well as the failure.
    QVERIFY(!QFile::exists(file));
}

void TestTDatabase::registersUnderItsName()
{
    const QString file = m_dir.filePath(QStringLiteral("named.db"));
    {
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("fixture"), file);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("Named"), file)});
    // One that failed to connect under the same name stays around without hiding the other.
    TDatabase failed;
    // Its alias is unknown, so it cannot connect, yet it carries the same DatabaseName as the good
    // one below. It stays alive to the end of the test, which the last lookup needs.
    failed.AliasName = QStringLiteral("NoSuchSource");
    failed.DatabaseName = QStringLiteral("Named");
    QVERIFY(!connectError(failed).isEmpty());
    // Held by pointer so that it can be destroyed in the middle of the test, while the failed one
    // lives on.
    auto database = std::make_unique<TDatabase>();
    database->AliasName = QStringLiteral("Named");
    database->DatabaseName = QStringLiteral("Named");
    database->setConnected(true);
    // Two databases now answer to this name, and the connected one has to be found. The name is
    // asked for in capitals, so the case must not matter either.
    QCOMPARE(TDatabase::find(QStringLiteral("NAMED")), database.get());
    // The Qt connection is registered under the DatabaseName as well, which is what lets other Qt
    // code find it by that name.
    QVERIFY(QSqlDatabase::contains(QStringLiteral("Named")));
    // Disconnected, a dataset connects it again by itself, without asking anyone.
    database->setConnected(false);
    TQuery query;
    query.setDatabaseName(QStringLiteral("Named"));
    query.SQL() << QStringLiteral("select 1 as one");
    query.Open();
    // Opening the query has connected the very object that was disconnected, and not a second one
    // under its name.
    QVERIFY(database->Connected());
    // Destroying the database must take away both its entry in the lookup and its Qt connection.
    // The name then leads to the failed one, which is still there but has no Qt connection.
    database.reset();
    QCOMPARE(TDatabase::find(QStringLiteral("Named")), &failed);
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("Named")));
}

void TestTDatabase::postgresWithPassword()
{
    TERVALO_REQUIRE_POSTGRES();
    QPair<QString, QStringList> source = testsupport::postgresSource(QStringLiteral("PgShop"), QStringLiteral("postgres"));
    // The entry from the fixture names another user, so its Username line is rewritten to the one
    // that logs in with a password. The password itself goes through Params and is not written to
    // the ini.
    source.second.replaceInStrings(QRegularExpression(QStringLiteral("^Username=.*")),
                                   QStringLiteral("Username=") + pgPasswordUser());
    testsupport::writeOdbcIni(m_dir.path(), {source});
    TDatabase database;
    database.AliasName = QStringLiteral("PgShop");
    database.DatabaseName = QStringLiteral("PgShop");
    database.LoginPrompt = false;
    database.Params.insert(QStringLiteral("Password"), pgPassword());
    const QString message = connectError(database);
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(database.dialect().kind(), SqlDialect::Kind::PostgreSql);
    // The secret is not kept where anyone can read it back.
    QVERIFY(!database.connection().password().contains(pgPassword()));

    TQuery query;
    query.setDatabaseName(QStringLiteral("PgShop"));
    // ilike exists in PostgreSQL but not in standard SQL, so the statement works only if its text
    // reaches the server as written. The result also has to arrive as a truth value.
    query.SQL() << QStringLiteral("select current_user as who, 'A' ilike 'a' as folded");
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("who"))->AsString(), pgPasswordUser());
    QCOMPARE(query.FieldByName(QStringLiteral("folded"))->Value().toBool(), true);

    // Dropped meanwhile, the connection comes back with the password it was given.
    database.setConnected(false);
    // The query still holds the rows of its first run. Closing it first makes the next Open ask
    // the server again, over the connection that has to be made anew.
    query.Close();
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("who"))->AsString(), pgPasswordUser());
}

// FreeTDS reads no user name from the data source: the connection takes it from the entry,
// under any of the keys the drivers use, and the password only from the host block.
void TestTDatabase::tdsUserFromTheDataSource_data()
{
    // The rows are the key names under which the user may stand in the entry.
    QTest::addColumn<QString>("key");
    QTest::newRow("UID") << "UID";
    QTest::newRow("User") << "User";
    QTest::newRow("Username") << "Username";
}

void TestTDatabase::tdsUserFromTheDataSource()
{
    QFETCH(QString, key);
    TERVALO_REQUIRE_TDS();
    QPair<QString, QStringList> source = testsupport::tdsSource(QStringLiteral("TdsShop"), QStringLiteral("master"));
    // Only the key is exchanged and the user behind it stays: the line "UID=name" becomes
    // "User=name". In the UID row the entry remains as it was.
    source.second.replaceInStrings(QRegularExpression(QStringLiteral("^UID=")), key + u'=');
    testsupport::writeOdbcIni(m_dir.path(), {source});
    TDatabase database;
    database.AliasName = QStringLiteral("TdsShop");
    database.DatabaseName = QStringLiteral("TdsShop");
    database.LoginPrompt = false;
    database.Params.insert(QStringLiteral("Password"), testsupport::tdsPassword());
    const QString message = connectError(database);
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(database.dialect().kind(), SqlDialect::Kind::TransactSql);
    // The secret is not kept in the connection's settings.
    QVERIFY(!database.connection().databaseName().contains(testsupport::tdsPassword()));
    QVERIFY(!database.connection().password().contains(testsupport::tdsPassword()));

    TQuery query;
    query.setDatabaseName(QStringLiteral("TdsShop"));
    // Double-quoted texts are strings on every connection (quoted identifiers off).
    query.SQL() << QStringLiteral("select suser_name() as who, db_name() as here, \"x\" as quoted");
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("who"))->AsString(), testsupport::tdsUser());
    QCOMPARE(query.FieldByName(QStringLiteral("here"))->AsString(), QStringLiteral("master"));
    QCOMPARE(query.FieldByName(QStringLiteral("quoted"))->AsString(), QStringLiteral("x"));

    // Dropped meanwhile, it comes back with the same settings.
    database.setConnected(false);
    // The quoting rule belongs to the session on the server and is gone with it. Reading the
    // double-quoted text once more shows that the setting is made again on the new connection, and
    // not just on the first.
    query.Close();
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("quoted"))->AsString(), QStringLiteral("x"));
}

// In both text columns an empty value means that the line or the parameter is left out, not that
// it is set to nothing. The last row decides the conflict: with Yes in the entry and No in Params,
// Params win.
void TestTDatabase::tdsReadOnlyIntent_data()
{
    QTest::addColumn<QString>("entry");  // the data source's ReadOnly line, if any
    QTest::addColumn<QString>("param");  // Params' "ReadOnly", if any
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("ReadOnly=Yes") << "ReadOnly=Yes" << "" << true;
    QTest::newRow("ReadOnly=1") << "ReadOnly=1" << "" << true;
    QTest::newRow("ReadOnly=true, any case") << "readonly=TRUE" << "" << true;
    QTest::newRow("ReadOnly=No") << "ReadOnly=No" << "" << false;
    QTest::newRow("no entry") << "" << "" << false;
    QTest::newRow("no entry, Params Yes") << "" << "Yes" << true;
    QTest::newRow("entry Yes, Params No") << "ReadOnly=Yes" << "No" << false;
}

// The database knows before it connects whether it may change anything, and a read-only one
// asks the server for read-only intent, which FreeTDS takes and the server accepts.
void TestTDatabase::tdsReadOnlyIntent()
{
    QFETCH(QString, entry);
    QFETCH(QString, param);
    QFETCH(bool, readOnly);
    TERVALO_REQUIRE_TDS();
    QPair<QString, QStringList> source = testsupport::tdsSource(QStringLiteral("TdsIntent"), QStringLiteral("master"));
    if (!entry.isEmpty())
        source.second << entry;
    testsupport::writeOdbcIni(m_dir.path(), {source});
    TDatabase database;
    database.AliasName = database.DatabaseName = QStringLiteral("TdsIntent");
    database.Params.insert(QStringLiteral("Password"), testsupport::tdsPassword());
    if (!param.isEmpty())
        database.Params.insert(QStringLiteral("ReadOnly"), param);
    // Asked before connecting and again after it, because a caller may rely on the answer early
    // and it must not change once the server is reached.
    QCOMPARE(database.readOnly(), readOnly);
    const QString message = connectError(database);
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(database.readOnly(), readOnly);
    // Compared with the flag in both directions: the intent must be in the connection string when
    // the database is read-only, and must be missing when it is not.
    QCOMPARE(database.connection().databaseName().contains(QStringLiteral("ApplicationIntent=ReadOnly;")), readOnly);
    TQuery query;
    query.setDatabaseName(QStringLiteral("TdsIntent"));
    // A statement that runs shows that the server took the login with this intent and serves the
    // session.
    query.SQL() << QStringLiteral("select 1 as one");
    query.Open();
    QCOMPARE(query.RecordCount(), 1);
}

void TestTDatabase::tdsWithoutUserFails()
{
    TERVALO_REQUIRE_TDS();
    QPair<QString, QStringList> source = testsupport::tdsSource(QStringLiteral("NoUser"), QStringLiteral("master"));
    // Takes the user name out of the entry and puts it nowhere else, while the password is still
    // given. The login must fail, and its message must not show that password.
    source.second.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("UID=")); });
    testsupport::writeOdbcIni(m_dir.path(), {source});
    TDatabase database;
    database.AliasName = database.DatabaseName = QStringLiteral("NoUser");
    database.Params.insert(QStringLiteral("Password"), testsupport::tdsPassword());
    const QString message = connectError(database);
    QVERIFY2(!message.isEmpty(), "connected without a user name");
    QVERIFY2(!message.contains(testsupport::tdsPassword()), qPrintable(message));
    QVERIFY(!database.Connected());
}

// A password holding the connection string's own separators and braces still logs in.
void TestTDatabase::tdsPasswordWithSeparators()
{
    TERVALO_REQUIRE_TDS();
    // The process id keeps two runs against the same server apart: process 4711 creates and drops
    // tvsep4711.
    const QString login = QStringLiteral("tvsep%1").arg(QCoreApplication::applicationPid());
    // The semicolon, the equals sign and the braces have a meaning in an ODBC connection string,
    // and the single quote has one in SQL. A value passed on without quoting would be cut short or
    // read as further keywords.
    const QString password = QStringLiteral("P;w}x={ 2'");
    QSqlDatabase admin = testsupport::openTdsFixture(QStringLiteral("admin"), QStringLiteral("master"));
    {
        QSqlQuery create = testsupport::fixtureQuery(admin);
        // The password stands in the statement as a literal, so its single quote is doubled. Both
        // values go into one arg() call, which fills the places in a single pass and so does not
        // look for place marks inside the password.
        if (!create.exec(QStringLiteral("create login %1 with password = '%2'").arg(login, QString(password).replace(u'\'', QStringLiteral("''")))))
            QSKIP(qPrintable(QStringLiteral("this server lets the test user create no login: ") + create.lastError().text()));
    }
    // Set up only after the login exists, so a skipped test drops nothing. From here on the login
    // is dropped on each way out, a failed check included, since those checks return from the
    // function.
    const auto dropLogin = qScopeGuard([&] {
        testsupport::fixtureQuery(admin).exec(QStringLiteral("drop login ") + login);
        admin.close();
    });
    QPair<QString, QStringList> source = testsupport::tdsSource(QStringLiteral("Separators"), QStringLiteral("master"));
    source.second.replaceInStrings(QRegularExpression(QStringLiteral("^UID=.*")), QStringLiteral("UID=") + login);
    testsupport::writeOdbcIni(m_dir.path(), {source});
    {
        // The inner block ends this connection before the guard above drops the login. SQL Server
        // refuses to drop a login that is still in use.
        TDatabase database;
        database.AliasName = database.DatabaseName = QStringLiteral("Separators");
        database.Params.insert(QStringLiteral("Password"), password);
        const QString message = connectError(database);
        QVERIFY2(message.isEmpty(), qPrintable(message));
        TQuery query;
        query.setDatabaseName(QStringLiteral("Separators"));
        query.SQL() << QStringLiteral("select suser_name() as who");
        query.Open();
        QCOMPARE(query.FieldByName(QStringLiteral("who"))->AsString(), login);
    }
}

void TestTDatabase::connectsToFirstServerThatAnswers_data()
{
    // Hosts and ports are matched by position. The port column holds roles and not numbers,
    // because the numbers are known only while the test runs.
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QStringList>("ports"); // "closed", "silent", "primary", "replica"
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("reached"); // "primary", "replica", or empty when none is taken

    QTest::newRow("first refuses") << "127.0.0.1,127.0.0.1" << QStringList{"closed", "primary"} << "" << "primary";
    QTest::newRow("first host listens nowhere, one port for both")
        << "127.0.0.2,127.0.0.1" << QStringList{"primary"} << "" << "primary";
    QTest::newRow("first answers nothing: its timeout passes, the next is taken")
        << "127.0.0.1,127.0.0.1" << QStringList{"silent", "primary"} << "" << "primary";
    QTest::newRow("without a preference the first that answers, a standby too")
        << "127.0.0.1,127.0.0.1" << QStringList{"replica", "primary"} << "" << "replica";
    // Order alone would choose the primary in second place. The preference has to carry the search
    // on to the replica in third place.
    QTest::newRow("a standby preferred over an earlier primary")
        << "127.0.0.1,127.0.0.1,127.0.0.1" << QStringList{"closed", "primary", "replica"} << "prefer-standby"
        << "replica";
    // Prefer is weaker than require: after the list is searched in vain for a standby, the primary
    // is taken. The row with "standby" further down has the same servers and must end without a
    // connection.
    QTest::newRow("a standby preferred, none there: the primary")
        << "127.0.0.1,127.0.0.1" << QStringList{"closed", "primary"} << "prefer-standby" << "primary";
    QTest::newRow("a primary asked for after a standby")
        << "127.0.0.1,127.0.0.1" << QStringList{"replica", "primary"} << "read-write" << "primary";
    QTest::newRow("a standby required, none answers") << "127.0.0.1,127.0.0.1" << QStringList{"closed", "primary"}
                                                      << "standby" << "";
    // The value is libpq's and stays one: what follows a blank or a quote in it cannot name
    // the test server's port, which the list lacks.
    QTest::newRow("a keyword in the preference") << "127.0.0.1" << QStringList{"closed"} << "any port={primary}"
                                                 << "";
    // In a connection string that puts the value between single quotes, the quote here would close
    // it and start a port keyword of its own. The test must fail to connect, for the only port in
    // the list is one that refuses.
    QTest::newRow("a quote in the preference") << "127.0.0.1" << QStringList{"closed"} << "any' port='{primary}"
                                               << "";
}

// The servers of the list on loopback: the test server, its replica, a port that refuses
// and one that accepts the connection and then says nothing.
void TestTDatabase::connectsToFirstServerThatAnswers()
{
    QFETCH(QString, servers);
    QFETCH(QStringList, ports);
    QFETCH(QString, attrs);
    QFETCH(QString, reached);
    // Asked for in each row, also in those that use no replica, so without one the whole table is
    // skipped.
    TERVALO_REQUIRE_POSTGRES_AT(testsupport::PostgresTarget::Replica);

    // Listening is enough: the system completes the connection by itself and nothing here ever
    // answers it. The object must live until the connection attempt is over.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    quint16 closed = 0;
    {
        // Lets the system choose a port and gives it up at the end of the block, so that nothing
        // listens there and a connection is refused. The silent server already holds its own port,
        // so the two numbers differ.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    // Turns the roles into port numbers in the same order. With 40001 as the refusing port and
    // 5432 as the primary's, {"closed", "primary"} becomes "Port=40001,5432".
    QStringList numbers;
    for (const QString &port : ports) {
        if (port == u"closed")
            numbers << QString::number(closed);
        else if (port == u"silent")
            numbers << QString::number(silent.serverPort());
        else
            numbers << QString::number(testsupport::postgresPort(port == u"replica" ? testsupport::PostgresTarget::Replica
                                                                                    : testsupport::PostgresTarget::Primary));
    }
    QStringList lines{QStringLiteral("Driver=PostgreSQL Unicode"), QStringLiteral("Servername=") + servers,
                      QStringLiteral("Port=") + numbers.join(u','), QStringLiteral("Database=postgres"),
                      QStringLiteral("Username=") + testsupport::postgresUser()};
    // The place mark is filled with the primary's real port, so that a value read as a keyword of
    // its own would lead to a server that answers. Values without the mark pass through unchanged.
    if (!attrs.isEmpty())
        lines << QStringLiteral("target_session_attrs=")
                + QString(attrs).replace(QStringLiteral("{primary}"), QString::number(testsupport::postgresPort()));
    testsupport::writeOdbcIni(m_dir.path(), {{QStringLiteral("PgList"), lines}});

    TDatabase database;
    database.AliasName = QStringLiteral("PgList");
    database.DatabaseName = QStringLiteral("PgList");
    const QString message = connectError(database);
    if (reached.isEmpty()) {
        QVERIFY2(!message.isEmpty(), "connected unexpectedly");
        QVERIFY(!database.Connected());
        // Only the two rows with a second keyword in the value contain a blank. Their error has to
        // name target_session_attrs, which shows that the value was refused as one value and not
        // merely that the closed port failed.
        if (attrs.contains(u' '))
            QVERIFY2(message.contains(QStringLiteral("target_session_attrs")), qPrintable(message));
        return;
    }
    QVERIFY2(message.isEmpty(), qPrintable(message));
    // The server is asked itself which one it is. pg_is_in_recovery() is true on a standby, and
    // the port it reports tells the two servers apart a second time.
    QSqlQuery query(database.connection());
    QVERIFY(query.exec(QStringLiteral("select pg_is_in_recovery(), inet_server_port()")) && query.next());
    QCOMPARE(query.value(0).toBool(), reached == u"replica");
    QCOMPARE(query.value(1).toInt(), testsupport::postgresPort(reached == u"replica" ? testsupport::PostgresTarget::Replica
                                                                                     : testsupport::PostgresTarget::Primary));
}

void TestTDatabase::passwordNeverInMessages_data()
{
    QTest::addColumn<QString>("source"); // which data source the password goes to
    QTest::addColumn<bool>("needsPostgres");
    QTest::newRow("wrong password") << "wrong" << true;
    // Engines repeat names they could not find; here the name is the password itself.
    QTest::newRow("engine echoes the secret") << "echo" << true;
    // Needs no server. The password is also used as the database name of the entry, so it can come
    // back through a part of the settings that is not a password.
    QTest::newRow("ODBC server unreachable") << "odbc" << false;
    QTest::newRow("T-SQL wrong password") << "tds" << false;
}

void TestTDatabase::passwordNeverInMessages()
{
    QFETCH(QString, source);
    QFETCH(bool, needsPostgres);
    // The T-SQL row asks for its own server further down, and the ODBC row needs none, so only the
    // marked rows are skipped for lack of PostgreSQL.
    if (needsPostgres)
        TERVALO_REQUIRE_POSTGRES();
    // Unusual enough not to occur in an error message by chance, which a short or common word
    // might.
    const QString secret = QStringLiteral("Zq7-secret-pw");
    QPair<QString, QStringList> entry;
    if (source == u"tds") {
        TERVALO_REQUIRE_TDS();
        entry = testsupport::tdsSource(QStringLiteral("Tds"), QStringLiteral("master"));
    } else if (source == u"odbc") {
        entry = {QStringLiteral("Tds"),
                 {QStringLiteral("Driver=FreeTDS"), QStringLiteral("Server=127.0.0.1"), QStringLiteral("Port=1"),
                  QStringLiteral("TDS_Version=7.4"), QStringLiteral("Database=") + secret}};
    } else {
        // In the echo row the password serves as user and as database name, so that the engine's
        // own message repeats it. In the other row both names are real and only the password is
        // wrong.
        entry = testsupport::postgresSource(QStringLiteral("Tds"), source == u"echo" ? secret : QStringLiteral("postgres"));
        entry.second.replaceInStrings(QRegularExpression(QStringLiteral("^Username=.*")),
                                      QStringLiteral("Username=") + (source == u"echo" ? secret : pgPasswordUser()));
    }
    testsupport::writeOdbcIni(m_dir.path(), {entry});
    TDatabase database;
    database.AliasName = QStringLiteral("Tds");
    database.DatabaseName = QStringLiteral("Tds");
    database.Params.insert(QStringLiteral("Password"), secret);
    const QString message = connectError(database);
    QVERIFY2(!message.isEmpty(), "connected unexpectedly");
    QVERIFY2(!message.contains(secret), qPrintable(message));
    // The check before it would also pass if the engine had not repeated the name at all. The
    // asterisks show that it did and that the text was masked.
    if (source == u"echo")
        QVERIFY2(message.contains(QStringLiteral("******")), qPrintable(message));
    QVERIFY(!database.Connected());
}

void TestTDatabase::lostPostgresConnection_data()
{
    QTest::addColumn<PostgresTarget>("target");
    QTest::newRow("server") << PostgresTarget::Primary;
    QTest::newRow("replica") << PostgresTarget::Replica;
    QTest::newRow("reporting role") << PostgresTarget::Reader;
}

// The server ends the back-end, as a restart does. Between two statements that costs the
// user nothing: the next statement finds the connection gone before it is sent, and runs
// on a new one. During a statement it costs that statement, with one message that says what
// happened, and the next one connects again.
void TestTDatabase::lostPostgresConnection()
{
    QFETCH(PostgresTarget, target);
    TERVALO_REQUIRE_POSTGRES_AT(target);
    testsupport::writeOdbcIni(m_dir.path(),
                              {testsupport::postgresSource(QStringLiteral("PgLost"), QStringLiteral("postgres"), target)});
    TDatabase database;
    database.AliasName = database.DatabaseName = QStringLiteral("PgLost");
    database.Params.insert(QStringLiteral("Password"), testsupport::postgresPassword(target));
    database.setConnected(true);
    TQuery backend;
    backend.setDatabaseName(QStringLiteral("PgLost"));
    backend.SQL() << QStringLiteral("select pg_backend_pid() as pid");
    backend.Open();
    // The process id identifies the session on the server: a different number later means a new
    // connection.
    const int first = backend.FieldByName(QStringLiteral("pid"))->AsInteger();

    testsupport::terminatePostgresBackend(target, first);
    // No error may come out of this Open, although the back-end is already gone. An exception here
    // would fail the test.
    backend.Close();
    backend.Open();
    const int second = backend.FieldByName(QStringLiteral("pid"))->AsInteger();
    QVERIFY(second != first);

    // Started before the statement, because Open below holds this thread until the statement ends.
    // The back-end is ended only once it is seen waiting in pg_sleep; ended earlier, it would be a
    // loss between two statements, which is the case tested above.
    std::thread ender([&] {
        if (testsupport::waitForBackendWait(target, second, QStringLiteral("PgSleep")))
            testsupport::terminatePostgresBackend(target, second);
    });
    TQuery sleeper;
    sleeper.setDatabaseName(QStringLiteral("PgLost"));
    // The 60 seconds are an upper limit for the test. If the other thread never sees the wait, the
    // statement ends normally, lost stays false and the test fails without hanging.
    sleeper.SQL() << QStringLiteral("select pg_sleep(60)");
    QString message;
    bool lost = false;
    try {
        sleeper.Open();
    } catch (const EDatabaseError &error) {
        message = error.message();
        // The type counts and not only the text: a lost connection has to be told apart from other
        // database errors by its class, which derives from EDatabaseError.
        lost = dynamic_cast<const EConnectionLost *>(&error) != nullptr;
    }
    // Joined before the first check, because a failed check returns from the function, and
    // destroying a thread that is still joinable ends the whole program.
    ender.join();
    QVERIFY2(lost, qPrintable(message));
    QCOMPARE(message, QStringLiteral("The connection to the database was lost while the statement ran "
                                     "(FATAL: terminating connection due to administrator command); the next "
                                     "statement connects again"));
    backend.Close();
    backend.Open();
    QVERIFY(backend.FieldByName(QStringLiteral("pid"))->AsInteger() != second);
}

// A connection keeps reading the file it opened. A file put in place of it by a rename is
// read from the next statement on; a file removed is said to be gone, and once a file is
// there again it is read.
void TestTDatabase::replacedSqliteFile()
{
    const QString file = m_dir.filePath(QStringLiteral("replaced.db"));
    // Makes a database file with a single row that holds the given number, so the value read later
    // tells which file it came from. The number is also part of the connection name, fixture_1 to
    // fixture_3, which keeps the fixtures apart.
    const auto make = [](const QString &path, int value) {
        const QString name = QStringLiteral("fixture_") + QString::number(value);
        {
            QSqlDatabase db = testsupport::openSqliteFixture(name, path);
            testsupport::execScript(db, QStringLiteral("create table t (a integer); insert into t values (%1)").arg(value));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    make(file, 1);
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("Replaced"), file)});
    TDatabase database;
    database.AliasName = database.DatabaseName = QStringLiteral("Replaced");
    database.setConnected(true);
    TQuery read;
    read.setDatabaseName(QStringLiteral("Replaced"));
    read.SQL() << QStringLiteral("select a from t");
    // Runs the statement again on each call. Without the Close the dataset would still hold the
    // rows of the file it read before.
    const auto value = [&read] {
        read.Close();
        read.Open();
        return read.FieldByName(QStringLiteral("a"))->AsInteger();
    };
    QCOMPARE(value(), 1);

    const QString next = m_dir.filePath(QStringLiteral("replaced.next"));
    make(next, 2);
    // std::rename puts the new file in place of the old one in a single step, whereas
    // QFile::rename refuses a target that exists. The open connection would go on reading the old
    // file, and so the value 1, unless the change is noticed.
    QVERIFY(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData()) == 0);
    QCOMPARE(value(), 2);

    QVERIFY(QFile::remove(file));
    QString message;
    try {
        // If nothing is thrown, the message stays empty and the comparison below fails, so reading
        // on from the removed file is caught too.
        value();
    } catch (const EDatabaseError &error) {
        message = error.message();
    }
    QCOMPARE(message, QStringLiteral("the database file \"%1\" is no longer there: it was removed or renamed after "
                                     "it was opened")
                          .arg(file));
    // Nobody reconnects by hand here: after the error the same TDatabase and the same query have
    // to pick up the new file by themselves.
    make(file, 3);
    QCOMPARE(value(), 3);
}

void TestTDatabase::silentServerNamedAfterTheTimeout_data()
{
    // The seconds column is the time expected in the message. The first row leaves the entry
    // without a timeout and so tests the default of 5; the second sets 2 in the entry.
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("timeoutEntry");
    QTest::addColumn<int>("seconds");
    QTest::newRow("PostgreSQL, a few seconds unless told") << "PostgreSQL Unicode" << "" << 5;
    QTest::newRow("PostgreSQL, as the data source says") << "PostgreSQL Unicode" << "ConnectTimeout=2" << 2;
}

// A server whose machine answers and whose database does not: connecting gives up after
// the time allowed and says which server it waited for.
void TestTDatabase::silentServerNamedAfterTheTimeout()
{
    QFETCH(QString, driver);
    QFETCH(QString, timeoutEntry);
    QFETCH(int, seconds);
    // Takes the connection and then says nothing.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QStringList entry{QStringLiteral("Driver=") + driver, QStringLiteral("Server=127.0.0.1"),
                      QStringLiteral("Port=") + QString::number(silent.serverPort()), QStringLiteral("Database=shop"),
                      QStringLiteral("Username=shop"), QStringLiteral("TDS_Version=7.4")};
    if (!timeoutEntry.isEmpty())
        entry << timeoutEntry;
    // A file of its own: the driver manager keeps what it read of a file it has seen.
    QTemporaryDir dir;
    testsupport::writeOdbcIni(dir.path(), {{QStringLiteral("Silent"), entry}});
    TDatabase database;
    database.AliasName = QStringLiteral("Silent");
    database.DatabaseName = QStringLiteral("Silent");
    database.Params.insert(QStringLiteral("Password"), QStringLiteral("pw"));
    QElapsedTimer waited;
    waited.start();
    // The clock is read right before and right after connecting, so writing the ini is not
    // counted. The limit below leaves four seconds above the longer of the two timeouts for a slow
    // machine.
    const QString message = connectError(database);
    const qint64 elapsed = waited.elapsed();
    QVERIFY2(message.startsWith(QStringLiteral("the database server 127.0.0.1")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral(" did not answer within %1 seconds").arg(seconds)), qPrintable(message));
    // Before, every silent server held the caller for ten seconds.
    QVERIFY2(elapsed < 9000, qPrintable(QString::number(elapsed)));
    QVERIFY(!database.Connected());
}

// Runs the tests with a QCoreApplication and without a display. The moc file is included because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTDatabase)
#include "tst_tdatabase.moc"
