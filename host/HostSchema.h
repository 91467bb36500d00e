#pragma once
#include <QStringList>

// Transact-SQL keeps dates in datetime: its timestamp is a row version, not a date.
enum class HostSchemaDialect { Standard, TransactSql };

// The host's tables that the plug-in reads, with the indexes a real installation has.
// The standard text serves SQLite and PostgreSQL; the names are case-insensitive on every engine.
QStringList hostSchemaStatements(HostSchemaDialect dialect = HostSchemaDialect::Standard);
