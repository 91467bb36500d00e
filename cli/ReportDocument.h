#pragma once
#include <QDateTime>
#include <QString>

class DataSetSums;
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
