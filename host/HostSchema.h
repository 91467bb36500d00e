#pragma once
#include <QStringList>

// The host's tables that the plug-in reads, with the indexes a real installation has.
// One text serves SQLite and PostgreSQL; the names are case-insensitive on both.
QStringList hostSchemaStatements();
