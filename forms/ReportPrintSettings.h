#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "widgets/DBGridEh.h"

#include <optional>
#include <vector>

class QWidget;

class JobProgress;
struct GridSumFormulas;
class PrintDBGridEh;

// The stored settings of the analysis window's print component: fitted to the page width,
// 5 mm margins, the header in bold 15-point "宋体" and the footer in 8-point
// "MS Sans Serif", each with a double rule.
void ApplyReportPrintSettings(PrintDBGridEh &print);

// "商品实收报表": the page header of the printout and the first line of the workbook.
QString reportTitle();

// The title line above the grid: the supplier part ("供应商:" and the supplier's name when
// a supplier is chosen, else one blank), 20 blanks, "部门:", the department as its selector
// shows it, 40 blanks, "时间范围:", the two days as the window's date pickers show them.
QString reportTitleLine(const std::optional<QString> &supplierName, const QString &departmentText,
                        const QDate &firstDay, const QDate &lastDay);

// Several suppliers' names or departments' node texts as the title line and the status
// bar list them: "甲、乙".
QString listedNames(const QStringList &names);

// "打印时间：" and the moment as YYYY-MM-DD hh:mm:ss, for the page footer.
QString reportPrintTimeText(const QDateTime &moment);

// Writes the three texts of one print: the page header (the report's title), the title line
// above the grid, the footer with the print time. The first form is the analysis's own.
void setReportTexts(PrintDBGridEh &print, const QString &titleLine, const QDateTime &moment);
void setReportTexts(PrintDBGridEh &print, const QString &title, const QString &titleLine, const QDateTime &moment);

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
