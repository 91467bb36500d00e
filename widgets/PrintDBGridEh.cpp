#include "widgets/PrintDBGridEh.h"

#include "output/PartialFile.h"
#include "output/PrintPages.h"
#include "report/ReportTable.h"
#include "widgets/DBGridEh.h"
#include "widgets/GridReportTable.h"
#include "widgets/JobProgress.h"
#include "widgets/PrintPreviewDialog.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

std::runtime_error printError(const QString &message) { return std::runtime_error(message.toStdString()); }

ReportTable tableOf(const DBGridEh *grid, JobProgress *progress)
{
    if (!grid)
        throw printError(QStringLiteral("没有指定要打印的表格"));
    if (!grid->model())
        throw printError(QStringLiteral("表格没有数据"));
    if (progress) {
        // Reading a large grid lets the event loop run: the grid must not go meanwhile.
        progress->watch(grid);
        progress->watch(grid->model());
    }
    return gridReportTable(*grid);
}

void printOnPrinter(PrintPages &pages, QPrinter &printer, JobProgress *progress)
{
    int first = 0, last = 0;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage();
        last = printer.toPage();
    }
    // What the printer has not taken yet goes; a PDF is dropped by its caller.
    pages.print(printer, first, last, progress, [&printer] { printer.abort(); });
    if (printer.printerState() == QPrinter::Error)
        throw printError(QStringLiteral("打印输出失败"));
}

} // namespace

void printPagesOn(PrintPages &pages, QPrinter &printer, JobProgress *progress)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) {
        printOnPrinter(pages, printer, progress);
        return;
    }
    // The PDF goes to a name of its own first: a failed or cancelled print leaves no part
    // of a file, and a file of that name as it was.
    const QString target = printer.outputFileName();
    PartialFile partial(target);
    printer.setOutputFileName(partial.path());
    const auto restoreName = qScopeGuard([&] { printer.setOutputFileName(target); });
    printOnPrinter(pages, printer, progress);
    if (!endsWithPdfTrailer(partial.path()))
        throw printError(QStringLiteral("打印输出失败"));
    partial.commit();
}

PrintDBGridEh::PrintDBGridEh(QObject *parent) : QObject(parent) {}

PrintDBGridEh::~PrintDBGridEh() = default;

PrintLayout PrintDBGridEh::layoutOfGrid() const
{
    PrintLayout layout = *this;
    if (m_grid)
        layout.gridFont = m_grid->font();
    return layout;
}

void PrintDBGridEh::preparePrinter(QPrinter &printer) const
{
    printer.setFullPage(false);
    if (!printer.setPageMargins(QMarginsF(LeftMargin, TopMargin, RightMargin, BottomMargin), QPageLayout::Millimeter))
        throw std::runtime_error("无法设置页边距");
}

void PrintDBGridEh::print(QPrinter &printer, JobProgress *progress)
{
    const ReportTable table = tableOf(m_grid, progress);
    PrintPages pages(table, layoutOfGrid(), progress);
    printPagesOn(pages, printer, progress);
}

int PrintDBGridEh::pageCountFor(QPrinter &printer)
{
    const ReportTable table = tableOf(m_grid, nullptr);
    PrintPages pages(table, layoutOfGrid());
    pages.layOut(printer);
    return pages.pageCount();
}

void PrintDBGridEh::Preview(QWidget *parent)
{
    if (!parent && m_grid)
        parent = m_grid->window();

    // Reading a large grid takes a moment; its progress goes before the preview opens.
    std::optional<ReportTable> table;
    std::optional<PrintPages> pages;
    {
        JobProgress progress(parent, QStringLiteral("打印预览"));
        table.emplace(tableOf(m_grid, &progress));
        pages.emplace(*table, layoutOfGrid(), &progress);
    }

    QPrinter printer(QPrinter::HighResolution);
    // The preview itself needs no printer: without one it renders for PDF output, and
    // the printer dialog it opens offers printing to a PDF file.
    if (QPrinterInfo::availablePrinters().isEmpty() || !printer.isValid())
        printer.setOutputFormat(QPrinter::PdfFormat);
    preparePrinter(printer);
    pages->layOut(printer); // a page that cannot hold the report fails here, before the dialog

    PrintPreviewDialog dialog(*pages, &printer, parent);
    dialog.exec();
    if (!dialog.failure().isEmpty())
        throw std::runtime_error(dialog.failure().toStdString());
}
