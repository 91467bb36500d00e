#pragma once
// What the tests of every layer share: data sources in a temporary odbc.ini, the addresses of
// the throwaway PostgreSQL server and the Transact-SQL server and the engines, fixture
// connections and the host's tables.
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSqlDatabase;
class QSqlQuery;
class QStandardItem;
class TDatabase;

namespace testsupport {

// Where a PostgreSQL test connects: the test server itself, its hot-standby replica, or the
// server under the reporting role, whose transactions are read-only and which may only read
// the tables granted to it (grantReader).
enum class PostgresTarget { Primary, Replica, Reader };

// Writes odbc.ini into folder and points unixODBC at it (ODBCINI, ODBCSYSINI). Each entry
// is a data source name and its key=value lines.
void writeOdbcIni(const QString &folder, const QList<QPair<QString, QStringList>> &sources);
QPair<QString, QStringList> sqliteSource(const QString &dsn, const QString &file);
QPair<QString, QStringList> postgresSource(const QString &dsn, const QString &database,
                                           PostgresTarget target = PostgresTarget::Primary);

// The throwaway PostgreSQL server that scripts/pg-test-cluster started (TERVALO_PGHOST,
// TERVALO_PGPORT, TERVALO_PGUSER), its replica (TERVALO_PGREPLICAPORT) and reporting role
// (TERVALO_PGREADUSER, TERVALO_PGREADPASSWORD). Without them a test fails under CI and is
// skipped elsewhere.
bool postgresAvailable(PostgresTarget target = PostgresTarget::Primary);
QString postgresHost();
int postgresPort(PostgresTarget target = PostgresTarget::Primary);
QString postgresUser(PostgresTarget target = PostgresTarget::Primary);
// The password the plug-in connects with: the reporting role's, else none (trusted).
QString postgresPassword(PostgresTarget target);
// Creates a fresh, empty database on that server and returns its name.
QString createPostgresDatabase(const QString &prefix);

// The Transact-SQL server that ../shared/tds-server/tds-test-server started, or a SQL
// Server of one's own named the same way (TERVALO_TDSHOST, TERVALO_TDSPORT, TERVALO_TDSUSER,
// TERVALO_TDSPASSWORD, TERVALO_TDSDATABASE for the database to create others from).
// Without it a test fails under CI and is skipped elsewhere.
bool tdsAvailable();
QString tdsHost();
int tdsPort();
QString tdsUser();
QString tdsPassword();
// The login of that server that may only read: SELECT on the report's eleven tables of each
// database granted to it (grantTdsReader), nothing else (TERVALO_TDSREADUSER,
// TERVALO_TDSREADPASSWORD; the tests create it).
QString tdsReaderUser();
QString tdsReaderPassword();
// A FreeTDS data source of that server, as a user would write it: the user name in UID,
// no password; for the reading login with ReadOnly=Yes.
QPair<QString, QStringList> tdsSource(const QString &dsn, const QString &database, bool reader = false);
// Lets the reading login read the report's tables of the database as they are now: its
// login made once, a user in the database, SELECT on those of the eleven tables that are there
// and on the fixture's own tables named (which a test reads, not the report).
void grantTdsReader(const QString &database, const QStringList &fixtureTables = {});
// Creates a fresh, empty database on that server and returns its name.
QString createTdsDatabase(const QString &prefix);

// The engines the tests run on: SQLite, one database of the PostgreSQL test server read
// directly, on its replica, and under the reporting role, and one of the Transact-SQL server
// read by its owner and by the login that may only read, through a data source with
// ReadOnly=Yes.
enum class Engine { Sqlite, PostgreSql, PostgreSqlReplica, PostgreSqlReader, TransactSql, TransactSqlReader };
// Every engine in that order, for the rows of data-driven tests.
const QList<Engine> &allEngines();
// The name a test row begins with: "SQLite", "PostgreSQL", "PostgreSQL replica", ...
QString engineName(Engine engine);
bool engineAvailable(Engine engine); // SQLite always
PostgresTarget postgresTarget(Engine engine); // Primary for the others
bool isPostgres(Engine engine);
bool isTransactSql(Engine engine);
// What a test needs of a server engine: a fresh database (the same one for each PostgreSQL
// engine: the replica and the reader see the server's), its data source entry, a fixture
// connection to it (on PostgreSQL the server's), and the password the host block carries for
// it (empty where the login needs none).
QString createServerDatabase(Engine engine, const QString &prefix);
QPair<QString, QStringList> serverSource(Engine engine, const QString &dsn, const QString &database);
QSqlDatabase openServerFixture(Engine engine, const QString &connectionName, const QString &database);
QString serverPassword(Engine engine);
// The host's tables in the engine's own types.
QStringList hostSchema(Engine engine);

// Lets the reporting role read every table of the database as it is now, and nothing else:
// not even temporary objects, which every role may make by default.
void grantReader(const QString &database);
// Returns once the replica has replayed everything the server committed before the call;
// false when it has not within a minute.
bool waitForReplica();

// The server's number for the back-end that serves db (pg_backend_pid()).
int postgresBackend(const QSqlDatabase &db);
// Ends that back-end of target's server from a superuser connection of its own, as an
// administrator or a restart would, and returns once it is gone; a client of it learns so
// only when it next reads from the server. Callable from any thread.
void terminatePostgresBackend(PostgresTarget target, int pid);
// Returns once that back-end waits for an event of that name or type ("PgSleep", "Lock");
// false when it has not within a minute. Callable from any thread.
bool waitForBackendWait(PostgresTarget target, int pid, const QString &event);
// The same for whichever connections of the caller's use a database of its own: every
// back-end on that database but the caller's, and the first that waits for the event (0
// when none has within a minute).
void terminateBackendsOn(PostgresTarget target, const QString &database);
int backendWaitingOn(PostgresTarget target, const QString &database, const QString &event);

// A direct Qt connection for preparing fixtures, separate from the plug-in's; as the
// superuser, on the server unless the replica is asked for.
QSqlDatabase openSqliteFixture(const QString &connectionName, const QString &file);
QSqlDatabase openPostgresFixture(const QString &connectionName, const QString &database,
                                 PostgresTarget target = PostgresTarget::Primary);
QSqlDatabase openTdsFixture(const QString &connectionName, const QString &database);
// A statement on a fixture connection. Forward-only: a scrollable one would be a server
// cursor on SQL Server, which takes queries only.
QSqlQuery fixtureQuery(const QSqlDatabase &db);
// Runs statements separated by ";" lines; fails the test on an error.
void execScript(QSqlDatabase &db, const QString &script);

// Creates the host's tables in a new SQLite file.
void createHostSchema(QSqlDatabase &db);

// A fresh database of one engine: an SQLite file in a folder, or a database of its own on
// the engine's test server. Fixture statements run through a connection of their own (for the
// replica and the reader, on the server, then granted and replayed); the plug-in reaches it
// through an alias (connectPluginDatabase).
class EngineDatabase {
public:
    // The server engines need their server (TERVALO_REQUIRE_ENGINE() before making one).
    EngineDatabase(Engine engine, const QString &folder, const QString &name);
    Engine engine() const { return m_engine; }
    // Runs each statement; a failure ends the test program with the engine's message.
    void exec(const QStringList &statements) const;
    QPair<QString, QStringList> source(const QString &alias) const;
    const QString &folder() const { return m_folder; }

private:
    Engine m_engine;
    QString m_folder;
    QString m_location; // the SQLite file, or the server's database
};

// The engines as the global data of a test, so that each of its functions runs on each;
// TERVALO_SKIP_ENGINE_WITHOUT_SERVER() in init() skips (or fails under CI) those whose server
// is missing.
void engineGlobalData();
Engine currentEngine();
#define TERVALO_SKIP_ENGINE_WITHOUT_SERVER() TERVALO_REQUIRE_ENGINE(testsupport::currentEngine())

// A database on an SQLite file reached through the alias, for tests below the plug-in; the
// odbc.ini goes into folder. Datasets attach to it by the alias.
std::unique_ptr<TDatabase> connectDatabase(const QString &folder, const QString &alias, const QString &file);

// A tree as indented lines: one blank per level, children in their order under each parent.
QStringList describeTree(const QStandardItem *root);

// An exact decimal as the tests write their expected rows: no trailing zeros after the
// point, no point without decimals, and "0" for a negative zero ("12.5", "-3", "0").
QString decimalText(const QVariant &value);
// A measure of a compared or grouped result: null as "-", a change in percent with its two
// decimals, any other decimal as decimalText writes it.
QString measureText(const QVariant &value);

} // namespace testsupport

Q_DECLARE_METATYPE(testsupport::PostgresTarget)
Q_DECLARE_METATYPE(testsupport::Engine)

// Fails under CI and skips elsewhere when the PostgreSQL test server, or the replica or
// reporting role of target, is not there.
#define TERVALO_REQUIRE_POSTGRES_AT(target)                                                        \
    do {                                                                                           \
        if (!testsupport::postgresAvailable(target)) {                                             \
            if (qEnvironmentVariableIsSet("CI"))                                                   \
                QFAIL("the PostgreSQL test server is not running (scripts/pg-test-cluster)");      \
            QSKIP("the PostgreSQL test server is not running (scripts/pg-test-cluster)");          \
        }                                                                                          \
    } while (false)
#define TERVALO_REQUIRE_POSTGRES() TERVALO_REQUIRE_POSTGRES_AT(testsupport::PostgresTarget::Primary)

#define TERVALO_TDS_MISSING                                                                        \
    "the Transact-SQL test server is not running: scripts/run-tests starts it, or "                \
    "eval \"$(../shared/tds-server/tds-test-server start)\"; a SQL Server of your own through "    \
    "TERVALO_TDSHOST, TERVALO_TDSPORT, TERVALO_TDSUSER, TERVALO_TDSPASSWORD"

// Fails under CI and skips elsewhere when the Transact-SQL test server is not running.
#define TERVALO_REQUIRE_TDS()                                                                      \
    do {                                                                                           \
        if (!testsupport::tdsAvailable()) {                                                        \
            if (qEnvironmentVariableIsSet("CI"))                                                   \
                QFAIL(TERVALO_TDS_MISSING);                                                        \
            QSKIP(TERVALO_TDS_MISSING);                                                            \
        }                                                                                          \
    } while (false)

// The same for the server an engine needs; nothing for SQLite.
#define TERVALO_REQUIRE_ENGINE(engine)                                                             \
    do {                                                                                           \
        if (testsupport::isTransactSql(engine))                                                    \
            TERVALO_REQUIRE_TDS();                                                                 \
        else if ((engine) != testsupport::Engine::Sqlite)                                          \
            TERVALO_REQUIRE_POSTGRES_AT(testsupport::postgresTarget(engine));                      \
    } while (false)
