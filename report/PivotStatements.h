#pragma once
// The cross table (透视表): one measure summed per row key (goods, category level, supplier,
// department level) and column key (a period of the document day, supplier, department
// level, category level or kind of document). One statement on every engine, no view: the
// lines are a common table expression, grouped by the two keys on the server.
#include "report/AnalysisCriteria.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class SqlDialect;

enum class PivotRows { Goods, Category, Supplier, Department };
enum class PivotColumns { Day, Week, Month, Quarter, Year, Supplier, Department, Category, Kind };

// What a cross table is asked for. Levels count as the user counts them, 1 the top (of the
// category structure, or dept.dclass); the others ignore theirs.
struct PivotShape {
    PivotRows rows = PivotRows::Goods;
    int rowLevel = 1;
    PivotColumns columns = PivotColumns::Month;
    int columnLevel = 1;
    QString measure = QStringLiteral("iamt3");

    bool operator==(const PivotShape &other) const = default;
};

// The fields a cross table can sum: qty1 ... ramt3 and the margin cha.
QStringList pivotMeasureFields();

// "goods", "category[:LEVEL]", "supplier", "dept[:LEVEL]" for rows; "day", "week", "month",
// "quarter", "year", "supplier", "dept[:LEVEL]", "category[:LEVEL]", "kind" for columns. The
// parsers take into shape what they read and return false on anything else.
bool parsePivotRows(const QString &text, PivotShape &shape);
bool parsePivotColumns(const QString &text, PivotShape &shape);
// The same words back ("category:2"); the level is written where it counts.
QString pivotRowsText(const PivotShape &shape);
QString pivotColumnsText(const PivotShape &shape);
// What the window and printouts call them ("商品", "品类第2级", "月"...).
QString pivotRowsTitle(const PivotShape &shape);
QString pivotColumnsTitle(const PivotShape &shape);

// Whether the row or column key is a level of the category structure.
inline bool pivotUsesCategories(const PivotShape &shape)
{
    return shape.rows == PivotRows::Category || shape.columns == PivotColumns::Category;
}

struct PivotStatement {
    QStringList lines; // rowcode, rowname, colcode, colname, value
    QList<QPair<QString, QVariant>> params;
};

// One row per row key and column key that some counted document line has; value is the
// measure summed exactly. Missing keys are the empty code. A kind of document is the code
// "1" (进货) or "2" (退货); a period has its key for a name. categoryLengths are the code
// lengths of the category levels (Important.p3); a level deeper than the structure takes the
// deepest one. At least one kind of document must be asked for, and categoryLengths must not
// be empty when the shape keys by category.
PivotStatement buildPivotStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria, const PivotShape &shape,
                                   const QList<int> &categoryLengths);
