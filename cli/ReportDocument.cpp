/*
 * Both writers build their table through documentTable(), so the workbook and the PDF of one
 * result get the same columns, row looks, title lines and sums. The workbook is written straight
 * from that table; the PDF also needs a print layout, which takes its settings first and then its
 * texts.
 */
#include "cli/ReportDocument.h"

#include "output/PdfWriter.h"
#include "output/PrintLayout.h"
#include "output/ReportPrintTexts.h"
#include "output/XlsxWriter.h"

namespace {

ReportTable documentTable(const TQuery &data, const DataSetSums &sums, const ReportLayout &layout)
{
    ReportTable table = reportTableOf(data, &sums, layout.columns, layout.rowLook);
    table.setTitle(layout.title);
    table.setTitleLines(layout.titleLines);
    table.setSumFormulas(layout.sumFormulas);
    return table;
}

} // namespace

void writeReportXlsx(const TQuery &data, const DataSetSums &sums, const ReportLayout &layout, const QString &path)
{
    writeTableXlsx(documentTable(data, sums, layout), path);
}

int writeReportPdf(const TQuery &data, const DataSetSums &sums, const ReportLayout &layout, const QDateTime &moment,
                   const QString &path, bool countPages)
{
    const ReportTable table = documentTable(data, sums, layout);
    PrintLayout print;
    ApplyReportPrintSettings(print);
    // Of title lines A, B and C, A goes into the texts here and B and C follow in the title below.
    // With no lines, value(0) is an empty string and mid(1) an empty list.
    setReportTexts(print, layout.title, layout.titleLines.value(0), moment);
    print.Title << layout.titleLines.mid(1);
    const int pages = writeTablePdf(table, print, path);
    return countPages ? pages : -1;
}
