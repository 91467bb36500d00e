#pragma once
#include "platform/db/EDatabaseError.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <memory>

class SqlDialect;

// Where an alias leads: the ODBC data source of that name, read from odbc.ini
// (unixODBC honours ODBCINI and ODBCSYSINI).
struct DataSourceInfo {
    enum class Engine { Sqlite, PostgreSql, Odbc };
    Engine engine = Engine::Odbc;
    QString driver;   // the data source's Driver entry
    QString driverLibrary; // the driver's library, from odbcinst.ini when Driver is a name
    QString database; // SQLite file, or PostgreSQL database name
    QString host;     // PostgreSQL: one server or several, "a,b,c", tried in that order
    int port = 0;     // the port of the first server
    QList<int> ports; // PostgreSQL: one port for every server, or one for each
    QString targetSessionAttrs; // PostgreSQL: which kind of server of several to take, in libpq's words
    QString user;
};

// Resolves an alias; raises EDatabaseError for an empty or unknown alias, and for a port
// list that does not match its servers.
DataSourceInfo resolveDataSource(const QString &alias);

// One connection, registered process-wide under DatabaseName, which is how datasets find it.
class TDatabase : public QObject {
    Q_OBJECT
public:
    explicit TDatabase(QObject *owner = nullptr);
    ~TDatabase() override;

    bool HandleShared = false;
    QString AliasName;
    bool LoginPrompt = true; // never shows a dialog here; kept for the settings' sake
    QMap<QString, QString> Params; // "Password", and optionally "User Name"
    QString DatabaseName;
    bool KeepConnection = true;

    bool Connected() const;
    // Connecting resolves AliasName and opens the connection; raises EDatabaseError with the
    // engine's message, from which the password has been removed.
    void setConnected(bool on);

    QSqlDatabase connection() const;
    const SqlDialect &dialect() const;
    const DataSourceInfo &dataSource() const { return m_source; }

    // The message with the password, wherever an engine echoed it, masked.
    QString withoutSecret(const QString &message) const;

    static TDatabase *find(const QString &databaseName);

private:
    QString m_registeredName;
    DataSourceInfo m_source;
    mutable std::unique_ptr<SqlDialect> m_dialect;
};
