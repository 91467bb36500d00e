#pragma once
#include "output/PrintLayout.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

// The report's printout and workbook texts and settings, the same for a window and for the
// command: titles, title line, print time, the print component's stored settings.

// The stored settings of the analysis window's print component: fitted to the page width,
// 5 mm margins, the header in bold 15-point "宋体" and the footer in 8-point
// "MS Sans Serif", each with a double rule; the table in the report's font.
void ApplyReportPrintSettings(PrintLayout &print);

// "宋体" at the given point size. The family is mapped once to the CJK fonts that a
// Debian desktop has, so that the Chinese texts render where SimSun is absent.
QFont songFont(int pointSize = 9, bool bold = false);
void registerSongFontSubstitutes();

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
void setReportTexts(PrintLayout &print, const QString &titleLine, const QDateTime &moment);
void setReportTexts(PrintLayout &print, const QString &title, const QString &titleLine, const QDateTime &moment);
