#pragma once
#include <QString>

class OutputProgress;
class ReportTable;

// Writes a report table into an .xlsx workbook: its title and title lines above (the title
// as the report's heading), the two-level column titles with each shared upper title merged
// over its columns, every row (those out of sight as hidden rows of the sheet's outline),
// numbers as numbers with the number format of their display format, and the footer row,
// whose sums are formulas over the rows above with the exact sum as their stored result. A
// cross table's sum formulas (ReportTable::sumFormulas) are written as SUM formulas, their
// exact values as the cached results.
//
// The sheet is written row after row and each row leaves memory once written, so a large
// result needs no more memory than a small one.
//
// The workbook is written to a temporary file beside `path` and renamed onto it once
// complete, so a failure or a cancel never leaves a half-written file, nor touches an
// existing one. With progress, the rows written are counted there and a cancel raises
// JobCancelled. Raises std::runtime_error.
void writeTableXlsx(const ReportTable &table, const QString &path, OutputProgress *progress = nullptr);

// The spreadsheet number format for a display format: "0.00" stays, "0." (no decimals
// shown) becomes "0", an empty format none.
QString xlsxNumberFormat(const QString &displayFormat);
