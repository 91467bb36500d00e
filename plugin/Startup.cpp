#include "plugin/Startup.h"

#include "plugin/HostBlock.h"
#include "plugin/PluginContext.h"
#include "platform/db/TDatabase.h"

#include <exception>
#include <optional>

namespace {

std::optional<QString> g_startUpError;
QString g_password; // only to clean messages; never shown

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
    // The database lives as long as the process: nothing in the library disconnects it.
    auto *database = new TDatabase();
    setPluginDatabase(database);
    const HostConnectionData data = ReadConnectionData();
    g_password = data.password;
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

void LibraryShutDown() noexcept { CloseSharedBlock(); }

bool StartUpFailed() { return g_startUpError.has_value(); }

QString StartUpError() { return g_startUpError.value_or(QString()); }
