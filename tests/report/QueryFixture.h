#pragma once
// One small database of receipts and returns, made alike on SQLite and on the PostgreSQL
// test server, and the plug-in database connected to it through its alias.
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class TDatabase;

namespace testsupport {
enum class PostgresTarget;
}

// Where the plug-in reads: an SQLite file, or one database of the PostgreSQL test server,
// reached directly, on the server's hot-standby replica, or under the reporting role, whose
// transactions are read-only and which may only read the tables.
enum class Engine { Sqlite, PostgreSql, PostgreSqlReplica, PostgreSqlReader };

class QueryFixture {
public:
    // The goods, barcode, supplier, department and name that hold quotes of both kinds, a
    // backslash, a semicolon and comment marks; each belongs to exactly one document.
    static const QString HostileGoods;
    static const QString HostileBarcode;
    static const QString HostileSupplier;
    static const QString HostileDepartment;
    static const QString HostileCategory;

    // Every engine with the name its rows of a data-driven test begin with.
    static const QList<QPair<Engine, QString>> &engines();
    static testsupport::PostgresTarget postgresTarget(Engine engine);
    // Whether the servers the engine needs are running.
    static bool available(Engine engine);

    // Makes the database once per engine, and waits for the replica to have it; returns
    // false when the engine is not available.
    bool prepare(Engine engine);
    // Makes the engine's plug-in database the current one.
    void use(Engine engine);
    // The name the engine's database is registered under, for the datasets of a query.
    QString databaseName(Engine engine) const;
    // The plug-in connection, where temporary views live.
    QSqlDatabase pluginConnection(Engine engine) const;
    // Counts of every table, to show that nothing was changed.
    QString fingerprint(Engine engine);
    // The temporary views of the plug-in connection.
    QStringList temporaryViews(Engine engine);

    ~QueryFixture();

private:
    void fill(QSqlDatabase &db);
    TDatabase *database(Engine engine) const;
    QTemporaryDir m_dir;
    std::unique_ptr<TDatabase> m_databases[4]; // by engine
    QString m_postgresName;
    bool m_sqliteMade = false;
    bool m_postgresMade = false;
    bool m_replicaCaughtUp = false;
};
