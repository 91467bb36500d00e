#include "cli/ReportDocument.h"

#include "forms/ReportPrintSettings.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/GridXlsxWriter.h"
#include "platform/grid/PrintDBGridEh.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <memory>

namespace {

std::unique_ptr<DBGridEh> reportGrid(TQuery &result, DataSetSums &sums)
{
    auto grid = std::make_unique<DBGridEh>();
    setupAnalysisGridColumns(*grid);
    grid->setDataSet(&result);
    grid->setSums(&sums);
    return grid;
}

} // namespace

void writeReportXlsx(TQuery &result, DataSetSums &sums, const QString &titleLine, const QString &path)
{
    const std::unique_ptr<DBGridEh> grid = reportGrid(result, sums);
    writeGridXlsx(*grid, QStringList{reportTitle(), titleLine}, path);
}

int writeReportPdf(TQuery &result, DataSetSums &sums, const QString &titleLine, const QDateTime &moment,
                   const QString &path, bool countPages)
{
    const std::unique_ptr<DBGridEh> grid = reportGrid(result, sums);
    PrintDBGridEh print;
    ApplyReportPrintSettings(print);
    print.setGrid(grid.get());
    setReportTexts(print, titleLine, moment);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // A server's locale must not decide the paper.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(reportTitle());
    print.preparePrinter(printer);
    const int pages = countPages ? print.pageCountFor(printer) : -1;
    print.print(printer);
    if (printer.printerState() == QPrinter::Error)
        throw std::runtime_error("the PDF could not be written");
    return pages;
}
