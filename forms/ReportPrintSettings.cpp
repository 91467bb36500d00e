#include "forms/ReportPrintSettings.h"

#include "forms/FormPictures.h"
#include "forms/ShortDate.h"
#include "widgets/DBGridEh.h"
#include "widgets/GridXlsxWriter.h"
#include "widgets/PrintDBGridEh.h"
#include "report/OptionalColumns.h"
#include "report/ResultColumns.h"

#include <QDir>
#include <QFileDialog>

namespace {

// Appends count blanks to text; a count of zero or less appends nothing.
QString AppendBlanks(const QString &text, int count)
{
    return count > 0 ? text + QString(count, QLatin1Char(' ')) : text;
}

} // namespace

void ApplyReportPrintSettings(PrintDBGridEh &print)
{
    print.FitGridToPageWidth = true;
    print.TopMargin = print.BottomMargin = print.LeftMargin = print.RightMargin = 5;
    // Font names of their own: Qt's font cache keeps them beyond the library's unloading.
    QFont header(QString::fromUtf8("宋体"));
    header.setPointSize(15);
    header.setBold(true);
    print.PageHeader.Font = header;
    print.PageHeader.lineType = PrintDBGridEh::LineType::DoubleLine;
    QFont footer(QString::fromUtf8("MS Sans Serif"));
    footer.setPointSize(8);
    print.PageFooter.Font = footer;
    print.PageFooter.lineType = PrintDBGridEh::LineType::DoubleLine;
}

QString reportTitle() { return QStringLiteral("商品实收报表"); }

QString reportTitleLine(const std::optional<QString> &supplierName, const QString &departmentText,
                        const QDate &firstDay, const QDate &lastDay)
{
    const QString supplier = supplierName ? QStringLiteral("供应商:") + *supplierName : QStringLiteral(" ");
    return supplier + AppendBlanks(QString(), 20) + QStringLiteral("部门:") + departmentText
           + AppendBlanks(QString(), 40) + QStringLiteral("时间范围:") + shortDateText(firstDay) + QStringLiteral(" 至 ")
           + shortDateText(lastDay);
}

QString listedNames(const QStringList &names) { return names.join(QStringLiteral("、")); }

QString reportPrintTimeText(const QDateTime &moment)
{
    return QStringLiteral("打印时间：") + moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void setReportTexts(PrintDBGridEh &print, const QString &titleLine, const QDateTime &moment)
{
    setReportTexts(print, reportTitle(), titleLine, moment);
}

void setReportTexts(PrintDBGridEh &print, const QString &title, const QString &titleLine, const QDateTime &moment)
{
    print.PageHeader.CenterText = QStringList{title};
    print.Title = QStringList{titleLine};
    print.PageFooter.LeftText = QStringList{reportPrintTimeText(moment)};
}

void writeReportWorkbook(const DBGridEh &grid, const QString &title, const QString &titleLine, const QString &path,
                         JobProgress *progress)
{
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
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    return path;
}
