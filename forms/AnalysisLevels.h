#pragma once
// The levels a result can be grouped at, read from the database registered under a name (a
// window's worker connection, or the command's): those of the category structure and those
// of the department tree.
#include <QList>
#include <QString>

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
