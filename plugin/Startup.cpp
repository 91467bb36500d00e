#include "plugin/Startup.h"

#include "plugin/HostBlock.h"
#include "plugin/PluginContext.h"
#include "platform/db/TDatabase.h"

#include <exception>
#include <memory>
#include <optional>

namespace {

// Constant-initialised: nothing can reset them after the start-up has set them.
constinit std::optional<QString> g_startUpError;
constinit bool g_startUpErrorRaised = false;
// Whether the plug-in database has its alias and password, so that it can connect again.
constinit bool g_settingsKnown = false;
constinit QString g_password; // only to clean messages; never shown

} // namespace

void ConnectDatabase(TDatabase *database, const QString &alias, const QString &password)
{
    database->HandleShared = true;
    database->AliasName = alias;
    database->LoginPrompt = false;
    database->Params.insert(QStringLiteral("Password"), password);
    database->DatabaseName = alias;
    database->KeepConnection = false;
    if (!database->Connected())
        database->setConnected(true);
}

void LibraryProc(int reason)
{
    if (reason != int(LoaderReason::ProcessAttach))
        return;
    // The database lives as long as the library: unloading closes and removes it.
    auto *database = new TDatabase();
    setPluginDatabase(database);
    const HostConnectionData data = ReadConnectionData();
    g_password = data.password;
    g_settingsKnown = true;
    ConnectDatabase(database, data.alias, data.password);
}

QString WithoutSecret(const QString &message, const QString &secret)
{
    if (secret.isEmpty())
        return message;
    QString cleaned = message;
    cleaned.replace(secret, QStringLiteral("******"));
    return cleaned;
}

void LibraryStartUp() noexcept
{
    try {
        OpenSharedBlock();
        OldApplication();
        LibraryProc(int(LoaderReason::ProcessAttach));
    } catch (const EDatabaseError &error) {
        g_startUpError = WithoutSecret(error.message(), g_password);
    } catch (const std::exception &error) {
        g_startUpError = WithoutSecret(QString::fromUtf8(error.what()), g_password);
    } catch (...) {
        g_startUpError = QStringLiteral("Unknown error while starting the library");
    }
    ReleaseSharedBlock();
    g_password.clear();
}

void LibraryShutDown() noexcept
{
    // The connection goes with the library: a host that loads it again must not meet it.
    std::unique_ptr<TDatabase> database(PluginDatabase());
    setPluginDatabase(nullptr);
    database.reset();
    CloseSharedBlock();
}

bool StartUpFailed() { return g_startUpError.has_value(); }

QString StartUpError() { return g_startUpError.value_or(QString()); }

void ConnectForNewWindow()
{
    if (!g_startUpError)
        return;
    TDatabase *database = PluginDatabase();
    // The first window says why the start-up failed; without the database's settings there
    // is nothing to try again.
    if (!g_startUpErrorRaised || !g_settingsKnown || !database) {
        g_startUpErrorRaised = true;
        throw std::runtime_error(g_startUpError->toStdString());
    }
    // A later one tries again: the server that was down at start-up may be back.
    database->setConnected(true);
    g_startUpError.reset();
}
