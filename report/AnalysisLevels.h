#pragma once
// The levels a result can be grouped at, read from the database registered under a name (a
// window's worker connection, or the command's): those of the category structure and those
// of the department tree.
#include <QList>
#include <QString>

#include <array>
#include <vector>

class SqlDialect;

// The category dialog's statements on the engine of the dialect: the level setting, and the
// categories with the length of their codes.
QString categoryLevelsStatement(const SqlDialect &dialect);
QString categoryListStatement(const SqlDialect &dialect);
// The cumulative code length of each level for a level setting of one digit per level:
// "223" gives 2, 4, 7 and 0 for the levels beyond. Raises std::invalid_argument for a
// character that is not a digit.
std::array<int, 10> categoryLevelTable(const QString &levelSetting);

// Important.p3 as stored (empty when unset or without the row). Raises EDatabaseError.
QString readCategoryLevelSetting(const QString &databaseName);

// One category of ssort in code order, with the length of its code as the engine counts it.
struct CategoryEntry {
    QString code;
    QString description;
    int depth = 0;
};
// Raises EDatabaseError.
std::vector<CategoryEntry> readCategories(const QString &databaseName);

// The code length of each category level that Important.p3 describes (2, 4, 6 for "222"),
// as the category dialog builds its tree; empty when no structure is set. Raises
// EDatabaseError, also for a setting with a character not a digit (its text names the
// setting).
QList<int> categoryCodeLengths(const QString &databaseName);

// The levels of the department tree (dept.dclass), from the top down.
QList<int> departmentLevels(const QString &databaseName);

// Both, as the analysis menu offers them.
struct AnalysisLevelSet {
    QList<int> categoryLengths;
    QList<int> departmentLevels;
    bool operator==(const AnalysisLevelSet &) const = default;
};
// Raises as the two do.
AnalysisLevelSet readAnalysisLevels(const QString &databaseName);
