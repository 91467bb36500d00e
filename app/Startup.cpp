#include "app/Startup.h"

#include "contracts/HostBlock.h"
#include "app/PluginContext.h"
#include "db/DatabaseWorker.h"
#include "db/TDatabase.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

namespace {

// Constant-initialised: nothing can reset them after the start-up has set them.
constinit std::optional<QString> g_startUpError;
constinit bool g_shutDown = false;
constinit bool g_startUpErrorRaised = false;
// Whether the plug-in database has its alias and password, so that it can connect again.
constinit bool g_settingsKnown = false;

} // namespace

const int LibraryThreadsWaitMs = 10000;

namespace {

} // namespace

void LibraryProc(int reason)
{
    if (reason != int(LoaderReason::ProcessAttach))
        return;
    // The database lives as long as the library: unloading closes and removes it.
    auto *database = new TDatabase();
    setPluginDatabase(database);
    const HostConnectionData data = ReadConnectionData();
    g_settingsKnown = true;
    ConnectDatabase(database, data.alias, data.password);
}

void LibraryStartUp() noexcept
{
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
    // A process that exits with the library loaded destroys its static objects (Qt's registry
    // of connections, the shared block) before the library's unload handler runs. Registered
    // now, after the objects it closes were made, the shut-down runs before they go; when the
    // library is unloaded first, the registration goes with it.
    std::atexit([] { LibraryShutDown(); });
}

void LibraryShutDown() noexcept
{
    // Once at the exit's first call; the unload handler comes after.
    if (g_shutDown)
        return;
    g_shutDown = true;
    // No thread of the library may run on once its code is gone: the windows' queries are
    // cancelled and their threads waited for.
    DatabaseWorker::stopAll(LibraryThreadsWaitMs);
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
