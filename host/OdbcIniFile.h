#pragma once
#include <QList>
#include <QPair>
#include <QString>

// The user's data source file, as unixODBC finds it: $ODBCINI, or ~/.odbc.ini.
QString userOdbcIniPath();

// Writes the data source [name] with the given key=value lines into the file, replacing an
// earlier section of that name (compared without case, as unixODBC does) and keeping every
// other line as it was. Returns false with a message; the file is then unchanged.
bool writeOdbcIniSection(const QString &path, const QString &name, const QList<QPair<QString, QString>> &entries,
                         QString *error);
