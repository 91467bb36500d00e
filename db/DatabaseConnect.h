#pragma once
#include <QString>

class TDatabase;

// Sets a database up on an ODBC data source as the plug-in's and the command's are (shared
// handle, no login prompt, registered under the alias) and connects it; raises EDatabaseError.
void ConnectDatabase(TDatabase *database, const QString &alias, const QString &password);
