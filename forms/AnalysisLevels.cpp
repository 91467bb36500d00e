/*
 * Reads grouping levels through one short-lived query per kind: category lengths are parsed from a
 * setting, department levels are the distinct values of a column.
 */
#include "forms/AnalysisLevels.h"

#include "forms/FLQuery.h"
#include "db/EDatabaseError.h"
#include "db/TQuery.h"

#include <stdexcept>

QList<int> categoryCodeLengths(const QString &databaseName)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << categoryLevelsStatement(query.Dialect());
    query.Open();
    const QString setting = query.IsEmpty() ? QString() : query.FieldByName(QStringLiteral("p3"))->AsString();
    std::array<int, 10> table{};
    try {
        table = categoryLevelTable(setting.trimmed());
    } catch (const std::invalid_argument &) {
        // The conversion's own text names a character, not the setting that holds it.
        throw EDatabaseError(QStringLiteral("品类系统参数 Important.p3 有误：\"%1\" 应为每级编码的位数，如 222")
                                 .arg(setting.trimmed()));
    }
    QList<int> lengths;
    // Lengths are running totals and must grow: 2, 4, 6 are kept, and a following 6 or 0 ends the
    // list together with whatever comes after it.
    int previous = 0;
    for (const int length : table) {
        // A level of no digits adds nothing: it is the level above once more.
        if (length <= previous)
            break;
        lengths << length;
        previous = length;
    }
    return lengths;
}

QList<int> departmentLevels(const QString &databaseName)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << QStringLiteral("select distinct dclass from dept where dclass is not null order by dclass");
    query.Open();
    QList<int> levels;
    // Zero and negative levels are dropped here; the statement already removes nulls and
    // duplicates and sorts ascending.
    for (query.First(); !query.Eof(); query.Next())
        if (const int level = query.FieldByName(QStringLiteral("dclass"))->AsInteger(); level > 0)
            levels << level;
    return levels;
}

AnalysisLevelSet readAnalysisLevels(const QString &databaseName)
{
    // Braced initialisers run left to right, so a bad category setting raises before the
    // departments are read.
    return {categoryCodeLengths(databaseName), departmentLevels(databaseName)};
}
