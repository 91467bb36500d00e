#pragma once
// The cross table run and held: the statement's rows turned into one row per row key with a
// cell per column key, the totals worked out exactly, and the dataset a grid shows it from.
#include "db/Decimal.h"
#include "db/EDatabaseError.h"
#include "report/PivotStatements.h"

#include <QString>

#include <optional>
#include <vector>

class TQuery;

// More columns than a table can sensibly show.
inline constexpr int PivotColumnLimit = 400;

// The data has more column keys than PivotColumnLimit; the message asks for a coarser key.
class EPivotTooWide : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

struct PivotColumn {
    QString code;  // the key: "2026-12-20", "S1", "1" for receipts
    QString name;  // the key's name from its table (the key itself for a period)
    QString title; // the column's title: the period, the code, 进货 or 退货
};

struct PivotRow {
    QString code, name;
    std::vector<std::optional<Decimal>> cells; // one per column; none where no line counts
    Decimal total;
};

struct PivotTable {
    PivotShape shape;
    std::vector<PivotColumn> columns; // ordered by code
    std::vector<PivotRow> rows;       // ordered by code
    std::vector<Decimal> columnTotals;
    Decimal grandTotal;

    bool isEmpty() const { return rows.empty(); }
};

// Builds the table from the statement's rows (rowcode, rowname, colcode, colname, value) in
// any order. Raises EPivotTooWide past PivotColumnLimit column keys.
PivotTable pivotTableOf(const PivotShape &shape, const TQuery &statementRows);

// Runs the cross table on the database registered under databaseName. Raises EDatabaseError.
PivotTable runPivotQuery(const QString &databaseName, const AnalysisCriteria &criteria, const PivotShape &shape,
                         const QList<int> &categoryLengths);

// The criteria of the document lines behind one cell of the table made under base: those of
// the row's goods narrowed to the column's key (the days of its period, its supplier, its
// department or category and those below it, its kind of document); column -1 is the row's
// total, which narrows nothing. None where the criteria cannot say it: a department or
// category key that another column key lies below (a document filed under its own
// department above the level, a category code shorter than the level), whose lines the
// narrower key would take in too.
std::optional<AnalysisCriteria> pivotCellCriteria(const PivotTable &table, const AnalysisCriteria &base, int column);

// The fields of the dataset that shows a table: rowkind ("G" a row key, "T" the total row
// last), rowcode, rowname, then c0, c1 ... one per column, and total.
QString pivotCellField(int column);
// Declares those fields on the closed dataset (its earlier ones go) and opens it on the
// table's rows and the total row ("合计" as its code).
void openPivotDataSet(const PivotTable &table, TQuery &dataSet);
