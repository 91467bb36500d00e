/*
 * Applies the connection settings before opening the database, and does not call setConnected() on
 * one that is already connected.
 */
#include "db/DatabaseConnect.h"

#include "db/TDatabase.h"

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
