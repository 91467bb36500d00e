#pragma once
// The analysis summed per group and goods: by category at a level of the category codes, by
// supplier, or by department at a level of the department tree. Each document line counts
// under its own document's supplier and department, so one goods may stand in several
// groups. One statement on every engine, no view: the lines are a common table expression.
#include "report/AnalysisCriteria.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class SqlDialect;

enum class GroupKind { None, Category, Supplier, Department };

struct Grouping {
    GroupKind kind = GroupKind::None;
    // Category: the length of the codes of the chosen level (the running sum of the level
    // digits of the category structure, 2 for the first level of "222"). Department: the
    // level of the department tree (dept.dclass), 1 for the top. Not used for suppliers.
    int level = 1;
};

struct GroupedStatement {
    QStringList lines; // groupcode, groupname, incode, barcode, fname, specs, unit, qty1 ... ramt3
    QList<QPair<QString, QVariant>> params;
};

enum class Subtotals { Left, Included };

// Rows ordered by group code, then goods code. A document whose department lies above the
// chosen level counts under its own department; a missing key is the empty code.
// With subtotals the rows also have tail (0, and 1 for the grand total) and rowkind: "G" a
// goods of its group, "S" the group's subtotal after its goods (fname "小计", no goods code),
// "T" the grand total at the end (groupname "合计"); no rows give no total.
GroupedStatement buildGroupedStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                       const Grouping &grouping, Subtotals subtotals = Subtotals::Left);

// The sums of each group alone, without its goods rows: groupcode, groupname and the nine
// measures, one row per group in the order of the group codes, the values of the subtotal
// rows of the grouped result (on SQLite, which sums doubles, rounded the same way). What a
// reader sees first of a grouping too large to read whole: a year by supplier sums some
// hundred suppliers instead of returning a row for every supplier and goods.
GroupedStatement buildGroupTotalsStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                           const Grouping &grouping);

// The columns a grouped result has beyond the plain result's: groupcode and groupname.
QStringList groupedKeyFields();
