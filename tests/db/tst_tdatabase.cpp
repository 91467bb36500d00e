#include "platform/db/SqlDialect.h"
#include "platform/db/TDatabase.h"
#include "platform/db/TQuery.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(DataSourceInfo::Engine)

namespace {

QString pgPasswordUser() { return qEnvironmentVariable("TERVALO_PGPWUSER", QStringLiteral("tervalo")); }
QString pgPassword() { return qEnvironmentVariable("TERVALO_PGPASSWORD", QStringLiteral("tervalo-secret")); }

// The message of connecting, or an empty text when it connected.
QString connectError(TDatabase &database)
{
    try {
        database.setConnected(true);
    } catch (const EDatabaseError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestTDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolves_data();
    void resolves();
    void unknownAliasRaises_data();
    void unknownAliasRaises();
    void sqliteIsReadOnly();
    void missingSqliteFileIsNotCreated();
    void registersUnderItsName();
    void postgresWithPassword();
    void tdsUserFromTheDataSource_data();
    void tdsUserFromTheDataSource();
    void tdsWithoutUserFails();
    void tdsPasswordWithSeparators();
    void passwordNeverInMessages_data();
    void passwordNeverInMessages();

private:
    QTemporaryDir m_dir;
};

void TestTDatabase::resolves_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<DataSourceInfo::Engine>("engine");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("library");

    QTest::newRow("SQLite3 by name") << QStringList{"Driver=SQLite3", "Database=/data/shop.db"}
                                     << DataSourceInfo::Engine::Sqlite << "/data/shop.db" << "" << 0 << ""
                                     << "libsqlite3odbc.so";
    QTest::newRow("SQLite3 by library path")
        << QStringList{"Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "Database=/data/shop.db"}
        << DataSourceInfo::Engine::Sqlite << "/data/shop.db" << "" << 0 << ""
        << "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
    QTest::newRow("PostgreSQL with our keys")
        << QStringList{"Driver=PostgreSQL Unicode", "Servername=db.local", "Port=5433", "Database=shop", "Username=clerk"}
        << DataSourceInfo::Engine::PostgreSql << "shop" << "db.local" << 5433 << "clerk" << "psqlodbcw.so";
    QTest::newRow("PostgreSQL with psqlodbc keys")
        << QStringList{"Driver=PostgreSQL ANSI", "Server=10.0.0.2", "Database=shop", "UserName=clerk"}
        << DataSourceInfo::Engine::PostgreSql << "shop" << "10.0.0.2" << 5432 << "clerk" << "psqlodbca.so";
    QTest::newRow("PostgreSQL with User") << QStringList{"Driver=PostgreSQL Unicode", "Server=h", "Database=d", "User=u"}
                                          << DataSourceInfo::Engine::PostgreSql << "d" << "h" << 5432 << "u"
                                          << "psqlodbcw.so";
    QTest::newRow("SQL Server through FreeTDS")
        << QStringList{"Driver=FreeTDS", "Server=mssql.local", "Database=shop"} << DataSourceInfo::Engine::Odbc
        << "shop" << "mssql.local" << 0 << "" << "libtdsodbc.so";
    // The SQLite 2 driver reads another file format than Qt's SQLite.
    QTest::newRow("SQLite 2 stays ODBC") << QStringList{"Driver=SQLite", "Database=/data/old.db"}
                                         << DataSourceInfo::Engine::Odbc << "/data/old.db" << "" << 0 << ""
                                         << "libsqliteodbc.so";
}

void TestTDatabase::resolves()
{
    QFETCH(QStringList, lines);
    QFETCH(DataSourceInfo::Engine, engine);
    QFETCH(QString, database);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, library);
    // Rewritten for every row: unixODBC must read the current file, not a remembered one.
    testsupport::writeOdbcIni(m_dir.path(), {{QStringLiteral("Shop"), lines}, {QStringLiteral("Other"), {"Driver=SQLite3"}}});
    const DataSourceInfo info = resolveDataSource(QStringLiteral("shop"));
    QCOMPARE(info.engine, engine);
    QCOMPARE(info.driver, lines.first().mid(7));
    QCOMPARE(info.database, database);
    QCOMPARE(info.host, host);
    if (engine != DataSourceInfo::Engine::Sqlite && engine != DataSourceInfo::Engine::Odbc)
        QCOMPARE(info.port, port);
    QCOMPARE(info.user, user);
    QCOMPARE(info.driverLibrary, library);
}

void TestTDatabase::unknownAliasRaises_data()
{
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
    database.Params.insert(QStringLiteral("Password"), QStringLiteral("pw"));
    const QString message = connectError(database);
    QVERIFY2(message.contains(QStringLiteral("data source name not found"), Qt::CaseInsensitive), qPrintable(message));
    QVERIFY(!database.Connected());
}

void TestTDatabase::sqliteIsReadOnly()
{
    const QString file = m_dir.filePath(QStringLiteral("ro.db"));
    {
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
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("Typo"), file),
                                             {QStringLiteral("NoFile"), {QStringLiteral("Driver=SQLite3")}}});
    for (const QString alias : {QStringLiteral("Typo"), QStringLiteral("NoFile")}) {
        TDatabase database;
        database.AliasName = alias;
        database.DatabaseName = alias;
        QVERIFY(!connectError(database).isEmpty());
        QVERIFY(!database.Connected());
    }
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
    failed.AliasName = QStringLiteral("NoSuchSource");
    failed.DatabaseName = QStringLiteral("Named");
    QVERIFY(!connectError(failed).isEmpty());
    auto database = std::make_unique<TDatabase>();
    database->AliasName = QStringLiteral("Named");
    database->DatabaseName = QStringLiteral("Named");
    database->setConnected(true);
    QCOMPARE(TDatabase::find(QStringLiteral("NAMED")), database.get());
    QVERIFY(QSqlDatabase::contains(QStringLiteral("Named")));
    // Disconnected, a dataset connects it again by itself, without asking anyone.
    database->setConnected(false);
    TQuery query;
    query.setDatabaseName(QStringLiteral("Named"));
    query.SQL() << QStringLiteral("select 1 as one");
    query.Open();
    QVERIFY(database->Connected());
    database.reset();
    QCOMPARE(TDatabase::find(QStringLiteral("Named")), &failed);
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("Named")));
}

void TestTDatabase::postgresWithPassword()
{
    TERVALO_REQUIRE_POSTGRES();
    QPair<QString, QStringList> source = testsupport::postgresSource(QStringLiteral("PgShop"), QStringLiteral("postgres"));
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
    query.SQL() << QStringLiteral("select current_user as who, 'A' ilike 'a' as folded");
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("who"))->AsString(), pgPasswordUser());
    QCOMPARE(query.FieldByName(QStringLiteral("folded"))->Value().toBool(), true);

    // Dropped meanwhile, the connection comes back with the password it was given.
    database.setConnected(false);
    query.Close();
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("who"))->AsString(), pgPasswordUser());
}

// FreeTDS reads no user name from the data source: the connection takes it from the entry,
// under any of the keys the drivers use, and the password only from the host block.
void TestTDatabase::tdsUserFromTheDataSource_data()
{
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
    query.Close();
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("quoted"))->AsString(), QStringLiteral("x"));
}

void TestTDatabase::tdsWithoutUserFails()
{
    TERVALO_REQUIRE_TDS();
    QPair<QString, QStringList> source = testsupport::tdsSource(QStringLiteral("NoUser"), QStringLiteral("master"));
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
    const QString login = QStringLiteral("tvsep%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("P;w}x={ 2'");
    QSqlDatabase admin = testsupport::openTdsFixture(QStringLiteral("admin"), QStringLiteral("master"));
    {
        QSqlQuery create = testsupport::fixtureQuery(admin);
        if (!create.exec(QStringLiteral("create login %1 with password = '%2'").arg(login, QString(password).replace(u'\'', QStringLiteral("''")))))
            QSKIP(qPrintable(QStringLiteral("this server lets the test user create no login: ") + create.lastError().text()));
    }
    const auto dropLogin = qScopeGuard([&] {
        testsupport::fixtureQuery(admin).exec(QStringLiteral("drop login ") + login);
        admin.close();
    });
    QPair<QString, QStringList> source = testsupport::tdsSource(QStringLiteral("Separators"), QStringLiteral("master"));
    source.second.replaceInStrings(QRegularExpression(QStringLiteral("^UID=.*")), QStringLiteral("UID=") + login);
    testsupport::writeOdbcIni(m_dir.path(), {source});
    {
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

void TestTDatabase::passwordNeverInMessages_data()
{
    QTest::addColumn<QString>("source"); // which data source the password goes to
    QTest::addColumn<bool>("needsPostgres");
    QTest::newRow("wrong password") << "wrong" << true;
    // Engines repeat names they could not find; here the name is the password itself.
    QTest::newRow("engine echoes the secret") << "echo" << true;
    QTest::newRow("ODBC server unreachable") << "odbc" << false;
    QTest::newRow("T-SQL wrong password") << "tds" << false;
}

void TestTDatabase::passwordNeverInMessages()
{
    QFETCH(QString, source);
    QFETCH(bool, needsPostgres);
    if (needsPostgres)
        TERVALO_REQUIRE_POSTGRES();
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
    if (source == u"echo")
        QVERIFY2(message.contains(QStringLiteral("******")), qPrintable(message));
    QVERIFY(!database.Connected());
}

QTEST_GUILESS_MAIN(TestTDatabase)
#include "tst_tdatabase.moc"
