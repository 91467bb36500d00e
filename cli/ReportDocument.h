#pragma once
#include "report/ReportTable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class DataSetSums;
class TQuery;

// What a printout and a workbook show besides the rows: the columns as the window lays
// them out, the report's title and its title lines, the looks of the rows (a grouped
// result's subtotals set off; none: every row plain) and a cross table's sum formulas.
struct ReportLayout {
    std::vector<ReportColumn> columns;
    QString title;
    QStringList titleLines;
    std::function<ReportRowLook(int row)> rowLook = {};
    std::optional<GridSumFormulas> sumFormulas = {};
};

// The printout and the workbook of a report (the analysis or its goods detail), made from
// the result's table as the window's would be. Raise std::runtime_error.
//
// The workbook: the report's title, the title lines, the two-level column titles, the rows
// and the footer sums, as the window's export writes it.
void writeReportXlsx(const TQuery &data, const DataSetSums &sums, const ReportLayout &layout, const QString &path);

// The printout as a PDF on A4, with the window's print settings and texts. Returns the
// number of pages when asked to count them, else -1.
int writeReportPdf(const TQuery &data, const DataSetSums &sums, const ReportLayout &layout, const QDateTime &moment,
                   const QString &path, bool countPages);
