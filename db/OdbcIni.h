#pragma once
#include <QString>

// Entries of the ODBC configuration, from the files unixODBC itself would read: the user's
// odbc.ini (ODBCINI, else ~/.odbc.ini) before the system's (ODBCSYSINI, else the built-in
// folder), and odbcinst.ini beside the latter. Sections and keys match case-insensitively.
// The files are read at each call: unixODBC's own reader keeps what it read once for the
// life of the process, so a data source changed meanwhile would not be seen.
QString odbcDataSourceValue(const QString &dataSource, const QString &key);
QString odbcDriverValue(const QString &driver, const QString &key);
