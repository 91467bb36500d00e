#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

class DataSetSums;
class DBGridEh;
class TQuery;

// The printout and the workbook of the analysis window, made from a grid laid out as the
// window's (no display needed: the offscreen platform serves). Raise std::runtime_error.
//
// The workbook: the report's title, the title line, the two-level column titles, the rows
// and the footer sums, as the window's export writes it.
void writeReportXlsx(TQuery &result, DataSetSums &sums, const QString &titleLine, const QString &path);

// The printout as a PDF on A4, with the window's print settings and texts. Returns the
// number of pages when asked to count them (which lays the pages out once more), else -1.
int writeReportPdf(TQuery &result, DataSetSums &sums, const QString &titleLine, const QDateTime &moment,
                   const QString &path, bool countPages);

// The same from a grid already laid out (the grouped or compared result), with further
// head lines below the title line.
void writeGridReportXlsx(const DBGridEh &grid, const QStringList &headLines, const QString &path);
int writeGridReportPdf(DBGridEh &grid, const QStringList &titleLines, const QDateTime &moment, const QString &path,
                       bool countPages);
