#pragma once
// The library-wide state of the plug-in: the application objects and its one database.
#include "contracts/Tervalo.h"

#include <QString>

class TDatabase;

// The application object through which windows are parented and message boxes shown.
TApplication *Application();
void setApplication(TApplication *application);
// The object that was current when the library started; never changes afterwards.
TApplication *OldApplication();

// The plug-in database; null before start-up has created it.
TDatabase *PluginDatabase();
// Its DatabaseName (the alias), to which every dataset attaches before use.
QString PluginDatabaseName();
// Start-up hands the connected database over here; tests hand over their own.
void setPluginDatabase(TDatabase *database);
void setPluginDatabaseForTests(TDatabase *database);

// The DestroyNotify of the last CallFormJhThFX, handed to the window it creates.
using DestroyNotifyProc = void (*)();
DestroyNotifyProc PendingDestroyNotify();
void setPendingDestroyNotify(DestroyNotifyProc notify);
