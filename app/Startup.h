#pragma once
// ConnectDatabase, which sets the plug-in database up and connects it, is the data layer's.
#include "db/DatabaseConnect.h"

#include <QString>

// Loader notification reasons, as Windows numbers them.
enum class LoaderReason : int { ProcessDetach = 0, ProcessAttach = 1, ThreadAttach = 2, ThreadDetach = 3 };

// Only process attach does anything: creates and connects the plug-in database.
void LibraryProc(int reason);

// What the load-time entry runs. Nothing escapes: an error is kept (the database's own
// messages hold no password) and CallFormJhThFX raises it instead of opening a window.
// Shutting down closes and removes the plug-in database and the host shared block.
// Shutting down first cancels the queries of the windows and waits for their threads, up to
// LibraryThreadsWaitMs.
void LibraryStartUp() noexcept;
void LibraryShutDown() noexcept;
bool StartUpFailed();
extern const int LibraryThreadsWaitMs;
QString StartUpError();

// Before each window: after a failed start-up the first call raises the start-up's error
// and each later one connects the plug-in database again, raising the error of that try.
void ConnectForNewWindow();
