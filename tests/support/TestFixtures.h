#pragma once
// What the tests of every layer share: data sources in a temporary odbc.ini, the address of
// the throwaway PostgreSQL server, fixture connections and the host's tables.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QSqlDatabase;
class QStandardItem;
class TDatabase;

namespace testsupport {

// Writes odbc.ini into folder and points unixODBC at it (ODBCINI, ODBCSYSINI). Each entry
// is a data source name and its key=value lines.
void writeOdbcIni(const QString &folder, const QList<QPair<QString, QStringList>> &sources);
QPair<QString, QStringList> sqliteSource(const QString &dsn, const QString &file);
QPair<QString, QStringList> postgresSource(const QString &dsn, const QString &database);

// The throwaway PostgreSQL server that scripts/pg-test-cluster started (TERVALO_PGHOST,
// TERVALO_PGPORT, TERVALO_PGUSER). Without it a test fails under CI and is skipped elsewhere.
bool postgresAvailable();
QString postgresHost();
int postgresPort();
QString postgresUser();
// Creates a fresh, empty database on that server and returns its name.
QString createPostgresDatabase(const QString &prefix);

// A direct Qt connection for preparing fixtures, separate from the plug-in's.
QSqlDatabase openSqliteFixture(const QString &connectionName, const QString &file);
QSqlDatabase openPostgresFixture(const QString &connectionName, const QString &database);
// Runs statements separated by ";" lines; fails the test on an error.
void execScript(QSqlDatabase &db, const QString &script);

// Creates the host's tables in a new SQLite file.
void createHostSchema(QSqlDatabase &db);

// A database on an SQLite file reached through the alias, for tests below the plug-in; the
// odbc.ini goes into folder. Datasets attach to it by the alias.
std::unique_ptr<TDatabase> connectDatabase(const QString &folder, const QString &alias, const QString &file);

// A tree as indented lines: one blank per level, children in their order under each parent.
QStringList describeTree(const QStandardItem *root);

} // namespace testsupport

// Fails under CI and skips elsewhere when the PostgreSQL test server is not running.
#define TERVALO_REQUIRE_POSTGRES()                                                                 \
    do {                                                                                           \
        if (!testsupport::postgresAvailable()) {                                                   \
            if (qEnvironmentVariableIsSet("CI"))                                                   \
                QFAIL("the PostgreSQL test server is not running (scripts/pg-test-cluster)");      \
            QSKIP("the PostgreSQL test server is not running (scripts/pg-test-cluster)");          \
        }                                                                                          \
    } while (false)
