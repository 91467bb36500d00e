#include "cli/ReportDocument.h"

#include "forms/ReportPrintSettings.h"
#include "widgets/PrintDBGridEh.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <memory>

namespace {

std::unique_ptr<DBGridEh> reportGrid(TQuery &data, DataSetSums &sums, const ReportLayout &layout)
{
    auto grid = std::make_unique<DBGridEh>();
    setupReportGridColumns(*grid, layout.columns);
    grid->setDataSet(&data);
    grid->setSums(&sums);
    return grid;
}

} // namespace

void writeReportXlsx(TQuery &data, DataSetSums &sums, const ReportLayout &layout, const QString &path)
{
    const std::unique_ptr<DBGridEh> grid = reportGrid(data, sums, layout);
    writeGridReportXlsx(*grid, layout.title, QStringList{layout.titleLine}, path);
}

int writeReportPdf(TQuery &data, DataSetSums &sums, const ReportLayout &layout, const QDateTime &moment,
                   const QString &path, bool countPages)
{
    const std::unique_ptr<DBGridEh> grid = reportGrid(data, sums, layout);
    return writeGridReportPdf(*grid, layout.title, QStringList{layout.titleLine}, moment, path, countPages);
}

void writeGridReportXlsx(const DBGridEh &grid, const QString &title, const QStringList &titleLines,
                         const QString &path, const GridSumFormulas *totals)
{
    writeReportWorkbook(grid, title, titleLines, path, nullptr, totals);
}

int writeGridReportPdf(DBGridEh &grid, const QString &title, const QStringList &titleLines, const QDateTime &moment,
                       const QString &path, bool countPages)
{
    PrintDBGridEh print;
    ApplyReportPrintSettings(print);
    print.setGrid(&grid);
    setReportTexts(print, title, titleLines.value(0), moment);
    print.Title << titleLines.mid(1);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // A server's locale must not decide the paper.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(title);
    print.preparePrinter(printer);
    const int pages = countPages ? print.pageCountFor(printer) : -1;
    print.print(printer);
    if (printer.printerState() == QPrinter::Error)
        throw std::runtime_error("the PDF could not be written");
    return pages;
}
