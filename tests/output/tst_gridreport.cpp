// The grid report on paper (PDF read back with pdftotext) and in a workbook (the .xlsx
// parts read back with unzip): what the grid shows, over as many pages as it takes.
#include "ReportReaders.h"
#include "ResultFixture.h"

#include "forms/ReportPrintSettings.h"
#include "db/TQuery.h"
#include "widgets/GridXlsxWriter.h"
#include "widgets/PrintDBGridEh.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QStandardPaths>

#include <stdexcept>
#include <sys/stat.h>

namespace {

// Enough rows for the printout to take at least three pages, which a test below checks. Sheet rows
// are worked out from it: under four heading and title rows, row 200 stands in sheet row 204 and
// the sums in 205.
const int Rows = 200;

// Gives a report the texts that the tests look for on the page. The title is one line whose parts
// are set apart by runs of spaces, so the tests search for each part alone.
void configure(PrintDBGridEh &report)
{
    ApplyReportPrintSettings(report);
    report.PageHeader.CenterText = QStringList{QStringLiteral("商品实收报表")};
    report.PageFooter.LeftText = QStringList{QStringLiteral("打印时间：2026-12-18 09:05:03")};
    report.Title = QStringList{QStringLiteral(" ") + QString(20, QLatin1Char(' ')) + QStringLiteral("部门:全部")
                               + QString(40, QLatin1Char(' ')) + QStringLiteral("时间范围:12/1/26 至 12/18/26")};
}

// Page size and orientation are fixed because page counts and column positions depend on them. The
// tests call this on a new HighResolution printer and then pass it to preparePrinter.
void pdfPrinter(QPrinter &printer, const QString &file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
}

// Lines of the page that carry a goods code of the fixture, in page order.
QStringList rowLines(const QString &page)
{
    static const QRegularExpression code(QStringLiteral("G\\d{5}"));
    QStringList lines;
    for (const QString &line : page.split(QLatin1Char('\n')))
        if (code.match(line).hasMatch())
            lines << line;
    return lines;
}

QStringList codesOf(const QStringList &lines)
{
    static const QRegularExpression code(QStringLiteral("G\\d{5}"));
    QStringList codes;
    for (const QString &line : lines)
        codes << code.match(line).captured();
    return codes;
}

} // namespace

// Prints or exports a ResultGrid and compares the file, read back through ReportReaders, with
// values taken from ResultFixture. Qt Test runs the private slots in the order of their
// declaration and feeds a test from the slot of the same name ending in _data.
class TestGridReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void pdfHasEveryRowOnPagesWithTheirBands();
    void pdfAndWorkbookShowTheGridAsShown();
    void printsTheChosenPagesAndPutsTheFooterAfterAFullPage();
    void cellTextsKeepTheirColumnsAlignment();
    void textsWiderThanTheirColumnAreNotCut_data();
    void textsWiderThanTheirColumnAreNotCut();
    void printFailures_data();
    void printFailures();

    void workbookReadsBack();
    void printoutAndWorkbookFollowTheOutline();
    void workbookWriteFailureLeavesNoFile_data();
    void workbookWriteFailureLeavesNoFile();
    void workbookReplacesAnExistingFile();

private:
    // Deleted with its contents when the test object goes. The tests use different file names in
    // it, so none reads a file left by another.
    QTemporaryDir m_out;
    std::unique_ptr<ResultFixture> m_fixture;
};

// A check that fails here makes Qt Test skip the test functions, so a machine without the tools
// gives one clear message instead of many failures on empty output.
void TestGridReport::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "pdftotext (poppler-utils) is needed");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty(), "unzip is needed");
    m_fixture = std::make_unique<ResultFixture>(Rows);
}

void TestGridReport::cleanupTestCase() { m_fixture.reset(); }

void TestGridReport::pdfHasEveryRowOnPagesWithTheirBands()
{
    ResultGrid result;
    PrintDBGridEh report;
    configure(report);
    report.setGrid(result.grid.get());

    const QString file = m_out.filePath(QStringLiteral("report.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, file);
    // The printer is prepared before pages are counted or printed. The count foretold here is then
    // compared with the pages found in the file.
    report.preparePrinter(printer);
    const int expectedPages = report.pageCountFor(printer);
    report.print(printer);

    const QStringList pages = pdfPages(file);
    QCOMPARE(pages.size(), expectedPages);
    QVERIFY2(pages.size() >= 3, "the fixture is meant to span several pages");

    QStringList codes;
    for (int p = 0; p < pages.size(); ++p) {
        const QString &page = pages.at(p);
        const QString where = QStringLiteral("page %1").arg(p + 1);
        QVERIFY2(page.contains(QStringLiteral("商品实收报表")), qPrintable(where));
        QVERIFY2(page.contains(QStringLiteral("部门:全部")), qPrintable(where));
        QVERIFY2(page.contains(QStringLiteral("时间范围:12/1/26 至 12/18/26")), qPrintable(where));
        QVERIFY2(page.contains(QStringLiteral("打印时间：2026-12-18 09:05:03")), qPrintable(where));
        // The page total is part of the text, so the report has to know it while it draws the
        // first page.
        const QString number = QStringLiteral("第 %1 页 / 共 %2 页").arg(p + 1).arg(pages.size());
        QVERIFY2(page.contains(number), qPrintable(where + QStringLiteral(": ") + number));
        QVERIFY(page.indexOf(number) > page.indexOf(QStringLiteral("打印时间：")) - 1);
        // The column titles, upper and lower, again on every page.
        for (const char *title : {"商品编码", "进货", "退货", "合计", "进价金额", "退货金额", "进销差价"})
            QVERIFY2(page.contains(QString::fromUtf8(title)), qPrintable(where + QStringLiteral(": ") + QString::fromUtf8(title)));
        // The header stands above the rows and the footer below them.
        const QStringList lines = rowLines(page);
        // The last page may hold the sums alone, with no row to compare positions against.
        if (!lines.isEmpty()) {
            QVERIFY(page.indexOf(QStringLiteral("商品实收报表")) < page.indexOf(lines.first()));
            QVERIFY(page.indexOf(QStringLiteral("打印时间：")) > page.indexOf(lines.last()));
        }
        // Collected over all pages in order, so the comparison below notices a row that is lost,
        // repeated at a page break or out of order.
        codes << codesOf(lines);
    }
    QStringList expected;
    for (int i = 1; i <= Rows; ++i)
        expected << ResultFixture::incode(i);
    QCOMPARE(codes, expected);

    // A row keeps its cells together: code, name and amounts on one line.
    const QString row7 = rowLines(pages.first()).at(6);
    // Index 6 is the seventh row. The spaces around the amounts make them match as whole values,
    // so 18.75 would not pass for 8.75.
    QVERIFY2(row7.contains(ResultFixture::fname(7)) && row7.contains(QStringLiteral(" 8.75 "))
                 && row7.contains(QStringLiteral(" 10.50 ")),
             qPrintable(row7));

    // The footer of sums follows the last row, on the last page only.
    const QString iamt1Sum = ResultFixture::iamt1Sum(Rows).format(QStringLiteral("0.00"));
    const QString ramt1Sum = ResultFixture::ramt1Sum(Rows).format(QStringLiteral("0.00"));
    QCOMPARE(result.grid->footerText(result.grid->columnOfField(QStringLiteral("iamt1"))), iamt1Sum);
    for (int p = 0; p + 1 < pages.size(); ++p)
        QVERIFY2(!pages.at(p).contains(iamt1Sum), qPrintable(QString::number(p + 1)));
    const QString last = pages.last();
    // indexOf gives -1 for a missing text, so an absent sum fails the check below. The check still
    // holds when the sums have a page of their own without the last code, since a found position
    // is above -1.
    const qsizetype sumAt = last.indexOf(iamt1Sum);
    QVERIFY2(sumAt > last.indexOf(ResultFixture::incode(Rows)), qPrintable(last.right(800)));
    QVERIFY(last.indexOf(ramt1Sum) > last.indexOf(ResultFixture::incode(Rows)));
}

void TestGridReport::pdfAndWorkbookShowTheGridAsShown()
{
    ResultGrid result(QStringLiteral("qty1 <= 30"));
    QCOMPARE(result.query->RecordCount(), 30);
    QHeaderView *header = result.grid->horizontalHeader();
    header->hideSection(result.grid->columnOfField(QStringLiteral("barcode")));
    // The name moved in front of the code.
    const int fnameLogical = result.grid->columnOfField(QStringLiteral("fname"));
    header->moveSection(header->visualIndex(fnameLogical), 0);
    const QString filteredSum = ResultFixture::iamt1Sum(30).format(QStringLiteral("0.00"));
    // The footer adds up the filtered rows alone; paper and sheet must show this sum and not that
    // of all 200 rows.
    QCOMPARE(result.grid->footerText(result.grid->columnOfField(QStringLiteral("iamt1"))), filteredSum);

    PrintDBGridEh report;
    configure(report);
    report.setGrid(result.grid.get());
    const QString pdf = m_out.filePath(QStringLiteral("shown.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, pdf);
    report.preparePrinter(printer);
    report.print(printer);
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    const QStringList lines = rowLines(pages.first());
    QCOMPARE(lines.size(), 30);
    // Index 4 is row 5. The name standing left of the code shows that the printout follows the
    // moved columns.
    QVERIFY2(lines.at(4).indexOf(ResultFixture::fname(5)) < lines.at(4).indexOf(ResultFixture::incode(5)),
             qPrintable(lines.at(4)));
    QVERIFY(!pages.first().contains(QStringLiteral("条码")));
    QVERIFY(!pages.first().contains(QStringLiteral("6900000000005")));
    QVERIFY(pages.first().contains(filteredSum));

    const QString xlsx = m_out.filePath(QStringLiteral("shown.xlsx"));
    writeGridXlsx(*result.grid, {QStringLiteral("商品实收报表")}, xlsx);
    const XlsxSheet sheet = readXlsxSheet(xlsx);
    QVERIFY(sheet.valid);
    // One heading line, two title rows, 30 rows, the sums.
    QCOMPARE(sheet.lastRow, 1 + 2 + 30 + 1);
    QCOMPARE(sheet.cells.value(QStringLiteral("A2")).text, QStringLiteral("商品名称"));
    QCOMPARE(sheet.cells.value(QStringLiteral("B2")).text, QStringLiteral("商品编码"));
    QCOMPARE(sheet.cells.value(QStringLiteral("C2")).text, QStringLiteral("规格"));
    // One heading line and two title rows put row n of the result in sheet row 3 + n: row 1 in A4,
    // row 30 in B33 and the sums in row 34.
    QCOMPARE(sheet.cells.value(QStringLiteral("A4")).text, ResultFixture::fname(1));
    QCOMPARE(sheet.cells.value(QStringLiteral("B33")).text, ResultFixture::incode(30));
    QVERIFY(sheet.merges.contains(QStringLiteral("A1:N1"))); // 14 shown columns
    QVERIFY(sheet.merges.contains(QStringLiteral("E2:G2"))); // 进货 over its three
    // Column F holds iamt1 here, one to the left of its place G in the full sheet, because the
    // hidden column takes no room.
    QCOMPARE(sheet.cells.value(QStringLiteral("F34")).text.toDouble(), ResultFixture::iamt1Sum(30).toDouble());
}

void TestGridReport::printsTheChosenPagesAndPutsTheFooterAfterAFullPage()
{
    ResultGrid result;
    PrintDBGridEh report;
    configure(report);
    report.setGrid(result.grid.get());
    QPrinter printer(QPrinter::HighResolution);
    const QString file = m_out.filePath(QStringLiteral("range.pdf"));
    pdfPrinter(printer, file);
    report.preparePrinter(printer);

    report.print(printer);
    // The page's capacity is measured from a full print rather than fixed, since it depends on
    // fonts and layout. value(0) gives an empty text when no page came out, so the next check
    // fails instead of the access going out of range.
    const int perPage = int(rowLines(pdfPages(file).value(0)).size());
    QVERIFY(perPage > 1);

    // The second page alone, as a page range chosen in the printer dialog asks.
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 2);
    report.print(printer);
    QStringList pages = pdfPages(file);
    QCOMPARE(pages.size(), 1);
    // Rows skipped on page 1 must still be counted: with 40 rows to a page, page 2 printed alone
    // starts with row 41.
    QCOMPARE(codesOf(rowLines(pages.first())).first(), ResultFixture::incode(perPage + 1));
    QVERIFY(pages.first().contains(QStringLiteral("进销差价")));

    // Exactly one page of rows: the sums have no room below them and go on a page of
    // their own, under the titles again.
    result.query->setFilter(QStringLiteral("qty1 <= %1").arg(perPage));
    result.query->setFiltered(true);
    // The range chosen above stays set on the printer and would limit this print too.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    QCOMPARE(report.pageCountFor(printer), 2);
    report.print(printer);
    pages = pdfPages(file);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(rowLines(pages.at(0)).size(), perPage);
    QVERIFY(rowLines(pages.at(1)).isEmpty());
    QVERIFY(pages.at(1).contains(QStringLiteral("进销差价")));
    QVERIFY(pages.at(1).contains(ResultFixture::iamt1Sum(perPage).format(QStringLiteral("0.00"))));
}

// Numbers stand at the right of their cells, texts at the left, titles in the middle, as
// the grid shows them.
void TestGridReport::cellTextsKeepTheirColumnsAlignment()
{
    ResultGrid result;
    PrintDBGridEh report;
    configure(report);
    report.setGrid(result.grid.get());
    const QString pdf = m_out.filePath(QStringLiteral("aligned.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, pdf);
    report.preparePrinter(printer);
    report.print(printer);

    QHeaderView *header = result.grid->horizontalHeader();
    int gridWidth = 0;
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            gridWidth += header->sectionSize(header->logicalIndex(visual));
    // In points from the page's top left, the same unit and origin as PdfWord, so the two can be
    // compared directly.
    const QRectF paint = printer.pageLayout().paintRect(QPageLayout::Point);
    // Points on paper for one pixel of the grid, as the shown columns fill the printable width.
    // With 1000 pixels on 500 points the scale is 0.5, and a column from pixel 200 to 300 spans
    // points 100 to 150 from the left margin.
    const double scale = paint.width() / gridWidth;
    // Gives a column's left and right edge on paper by adding up the shown columns before it in
    // visual order; hidden ones take no width.
    const auto edges = [&](const char *field) {
        const int logical = result.grid->columnOfField(QLatin1String(field));
        double before = 0;
        for (int visual = 0; visual < header->visualIndex(logical); ++visual)
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                before += header->sectionSize(header->logicalIndex(visual));
        return std::pair<double, double>(paint.left() + before * scale,
                                         paint.left() + (before + header->sectionSize(logical)) * scale);
    };
    const double padding = 3 * scale;
    const double slack = 1.0;
    const QList<PdfWord> words = pdfWords(pdf);
    // The same text may occur in several columns, so a match also has to lie within the given
    // edges. Without a match the returned word has an empty text, which the callers check before
    // using its position.
    const auto firstWord = [&](const QString &text, double from, double to) {
        for (const PdfWord &word : words)
            if (word.page == 1 && word.text == text && word.xMin >= from - slack && word.xMax <= to + slack)
                return word;
        return PdfWord();
    };

    const auto [amountLeft, amountRight] = edges("iamt1");
    const PdfWord amount = firstWord(QStringLiteral("8.75"), amountLeft, amountRight);
    QVERIFY2(!amount.text.isEmpty(), "row 7's amount is in its column");
    QVERIFY2(std::abs(amount.xMax - (amountRight - padding)) < slack,
             qPrintable(QStringLiteral("ends at %1, the cell's room at %2").arg(amount.xMax).arg(amountRight - padding)));

    const auto [codeLeft, codeRight] = edges("incode");
    const PdfWord code = firstWord(ResultFixture::incode(7), codeLeft, codeRight);
    QVERIFY(!code.text.isEmpty());
    QVERIFY2(std::abs(code.xMin - (codeLeft + padding)) < slack, qPrintable(QString::number(code.xMin)));

    const PdfWord title = firstWord(QStringLiteral("进价金额"), amountLeft, amountRight);
    QVERIFY(!title.text.isEmpty());
    // A centred title has its middle on the column's middle whatever its width, so the padding
    // plays no part here.
    QVERIFY2(std::abs((title.xMin + title.xMax) / 2 - (amountLeft + amountRight) / 2) < slack,
             qPrintable(QStringLiteral("%1..%2 in %3..%4").arg(title.xMin).arg(title.xMax).arg(amountLeft).arg(amountRight)));
}

void TestGridReport::textsWiderThanTheirColumnAreNotCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("sum in the footer") << ResultFixture::iamt1Sum(Rows).format(QStringLiteral("0.00"));
    QTest::newRow("value of a row") << ResultFixture::iamt1(Rows).format(QStringLiteral("0.00"));
    QTest::newRow("lower title") << QStringLiteral("进价金额");
}

void TestGridReport::textsWiderThanTheirColumnAreNotCut()
{
    QFETCH(QString, text);
    ResultGrid result;
    QHeaderView *header = result.grid->horizontalHeader();
    const int narrowed = result.grid->columnOfField(QStringLiteral("iamt1"));
    header->resizeSection(narrowed, 24);

    PrintDBGridEh report;
    configure(report);
    report.setGrid(result.grid.get());
    const QString pdf = m_out.filePath(QStringLiteral("narrow.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, pdf);
    report.preparePrinter(printer);
    report.print(printer);

    // Where the narrowed column stands on the page: the grid fills the printable width.
    int gridWidth = 0, before = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        // Compares visual positions, because columns can be moved and the logical index says
        // nothing about their order on paper.
        if (visual < header->visualIndex(narrowed))
            before += header->sectionSize(logical);
        gridWidth += header->sectionSize(logical);
    }
    const QRectF paint = printer.pageLayout().paintRect(QPageLayout::Point);
    const double scale = paint.width() / gridWidth;
    const double left = paint.left() + before * scale;
    const double right = left + header->sectionSize(narrowed) * scale;
    const double slack = 0.5;

    int inColumn = 0;
    for (const PdfWord &word : pdfWords(pdf)) {
        // A word is assigned to the column by its middle, so one that sticks out at a side is
        // still picked up and then fails the check of its edges. The same text in another column
        // is passed over.
        const double middle = (word.xMin + word.xMax) / 2;
        if (word.text != text || middle < left || middle > right)
            continue;
        ++inColumn;
        QVERIFY2(word.xMin >= left - slack && word.xMax <= right + slack,
                 qPrintable(QStringLiteral("%1 spans %2..%3, its column %4..%5")
                                .arg(text).arg(word.xMin).arg(word.xMax).arg(left).arg(right)));
    }
    // A text that was shortened or broken into pieces matches no word, so a count of zero is a
    // failure as well.
    QVERIFY2(inColumn > 0, qPrintable(text + QStringLiteral(" is not drawn whole inside its column")));
}

void TestGridReport::printFailures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("no grid") << "no grid";
    QTest::newRow("every column hidden") << "hidden";
    QTest::newRow("output cannot be written") << "unwritable";
}

void TestGridReport::printFailures()
{
    QFETCH(QString, failure);
    ResultGrid result;
    PrintDBGridEh report;
    configure(report);
    if (failure != QLatin1String("no grid"))
        report.setGrid(result.grid.get());
    if (failure == QLatin1String("hidden"))
        for (int c = 0; c < result.grid->horizontalHeader()->count(); ++c)
            result.grid->horizontalHeader()->hideSection(c);
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, failure == QLatin1String("unwritable") ? m_out.filePath(QStringLiteral("missing/folder/x.pdf"))
                                                               : m_out.filePath(QStringLiteral("failure.pdf")));
    report.preparePrinter(printer);
    // preparePrinter runs outside this check, so the exception has to come from print itself, also
    // when the output folder does not exist.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, report.print(printer));
}

// Rows kept out of sight stay off the paper and are hidden rows of the sheet's grouping; a
// summary row adds up its members with SUBTOTAL, so that the footer over all rows counts
// each member once.
void TestGridReport::printoutAndWorkbookFollowTheOutline()
{
    ResultGrid result;
    DBGridEh &grid = *result.grid;
    // Groups of ten rows, each closed by its tenth; row 21 a summary with no member above
    // it; the last row the summary of everything.
    grid.setRowLook([](int row) {
        // The last row is tested first: (199 + 1) % 10 is 0 too, so the next test would otherwise
        // give it level 1 instead of 0.
        if (row == Rows - 1)
            return DBGridEh::RowLook{true, QColor(), 0, true};
        // Closes groups at grid rows 9, 19, 29 and so on. Row 20 directly follows the summary in
        // row 19, so it has no members.
        if ((row + 1) % 10 == 0 || row == 20)
            return DBGridEh::RowLook{true, QColor(), 1, true};
        return DBGridEh::RowLook{false, QColor(), 2, false};
    });
    // Hides the nine members of the first group and leaves its summary, row 9, in sight.
    for (int row = 0; row < 9; ++row)
        grid.setRowShown(row, false);

    PrintDBGridEh report;
    configure(report);
    report.setGrid(&grid);
    const QString pdf = m_out.filePath(QStringLiteral("outline.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, pdf);
    report.preparePrinter(printer);
    report.print(printer);
    QStringList codes;
    for (const QString &page : pdfPages(pdf))
        codes << codesOf(rowLines(page));
    // Of 200 rows 191 remain. The first one printed is the summary in grid row 9, whose code is
    // number 10 because codes count from 1.
    QCOMPARE(codes.size(), Rows - 9);
    QCOMPARE(codes.first(), ResultFixture::incode(10));
    QCOMPARE(codes.last(), ResultFixture::incode(Rows));

    const QString book = m_out.filePath(QStringLiteral("outline.xlsx"));
    writeGridXlsx(grid, {QStringLiteral("商品实收报表"), QStringLiteral("title")}, book);
    const XlsxSheet sheet = readXlsxSheet(book);
    QVERIFY(sheet.valid);
    // Two head lines and two title rows: row r of the grid is row 5 + r of the sheet;
    // column G is iamt1 (summed in the footer), F qty1 (not summed).
    const auto at = [&](const char *column, int row) { return sheet.cells.value(QLatin1String(column) + QString::number(row)); };
    for (int row = 0; row < 9; ++row) {
        QCOMPARE(sheet.rows.value(5 + row).outlineLevel, 2);
        QVERIFY(sheet.rows.value(5 + row).hidden);
    }
    QVERIFY(!sheet.rows.value(15).hidden);
    // Sheet row 14 closes the hidden group, so it carries the collapsed mark. Row 24 closes the
    // next group, whose members are shown, and must not carry it.
    const XlsxRow firstSummary = sheet.rows.value(14);
    QCOMPARE(firstSummary.outlineLevel, 1);
    QVERIFY(firstSummary.collapsed);
    QVERIFY(!sheet.rows.value(24).collapsed);
    // Function 9 is a sum that still takes in rows hidden by an outline, so folding the group does
    // not change the result.
    QCOMPARE(at("G", 14).formula, QStringLiteral("SUBTOTAL(9,G5:G13)"));
    // The value stored beside the formula is the grid's own for row 10, not a sum worked out from
    // the nine members.
    QCOMPARE(at("G", 14).text.toDouble(), ResultFixture::iamt1(10).toDouble());
    QVERIFY(at("G", 14).bold);
    QVERIFY(!at("G", 13).bold);
    QVERIFY(at("F", 14).formula.isEmpty());
    // Sheet row 25 is grid row 20, right below the summary in row 24, so there is no range for a
    // formula to add up.
    QVERIFY2(at("G", 25).formula.isEmpty(), "a summary without members keeps its value");
    QCOMPARE(at("G", 25).text.toDouble(), ResultFixture::iamt1(21).toDouble());
    // Sheet row 34 is grid row 29. Its members begin after the summary in row 25, hence G26 as the
    // start.
    QCOMPARE(at("G", 34).formula, QStringLiteral("SUBTOTAL(9,G26:G33)"));
    QCOMPARE(sheet.rows.value(4 + Rows).outlineLevel, 0);
    // The ranges of the last summary and of the footer, G5:G203 and G5:G204, run over the inner
    // summaries. SUBTOTAL leaves out cells that are themselves SUBTOTAL formulas, so the members
    // are not added twice.
    QCOMPARE(at("G", 4 + Rows).formula, QStringLiteral("SUBTOTAL(9,G5:G%1)").arg(3 + Rows));
    QCOMPARE(at("G", 5 + Rows).formula, QStringLiteral("SUBTOTAL(9,G5:G%1)").arg(4 + Rows));

    // Without an outline, and the rows read anew, the sheet has no grouping and the
    // footer is a plain sum again.
    grid.setRowLook(nullptr);
    result.query->Close();
    result.query->Open();
    writeGridXlsx(grid, {QStringLiteral("商品实收报表"), QStringLiteral("title")}, book);
    const XlsxSheet plain = readXlsxSheet(book);
    // readXlsxSheet records a row that has a level or is hidden or collapsed, so an empty map
    // shows that the nine rows hidden before are plain again.
    QVERIFY(plain.rows.isEmpty());
    QCOMPARE(plain.cells.value(QStringLiteral("G%1").arg(5 + Rows)).formula, QStringLiteral("SUM(G5:G%1)").arg(4 + Rows));
}

void TestGridReport::workbookReadsBack()
{
    ResultGrid result;
    const QString title = QStringLiteral("供应商:甲") + QString(20, QLatin1Char(' ')) + QStringLiteral("部门:全部");
    const QString file = m_out.filePath(QStringLiteral("result.xlsx"));
    writeGridXlsx(*result.grid, {QStringLiteral("商品实收报表"), title}, file);
    const XlsxSheet sheet = readXlsxSheet(file);
    QVERIFY(sheet.valid);
    // A missing cell comes back as a default one, so a check for empty text passes both for a
    // missing cell and for an empty one.
    auto cell = [&](const QString &ref) { return sheet.cells.value(ref); };

    QCOMPARE(cell(QStringLiteral("A1")).text, QStringLiteral("商品实收报表"));
    QCOMPARE(cell(QStringLiteral("A2")).text, title);
    // Single-level titles span both title rows; an upper title spans its columns.
    const QStringList merges{QStringLiteral("A1:O1"), QStringLiteral("A2:O2"), QStringLiteral("A3:A4"),
                             QStringLiteral("E3:E4"), QStringLiteral("F3:H3"), QStringLiteral("I3:K3"),
                             QStringLiteral("L3:O3")};
    for (const QString &merge : merges)
        QVERIFY2(sheet.merges.contains(merge), qPrintable(merge + QStringLiteral(" in ") + sheet.merges.join(u' ')));
    // Seven listed and three more make ten; comparing the count also rules out merges that are not
    // expected.
    QCOMPARE(sheet.merges.size(), merges.size() + 3); // and B, C, D over both rows
    QCOMPARE(cell(QStringLiteral("A3")).text, QStringLiteral("商品编码"));
    QCOMPARE(cell(QStringLiteral("F3")).text, QStringLiteral("进货"));
    QCOMPARE(cell(QStringLiteral("F4")).text, QStringLiteral("数量"));
    QCOMPARE(cell(QStringLiteral("K4")).text, QStringLiteral("退货金额"));
    QCOMPARE(cell(QStringLiteral("O4")).text, QStringLiteral("进销差价"));

    // Row 7 of the result stands in sheet row 11: text as text, numbers as numbers
    // carrying the display format.
    QCOMPARE(cell(QStringLiteral("A11")).text, ResultFixture::incode(7));
    QVERIFY(!cell(QStringLiteral("A11")).isNumber);
    QCOMPARE(cell(QStringLiteral("C11")).text, ResultFixture::fname(7));
    struct Expected { const char *ref; double value; const char *format; };
    const Expected numbers[] = {
        {"F11", 7, "0"}, {"G11", 8.75, "0.00"}, {"H11", 10.5, "0.00"}, {"I11", 1, "0"},
        {"N11", 9, "0.00"}, {"O11", 9 - 7.5, "0.00"},
    };
    for (const Expected &e : numbers) {
        const XlsxCell c = cell(QString::fromLatin1(e.ref));
        QVERIFY2(c.isNumber, e.ref);
        // Compared as numbers, because 10.5 and 10.50 are the same value; the display format is
        // checked on its own.
        QCOMPARE(c.text.toDouble(), e.value);
        QCOMPARE(c.numberFormat, QString::fromLatin1(e.format));
    }

    // Every row, then the sums: a number under each sum column, nothing under the others.
    const int sumsRow = 4 + Rows + 1;
    QCOMPARE(sheet.lastRow, sumsRow);
    QCOMPARE(cell(cellRef(0, sumsRow - 1)).text, ResultFixture::incode(Rows));
    // cellRef counts columns from 0, so 6 is G, the column of iamt1.
    const XlsxCell iamt1 = cell(cellRef(6, sumsRow));
    QVERIFY(iamt1.isNumber);
    QCOMPARE(iamt1.text.toDouble(), ResultFixture::iamt1Sum(Rows).toDouble());
    QCOMPARE(iamt1.numberFormat, QStringLiteral("0.00"));
    QCOMPARE(iamt1.formula, QStringLiteral("SUM(G5:G%1)").arg(sumsRow - 1));
    QCOMPARE(cell(cellRef(7, sumsRow)).text.toDouble(), ResultFixture::ramt1Sum(Rows).toDouble());
    QVERIFY(cell(cellRef(5, sumsRow)).text.isEmpty()); // quantities have no footer
    QVERIFY(cell(cellRef(0, sumsRow)).text.isEmpty());
}

void TestGridReport::workbookWriteFailureLeavesNoFile_data()
{
    QTest::addColumn<QString>("target"); // relative to a fresh folder
    QTest::addColumn<bool>("hideColumns");
    QTest::newRow("folder missing") << "missing/result.xlsx" << false;
    QTest::newRow("target is a folder") << "taken.xlsx" << false;
    // The target is usable, but with every column hidden there is nothing to write; the failure
    // must not leave an empty workbook behind.
    QTest::newRow("nothing to write") << "result.xlsx" << true;
}

void TestGridReport::workbookWriteFailureLeavesNoFile()
{
    QFETCH(QString, target);
    QFETCH(bool, hideColumns);
    QTemporaryDir folder;
    // Made in every case, so the expected content of the folder is the same for all three; in the
    // second case it is the target itself.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("taken.xlsx")));
    ResultGrid result;
    if (hideColumns)
        for (int c = 0; c < result.grid->horizontalHeader()->count(); ++c)
            result.grid->horizontalHeader()->hideSection(c);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             writeGridXlsx(*result.grid, {QStringLiteral("商品实收报表")}, folder.filePath(target)));
    // Hidden entries are listed too, so a temporary file left in the folder would be noticed
    // whatever its name.
    const QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList{QStringLiteral("taken.xlsx")});
}

void TestGridReport::workbookReplacesAnExistingFile()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("result.xlsx"));
    {
        // The inner block ends the life of this QFile, which closes it, so the old content is on
        // disk before the workbook is written.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }
    ResultGrid result(QStringLiteral("qty1 <= 2"));
    writeGridXlsx(*result.grid, {QStringLiteral("商品实收报表")}, file);
    const XlsxSheet sheet = readXlsxSheet(file);
    QVERIFY(sheet.valid);
    QCOMPARE(sheet.lastRow, 1 + 2 + 2 + 1);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("result.xlsx")});
    // The usual permissions of a new file, not those of the private temporary one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
    // A new file gets 0666 less the bits of the process's mask: with 022 that is 0644. umask can
    // be read only by setting it, hence the two calls above, the second of which puts the old mask
    // back.
    QCOMPARE(info.st_mode & 0777, 0666 & ~mask);
}

// Provides a main with the application object that the grid and header widgets need. The moc file
// is included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestGridReport)
#include "tst_gridreport.moc"
