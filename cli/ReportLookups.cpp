/*
 * Each lookup opens its own query on the named database, with the code bound as a parameter rather
 * than put into the SQL text, and makes its answer from the row found. An empty result comes back
 * as nullopt, so an unknown code is no error here.
 */
#include "cli/ReportLookups.h"

#include "common/DeptTree.h"
#include "platform/db/TQuery.h"

std::optional<QString> lookUpDepartmentText(const QString &databaseName, const QString &code)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << QStringLiteral(" Select code,describ from dept where code=:code ");
    query.setParam(QStringLiteral("code"), code);
    query.Open();
    if (query.IsEmpty())
        return std::nullopt;
    return deptNodeText(query.FieldByName(QStringLiteral("code"))->AsString(),
                        query.FieldByName(QStringLiteral("describ"))->AsString());
}

std::optional<QString> lookUpSupplierName(const QString &databaseName, const QString &code)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << QStringLiteral("select custno,custname  from customer where custno=:custno ");
    query.setParam(QStringLiteral("custno"), code);
    query.Open();
    // Only an empty result means that there is no such supplier; a row with a blank name still
    // gives a string.
    if (query.IsEmpty())
        return std::nullopt;
    return query.FieldByName(QStringLiteral("custname"))->AsString();
}
