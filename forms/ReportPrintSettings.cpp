/*
 * Turns the result's column tables into grid columns, gives a grid those columns and the report
 * font, and hands a grid with its heading lines to the xlsx writer. Choosing the file and writing
 * it are separate steps: askWorkbookPath only returns a path.
 */
#include "forms/ReportPrintSettings.h"

#include "forms/FormPictures.h"
#include "widgets/DBGridEh.h"
#include "widgets/GridXlsxWriter.h"
#include "report/OptionalColumns.h"
#include "report/ResultColumns.h"

#include <QDir>
#include <QFileDialog>

void writeReportWorkbook(const DBGridEh &grid, const QString &title, const QString &titleLine, const QString &path,
                         JobProgress *progress)
{
    // Wrapping the line in a QStringList selects the overload below instead of this one again;
    // totals stays null there.
    writeReportWorkbook(grid, title, QStringList{titleLine}, path, progress);
}

void writeReportWorkbook(const DBGridEh &grid, const QString &title, const QStringList &titleLines,
                         const QString &path, JobProgress *progress, const GridSumFormulas *totals)
{
    writeGridXlsx(grid, QStringList{title} + titleLines, path, progress, totals);
}

std::vector<DBGridEh::Column> analysisGridColumns(const QStringList &shownOptional)
{
    using Footer = DBGridEh::FooterValueType;
    std::vector<DBGridEh::Column> columns;
    for (const ResultColumn &column : analysisResultColumns())
        columns.push_back({column.field, column.title, column.width, column.footerSum ? Footer::Sum : Footer::None});
    // Optional columns are appended even when hidden, so a column's position does not depend on
    // which are shown. They get no footer sum.
    for (const ResultColumn &column : analysisOptionalColumns())
        columns.push_back({column.field, column.title, column.width, Footer::None, shownOptional.contains(column.field)});
    return columns;
}

void setupReportGridColumns(DBGridEh &grid, const std::vector<DBGridEh::Column> &columns)
{
    grid.setColumns(columns);
    grid.setFont(songFont());
}

void setupAnalysisGridColumns(DBGridEh &grid) { setupReportGridColumns(grid, analysisGridColumns()); }

QString askWorkbookPath(QWidget *parent, const QString &title)
{
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("输出EXCEL文件"),
                                                QDir::home().filePath(title + QStringLiteral(".xlsx")),
                                                QStringLiteral("Excel 文件 (*.xlsx)"));
    // The empty test comes first so that a cancelled dialog stays empty instead of becoming
    // ".xlsx". "a.XLSX" is kept, "a.xls" becomes "a.xls.xlsx".
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    return path;
}
