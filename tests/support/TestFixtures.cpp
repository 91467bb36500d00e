/*
 * Prepares the databases that tests run against: it writes ODBC sources, makes databases on
 * SQLite, PostgreSQL or a T-SQL server, fills them, and watches or ends PostgreSQL back-ends.
 * EngineDatabase ties the steps together: its constructor makes the database, exec fills it
 * through a connection that may write, and source describes how a test then connects, which for a
 * reader or replica is another user or port. Server addresses and logins come from TERVALO_
 * environment variables, read anew at each call. The open functions end the program through qFatal
 * when they fail, so a connection they return is open.
 */
#include "support/TestFixtures.h"

#include "host/HostSchema.h"
#include "db/Decimal.h"
#include "db/TDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItem>
#include <QTest>
#include <QThread>
#include <QUuid>

namespace testsupport {

// Each call truncates odbc.ini in the folder and points ODBCINI at it, so all sources a test needs
// at one time must be passed together. A source becomes a section: the name "shop" with the line
// "Driver=SQLite3" gives "[shop]", that line, and a blank line.
void writeOdbcIni(const QString &folder, const QList<QPair<QString, QStringList>> &sources)
{
    QFile file(QDir(folder).filePath(QStringLiteral("odbc.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const auto &source : sources) {
        file.write("[" + source.first.toUtf8() + "]\n");
        for (const QString &line : source.second)
            file.write(line.toUtf8() + "\n");
        file.write("\n");
    }
    // Closing flushes the text to disk before ODBCINI names the file, so a reader that follows the
    // variable finds it complete.
    file.close();
    qputenv("ODBCINI", file.fileName().toUtf8());
    // The system driver list stays the installed one, so that Driver names resolve.
    if (!qEnvironmentVariableIsSet("ODBCSYSINI"))
        qputenv("ODBCSYSINI", "/etc");
}

QPair<QString, QStringList> sqliteSource(const QString &dsn, const QString &file)
{
    return {dsn, {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + file}};
}

// The target decides port and user, while the host is the same for all three. No password is
// written into the source; whoever connects has to supply the one from postgresPassword.
QPair<QString, QStringList> postgresSource(const QString &dsn, const QString &database, PostgresTarget target)
{
    return {dsn,
            {QStringLiteral("Driver=PostgreSQL Unicode"), QStringLiteral("Servername=") + postgresHost(),
             QStringLiteral("Port=") + QString::number(postgresPort(target)), QStringLiteral("Database=") + database,
             QStringLiteral("Username=") + postgresUser(target)}};
}

bool postgresAvailable(PostgresTarget target)
{
    // Host and port must both be set explicitly. The fallbacks in postgresHost and postgresPort do
    // not count as a server being there, so a machine without these variables reports none.
    if (!qEnvironmentVariableIsSet("TERVALO_PGHOST") || !qEnvironmentVariableIsSet("TERVALO_PGPORT"))
        return false;
    switch (target) {
    case PostgresTarget::Primary:
        return true;
    case PostgresTarget::Replica:
        return qEnvironmentVariableIsSet("TERVALO_PGREPLICAPORT");
    case PostgresTarget::Reader:
        return qEnvironmentVariableIsSet("TERVALO_PGREADUSER");
    }
    return false;
}

QString postgresHost() { return qEnvironmentVariable("TERVALO_PGHOST", QStringLiteral("127.0.0.1")); }

int postgresPort(PostgresTarget target)
{
    // Only the replica listens on a port of its own. The reader is another user on the primary, so
    // it shares the primary's port.
    if (target == PostgresTarget::Replica)
        return qEnvironmentVariable("TERVALO_PGREPLICAPORT", QStringLiteral("5433")).toInt();
    return qEnvironmentVariable("TERVALO_PGPORT", QStringLiteral("5432")).toInt();
}

QString postgresUser(PostgresTarget target)
{
    if (target == PostgresTarget::Reader)
        return qEnvironmentVariable("TERVALO_PGREADUSER", QStringLiteral("tervalo_reader"));
    return qEnvironmentVariable("TERVALO_PGUSER", QStringLiteral("postgres"));
}

QString postgresPassword(PostgresTarget target)
{
    return target == PostgresTarget::Reader ? qEnvironmentVariable("TERVALO_PGREADPASSWORD") : QString();
}

QString createPostgresDatabase(const QString &prefix)
{
    // The name goes into the statement unquoted, and PostgreSQL folds such names to lower case.
    // Lowering the prefix here keeps the returned name equal to the stored one, which matters
    // where it is compared with datname. The prefix "Shop" gives "shop_" and 12 hex digits, 17
    // characters in all; it must itself be a plain identifier.
    const QString name = prefix.toLower() + QStringLiteral("_")
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
    {
        QSqlDatabase admin = openPostgresFixture(QStringLiteral("tervalo_pg_admin"), QStringLiteral("postgres"));
        QSqlQuery query(admin);
        if (!query.exec(QStringLiteral("create database ") + name))
            qFatal("create database failed: %s", qPrintable(query.lastError().text()));
        admin.close();
    }
    // The connection may be removed only after the query and the database handle are gone, hence
    // the block above. Qt otherwise warns that the connection is still in use. The other helpers
    // that open a connection for a short time use the same shape.
    QSqlDatabase::removeDatabase(QStringLiteral("tervalo_pg_admin"));
    return name;
}

QSqlQuery fixtureQuery(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    // This has to be set before the statement runs. The rows can then be walked only once and
    // forwards, with next().
    query.setForwardOnly(true);
    return query;
}

bool tdsAvailable()
{
    return qEnvironmentVariableIsSet("TERVALO_TDSHOST") && qEnvironmentVariableIsSet("TERVALO_TDSPORT");
}

QString tdsHost() { return qEnvironmentVariable("TERVALO_TDSHOST", QStringLiteral("127.0.0.1")); }
int tdsPort() { return qEnvironmentVariable("TERVALO_TDSPORT", QStringLiteral("1433")).toInt(); }
QString tdsUser() { return qEnvironmentVariable("TERVALO_TDSUSER"); }
QString tdsPassword() { return qEnvironmentVariable("TERVALO_TDSPASSWORD"); }

QString tdsReaderUser() { return qEnvironmentVariable("TERVALO_TDSREADUSER", QStringLiteral("tervalo_tdsreader")); }
QString tdsReaderPassword() { return qEnvironmentVariable("TERVALO_TDSREADPASSWORD", QStringLiteral("Rd_pw_0425")); }

QPair<QString, QStringList> tdsSource(const QString &dsn, const QString &database, bool reader)
{
    QStringList entries{QStringLiteral("Driver=FreeTDS"), QStringLiteral("Server=") + tdsHost(),
                        QStringLiteral("Port=") + QString::number(tdsPort()), QStringLiteral("Database=") + database,
                        QStringLiteral("TDS_Version=7.4"), QStringLiteral("ClientCharset=UTF-8"),
                        QStringLiteral("UID=") + (reader ? tdsReaderUser() : tdsUser())};
    // The reader differs from the normal source in its user and in this entry. As with PostgreSQL,
    // the password is left out of the source.
    if (reader)
        entries << QStringLiteral("ReadOnly=Yes");
    return {dsn, entries};
}

namespace {

// One connection to the server's own database for the whole test program: each QODBC login
// to the test server takes half a second (Qt asks the server for its types, which Babelfish
// answers slowly), so fixtures that make and fill databases share it.
QSqlDatabase tdsAdmin()
{
    const QString name = QStringLiteral("tervalo_tds_admin");
    if (QSqlDatabase::contains(name)) {
        // The false keeps Qt from reopening a closed connection on its own, so the test below sees
        // its real state. The connection's current database is state shared by all users of
        // tdsAdmin: whoever changes it with "use" must change it back.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
        QSqlDatabase::removeDatabase(name);
    }
    return openTdsFixture(name, qEnvironmentVariable("TERVALO_TDSDATABASE", QStringLiteral("master")));
}

void tdsAdminExec(const QString &statement)
{
    QSqlQuery query = fixtureQuery(tdsAdmin());
    if (!query.exec(statement))
        qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
}

// A statement that another test program may run at the same moment (making the same
// login): when it fails, what it makes being there by then counts as done, whatever the
// server called the clash ("already exists", or a duplicate key of its catalogue).
void tdsAdminExecOnce(const QString &statement, const QString &madeQuery)
{
    QSqlQuery query = fixtureQuery(tdsAdmin());
    if (query.exec(statement))
        return;
    // The text is kept before the second query runs, so that a real failure is reported with its
    // first cause. If two programs both find the login missing and both create it, the slower one
    // gets an error, finds the row through madeQuery and carries on.
    const QString error = query.lastError().text();
    QSqlQuery made = fixtureQuery(tdsAdmin());
    if (made.exec(madeQuery) && made.next())
        return;
    qFatal("%s: %s", qPrintable(statement), qPrintable(error));
}

} // namespace

// Lets the reader select from those report and fixture tables that the database already has. A
// table created later is not covered, so this must run after the tables are made, and again after
// more are added. Repeating it does no harm to the login or user, as both are created only if
// missing.
void grantTdsReader(const QString &database, const QStringList &fixtureTables)
{
    static const QStringList reportTables{
        QStringLiteral("Important"), QStringLiteral("syscolor"),   QStringLiteral("dept"),
        QStringLiteral("customer"),  QStringLiteral("ssort"),      QStringLiteral("goods"),
        QStringLiteral("barincode"), QStringLiteral("sptoxs"),     QStringLiteral("sptoxsitem"),
        QStringLiteral("spTuiHuo"),  QStringLiteral("spTuiHuoitem")};
    const QString reader = tdsReaderUser();
    const QString loginThere = QStringLiteral("select name from sys.server_principals where name = '%1'").arg(reader);
    tdsAdminExecOnce(QStringLiteral("if not exists (%1) create login %2 with password = '%3'")
                         .arg(loginThere, reader, tdsReaderPassword()),
                     loginThere);
    // The login belongs to the whole server, but the user and the grants belong to one database,
    // so the shared connection has to move there first. The guard moves it back on return.
    tdsAdminExec(QStringLiteral("use ") + database);
    const auto back = qScopeGuard(
        [] { tdsAdminExec(QStringLiteral("use ") + qEnvironmentVariable("TERVALO_TDSDATABASE", QStringLiteral("master"))); });
    tdsAdminExec(QStringLiteral("if not exists (select name from sys.database_principals where name = '%1') "
                                "create user %1 for login %1")
                     .arg(reader));
    QStringList present;
    {
        // The names are read to the end and the query is dropped before the grants run on the same
        // connection. They are trimmed and lowered so that "spTuiHuo" matches however the server
        // stores its case.
        QSqlQuery tables = fixtureQuery(tdsAdmin());
        if (!tables.exec(QStringLiteral("select name from sysobjects where type = 'U'")))
            qFatal("tables of %s: %s", qPrintable(database), qPrintable(tables.lastError().text()));
        while (tables.next())
            present << tables.value(0).toString().trimmed().toLower();
    }
    // Tables that are not there are passed over, because a grant on a missing table would fail and
    // tdsAdminExec would end the program.
    for (const QString &table : reportTables + fixtureTables)
        if (present.contains(table.toLower()))
            tdsAdminExec(QStringLiteral("grant select on %1 to %2").arg(table, reader));
}

QString createTdsDatabase(const QString &prefix)
{
    const QString name = prefix.toLower() + QStringLiteral("_")
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // The test server makes a database by changing rows of its own catalogue, and refuses one
    // while another session's creation changes the same rows ("tuple concurrently updated"),
    // or drops a login it is walking through ('role "..." does not exist'): test programs
    // run side by side, so such a refusal is tried again.
    for (int attempt = 1;; ++attempt) {
        QSqlQuery query = fixtureQuery(tdsAdmin());
        if (query.exec(QStringLiteral("create database ") + name))
            return name;
        const QString error = query.lastError().text();
        // Only these refusals are worth another try. Any other error ends the program at the first
        // attempt.
        const bool clash = error.contains(QStringLiteral("concurrently"))
                           || (error.contains(QStringLiteral("role")) && error.contains(QStringLiteral("does not exist")));
        if (!clash || attempt == 50)
            qFatal("create database %s: %s", qPrintable(name), qPrintable(error));
        // The pause is random, 20 to 99 ms, so that programs that collided do not collide again in
        // step. Attempt 50 is the last, which leaves at most 49 pauses, or just under 5 seconds of
        // sleep.
        QThread::msleep(20 + QRandomGenerator::global()->bounded(80));
    }
}

QSqlDatabase openSqliteFixture(const QString &connectionName, const QString &file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(file);
    if (!db.open())
        qFatal("cannot open %s: %s", qPrintable(file), qPrintable(db.lastError().text()));
    return db;
}

const QList<Engine> &allEngines()
{
    // The order here is the order of the rows in engineGlobalData, and an engine missing from this
    // list is not tested through those rows.
    static const QList<Engine> engines{Engine::Sqlite, Engine::PostgreSql, Engine::PostgreSqlReplica,
                                       Engine::PostgreSqlReader, Engine::TransactSql, Engine::TransactSqlReader};
    return engines;
}

QString engineName(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite:
        return QStringLiteral("SQLite");
    case Engine::PostgreSql:
        return QStringLiteral("PostgreSQL");
    case Engine::PostgreSqlReplica:
        return QStringLiteral("PostgreSQL replica");
    case Engine::PostgreSqlReader:
        return QStringLiteral("PostgreSQL reader");
    case Engine::TransactSqlReader:
        return QStringLiteral("T-SQL reader");
    case Engine::TransactSql:
        break;
    }
    return QStringLiteral("T-SQL");
}

bool engineAvailable(Engine engine)
{
    // Both T-SQL engines need only the server, since grantTdsReader creates the reader's login
    // when it is missing. The PostgreSQL reader is different: its role is not created here, so
    // postgresAvailable asks for a variable that names it.
    if (isTransactSql(engine))
        return tdsAvailable();
    return engine == Engine::Sqlite || postgresAvailable(postgresTarget(engine));
}

bool isPostgres(Engine engine)
{
    return engine == Engine::PostgreSql || engine == Engine::PostgreSqlReplica || engine == Engine::PostgreSqlReader;
}

bool isTransactSql(Engine engine) { return engine == Engine::TransactSql || engine == Engine::TransactSqlReader; }

QString createServerDatabase(Engine engine, const QString &prefix)
{
    // SQLite has no server, and the choice below would send it to the T-SQL branch. Callers must
    // handle it before they get here, as EngineDatabase does; the same holds for serverSource and
    // openServerFixture.
    Q_ASSERT(engine != Engine::Sqlite);
    return isPostgres(engine) ? createPostgresDatabase(prefix) : createTdsDatabase(prefix);
}

QPair<QString, QStringList> serverSource(Engine engine, const QString &dsn, const QString &database)
{
    Q_ASSERT(engine != Engine::Sqlite);
    return isPostgres(engine) ? postgresSource(dsn, database, postgresTarget(engine))
                              : tdsSource(dsn, database, engine == Engine::TransactSqlReader);
}

QSqlDatabase openServerFixture(Engine engine, const QString &connectionName, const QString &database)
{
    Q_ASSERT(engine != Engine::Sqlite);
    // The engine chooses only the kind of server. A reader or replica engine gets the same
    // connection as its plain engine, because fixtures have to write.
    return isPostgres(engine) ? openPostgresFixture(connectionName, database) : openTdsFixture(connectionName, database);
}

QString serverPassword(Engine engine)
{
    if (engine == Engine::TransactSqlReader)
        return tdsReaderPassword();
    return engine == Engine::TransactSql ? tdsPassword() : postgresPassword(postgresTarget(engine));
}

QStringList hostSchema(Engine engine)
{
    return hostSchemaStatements(isTransactSql(engine) ? HostSchemaDialect::TransactSql
                                                              : HostSchemaDialect::Standard);
}

PostgresTarget postgresTarget(Engine engine)
{
    switch (engine) {
    case Engine::PostgreSqlReplica:
        return PostgresTarget::Replica;
    case Engine::PostgreSqlReader:
        return PostgresTarget::Reader;
    // Engines that are not PostgreSQL are mapped to Primary just to give every engine an answer;
    // callers check isPostgres or engineAvailable where the difference matters.
    case Engine::Sqlite:
    case Engine::PostgreSql:
    case Engine::TransactSql:
    case Engine::TransactSqlReader:
        break;
    }
    return PostgresTarget::Primary;
}

void grantReader(const QString &database)
{
    const QString connectionName = QStringLiteral("tervalo_pg_grant");
    {
        QSqlDatabase db = openPostgresFixture(connectionName, database);
        const QString reader = postgresUser(PostgresTarget::Reader);
        // The revokes take away what every role inherits from public, so the reader can create
        // neither temporary tables nor tables in the public schema. The grant covers only tables
        // that exist at this moment, so it must follow their creation and be repeated for new
        // ones. All of it runs in the database concerned, as schema rights are local to it.
        const QString statements[] = {
            QStringLiteral("revoke temporary on database %1 from public").arg(database),
            QStringLiteral("revoke create on schema public from public"),
            QStringLiteral("grant select on all tables in schema public to %1").arg(reader),
        };
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            if (!query.exec(statement))
                qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

// A token written on the server after everything the caller made there: WAL is replayed in
// order, so once the replica sees the token it has the rest as well, in every database.
bool waitForReplica()
{
    // A fresh token per call, so that a row left by an earlier wait cannot be taken for this one.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString primaryName = QStringLiteral("tervalo_pg_probe_primary");
    const QString replicaName = QStringLiteral("tervalo_pg_probe_replica");
    {
        QSqlDatabase primary = openPostgresFixture(primaryName, QStringLiteral("postgres"));
        QSqlQuery write(primary);
        // scripts/pg-test-cluster made the table.
        if (!write.prepare(QStringLiteral("insert into tervalo_replica_probe values (?)")))
            qFatal("replica probe: %s", qPrintable(write.lastError().text()));
        write.addBindValue(token);
        if (!write.exec())
            qFatal("replica probe: %s", qPrintable(write.lastError().text()));
    }
    QSqlDatabase::removeDatabase(primaryName);

    bool seen = false;
    {
        QSqlDatabase replica = openPostgresFixture(replicaName, QStringLiteral("postgres"), PostgresTarget::Replica);
        QSqlQuery read(replica);
        read.prepare(QStringLiteral("select 1 from tervalo_replica_probe where token = ?"));
        const QDeadlineTimer deadline(60000);
        // Values are bound again in each round, since binding starts over after exec. A read that
        // fails counts as not seen yet and is tried again until the 60 seconds are up, when the
        // caller gets false.
        while (!seen && !deadline.hasExpired()) {
            read.addBindValue(token);
            seen = read.exec() && read.next();
            if (!seen)
                QThread::msleep(20);
        }
    }
    QSqlDatabase::removeDatabase(replicaName);
    return seen;
}

int postgresBackend(const QSqlDatabase &db)
{
    // The number identifies the back-end only on the server that db is connected to. Pass it on
    // with the matching target: a pid from the replica means nothing on the primary.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("select pg_backend_pid()")) || !query.next())
        qFatal("pg_backend_pid: %s", qPrintable(query.lastError().text()));
    return query.value(0).toInt();
}

namespace {

// Polls a statement about one back-end on a superuser connection of the calling thread's
// own until it yields no row (expectRow false) or a row (true); false after a minute.
bool pollBackend(PostgresTarget target, int pid, const QString &statement, bool expectRow,
                 const QString &before = QString(), const QVariant &also = QVariant())
{
    // The random name lets several threads poll at once, as a Qt connection may be used only in
    // the thread that opened it.
    const QString name = QStringLiteral("tervalo_pg_backend_") + QUuid::createUuid().toString(QUuid::Id128);
    bool reached = false;
    {
        QSqlDatabase db = openPostgresFixture(name, QStringLiteral("postgres"), target);
        // The optional first statement runs once, before the polling, and gets the pid as its only
        // value.
        if (!before.isEmpty()) {
            QSqlQuery first(db);
            first.prepare(before);
            first.addBindValue(pid);
            if (!first.exec())
                qFatal("%s: %s", qPrintable(before), qPrintable(first.lastError().text()));
        }
        QSqlQuery query(db);
        query.prepare(statement);
        const QDeadlineTimer deadline(60000);
        while (!reached && !deadline.hasExpired()) {
            query.addBindValue(pid);
            if (also.isValid())
                query.addBindValue(also);
            // Each run is a transaction of its own, so pg_stat_activity is read afresh; inside one
            // long transaction PostgreSQL could keep showing the same snapshot.
            if (!query.exec())
                qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
            // With expectRow false, an empty result makes next() false, the two are equal and the
            // wait is over. With expectRow true, the first row ends it.
            reached = query.next() == expectRow;
            if (!reached)
                QThread::msleep(10);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return reached;
}

} // namespace

// pg_terminate_backend only sends a signal and returns, so the back-end is polled until it has
// left pg_stat_activity. A pid that is already gone passes at the first look.
void terminatePostgresBackend(PostgresTarget target, int pid)
{
    if (!pollBackend(target, pid, QStringLiteral("select 1 from pg_stat_activity where pid = ?"), false,
                     QStringLiteral("select pg_terminate_backend(?)")))
        qFatal("back-end %d still there a minute after it was terminated", pid);
}

// The event may be a single wait event or a whole type, such as "Lock". A back-end that waits for
// nothing has nulls in both columns, which match no value, so polling goes on.
bool waitForBackendWait(PostgresTarget target, int pid, const QString &event)
{
    return pollBackend(target, pid,
                       QStringLiteral("select 1 from pg_stat_activity where pid = ? and ? in (wait_event, wait_event_type)"),
                       true, QString(), event);
}

void terminateBackendsOn(PostgresTarget target, const QString &database)
{
    const QString name = QStringLiteral("tervalo_pg_backends_") + QUuid::createUuid().toString(QUuid::Id128);
    QList<int> pids;
    {
        QSqlDatabase db = openPostgresFixture(name, QStringLiteral("postgres"), target);
        QSqlQuery query(db);
        // The query leaves out its own back-end, which would otherwise be listed when the database
        // is "postgres". Back-ends that connect after this moment are not in the list.
        query.prepare(QStringLiteral("select pid from pg_stat_activity where datname = ? and pid <> pg_backend_pid()"));
        query.addBindValue(database);
        if (!query.exec())
            qFatal("pg_stat_activity: %s", qPrintable(query.lastError().text()));
        while (query.next())
            pids << query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(name);
    for (const int pid : pids)
        terminatePostgresBackend(target, pid);
}

int backendWaitingOn(PostgresTarget target, const QString &database, const QString &event)
{
    const QString name = QStringLiteral("tervalo_pg_waiting_") + QUuid::createUuid().toString(QUuid::Id128);
    // Zero means none found yet, and is also the answer when the minute passes without a match. If
    // several back-ends wait on the event, the first row returned wins.
    int pid = 0;
    {
        QSqlDatabase db = openPostgresFixture(name, QStringLiteral("postgres"), target);
        QSqlQuery query(db);
        query.prepare(QStringLiteral("select pid from pg_stat_activity where datname = ? and ? in (wait_event, "
                                     "wait_event_type)"));
        const QDeadlineTimer deadline(60000);
        while (pid == 0 && !deadline.hasExpired()) {
            query.addBindValue(database);
            query.addBindValue(event);
            if (!query.exec())
                qFatal("pg_stat_activity: %s", qPrintable(query.lastError().text()));
            if (query.next())
                pid = query.value(0).toInt();
            else
                QThread::msleep(10);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return pid;
}

QSqlDatabase openPostgresFixture(const QString &connectionName, const QString &database, PostgresTarget target)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(postgresHost());
    // The target decides nothing but the port. A Reader target therefore still logs in as the
    // fixture user and not as the reader.
    db.setPort(postgresPort(target == PostgresTarget::Replica ? target : PostgresTarget::Primary));
    db.setUserName(postgresUser());
    db.setDatabaseName(database);
    if (!db.open())
        qFatal("cannot open PostgreSQL %s: %s", qPrintable(database), qPrintable(db.lastError().text()));
    return db;
}

QSqlDatabase openTdsFixture(const QString &connectionName, const QString &database)
{
    // The password stands in braces, where a closing brace must be doubled: "a}b" is sent as
    // "{a}}b}". The last three values are filled in by one arg call, so a "%4" inside one of them
    // is not taken for a placeholder.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
    // A connection string that names the driver, which QODBC passes on as it is; the closing
    // ";" keeps the terminating zero that Qt 6.4 counts along out of the password.
    db.setDatabaseName(QStringLiteral("DRIVER={FreeTDS};SERVER=%1;PORT=%2;DATABASE=%3;TDS_Version=7.4;"
                                      "ClientCharset=UTF-8;UID=%4;PWD={%5};")
                           .arg(tdsHost())
                           .arg(tdsPort())
                           .arg(database, tdsUser(), QString(tdsPassword()).replace(u'}', QStringLiteral("}}"))));
    // Fetches numbers as text instead of double, so decimals keep all their digits.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db.open())
        qFatal("cannot open the T-SQL database %s: %s", qPrintable(database), qPrintable(db.lastError().text()));
    return db;
}

void execScript(QSqlDatabase &db, const QString &script)
{
    // The split knows nothing of SQL, so a script must not hold a semicolon inside a literal, a
    // comment or a trigger body. The first statement that fails is recorded as a test failure and
    // ends this function, leaving the rest of the script undone.
    const QStringList statements = script.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &statement : statements) {
        if (statement.trimmed().isEmpty())
            continue;
        QSqlQuery query = fixtureQuery(db);
        if (!query.exec(statement))
            QFAIL(qPrintable(QStringLiteral("%1\n%2").arg(statement, query.lastError().text())));
    }
}

void createHostSchema(QSqlDatabase &db)
{
    // The statements run in the order of the list, and a failure ends the whole program, unlike in
    // execScript.
    for (const QString &statement : hostSchemaStatements()) {
        QSqlQuery query = fixtureQuery(db);
        if (!query.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    }
}

namespace {
void describeNode(const QStandardItem *node, int depth, QStringList &lines)
{
    // A node comes before its children, with one space per level: A over B over C gives "A", " B",
    // "  C". Only the first column of each row is followed.
    lines << QString(depth, QLatin1Char(' ')) + node->text();
    for (int row = 0; row < node->rowCount(); ++row)
        describeNode(node->child(row), depth + 1, lines);
}
} // namespace

QStringList describeTree(const QStandardItem *root)
{
    QStringList lines;
    if (root)
        describeNode(root, 0, lines);
    return lines;
}

// The location is a file path for SQLite and a database name for the servers; exec and source both
// rely on this. An SQLite file of the same name is deleted first, while a server database gets a
// new random name, so both start empty.
EngineDatabase::EngineDatabase(Engine engine, const QString &folder, const QString &name)
    : m_engine(engine), m_folder(folder)
{
    if (engine == Engine::Sqlite) {
        m_location = QDir(folder).filePath(name + QStringLiteral(".db"));
        QFile::remove(m_location);
        // Opening makes the file.
        {
            QSqlDatabase db = openSqliteFixture(QStringLiteral("engine_database_make"), m_location);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("engine_database_make"));
    } else {
        m_location = createServerDatabase(engine, name);
    }
}

void EngineDatabase::exec(const QStringList &statements) const
{
    if (isTransactSql(m_engine)) {
        {
            // The statements run on the shared connection. The inner block ends before
            // grantTdsReader is called, so the connection is back in its usual database when that
            // function makes its own switch.
            tdsAdminExec(QStringLiteral("use ") + m_location);
            const auto back = qScopeGuard([] {
                tdsAdminExec(QStringLiteral("use ") + qEnvironmentVariable("TERVALO_TDSDATABASE", QStringLiteral("master")));
            });
            for (const QString &statement : statements)
                tdsAdminExec(statement);
        }
        if (m_engine == Engine::TransactSqlReader)
            grantTdsReader(m_location);
        return;
    }
    const QString name = QStringLiteral("engine_database_fixture");
    {
        QSqlDatabase db = m_engine == Engine::Sqlite ? openSqliteFixture(name, m_location)
                                                     : openPostgresFixture(name, m_location);
        for (const QString &statement : statements) {
            QSqlQuery query = fixtureQuery(db);
            if (!query.exec(statement))
                qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The reader sees the tables as they are now; the replica once it has replayed them.
    if (m_engine == Engine::PostgreSqlReader)
        grantReader(m_location);
    // The wait comes last, once everything has been written on the primary, so a test that reads
    // from the replica after exec finds the tables and rows.
    if (m_engine == Engine::PostgreSqlReplica && !waitForReplica())
        qFatal("the replica has not replayed the fixture within a minute");
}

QPair<QString, QStringList> EngineDatabase::source(const QString &alias) const
{
    // Here the ways part: exec writes as the fixture user on the primary, while this source names
    // the reader's user or the replica's port.
    return m_engine == Engine::Sqlite ? sqliteSource(alias, m_location) : serverSource(m_engine, alias, m_location);
}

void engineGlobalData()
{
    QTest::addColumn<Engine>("engine");
    // Rows are added for every engine, whether or not its server is there; engineAvailable tells
    // which ones can run. The column name "engine" must match the one that currentEngine fetches.
    for (const Engine engine : allEngines())
        QTest::newRow(qPrintable(engineName(engine))) << engine;
}

Engine currentEngine()
{
    QFETCH_GLOBAL(Engine, engine);
    return engine;
}

std::unique_ptr<TDatabase> connectDatabase(const QString &folder, const QString &alias, const QString &file)
{
    // The source has to be in place before the connection is opened under its alias. This replaces
    // any odbc.ini already in the folder.
    writeOdbcIni(folder, {sqliteSource(alias, file)});
    auto database = std::make_unique<TDatabase>();
    database->AliasName = alias;
    database->DatabaseName = alias;
    database->LoginPrompt = false;
    database->setConnected(true);
    return database;
}

QString decimalText(const QVariant &value)
{
    // Brings values of different types and scales to one text for comparison. With four decimals,
    // 12.5 becomes "12.5000" and is cut to "12.5", and 100 becomes "100.0000", then "100." and
    // "100". Zeros are cut only behind a point, so a whole number keeps its own.
    QString text = Decimal::fromVariant(value).rescaled(4).toString();
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A tiny negative value may end as "-0" once its zeros are cut, and should compare equal to
    // zero.
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString measureText(const QVariant &value)
{
    // A null shows as "-", which keeps it apart from a real zero.
    if (value.isNull())
        return QStringLiteral("-");
    // A change in percent is the one figure kept at two decimals.
    if (value.metaType() == QMetaType::fromType<Decimal>() && value.value<Decimal>().scale() == 2)
        return value.value<Decimal>().toString();
    return decimalText(value);
}

} // namespace testsupport
