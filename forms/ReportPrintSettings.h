#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "output/ReportPrintTexts.h"
#include "report/ReportTable.h"
#include "widgets/DBGridEh.h"

#include <optional>
#include <vector>

class QWidget;

class JobProgress;

// The print settings and texts (ApplyReportPrintSettings, reportTitle, reportTitleLine,
// listedNames, reportPrintTimeText, setReportTexts) are the output layer's.

// Asks where a report's workbook goes, proposing the title in the home folder; ".xlsx" is
// added when missing. Empty when the user cancels.
QString askWorkbookPath(QWidget *parent, const QString &title);

// The export to a workbook: the report's title and its title line above the grid's
// two-level titles, rows and footer. Raises std::runtime_error; with progress, JobCancelled
// when the user cancelled (no file is left then).
void writeReportWorkbook(const DBGridEh &grid, const QString &title, const QString &titleLine, const QString &path,
                         JobProgress *progress = nullptr);
// The same with further lines under the title line (how a grouped result was made).
// A cross table names the cells that total others, which the workbook writes as formulas.
void writeReportWorkbook(const DBGridEh &grid, const QString &title, const QStringList &titleLines,
                         const QString &path, JobProgress *progress = nullptr,
                         const GridSumFormulas *totals = nullptr);

// The result grid's columns, from the result's column table; the optional columns
// (OptionalColumns.h) after them, hidden unless named in shownOptional.
std::vector<DBGridEh::Column> analysisGridColumns(const QStringList &shownOptional = {});
// Gives a report grid its columns and the report's font; what the printout and the workbook
// take from a grid besides its rows.
void setupReportGridColumns(DBGridEh &grid, const std::vector<DBGridEh::Column> &columns);
// The result grid's columns and font, as the window shows them.
void setupAnalysisGridColumns(DBGridEh &grid);
