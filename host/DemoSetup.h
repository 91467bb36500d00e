#pragma once
#include "host/DemoDatabase.h"

#include <QString>

// Makes the demo database once (an existing one is kept as it is) and points the data
// source alias at it in the user's odbc.ini. False with a message on failure.
bool prepareSqliteDemo(const QString &folder, const QString &alias, const DemoSize &size, QString *message);

// The same on a PostgreSQL database of the server named by TERVALO_PGHOST, TERVALO_PGPORT
// and TERVALO_PGUSER; the database is created when it does not exist.
bool preparePostgresDemo(const QString &database, const QString &alias, const DemoSize &size, QString *message);

// The same on a SQL Server database of the server named by TERVALO_TDSHOST, TERVALO_TDSPORT and
// TERVALO_TDSUSER, logging in with TERVALO_DB_PASSWORD, through FreeTDS. The data source entry
// names the user (UID), never the password.
bool prepareTdsDemo(const QString &database, const QString &alias, const DemoSize &size, QString *message);
