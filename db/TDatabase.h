#pragma once
#include "db/EDatabaseError.h"
#include "db/SqlDialect.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QSqlError;
class QueryCancellation;
class StatementCanceller;

// Where an alias leads: the ODBC data source of that name, read from odbc.ini
// (unixODBC honours ODBCINI and ODBCSYSINI).
struct DataSourceInfo {
    // A source whose driver is neither SQLite 3 nor PostgreSQL is reached through ODBC and
    // spoken to in Transact-SQL.
    SqlDialect::Kind engine = SqlDialect::Kind::TransactSql;
    QString driver;   // the data source's Driver entry
    QString driverLibrary; // the driver's library, from odbcinst.ini when Driver is a name
    QString database; // SQLite file, or PostgreSQL database name
    QString host;     // PostgreSQL: one server or several, "a,b,c", tried in that order
    int port = 0;     // the port of the first server
    QList<int> ports; // PostgreSQL: one port for every server, or one for each
    QString targetSessionAttrs; // PostgreSQL: which kind of server of several to take, in libpq's words
    QString user;
    // How long a statement waits for a lock another session holds, and how long it may run
    // at all, in seconds (entries LockTimeout and StatementTimeout; 0: no limit).
    int lockTimeout = 10;
    int statementTimeout = 0;
    // How long connecting may take before the server counts as not answering, in seconds
    // (entry ConnectTimeout; 0: no limit).
    int connectTimeout = 5;
    // How many parts a report may be split into, each on a connection of its own (entry
    // Parallel; 1: one statement; 0: as many as the machine has cores, fewer where the goods
    // are many for the documents; -1, no entry: the same on SQLite, on PostgreSQL the plain
    // report in parts by goods, up to eight, and one statement elsewhere),
    // and from how many documents in its range on (entry ParallelMinDocuments): fewer are
    // quicker in one.
    int parallel = -1;
    int parallelMinDocuments = 4000;
    // From how many documents in its range on the supplier grouping of the analysis window
    // comes folded: the suppliers' subtotals first, a supplier's goods read when it is
    // unfolded (entry FoldedGroupsFrom; 0: never folded). A year of a million lines has some
    // fifty thousand documents and returns a row for most of its lines by supplier.
    int foldedGroupsFrom = 20000;
    // PostgreSQL with several servers: each part connects to the next server that takes
    // reads (entry Spread=Yes), instead of the first one that answers.
    bool spread = false;
    // Entry ReadOnly=Yes: nothing may be created or changed in the database, not even for the
    // length of a query (a login that may only read, a readable secondary replica). ODBC
    // asks the server for read-only intent.
    bool readOnly = false;
};

// Whether an entry's text says yes: Yes, Y, True, On or 1, in any case.
bool isYesEntry(const QString &text);

// Resolves an alias; raises EDatabaseError for an empty or unknown alias, and for a port
// list that does not match its servers.
DataSourceInfo resolveDataSource(const QString &alias);

// One connection, registered process-wide under DatabaseName, which is how datasets find it.
// The registry may be used from several threads, each with databases of its own: a
// database and its connection are used only in the thread that connects it.
class TDatabase : public QObject {
    Q_OBJECT
public:
    explicit TDatabase(QObject *owner = nullptr);
    ~TDatabase() override;

    bool HandleShared = false;
    QString AliasName;
    bool LoginPrompt = true; // never shows a dialog here; kept for the settings' sake
    // "Password", and optionally "User Name" and "ReadOnly" (Yes or No, in place of the data
    // source's entry).
    QMap<QString, QString> Params;
    QString DatabaseName;
    bool KeepConnection = true;
    // Of a data source with several servers, the one tried first: the list is turned by this
    // many places, and the others are still tried in turn after it. 0 keeps the order.
    int ServerRotation = 0;

    bool Connected() const;
    // Connecting resolves AliasName and opens the connection; raises EDatabaseError with the
    // engine's message, from which the password has been removed.
    void setConnected(bool on);

    QSqlDatabase connection() const;
    // The connection for the next statement: connected when it is not, and made again when
    // it has been lost since the last statement (the server ended it or restarted; the SQLite
    // file was replaced), which no statement of it has reached yet, so nothing is run twice.
    // Raises EDatabaseError.
    QSqlDatabase openSession();
    // Raises the error of a failed statement: EConnectionLost when the statement took the
    // connection with it, else EDatabaseError with errorMessage().
    [[noreturn]] void raiseStatementError(const QSqlError &error) const;
    const SqlDialect &dialect() const;
    const DataSourceInfo &dataSource() const { return m_source; }
    // Whether the database is read without creating anything in it: the data source's
    // ReadOnly entry, or Params' "ReadOnly" where that is set. Known before connecting.
    bool readOnly() const;

    // An engine's error as this database reports it: the dialect's text, without the
    // password.
    QString errorMessage(const QSqlError &error) const;
    // A message without this database's password (see withoutSecret in EngineMessage.h).
    QString withoutSecret(const QString &message) const;

    static TDatabase *find(const QString &databaseName);

    // Where the statements of this database learn that their work is to stop; set in the
    // connection's thread, null for none (the default). Not owned.
    void setCancellation(QueryCancellation *cancellation) { m_cancellation = cancellation; }
    QueryCancellation *cancellation() const { return m_cancellation; }

private:
    friend class StatementCanceller;
    void rearmCancellers();
    bool registered() const;
    DataSourceInfo resolvedSource() const;

    QString m_registeredName; // written under the registry's lock
    QueryCancellation *m_cancellation = nullptr;
    LockWaitWatch m_lockWaits; // lives as long as the database, beyond any of its connections
    DataSourceInfo m_source;
    QVariant m_sessionIdentity;
    mutable std::unique_ptr<SqlDialect> m_dialect;
    // They follow the connection when it is made again.
    mutable std::vector<StatementCanceller *> m_cancellers;
};
