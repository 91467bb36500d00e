/*
 * Brings the library up when it is loaded: opens the host's block, reads the password and alias
 * from it and connects the plugin's database with them. An exception on the way is kept as text
 * for StartUpFailed and StartUpError, because the load-time entry has no caller to hand it to.
 */
#include "plugin/Startup.h"

#include "plugin/HostBlock.h"
#include "plugin/PluginContext.h"
#include "platform/db/TDatabase.h"

#include <exception>
#include <optional>

namespace {

std::optional<QString> g_startUpError;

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
    // Registered before the connection is tried, so the plugin has its database object even when
    // connecting raises.
    setPluginDatabase(database);
    const QString password = SharedBlockText(PasswordOffset, PasswordWidth);
    const QString alias = SharedBlockText(AliasOffset, AliasWidth);
    ConnectDatabase(database, alias, password);
}

void LibraryStartUp() noexcept
{
    // The function is noexcept, so an exception that got past these handlers would terminate the
    // host process. The block is opened first because LibraryProc reads its fields.
    try {
        OpenSharedBlock();
        OldApplication();
        LibraryProc(int(LoaderReason::ProcessAttach));
    } catch (const EDatabaseError &error) {
        // The database keeps its password out of its messages itself.
        g_startUpError = error.message();
    } catch (const std::exception &error) {
        g_startUpError = QString::fromUtf8(error.what());
    } catch (...) {
        g_startUpError = QStringLiteral("Unknown error while starting the library");
    }
}

void LibraryShutDown() noexcept { CloseSharedBlock(); }

// Tests whether an error was stored, not its text, so a failure with an empty message still
// counts.
bool StartUpFailed() { return g_startUpError.has_value(); }

QString StartUpError() { return g_startUpError.value_or(QString()); }
