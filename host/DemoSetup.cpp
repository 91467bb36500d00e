/*
 * Makes a demo database once on SQLite, PostgreSQL or SQL Server and writes the ODBC data source
 * entry that names it. The three entry points share one path: ensure that the place for the
 * database exists, look for a finished database, have generate() fill a new one, and last call
 * writeDataSource(). Each Qt connection lives in a ScopedConnection inside a block of its own, so
 * it is closed before the next step. Failures travel back as false with a text in *message, and
 * exceptions of the generator are turned into the same form. Servers and logins come from TERVALO_
 * environment variables.
 */
#include "host/DemoSetup.h"

#include "host/OdbcIniFile.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <exception>

namespace {

// A Qt connection of its own, removed again however the set-up ends.
class ScopedConnection {
public:
    // The random part of the name keeps two connections apart even when they exist at the same
    // time, since addDatabase() replaces a registered connection of the same name.
    explicit ScopedConnection(const QString &driver)
        : m_name(QStringLiteral("zorhost-demo-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        m_db = QSqlDatabase::addDatabase(driver, m_name);
    }
    ~ScopedConnection()
    {
        // The order matters: removeDatabase() warns that the connection is still in use as long as
        // a QSqlDatabase refers to it, so m_db is first closed and then overwritten with an empty
        // one. Queries on the connection must be gone by then too, which is why they are declared
        // after the ScopedConnection in the same block.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    ScopedConnection(const ScopedConnection &) = delete;
    ScopedConnection &operator=(const ScopedConnection &) = delete;
    QSqlDatabase &db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// The plug-in finds the alias through unixODBC, which takes the user's file from the
// password database rather than from $HOME; point it at the file written here.
bool writeDataSource(const QString &alias, const QList<QPair<QString, QString>> &entries, QString *message)
{
    const QString path = userOdbcIniPath();
    if (!writeOdbcIniSection(path, alias, entries, message))
        return false;
    // A value of ODBCINI set from outside is left alone. Otherwise the variable is set for this
    // process, so it has to happen before the driver manager looks up the alias.
    if (!qEnvironmentVariableIsSet("ODBCINI"))
        qputenv("ODBCINI", QFile::encodeName(path));
    return true;
}

// The time comes in milliseconds and is shown in seconds with one decimal, so 1540 is printed as
// 1.5.
void report(const DemoSummary &summary, qint64 milliseconds)
{
    std::fprintf(stderr,
                 "zorhost: demo database made in %.1f s: %d goods, %d suppliers, %d receipts (%d lines), "
                 "%d returns (%d lines)\n",
                 double(milliseconds) / 1000.0, summary.goods, summary.suppliers, summary.receipts,
                 summary.receiptLines, summary.returns, summary.returnLines);
}

// Turns the exception of generateDemoDatabase() into false and a message. The generator works in
// one transaction, so after a failure the tables are absent and the next run finds nothing it
// could take for a finished database.
bool generate(QSqlDatabase &db, const DemoSize &size, QString *message)
{
    QElapsedTimer timer;
    timer.start();
    try {
        const DemoSummary summary = generateDemoDatabase(db, size, QDate::currentDate());
        report(summary, timer.elapsed());
        return true;
    } catch (const std::exception &error) {
        *message = QStringLiteral("the demo database could not be made: ") + QString::fromUtf8(error.what());
        return false;
    }
}

// Used for the maintenance database as well as for the demo database, so both logins go to the
// same server and account. It only sets the parameters; the caller opens the connection.
void configurePostgres(QSqlDatabase &db, const QString &database)
{
    db.setHostName(qEnvironmentVariable("TERVALO_PGHOST", QStringLiteral("127.0.0.1")));
    db.setPort(qEnvironmentVariable("TERVALO_PGPORT", QStringLiteral("5432")).toInt());
    db.setUserName(qEnvironmentVariable("TERVALO_PGUSER", QStringLiteral("postgres")));
    // The same password the plug-in will be given, if the account has one.
    const QString password = qEnvironmentVariable("TERVALO_DB_PASSWORD");
    if (!password.isEmpty())
        db.setPassword(password);
    db.setDatabaseName(database);
}

// Quotes a name for PostgreSQL, as a database name in a create statement cannot be a bound
// parameter. Inner quotes are doubled: my"db becomes "my""db". Quoting also keeps upper case, so
// the name created is the one that the probe of pg_database compares.
QString quotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool ensurePostgresDatabase(const QString &database, QString *message)
{
    ScopedConnection admin(QStringLiteral("QPSQL"));
    // A connection needs a database that already exists, and the demo database may not yet, so the
    // one named postgres is used to look and to create.
    configurePostgres(admin.db(), QStringLiteral("postgres"));
    if (!admin.db().open()) {
        *message = QStringLiteral("cannot reach the PostgreSQL server: ") + admin.db().lastError().text();
        return false;
    }
    QSqlQuery probe(admin.db());
    probe.prepare(QStringLiteral("select 1 from pg_database where datname = ?"));
    probe.addBindValue(database);
    if (!probe.exec()) {
        *message = probe.lastError().text();
        return false;
    }
    // A row means that the database exists. Whether it is filled is decided later by
    // preparePostgresDemo().
    if (probe.next())
        return true;
    QSqlQuery create(admin.db());
    if (!create.exec(QStringLiteral("create database ") + quotedIdentifier(database) + QStringLiteral(" encoding 'UTF8'"))) {
        *message = QStringLiteral("cannot create database ") + database + QStringLiteral(": ") + create.lastError().text();
        return false;
    }
    return true;
}

// Host and port are read here for both the set-up connection and the data source entry, so the two
// name the same server. The port stays text because both uses put it into text.
QString tdsHost() { return qEnvironmentVariable("TERVALO_TDSHOST", QStringLiteral("127.0.0.1")); }
QString tdsPort() { return qEnvironmentVariable("TERVALO_TDSPORT", QStringLiteral("1433")); }

// A value of a connection string, braced the way FreeTDS reads it.
QString tdsValue(const QString &value) { return u'{' + value + u'}'; }

// Sets the whole connection string as the database name, the form in which QODBC takes one. The
// values go through a single arg() call, which replaces the markers in one pass: a password that
// contains %1 is not filled in again.
void configureTds(QSqlDatabase &db, const QString &database)
{
    // Naming the driver makes QODBC pass the string on as it is; the closing ";" keeps the
    // terminating zero that Qt 6.4 counts along out of the password.
    db.setDatabaseName(QStringLiteral("DRIVER={FreeTDS};SERVER=%1;PORT=%2;DATABASE=%3;TDS_Version=7.4;"
                                      "ClientCharset=UTF-8;UID=%4;PWD=%5;")
                           .arg(tdsValue(tdsHost()), tdsValue(tdsPort()), tdsValue(database),
                                tdsValue(qEnvironmentVariable("TERVALO_TDSUSER")),
                                tdsValue(qEnvironmentVariable("TERVALO_DB_PASSWORD"))));
}

// The statements of the set-up are no queries: scrollable, FreeTDS would open a server cursor.
QSqlQuery forwardQuery(QSqlDatabase &db)
{
    QSqlQuery query(db);
    // Has to be set before the query is prepared or executed, which is why the callers get the
    // query from here and prepare it afterwards.
    query.setForwardOnly(true);
    return query;
}

bool ensureTdsDatabase(const QString &database, QString *message)
{
    ScopedConnection admin(QStringLiteral("QODBC"));
    // As with PostgreSQL, the look-up and the creation run from a database that already exists,
    // master unless the environment names another.
    configureTds(admin.db(), qEnvironmentVariable("TERVALO_TDSDATABASE", QStringLiteral("master")));
    if (!admin.db().open()) {
        *message = QStringLiteral("cannot reach the SQL Server: ") + admin.db().lastError().text();
        return false;
    }
    QSqlQuery probe = forwardQuery(admin.db());
    probe.prepare(QStringLiteral("select db_id(?)"));
    probe.addBindValue(database);
    if (!probe.exec() || !probe.next()) {
        *message = probe.lastError().text();
        return false;
    }
    // db_id() gives null for a name the server does not know, so the row is there in both cases
    // and its value decides.
    if (!probe.value(0).isNull())
        return true;
    // Ends the probe's result before the next statement goes out on the same connection; with
    // FreeTDS an unfinished result can block it.
    probe.finish();
    QString quoted = database;
    // Inside brackets a closing bracket is written twice: my]db becomes [my]]db] once the loop has
    // added the outer pair.
    quoted.replace(u']', QStringLiteral("]]"));
    // A server that makes a database by changing rows of its own catalogue may refuse one
    // while another session's creation changes the same rows ("tuple concurrently updated"):
    // such a refusal is tried again for a few seconds.
    for (int attempt = 1;; ++attempt) {
        QSqlQuery create = forwardQuery(admin.db());
        if (create.exec(QStringLiteral("create database [") + quoted + u']'))
            break;
        const QString error = create.lastError().text();
        // Only an error text containing "concurrently" is tried again; a different error ends the
        // loop at once. With 50 attempts and 100 ms between them, the pauses add up to at most 49
        // * 100 ms = 4.9 s, and the error of the last attempt is reported.
        if (!error.contains(QStringLiteral("concurrently")) || attempt == 50) {
            *message = QStringLiteral("cannot create database ") + database + QStringLiteral(": ") + error;
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

} // namespace

bool prepareSqliteDemo(const QString &folder, const QString &alias, const DemoSize &size, QString *message)
{
    if (!QDir().mkpath(folder)) {
        *message = QStringLiteral("cannot create ") + folder;
        return false;
    }
    // The path is made absolute because it is stored in the data source entry, where a relative
    // one would depend on the working directory of the reader.
    const QString file = QFileInfo(QDir(folder).filePath(QStringLiteral("tervalo-demo.db"))).absoluteFilePath();
    if (!QFileInfo::exists(file)) {
        // Made under another name and renamed when complete, so that an interrupted run
        // never leaves a half-filled database that the next run would take as made.
        const QString partial = file + QStringLiteral(".part");
        // Removes what an interrupted run left behind, because the generator expects an empty
        // database.
        QFile::remove(partial);
        // Declared outside the block so that the result outlives the connection. The file must be
        // closed before it is renamed.
        bool made = false;
        {
            ScopedConnection connection(QStringLiteral("QSQLITE"));
            connection.db().setDatabaseName(partial);
            if (!connection.db().open()) {
                *message = partial + QStringLiteral(": ") + connection.db().lastError().text();
                return false;
            }
            made = generate(connection.db(), size, message);
        }
        // The rename is tried only after a successful generation. If generation failed, *message
        // already holds its reason and is kept; the text about renaming is set only when made is
        // true. The partial file is removed in both cases.
        if (!made || !QFile::rename(partial, file)) {
            if (made)
                *message = QStringLiteral("cannot rename ") + partial;
            QFile::remove(partial);
            return false;
        }
    } else {
        // Its documents end on the day it was made; a fresh one starts from today again.
        const QDate made = QFileInfo(file).lastModified().date();
        std::fprintf(stderr, "zorhost: using the demo database %s%s\n", qPrintable(file),
                     made == QDate::currentDate()
                         ? ""
                         : qPrintable(QStringLiteral(" (documents up to %1; remove it for a fresh one)")
                                          .arg(made.toString(Qt::ISODate))));
    }
    // Written on every successful run, also for a database that already existed, so a new alias
    // can be pointed at an old file.
    return writeDataSource(alias, {{QStringLiteral("Driver"), QStringLiteral("SQLite3")}, {QStringLiteral("Database"), file}},
                           message);
}

bool preparePostgresDemo(const QString &database, const QString &alias, const DemoSize &size, QString *message)
{
    if (!ensurePostgresDatabase(database, message))
        return false;
    {
        ScopedConnection connection(QStringLiteral("QPSQL"));
        configurePostgres(connection.db(), database);
        if (!connection.db().open()) {
            *message = database + QStringLiteral(": ") + connection.db().lastError().text();
            return false;
        }
        // The table goods is the mark of a finished database: to_regclass() gives null when there
        // is no such table, and the single transaction of the generator means the table does not
        // appear without its rows.
        QSqlQuery probe(connection.db());
        if (!probe.exec(QStringLiteral("select to_regclass('goods') is not null")) || !probe.next()) {
            *message = probe.lastError().text();
            return false;
        }
        if (probe.value(0).toBool()) {
            std::fprintf(stderr, "zorhost: using the demo database %s\n", qPrintable(database));
        } else if (!generate(connection.db(), size, message)) {
            return false;
        }
    }
    // The entry carries the user but no password. Its server, port and user use the same variables
    // and defaults as configurePostgres(), and have to be changed together with them.
    return writeDataSource(
        alias,
        {{QStringLiteral("Driver"), QStringLiteral("PostgreSQL Unicode")},
         {QStringLiteral("Servername"), qEnvironmentVariable("TERVALO_PGHOST", QStringLiteral("127.0.0.1"))},
         {QStringLiteral("Port"), qEnvironmentVariable("TERVALO_PGPORT", QStringLiteral("5432"))},
         {QStringLiteral("Database"), database},
         {QStringLiteral("Username"), qEnvironmentVariable("TERVALO_PGUSER", QStringLiteral("postgres"))}},
        message);
}

bool prepareTdsDemo(const QString &database, const QString &alias, const DemoSize &size, QString *message)
{
    if (!ensureTdsDatabase(database, message))
        return false;
    {
        ScopedConnection connection(QStringLiteral("QODBC"));
        configureTds(connection.db(), database);
        // Makes Qt hand over numeric values as text in full precision instead of converting them
        // to double.
        connection.db().setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!connection.db().open()) {
            *message = database + QStringLiteral(": ") + connection.db().lastError().text();
            return false;
        }
        QSqlQuery probe = forwardQuery(connection.db());
        if (!probe.exec(QStringLiteral("select object_id('goods')")) || !probe.next()) {
            *message = probe.lastError().text();
            return false;
        }
        // The value is copied before finish(), which discards the row. finish() in turn comes
        // before generate(), which needs the connection free for its own statements.
        const bool made = !probe.value(0).isNull();
        probe.finish();
        if (made) {
            std::fprintf(stderr, "zorhost: using the demo database %s\n", qPrintable(database));
        } else if (!generate(connection.db(), size, message)) {
            return false;
        }
    }
    // TDS_Version and ClientCharset repeat what configureTds() uses, so the data source talks to
    // the server as the set-up did.
    return writeDataSource(alias,
                           {{QStringLiteral("Driver"), QStringLiteral("FreeTDS")},
                            {QStringLiteral("Server"), tdsHost()},
                            {QStringLiteral("Port"), tdsPort()},
                            {QStringLiteral("Database"), database},
                            {QStringLiteral("TDS_Version"), QStringLiteral("7.4")},
                            {QStringLiteral("ClientCharset"), QStringLiteral("UTF-8")},
                            {QStringLiteral("UID"), qEnvironmentVariable("TERVALO_TDSUSER")}},
                           message);
}
