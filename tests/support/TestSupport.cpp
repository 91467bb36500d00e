/*
 * Supplies what the recording application and the plug-in database tests share. Both connecting
 * functions keep one order: odbc.ini is written first because the alias is looked up there, then
 * the database is connected and registered as the plug-in's. Only a raw pointer is registered and
 * the caller owns the result, so it must be unregistered before it is destroyed.
 */
#include "support/TestSupport.h"

#include "db/TDatabase.h"
#include "app/PluginContext.h"
#include "app/Startup.h"

QStringList RecordingApplication::texts() const
{
    QStringList result;
    for (const Box &box : boxes)
        result << box.text;
    return result;
}

namespace testsupport {

std::unique_ptr<TDatabase> connectPluginDatabase(const QString &folder, const QString &alias, const QString &file)
{
    writeOdbcIni(folder, {sqliteSource(alias, file)});
    auto database = std::make_unique<TDatabase>();
    ConnectDatabase(database.get(), alias, QString());
    setPluginDatabaseForTests(database.get());
    return database;
}

std::unique_ptr<TDatabase> connectPluginDatabase(const EngineDatabase &database, const QString &alias)
{
    writeOdbcIni(database.folder(), {database.source(alias)});
    auto plugin = std::make_unique<TDatabase>();
    ConnectDatabase(plugin.get(), alias, serverPassword(database.engine()));
    setPluginDatabaseForTests(plugin.get());
    return plugin;
}

TGrantCtrl grant(char query, char print)
{
    // Byte 0 of each flag is set to 1 and the letter follows in byte 1: grant('Y', 'N') stores 1,
    // 'Y' and 1, 'N'.
    TGrantCtrl record{};
    record.QueryFlag[0] = 1;
    record.QueryFlag[1] = uint8_t(query);
    record.PrintFlag[0] = 1;
    record.PrintFlag[1] = uint8_t(print);
    return record;
}

} // namespace testsupport
