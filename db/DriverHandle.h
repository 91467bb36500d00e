#pragma once
// The engine's own handle behind a Qt connection, for what Qt's drivers do not offer.
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <initializer_list>

// The driver's handle, when the variant holds one of the type names it is known by (Qt's
// PostgreSQL driver names the struct behind the typedef: "pg_conn*"); null otherwise.
template <class Pointer>
Pointer handleAs(const QVariant &handle, std::initializer_list<const char *> typeNames)
{
    if (!handle.isValid())
        return nullptr;
    for (const char *typeName : typeNames)
        if (qstrcmp(handle.typeName(), typeName) == 0)
            return *static_cast<Pointer const *>(handle.constData());
    return nullptr;
}

template <class Pointer>
Pointer driverHandle(const QSqlDatabase &db, std::initializer_list<const char *> typeNames)
{
    return handleAs<Pointer>(db.driver() ? db.driver()->handle() : QVariant(), typeNames);
}
