// Long print and export jobs: their progress dialog, a cancel that leaves no file behind,
// the event loop running meanwhile, and the print preview that opens on its first page.
#include "ReportReaders.h"
#include "ResultFixture.h"

#include "forms/ReportPrintSettings.h"
#include "widgets/GridXlsxWriter.h"
#include "widgets/JobProgress.h"
#include "widgets/PrintDBGridEh.h"
#include "widgets/PrintPreviewDialog.h"
#include "widgets/PrintPreviewView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The expected texts spell this number out, as in "共 200 行", and the three pages the tests count
// follow from it too, so a change here needs new expectations below.
const int Rows = 200;

// The shared settings go on first, so the lines set after them are the ones that stand. The print
// time is a literal, which lets two printouts made at different moments carry the same text and be
// compared page by page.
void configure(PrintDBGridEh &report)
{
    ApplyReportPrintSettings(report);
    report.PageHeader.CenterText = QStringList{QStringLiteral("商品实收报表")};
    report.PageFooter.LeftText = QStringList{QStringLiteral("打印时间：2026-12-18 09:05:03")};
    report.Title = QStringList{QStringLiteral("部门:全部")};
}

// Page size and orientation decide how the rows break into pages. The tests count on three pages,
// so their printers all come through here.
void pdfPrinter(QPrinter &printer, const QString &file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
}

// Hidden entries are listed too, so a temporary file left under a dotted name would also be seen.
// QDir sorts by name unless told otherwise, and the check on three files relies on that order.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A missing or unreadable file gives an empty array, which cannot pass for the older contents the
// cancel test compares with, as those are not empty.
QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every modal widget that comes up while a job runs, handed to handle once; polled at
// every turn of the event loop, so it sees a dialog in the first turn it is up.
class ModalPoll {
public:
    explicit ModalPoll(std::function<void(QWidget *)> handle) : m_handle(std::move(handle))
    {
        // A zero interval fires at each turn of whichever event loop is running, also the nested
        // one of a modal dialog. That is how the handler gets its turn while the test itself is
        // blocked inside a call.
        m_poll.setInterval(0);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // m_last is only compared, never dereferenced, so it may outlive the dialog it pointed
            // to. A poll that finds no modal widget leaves it unchanged.
            if (!modal || modal == m_last)
                return;
            m_last = modal;
            shown << modal->objectName();
            m_handle(modal);
        });
        m_poll.start();
    }
    QStringList shown;

private:
    std::function<void(QWidget *)> m_handle;
    // Declared after m_handle and therefore destroyed before it, so no timeout can reach a handler
    // that is already gone.
    QTimer m_poll;
    QWidget *m_last = nullptr;
};

// Cancels the progress dialog as soon as its label begins with the phase's text; keeps
// the label and the title it had.
class ProgressCanceller {
public:
    explicit ProgressCanceller(const QString &phase)
    {
        m_poll.setInterval(0);
        // The phase is copied into the lambda, because the reference may be to a temporary that is
        // gone by the first timeout.
        QObject::connect(&m_poll, &QTimer::timeout, [this, phase] {
            auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String("JobProgressDialog") || cancelled)
                return;
            // Both texts are overwritten at each poll until the phase is reached. From then on the
            // test of cancelled above keeps them as they were at the click.
            title = dialog->windowTitle();
            label = dialog->labelText();
            if (!label.startsWith(phase))
                return;
            // Set before the click, because click() runs the connected slots at once and a poll
            // during them must already find the work done.
            cancelled = true;
            if (auto *button = dialog->findChild<QPushButton *>())
                button->click();
        });
        m_poll.start();
    }
    bool cancelled = false;
    QString title, label;

private:
    QTimer m_poll;
};

// Sets the dialog's delay for one scope. The variable belongs to the whole process, so the tests
// declare the guard ahead of their JobProgress, and the destructor removes it again so that the
// next test does not inherit it.
struct DelayOverride {
    explicit DelayOverride(const QByteArray &ms) { qputenv("TERVALO_PROGRESS_DELAY_MS", ms); }
    ~DelayOverride() { qunsetenv("TERVALO_PROGRESS_DELAY_MS"); }
};

} // namespace

class TestPrintJobs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void cancelledJobLeavesNoFile_data();
    void cancelledJobLeavesNoFile();
    void jobWithProgressWritesTheSameFileAndKeepsTheLoopRunning();
    void quickJobShowsNoDialog();
    void previewOpensOnItsFirstPageAndPrintsTheSamePages();
    void previewPreparationCanBeCancelled();

private:
    // Lives from initTestCase to cleanupTestCase and is shared by the tests, while each of them
    // makes its own ResultGrid.
    std::unique_ptr<ResultFixture> m_fixture;
};

// When this function fails, QTest runs none of the test functions, so a missing tool is reported
// once, before the fixture is built.
void TestPrintJobs::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "pdftotext (poppler-utils) is needed");
    m_fixture = std::make_unique<ResultFixture>(Rows);
}

void TestPrintJobs::cleanupTestCase() { m_fixture.reset(); }

// Each row names the phase to cancel in by the start of its label, since the counter follows it. A
// PDF job passes through two phases, reading the rows and printing the pages, and an older file
// has to survive a cancel in either.
void TestPrintJobs::cancelledJobLeavesNoFile_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("phase"); // the label's beginning when the user cancels
    QTest::addColumn<QString>("label");
    QTest::newRow("PDF, new file, while printing") << "pdf" << false << "正在打印第" << "正在打印第 1 页，共 3 页";
    QTest::newRow("PDF over a file, while printing") << "pdf" << true << "正在打印第" << "正在打印第 1 页，共 3 页";
    QTest::newRow("PDF, while reading the rows") << "pdf" << true << "正在读取第" << "正在读取第 1 行，共 200 行";
    QTest::newRow("workbook, new file") << "xlsx" << false << "正在输出第" << "正在输出第 1 行，共 200 行";
    QTest::newRow("workbook over a file") << "xlsx" << true << "正在输出第" << "正在输出第 1 行，共 200 行";
}

void TestPrintJobs::cancelledJobLeavesNoFile()
{
    QFETCH(QString, job);
    QFETCH(bool, existing);
    QFETCH(QString, phase);
    QFETCH(QString, label);
    // Without a delay the dialog is up for the first row or page, which is why the expected labels
    // all stand at 1.
    const DelayOverride delay("0");
    ResultGrid result;
    QWidget window;
    window.show();
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("report.") + job);
    const QByteArray older("an older file");
    if (existing) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(older);
    }

    // Started before the job, because the test regains control only once print or writeGridXlsx
    // has thrown.
    ProgressCanceller canceller(phase);
    {
        // The block ends the printer and the progress before the folder is read, so the checks
        // below see what remains after their destructors have run.
        JobProgress progress(&window, QStringLiteral("打印"));
        if (job == QLatin1String("pdf")) {
            PrintDBGridEh report;
            configure(report);
            report.setGrid(result.grid.get());
            QPrinter printer(QPrinter::HighResolution);
            pdfPrinter(printer, target);
            report.preparePrinter(printer);
            // Checked ahead of the job, as the expected label "第 1 页，共 3 页" depends on it.
            QCOMPARE(report.pageCountFor(printer), 3);
            QVERIFY_THROWS_EXCEPTION(JobCancelled, report.print(printer, &progress));
            // A cancelled print has to leave the printer with the file name it was given.
            QCOMPARE(printer.outputFileName(), target);
        } else {
            QVERIFY_THROWS_EXCEPTION(JobCancelled,
                                     writeGridXlsx(*result.grid, {QStringLiteral("商品实收报表")}, target, &progress));
        }
        QVERIFY(canceller.cancelled);
        QCOMPARE(canceller.title, QStringLiteral("打印"));
        QCOMPARE(canceller.label, label);
    }
    // The list must match exactly: just the older file if there was one, otherwise nothing, so a
    // half-written or temporary file fails the test.
    QCOMPARE(entries(folder.path()), existing ? QStringList{QStringLiteral("report.") + job} : QStringList());
    if (existing)
        QCOMPARE(contents(target), older);
    QVERIFY(!window.findChild<QProgressDialog *>());
}

// With progress the printout and the workbook are the ones written without it; the
// window's timers keep firing meanwhile, and the dialog counts up to the last page.
void TestPrintJobs::jobWithProgressWritesTheSameFileAndKeepsTheLoopRunning()
{
    const DelayOverride delay("0");
    ResultGrid result;
    PrintDBGridEh report;
    configure(report);
    report.setGrid(result.grid.get());
    QTemporaryDir folder;
    QWidget window;
    window.show();

    const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        pdfPrinter(printer, plain);
        report.preparePrinter(printer);
        // The reference printout, made without progress by the same report object that prints
        // again below.
        report.print(printer);
    }
    // Nothing between the ticker's start and the check runs an event loop except the job itself,
    // so a count above zero shows that printing let events through.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    QStringList labels;
    QTimer watch;
    watch.setInterval(0);
    // Takes down a label only when it differs from the last one, so the list is the sequence of
    // texts shown rather than one entry for each poll.
    connect(&watch, &QTimer::timeout, [&] {
        if (auto *dialog = window.findChild<QProgressDialog *>(QStringLiteral("JobProgressDialog")))
            if (labels.isEmpty() || labels.last() != dialog->labelText())
                labels << dialog->labelText();
    });
    watch.start();
    const QString shown = folder.filePath(QStringLiteral("shown.pdf"));
    {
        JobProgress progress(&window, QStringLiteral("打印"));
        QPrinter printer(QPrinter::HighResolution);
        pdfPrinter(printer, shown);
        report.preparePrinter(printer);
        report.print(printer, &progress);
        QVERIFY(progress.dialogShown());
    }
    QVERIFY(ticks > 0);
    QVERIFY2(labels.contains(QStringLiteral("正在打印第 1 页，共 3 页")), qPrintable(labels.join(u'\n')));
    const QStringList pages = pdfPages(shown);
    QCOMPARE(pages.size(), 3);
    // Compared by their pages and not byte by byte, since two PDF files of the same content can
    // still differ in data such as their creation time.
    QCOMPARE(pages, pdfPages(plain));

    const QString book = folder.filePath(QStringLiteral("book.xlsx"));
    // Back to zero, so the workbook has to show on its own that it keeps the loop running.
    ticks = 0;
    {
        JobProgress progress(&window, QStringLiteral("输出EXCEL文件"));
        writeGridXlsx(*result.grid, {QStringLiteral("商品实收报表")}, book, &progress);
    }
    QVERIFY(ticks > 0);
    const XlsxSheet sheet = readXlsxSheet(book);
    QVERIFY(sheet.valid);
    // With 200 rows this is 204: four sheet rows besides the data.
    QCOMPARE(sheet.lastRow, 1 + 2 + Rows + 1);
    QCOMPARE(entries(folder.path()), (QStringList{QStringLiteral("book.xlsx"), QStringLiteral("plain.pdf"),
                                                  QStringLiteral("shown.pdf")}));
}

void TestPrintJobs::quickJobShowsNoDialog()
{
    // Ten minutes, far longer than the job takes, so the dialog never becomes due.
    const DelayOverride delay("600000");
    ResultGrid result;
    QWidget window;
    window.show();
    QTemporaryDir folder;
    // The empty handler leaves the dialogs alone; the poll is here for its list of what came up.
    ModalPoll poll([](QWidget *) {});
    {
        JobProgress progress(&window, QStringLiteral("输出EXCEL文件"));
        writeGridXlsx(*result.grid, {QStringLiteral("商品实收报表")}, folder.filePath(QStringLiteral("r.xlsx")), &progress);
        QVERIFY(!progress.dialogShown());
    }
    QVERIFY2(poll.shown.isEmpty(), qPrintable(poll.shown.join(u',')));
    QVERIFY(readXlsxSheet(folder.filePath(QStringLiteral("r.xlsx"))).valid);
}

void TestPrintJobs::previewOpensOnItsFirstPageAndPrintsTheSamePages()
{
    ResultGrid result;
    PrintDBGridEh report;
    configure(report);
    report.setGrid(result.grid.get());
    QTemporaryDir folder;
    const QString direct = folder.filePath(QStringLiteral("direct.pdf"));
    int expectedPages = 0;
    {
        QPrinter printer(QPrinter::HighResolution);
        pdfPrinter(printer, direct);
        report.preparePrinter(printer);
        expectedPages = report.pageCountFor(printer);
        report.print(printer);
    }
    QCOMPARE(expectedPages, 3);

    QWidget window;
    window.show();
    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    // The handler fills these in and the checks follow after Preview has returned, because a
    // failing QCOMPARE inside the lambda would leave the lambda and not the test.
    QString className;
    int pages = 0, paintedFirst = -1, paintedLast = -1, currentLast = 0, spinLast = 0;
    QString countText;
    ModalPoll poll([&](QWidget *modal) {
        auto *dialog = qobject_cast<PrintPreviewDialog *>(modal);
        // Noted before the cast is tested, so a wrong kind of dialog shows up by its class name in
        // the comparison below.
        className = QString::fromLatin1(modal->metaObject()->className());
        if (!dialog)
            return;
        pages = dialog->pageCount();
        countText = dialog->findChild<QLabel *>(QStringLiteral("lblPageCount"))->text();
        // The view fitted to the page width shows its first page, and only that one is painted.
        dialog->view()->viewport()->grab();
        paintedFirst = dialog->view()->paintedPageCount();
        dialog->findChild<QAction *>(QStringLiteral("actLastPage"))->trigger();
        dialog->view()->viewport()->grab();
        paintedLast = dialog->view()->paintedPageCount();
        currentLast = dialog->currentPage();
        spinLast = dialog->findChild<QSpinBox *>(QStringLiteral("spnPage"))->value();
        dialog->saveAsPdf(saved);
        // Closes the modal preview; until then Preview does not return to the test.
        dialog->reject();
    });
    report.Preview(&window);
    QCOMPARE(className, QStringLiteral("PrintPreviewDialog"));
    QCOMPARE(pages, expectedPages);
    QCOMPARE(countText, QStringLiteral("/ 3"));
    QCOMPARE(paintedFirst, 1);
    // With three pages this accepts 2 or 3: going to the last page has to paint something new,
    // while the page skipped on the way may stay unpainted.
    QVERIFY2(paintedLast > paintedFirst && paintedLast < pages + 1, qPrintable(QString::number(paintedLast)));
    QCOMPARE(currentLast, pages);
    QCOMPARE(spinLast, pages);
    // What the preview saves is the printout itself.
    QCOMPARE(pdfPages(saved), pdfPages(direct));
}

void TestPrintJobs::previewPreparationCanBeCancelled()
{
    const DelayOverride delay("0");
    ResultGrid result;
    PrintDBGridEh report;
    configure(report);
    report.setGrid(result.grid.get());
    QWidget window;
    window.show();
    ProgressCanceller canceller(QStringLiteral("正在读取第"));
    // A way out for the failing case: a preview that opens in spite of the cancel is closed, so
    // the test ends with a failed check instead of waiting for a user.
    ModalPoll poll([](QWidget *modal) {
        if (auto *dialog = qobject_cast<PrintPreviewDialog *>(modal))
            dialog->reject();
    });
    QVERIFY_THROWS_EXCEPTION(JobCancelled, report.Preview(&window));
    QVERIFY(canceller.cancelled);
    QCOMPARE(canceller.title, QStringLiteral("打印预览"));
    QVERIFY2(!poll.shown.contains(QStringLiteral("PrintPreviewDialog")), qPrintable(poll.shown.join(u',')));
}

// Supplies a main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestPrintJobs)
#include "tst_printjobs.moc"
