#pragma once
#include <QString>

class OutputProgress;
class ReportTable;
struct PrintLayout;

// Writes the printout of a report table as a PDF on A4 paper, upright, with the layout's
// bands, title lines, margins and fonts; the document is named by the table's title. The
// file is written beside path and takes its place when complete. Returns the number of
// pages. Raises std::runtime_error, or JobCancelled.
int writeTablePdf(const ReportTable &table, const PrintLayout &layout, const QString &path,
                  OutputProgress *progress = nullptr);
