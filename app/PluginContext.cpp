/*
 * Keeps the library's current application, database and pending notification as plain pointers
 * that the setters merely replace. Nothing here deletes the database: LibraryShutDown takes it,
 * clears the pointer and destroys it.
 */
#include "app/PluginContext.h"

#include "db/TDatabase.h"

namespace {

// The library's own application object: it has no frame, so its boxes have no parent.
class OwnApplication final : public TApplication {
public:
    QMdiArea *mdiArea() const override { return nullptr; }
};

OwnApplication &ownApplication()
{
    // Made on the first call; LibraryStartUp forces that before registering its exit handler, so
    // the object outlives the shut-down.
    static OwnApplication application;
    return application;
}

TApplication *g_current = nullptr;
TDatabase *g_database = nullptr;
DestroyNotifyProc g_pendingDestroyNotify = nullptr;

} // namespace

// Setting null brings the library's own object back.
TApplication *Application() { return g_current ? g_current : &ownApplication(); }

void setApplication(TApplication *application) { g_current = application; }

TApplication *OldApplication() { return &ownApplication(); }

TDatabase *PluginDatabase() { return g_database; }

QString PluginDatabaseName() { return g_database ? g_database->DatabaseName : QString(); }

void setPluginDatabase(TDatabase *database) { g_database = database; }

void setPluginDatabaseForTests(TDatabase *database) { setPluginDatabase(database); }

DestroyNotifyProc PendingDestroyNotify() { return g_pendingDestroyNotify; }

void setPendingDestroyNotify(DestroyNotifyProc notify) { g_pendingDestroyNotify = notify; }
