#pragma once
// One small database of receipts and returns, made alike on SQLite, on the PostgreSQL test
// server and on the Transact-SQL one, and the plug-in database connected to it through its alias.
#include "support/TestSupport.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>

class TDatabase;

using Engine = testsupport::Engine;

class QueryFixture {
public:
    // The goods, barcode, supplier, department and name that hold quotes of both kinds, a
    // backslash, a semicolon and comment marks; each belongs to exactly one document.
    static const QString HostileGoods;
    static const QString HostileBarcode;
    static const QString HostileSupplier;
    static const QString HostileDepartment;
    static const QString HostileCategory;

    // Makes the database once per engine, and waits for the replica to have it; returns
    // false when the engine is not available.
    bool prepare(Engine engine);
    // Makes the engine's plug-in database the current one.
    void use(Engine engine);
    // The name the engine's database is registered under, for the datasets of a query.
    QString databaseName(Engine engine) const;
    // The SQLite file, and the PostgreSQL database of the server and the replica.
    QString sqliteFile() const;
    const QString &postgresDatabase() const { return m_postgresName; }
    const QString &tdsDatabase() const { return m_tdsName; }
    // The plug-in connection, where temporary views live.
    QSqlDatabase pluginConnection(Engine engine) const;
    // Counts of every table, to show that nothing was changed.
    QString fingerprint(Engine engine);
    // The views the plug-in connection sees: its temporary ones, or on Transact-SQL those of
    // the database (for the reading login, as the owner sees them).
    QStringList temporaryViews(Engine engine);
    // The views of the Transact-SQL database, read by its owner on a connection of its own.
    QStringList ownerViews();

    ~QueryFixture();

private:
    void fill(QSqlDatabase &db, Engine engine);
    TDatabase *database(Engine engine) const;
    QTemporaryDir m_dir;
    std::map<Engine, std::unique_ptr<TDatabase>> m_databases;
    QString m_postgresName;
    QString m_tdsName;
    bool m_sqliteMade = false;
    bool m_postgresMade = false;
    bool m_replicaCaughtUp = false;
};
