#pragma once
#include "widgets/DBGridEh.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class DataSetSums;
struct GridSumFormulas;
class TQuery;

// What a printout and a workbook show besides the rows: the grid's columns as the window
// lays them out, the report's title and its title line.
struct ReportLayout {
    std::vector<DBGridEh::Column> columns;
    QString title;
    QString titleLine;
};

// The printout and the workbook of a report window (the analysis or its goods detail), made
// from a grid laid out as the window's (no display needed: the offscreen platform serves).
// Raise std::runtime_error.
//
// The workbook: the report's title, the title line, the two-level column titles, the rows
// and the footer sums, as the window's export writes it.
void writeReportXlsx(TQuery &data, DataSetSums &sums, const ReportLayout &layout, const QString &path);

// The printout as a PDF on A4, with the window's print settings and texts. Returns the
// number of pages when asked to count them (which lays the pages out once more), else -1.
int writeReportPdf(TQuery &data, DataSetSums &sums, const ReportLayout &layout, const QDateTime &moment,
                   const QString &path, bool countPages);

// The same from a grid already laid out and filled (a grouped or compared result, its
// subtotal rows set off), with further lines under the title line.
void writeGridReportXlsx(const DBGridEh &grid, const QString &title, const QStringList &titleLines,
                         const QString &path, const GridSumFormulas *totals = nullptr);
int writeGridReportPdf(DBGridEh &grid, const QString &title, const QStringList &titleLines, const QDateTime &moment,
                       const QString &path, bool countPages);
