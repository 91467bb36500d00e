/*
 * Prints a report table into a temporary PDF and moves it onto the requested path once the
 * finished file's ending has been checked.
 */
#include "output/PdfWriter.h"

#include "output/PartialFile.h"
#include "output/PrintLayout.h"
#include "output/PrintPages.h"
#include "report/ReportTable.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <memory>
#include <stdexcept>

namespace {

// The resolution a high-resolution printer gives a PDF.
constexpr int PdfResolution = 1200;

} // namespace

int writeTablePdf(const ReportTable &table, const PrintLayout &layout, const QString &path, OutputProgress *progress)
{
    // Reads the table first, so a stale table or one without columns throws before a file is
    // created.
    PrintPages pages(table, layout, progress);
    PartialFile partial(path);
    {
        // The inner block destroys the writer before the file is read back and renamed.
        QPdfWriter writer(partial.path());
        writer.setResolution(PdfResolution);
        writer.setTitle(table.title());
        // A server's locale must not decide the paper.
        const QPageLayout page(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                               QMarginsF(layout.LeftMargin, layout.TopMargin, layout.RightMargin, layout.BottomMargin),
                               QPageLayout::Millimeter);
        if (!writer.setPageLayout(page))
            throw std::runtime_error("无法设置页边距");
        pages.print(writer, 0, 0, progress);
    }
    // Throwing here skips commit(), so the partial file is removed and an existing target stays as
    // it was.
    if (!endsWithPdfTrailer(partial.path()))
        throw std::runtime_error(QStringLiteral("打印输出失败").toStdString());
    partial.commit();
    return pages.pageCount();
}
