#include "widgets/PrintDBGridEh.h"

#include "widgets/DBGridEh.h"
#include "widgets/JobProgress.h"
#include "widgets/PrintPages.h"
#include "widgets/PrintPreviewDialog.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>
#include <optional>
#include <stdexcept>

PrintDBGridEh::PrintDBGridEh(QObject *parent) : QObject(parent) {}

PrintDBGridEh::~PrintDBGridEh() = default;

void PrintDBGridEh::preparePrinter(QPrinter &printer) const
{
    printer.setFullPage(false);
    if (!printer.setPageMargins(QMarginsF(LeftMargin, TopMargin, RightMargin, BottomMargin), QPageLayout::Millimeter))
        throw std::runtime_error("无法设置页边距");
}

void PrintDBGridEh::print(QPrinter &printer, JobProgress *progress)
{
    PrintPages pages(*this, progress);
    pages.print(printer, progress);
}

int PrintDBGridEh::pageCountFor(QPrinter &printer)
{
    PrintPages pages(*this);
    pages.layOut(printer);
    return pages.pageCount();
}

void PrintDBGridEh::Preview(QWidget *parent)
{
    if (!parent && m_grid)
        parent = m_grid->window();

    // Reading a large grid takes a moment; its progress goes before the preview opens.
    std::optional<PrintPages> pages;
    {
        JobProgress progress(parent, QStringLiteral("打印预览"));
        pages.emplace(*this, &progress);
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
