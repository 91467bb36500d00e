#pragma once
// How statements that sum per group find a row's group and its name: shared by the grouped
// result, the comparison of periods and the cross table.
#include "report/GroupedStatements.h"

#include <QString>
#include <QStringList>

class SqlDialect;

// The column a line is first summed by: the document's supplier or department, or the
// goods' category (a line source a, goods b).
QString groupRawKey(const Grouping &grouping);

// The document column a grouping keys the summed lines by ("b.custno", "b.grpno"); empty
// for a key of the goods (the category), which is found once the lines are summed per goods.
QString documentKeyOf(const Grouping &grouping);

// The group a raw key is filed under: the category code's first characters, the department
// of the chosen level above it (or its own when it lies above that level), the supplier
// itself; never null.
QString groupOfRawKey(const SqlDialect &dialect, const Grouping &grouping, const QString &rawKey);

// A row source "rawkey, groupcode" that files each distinct key rawKey of source ("lines a")
// under its group, as groupOfRawKey does. The department of a key is found by a join and an
// aggregate, which every engine works out once, before it is joined to other rows, never
// once per row it is joined to.
QString keyFiling(const SqlDialect &dialect, const Grouping &grouping, const QString &source, const QString &rawKey);

// The table that names a group, its code column and its name column.
struct GroupNames {
    const char *table;
    const char *code;
    const char *name;
};
GroupNames groupNamesOf(const Grouping &grouping);
