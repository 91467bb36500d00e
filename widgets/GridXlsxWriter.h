#pragma once
#include <QString>
#include <QStringList>

class DBGridEh;
class JobProgress;

// Writes a grid as shown into an .xlsx workbook: the heading lines above (the first one as
// the report's title), the two-level column titles with each shared upper title merged
// over its columns, the rows the grid shows (its filter applied), numbers as numbers with
// the number format of their display format, and the footer row, whose sums are formulas
// over the rows above with the exact sum as their stored result.
//
// The workbook is written to a temporary file beside `path` and renamed onto it once
// complete, so a failure or a cancel never leaves a half-written file, nor touches an
// existing one. With progress, the rows written are counted there and a cancel raises
// JobCancelled. Raises std::runtime_error.
//
// A table with totals of its own (a cross table) names them in totals: those cells are
// written as SUM formulas, their exact values as the cached results.
struct GridSumFormulas {
    int firstColumn = -1; // the grid's logical columns of the cells a row total adds up
    int lastColumn = -1;
    int totalColumn = -1; // each row's total of those cells
    int totalRow = -1;    // the row (among the grid's) that totals every row above it
};
void writeGridXlsx(const DBGridEh &grid, const QStringList &headLines, const QString &path,
                   JobProgress *progress = nullptr, const GridSumFormulas *totals = nullptr);

// The spreadsheet number format for a display format: "0.00" stays, "0." (no decimals
// shown) becomes "0", an empty format none.
QString xlsxNumberFormat(const QString &displayFormat);
