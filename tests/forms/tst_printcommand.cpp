// The print command and the Excel export of the analysis window: the right, the silent
// stop without a result, the report's texts, the preview, the error box and the menu.
#include "FormsFixture.h"
#include "ReportReaders.h"
#include "support/ModalWatcher.h"

#include "forms/JhThSpFX.h"
#include "output/ShortDate.h"
#include "widgets/TreeCombo.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "widgets/PrintDBGridEh.h"
#include "widgets/PrintPreviewDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QDir>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Both flags are length-prefixed: byte 0 holds the length and byte 1 the first character. The
// query right is granted here in any case, so that tests vary the print right alone; length 0 with
// 'Y' gives an empty flag with a character left behind it.
TGrantCtrl grantWithPrintFlag(uint8_t length, char flag)
{
    TGrantCtrl grant{};
    grant.QueryFlag[0] = 1;
    grant.QueryFlag[1] = 'Y';
    grant.PrintFlag[0] = length;
    grant.PrintFlag[1] = uint8_t(flag);
    return grant;
}

using testsupport::ModalWatcher;


// Reads the printing time back out of the report's footer. An empty footer or one without the
// label gives an invalid time, and the result has whole seconds because the text carries no more.
QDateTime footerTime(const PrintDBGridEh &print)
{
    const QString text = print.PageFooter.LeftText.value(0);
    if (!text.startsWith(QStringLiteral("打印时间：")))
        return {};
    // The label is five characters long, with its full-width colon, so the time starts at index 5.
    return QDateTime::fromString(text.mid(5), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

class TestPrintCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void refusedRight_data();
    void refusedRight();
    void nothingToPrint_data();
    void nothingToPrint();
    void shortDateFormats_data();
    void shortDateFormats();
    void titleLine_data();
    void titleLine();
    void printingAgainRewritesTimeAndTitle();
    void previewFailureShowsTheErrorAndTheWindowStaysUsable();
    void exportMenuWritesTheWorkbook();
    void exportFailureShowsABox();
    void cancelledJobsShowNoBox_data();
    void cancelledJobsShowNoBox();
    void printsOnEveryEngine_data();
    void printsOnEveryEngine();

private:
    void print(ModalWatcher::Handler handler = {});
    // Class names of the modal windows seen during the latest print(), in the order they appeared.
    QStringList m_modals;
    std::unique_ptr<FormsFixture> m_fixture;
    // Belongs to the fixture and dies with it, so it has to be cleared or set anew whenever
    // m_fixture is replaced.
    TfrmJhThSpFX *m_window = nullptr;
    template <class T>
    T *child(const char *name) const
    {
        // A wrong name or type stops the program here, so the tests use the control directly.
        auto *found = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
};

void TestPrintCommand::init()
{
    m_fixture = std::make_unique<FormsFixture>();
    m_window = m_fixture->openWindow();
    // The starting point is a window whose user may query and print; refusedRight() replaces this
    // grant by a poorer one.
    m_window->setGrant(grantWithPrintFlag(1, 'Y'));
    m_window->setupExportMenu();
    m_modals.clear();
}

void TestPrintCommand::cleanup()
{
    m_fixture.reset();
    m_window = nullptr;
}

// Clicks the print button while a watcher attends to the modal windows. The watcher lives for this
// one click, so its list is copied to m_modals before it goes.
void TestPrintCommand::print(ModalWatcher::Handler handler)
{
    ModalWatcher watcher(std::move(handler));
    m_window->TBtnPrint()->click();
    m_modals = watcher.shown;
}

// The right is exactly one capital Y. The stale Y behind length 0 shows that the length decides,
// not the byte after it.
void TestPrintCommand::refusedRight_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<char>("flag");
    QTest::addColumn<bool>("exporting");
    QTest::newRow("print, lower case y") << 1 << 'y' << false;
    QTest::newRow("print, empty") << 0 << '\0' << false;
    QTest::newRow("print, empty with a stale Y") << 0 << 'Y' << false;
    QTest::newRow("export, lower case y") << 1 << 'y' << true;
    QTest::newRow("export, empty") << 0 << '\0' << true;
}

void TestPrintCommand::refusedRight()
{
    QFETCH(int, length);
    QFETCH(char, flag);
    QFETCH(bool, exporting);
    m_window->setGrant(grantWithPrintFlag(uint8_t(length), flag));
    // With a result open, a missing preview or file dialog can come from the refused right alone
    // and not from the silent stop that an empty window makes.
    FormsFixture::openKnownResult(m_window);

    ModalWatcher watcher;
    if (exporting)
        m_window->pmnuExpExcel()->trigger();
    else
        m_window->TBtnPrint()->click();

    // Print and export answer to the same print right and refuse with the same single box.
    QCOMPARE(m_fixture->application().texts(), QStringList{QStringLiteral("该用户无此权限！")});
    // The refusal carries other flags than the failure boxes, which are checked for 0x10 further
    // down.
    QCOMPARE(m_fixture->application().boxes.first().flags, 0x30u);
    QVERIFY2(watcher.shown.isEmpty(), qPrintable(watcher.shown.join(u',')));
    // Nothing else touched: the report's texts are still the empty ones of the window.
    QVERIFY(m_window->PrintDBGridEh1()->Title.isEmpty());
    // The right is therefore checked before the report is given its texts.
    QVERIFY(m_window->PrintDBGridEh1()->PageFooter.LeftText.isEmpty());
}

void TestPrintCommand::nothingToPrint_data()
{
    // Each row but the first names what is changed after a result has been opened; the first one
    // leaves the window without a query.
    QTest::addColumn<QString>("change");
    QTest::newRow("before any query") << "none";
    QTest::newRow("date changed") << "date";
    QTest::newRow("supplier box ticked") << "supplier";
    QTest::newRow("document kind ticked") << "kind";
    QTest::newRow("filter box ticked") << "filter";
    QTest::newRow("grid filter lets no row through") << "gridfilter";
}

void TestPrintCommand::nothingToPrint()
{
    QFETCH(QString, change);
    if (change != QLatin1String("none")) {
        FormsFixture::openKnownResult(m_window);
        // Makes sure that there was a result, so that the stop below is owed to the change and not
        // to a query that failed to open.
        QVERIFY(m_window->Queryhead()->Active());
    }
    if (change == QLatin1String("date"))
        child<QDateEdit>("DateTimePicker1")->setDate(child<QDateEdit>("DateTimePicker1")->date().addDays(-1));
    else if (change == QLatin1String("supplier"))
        child<QCheckBox>("CheckBox1")->setChecked(true);
    else if (change == QLatin1String("kind"))
        child<QCheckBox>("chkBoxTH")->setChecked(true);
    else if (change == QLatin1String("filter"))
        child<QCheckBox>("cboxCode")->setChecked(true);
    else if (change == QLatin1String("gridfilter")) {
        // The known rows are G001 and G002, so this filter matches neither. The query is not
        // closed here; it just has no row left to print.
        m_window->Queryhead()->setFilter(QStringLiteral("incode = 'none'"));
        m_window->Queryhead()->setFiltered(true);
    }

    // Both commands run against the same state, print first; neither may open a modal window.
    for (bool exporting : {false, true}) {
        ModalWatcher watcher;
        if (exporting)
            m_window->pmnuExpExcel()->trigger();
        else
            m_window->TBtnPrint()->click();
        QVERIFY2(watcher.shown.isEmpty(), qPrintable(watcher.shown.join(u',')));
    }
    QVERIFY2(m_fixture->application().boxes.isEmpty(), qPrintable(m_fixture->application().texts().join(u'\n')));
    // The stop comes before the report's title is written.
    QVERIFY(m_window->PrintDBGridEh1()->Title.isEmpty());
}

void TestPrintCommand::shortDateFormats_data()
{
    // Qt's short formats for en_US and de_DE give the year two digits, and these are widened to
    // four. The C locale's short format spells the month as an English abbreviation, so an
    // all-digit format takes its place.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("format");
    QTest::newRow("two-digit year widened") << "en_US" << "M/d/yyyy";
    QTest::newRow("German") << "de_DE" << "dd.MM.yyyy";
    QTest::newRow("already four digits") << "zh_CN" << "yyyy/M/d";
    QTest::newRow("no locale of its own: no English month name") << "C" << "yyyy-MM-dd";
}

void TestPrintCommand::shortDateFormats()
{
    QFETCH(QString, locale);
    QFETCH(QString, format);
    QCOMPARE(shortDateFormat(QLocale(locale)), format);
}

void TestPrintCommand::titleLine_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("supplierPart");
    // A cleared box leaves 21 blanks in place of the supplier, even though the name field is
    // filled.
    QTest::newRow("supplier box cleared") << false << QStringLiteral("供应商一") << QString(21, QLatin1Char(' '));
    // A ticked box writes its label even for an empty name, followed by 20 blanks; a name goes
    // between the two.
    QTest::newRow("ticked, empty name") << true << QString() << QStringLiteral("供应商:") + QString(20, QLatin1Char(' '));
    QTest::newRow("ticked with a name") << true << QStringLiteral("供应商一")
                                        << QStringLiteral("供应商:供应商一") + QString(20, QLatin1Char(' '));
}

void TestPrintCommand::titleLine()
{
    QFETCH(bool, ticked);
    QFETCH(QString, name);
    QFETCH(QString, supplierPart);
    // All the choices come before the query is opened, because ticking the box or changing a date
    // afterwards would leave nothing to print. The name is written after the box is set, so it
    // stands as the row gives it.
    child<QCheckBox>("CheckBox1")->setChecked(ticked);
    child<QLineEdit>("editCustname")->setText(name);
    // A start later than the end is printed as chosen.
    const QDate start(2026, 12, 20), end(2026, 12, 1);
    child<QDateEdit>("DateTimePicker1")->setDate(start);
    child<QDateEdit>("DateTimePicker2")->setDate(end);
    auto *department = child<TreeCombo>("cmbGrpCode");
    // Node 1 is used below, so at least two nodes are needed.
    QVERIFY(department->nodeCount() > 1);
    department->setText(TreeCombo::nodeText(department->nodeAt(1)));
    // Read back from the control, because the title has to repeat what the box shows.
    const QString shownDepartment = department->Text();
    QVERIFY(!shownDepartment.isEmpty());
    FormsFixture::openKnownResult(m_window);

    int previewPages = 0;
    bool pdfOutput = false;
    // The page count and output format are taken while the preview is open, since the dialog is
    // not available once the click has returned.
    print([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<PrintPreviewDialog *>(modal)) {
            previewPages = dialog->pageCount();
            pdfOutput = dialog->printer()->outputFormat() == QPrinter::PdfFormat;
        }
    });

    QVERIFY2(m_fixture->application().boxes.isEmpty(), qPrintable(m_fixture->application().texts().join(u'\n')));
    QCOMPARE(m_modals, QStringList{QStringLiteral("PrintPreviewDialog")});
    // The two known rows fit on one page.
    QCOMPARE(previewPages, 1);
    // Without an installed printer the preview still comes up, rendering for a PDF file.
    if (QPrinterInfo::availablePrinters().isEmpty())
        QVERIFY(pdfOutput);
    const PrintDBGridEh &report = *m_window->PrintDBGridEh1();
    QCOMPARE(report.grid(), m_window->DBGrid1());
    QCOMPARE(report.PageHeader.CenterText, QStringList{QStringLiteral("商品实收报表")});
    // For the row with a name this gives 供应商:供应商一, 20 blanks, 部门: with the department, 40 blanks,
    // then 时间范围: with the two dates. The blanks are part of the text and are compared too.
    const QString expected = supplierPart + QStringLiteral("部门:") + shownDepartment + QString(40, QLatin1Char(' '))
                             + QStringLiteral("时间范围:") + shortDateText(start) + QStringLiteral(" 至 ")
                             + shortDateText(end);
    // The title is one single line, so the list must have exactly one entry.
    QCOMPARE(report.Title, QStringList{expected});
    // The title writes the dates as the pickers show them.
    QVERIFY(report.Title.first().endsWith(child<QDateEdit>("DateTimePicker1")->text() + QStringLiteral(" 至 ")
                                          + child<QDateEdit>("DateTimePicker2")->text()));
    // Whatever the locale of the machine, the printed year has four digits.
    QVERIFY2(shortDateText(start).contains(QStringLiteral("2026")), qPrintable(shortDateText(start)));
}

void TestPrintCommand::printingAgainRewritesTimeAndTitle()
{
    // Typing a supplier code ticks the box and looks the name up; a second code keeps
    // the box ticked, so the result stays open and the next print names that supplier.
    child<QLineEdit>("EditCust")->setText(QStringLiteral("001"));
    FormsFixture::openKnownResult(m_window);
    // The footer drops the milliseconds, so a print at 12:00:05.700 reads back as 12:00:05.000.
    // Moving the lower bound back by 999 ms keeps such a time within range.
    const QDateTime before1 = QDateTime::currentDateTime().addMSecs(-999);
    print();
    const QDateTime after1 = QDateTime::currentDateTime();
    // A reference to the window's one report object, so the checks after the second print see the
    // new texts through it.
    const PrintDBGridEh &report = *m_window->PrintDBGridEh1();
    QCOMPARE(m_modals, QStringList{QStringLiteral("PrintPreviewDialog")});
    const QDateTime first = footerTime(report);
    QVERIFY2(first >= before1 && first <= after1, qPrintable(report.PageFooter.LeftText.value(0)));
    // The blank after the name shows that the name ends there.
    QVERIFY(report.Title.value(0).startsWith(QStringLiteral("供应商:供应商一 ")));

    // The stamps have whole seconds, so two prints within the same second would be equal and the
    // later comparison would fail. The wait ends as soon as the clock has reached a later second.
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime().toSecsSinceEpoch() > first.toSecsSinceEpoch(), 2000);
    child<QLineEdit>("EditCust")->setText(QStringLiteral("002"));
    // The result must survive the change of code, or the second print would stop silently.
    QVERIFY(m_window->Queryhead()->Active());
    const QDateTime before2 = QDateTime::currentDateTime().addMSecs(-999);
    print();
    const QDateTime after2 = QDateTime::currentDateTime();
    QCOMPARE(m_modals, QStringList{QStringLiteral("PrintPreviewDialog")});
    const QDateTime second = footerTime(report);
    QVERIFY2(second >= before2 && second <= after2, qPrintable(report.PageFooter.LeftText.value(0)));
    // Shows that the time was written anew and not kept from the first print.
    QVERIFY(second > first);
    QVERIFY(report.Title.value(0).startsWith(QStringLiteral("供应商:供应商二 ")));
    QVERIFY(m_fixture->application().boxes.isEmpty());
}

void TestPrintCommand::previewFailureShowsTheErrorAndTheWindowStaysUsable()
{
    FormsFixture::openKnownResult(m_window);
    QHeaderView *header = m_window->DBGrid1()->horizontalHeader();
    // With all columns hidden the report has nothing to lay out, which makes the print fail
    // although rows are there.
    for (int c = 0; c < header->count(); ++c)
        header->hideSection(c);
    print();
    // The failure comes before a preview is shown.
    QVERIFY(m_modals.isEmpty());
    QCOMPARE(m_fixture->application().texts(), QStringList{QStringLiteral("打印预览失败！表格没有可打印的列")});
    QCOMPARE(m_fixture->application().boxes.first().flags, 0x10u);
    // The texts written before the failure stay.
    QCOMPARE(m_window->PrintDBGridEh1()->PageHeader.CenterText, QStringList{QStringLiteral("商品实收报表")});

    // One visible column is enough to print again.
    header->showSection(0);
    // The boxes are collected over the whole test, so the first failure is removed before checking
    // that the second print adds none.
    m_fixture->application().boxes.clear();
    print();
    QCOMPARE(m_modals, QStringList{QStringLiteral("PrintPreviewDialog")});
    QVERIFY(m_fixture->application().boxes.isEmpty());
    QVERIFY(m_window->isVisible());
}

void TestPrintCommand::exportMenuWritesTheWorkbook()
{
    // Offered as the drop-down of the print button; binding it twice must not export twice.
    m_window->setupExportMenu();
    // init() has already set up the menu, so the call above is the second one. A doubled
    // connection would open the file dialog twice, and the list of modal windows below would show
    // it.
    QToolButton *button = m_window->TBtnPrint();
    QCOMPARE(button->popupMode(), QToolButton::MenuButtonPopup);
    QCOMPARE(button->menu(), m_window->pExpMenus());
    QVERIFY(m_window->pExpMenus()->actions().contains(m_window->pmnuExpExcel()));
    QCOMPARE(m_window->pmnuExpExcel()->text(), QStringLiteral("输出EXCEL文件"));

    FormsFixture::openKnownResult(m_window);
    QTemporaryDir folder;
    // The name has no suffix; the export is expected to add .xlsx itself.
    const QString chosen = folder.filePath(QStringLiteral("实收"));
    ModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // Other modal windows are left alone by this handler.
        if (!dialog)
            return;
        // This is the name field inside Qt's own file dialog, so the export must not use the
        // platform's native one, which has no such child.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosen);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    m_window->pmnuExpExcel()->trigger();
    QCOMPARE(watcher.shown, QStringList{QStringLiteral("QFileDialog")});
    QVERIFY2(m_fixture->application().boxes.isEmpty(), qPrintable(m_fixture->application().texts().join(u'\n')));

    const XlsxSheet sheet = readXlsxSheet(chosen + QStringLiteral(".xlsx"));
    // Checked before the cells, whose values mean nothing when the workbook could not be read.
    QVERIFY(sheet.valid);
    QCOMPARE(sheet.cells.value(QStringLiteral("A1")).text, QStringLiteral("商品实收报表"));
    // The supplier box is not ticked here, so the line begins with the 21 blanks that titleLine()
    // expects in that case.
    QVERIFY(sheet.cells.value(QStringLiteral("A2")).text.startsWith(QString(21, QLatin1Char(' ')) + QStringLiteral("部门:")));
    QCOMPARE(sheet.cells.value(QStringLiteral("A5")).text, QStringLiteral("G001"));
    // The cell keeps the full 33.333 and leaves it to the number format to show 33.33.
    QCOMPARE(sheet.cells.value(QStringLiteral("G5")).text.toDouble(), 33.333);
    QCOMPARE(sheet.cells.value(QStringLiteral("G5")).numberFormat, QStringLiteral("0.00"));
    // Column F holds quantities, which are shown without decimals.
    QCOMPARE(sheet.cells.value(QStringLiteral("F6")).numberFormat, QStringLiteral("0"));
    // The data take rows 5 and 6, and the sums follow directly in row 7.
    QCOMPARE(sheet.lastRow, 7);
    // The sum is exact; the number format shows it as the grid's footer does.
    QCOMPARE(sheet.cells.value(QStringLiteral("G7")).formula, QStringLiteral("SUM(G5:G6)"));
    // The value stored beside the formula is 33.333 + 100, not the sum of rounded amounts.
    QCOMPARE(sheet.cells.value(QStringLiteral("G7")).text.toDouble(), 133.333);
    QCOMPARE(sheet.cells.value(QStringLiteral("G7")).numberFormat, QStringLiteral("0.00"));
}

void TestPrintCommand::exportFailureShowsABox()
{
    FormsFixture::openKnownResult(m_window);
    QTemporaryDir folder;
    // The folders in this path do not exist, so the workbook cannot be created there.
    const QString chosen = folder.filePath(QStringLiteral("no/such/folder/实收.xlsx"));
    ModalWatcher watcher([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosen);
            static_cast<QDialog *>(dialog)->accept();
        }
    });
    m_window->pmnuExpExcel()->trigger();
    // One failure gives one box, not a second one from a later step.
    QCOMPARE(m_fixture->application().boxes.size(), 1);
    // Only the beginning is fixed; the text after it may differ with the cause.
    QVERIFY2(m_fixture->application().texts().first().startsWith(QStringLiteral("输出EXCEL文件失败！")),
             qPrintable(m_fixture->application().texts().first()));
    QCOMPARE(m_fixture->application().boxes.first().flags, 0x10u);
    QVERIFY(!QFileInfo::exists(chosen));
}

void TestPrintCommand::cancelledJobsShowNoBox_data()
{
    QTest::addColumn<bool>("exporting");
    QTest::addColumn<bool>("existing");
    QTest::newRow("export to a new file") << true << false;
    QTest::newRow("export over a file") << true << true;
    // The preview writes no workbook, so it needs no row with an existing file.
    QTest::newRow("preview while it reads the rows") << false << false;
}

// The progress of a job shows at once when told to; cancelling it is no failure: no box,
// no file, an existing file as it was, and no preview after a cancelled preparation.
void TestPrintCommand::cancelledJobsShowNoBox()
{
    QFETCH(bool, exporting);
    QFETCH(bool, existing);
    FormsFixture::openKnownResult(m_window);
    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("实收.xlsx"));
    if (existing) {
        // The file object lives in this block, so the text is flushed and the file closed before
        // the export begins.
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an older file");
    }
    // Two rows are prepared so quickly that the progress would otherwise have no reason to appear.
    // The delay has to be set before the command starts.
    qputenv("TERVALO_PROGRESS_DELAY_MS", "0");
    // A failed check returns from the slot early; the guard removes the variable on that way too,
    // so the following tests keep the normal delay.
    const auto restoreDelay = qScopeGuard([] { qunsetenv("TERVALO_PROGRESS_DELAY_MS"); });
    QString progressName;
    ModalWatcher watcher(
        [&](QWidget *modal) {
            if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                // Over a file the dialog would ask first, inside this handler.
                dialog->setOption(QFileDialog::DontConfirmOverwrite);
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosen);
                static_cast<QDialog *>(dialog)->accept();
            } else if (qobject_cast<QProgressDialog *>(modal)) {
                // Only the name is noted here; this handler does not touch the progress dialog
                // itself.
                progressName = modal->objectName();
            }
        },
        0);
    if (exporting)
        m_window->pmnuExpExcel()->trigger();
    else
        m_window->TBtnPrint()->click();
    // The export asks for the file and then shows its progress. For the print the progress stands
    // alone in the list, so no preview followed the cancelled preparation.
    QCOMPARE(watcher.shown, exporting ? (QStringList{QStringLiteral("QFileDialog"), QStringLiteral("QProgressDialog")})
                                      : QStringList{QStringLiteral("QProgressDialog")});
    QCOMPARE(progressName, QStringLiteral("JobProgressDialog"));
    QVERIFY2(m_fixture->application().boxes.isEmpty(), qPrintable(m_fixture->application().texts().join(u'\n')));
    QFile left(chosen);
    if (existing) {
        QVERIFY(left.open(QIODevice::ReadOnly));
        // The old content must be whole, so the export may not empty the file before it has
        // finished.
        QCOMPARE(left.readAll(), QByteArray("an older file"));
    }
    // Hidden files are listed as well, so a temporary file left behind by the export would be
    // found.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             existing ? QStringList{QStringLiteral("实收.xlsx")} : QStringList());
}

void TestPrintCommand::printsOnEveryEngine_data()
{
    QTest::addColumn<testsupport::Engine>("engine");
    // Makes one row for each engine the test support knows; whether it can be used is decided in
    // the test itself.
    for (const testsupport::Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << engine;
}

// The report of a result read from each engine, printed from the preview to a PDF and read
// back: the same rows, the decimals the window shows and the footer's exact sums.
void TestPrintCommand::printsOnEveryEngine()
{
    QFETCH(testsupport::Engine, engine);
    TERVALO_REQUIRE_ENGINE(engine);
    // The fixture that init() built already serves SQLite, so it is replaced for the other engines
    // only.
    if (engine != testsupport::Engine::Sqlite) {
        // The old fixture goes first: it takes the plug-in database with it.
        m_window = nullptr;
        // An assignment alone would build the new fixture before destroying the old one, so the
        // reset has to be a step of its own.
        m_fixture.reset();
        m_fixture = std::make_unique<FormsFixture>(engine);
        m_window = m_fixture->openWindow();
        // The new window starts without the grant from init(), so it is given again. The export
        // menu is not needed for a print.
        m_window->setGrant(grantWithPrintFlag(1, 'Y'));
    }
    FormsFixture::openKnownResult(m_window);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    print([&](QWidget *modal) {
        auto *dialog = qobject_cast<PrintPreviewDialog *>(modal);
        if (!dialog)
            return;
        // Sends the output to a file even on a machine with an installed printer.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        // Prints from the open preview, so the file has been written by the time the click
        // returns.
        dialog->print();
    });
    QVERIFY2(m_fixture->application().boxes.isEmpty(), qPrintable(m_fixture->application().texts().join(u'\n')));
    const QStringList pages = pdfPages(pdf);
    // Also protects the access to the first page below.
    QCOMPARE(pages.size(), 1);
    const QString page = pages.first();
    const QStringList lines = page.split(u'\n');
    // Gives the first line that contains the word, with runs of blanks reduced to one, because the
    // spacing in extracted text follows the layout. An empty string means that no line has the
    // word, and the comparison then fails with that.
    const auto lineWith = [&](const QString &word) {
        for (const QString &line : lines)
            if (line.contains(word))
                return line.simplified();
        return QString();
    };
    QVERIFY2(page.contains(QStringLiteral("商品实收报表")), qPrintable(page));
    // The narrow difference column is drawn condensed, which the text extraction does not
    // keep whole; the columns before it are what the engines deliver.
    QVERIFY2(lineWith(QStringLiteral("G001")).startsWith(
                 QStringLiteral("G001 6901 苹果 500g 袋 3 33.33 40.00 1 10.00 12.00 2 23.33 28.00 ")),
             qPrintable(lineWith(QStringLiteral("G001"))));
    // The first three figures are the sums of the two groups after them: 2 = 0 + 2, 100.00 = 0.00
    // + 100.00 and 120.00 = 0.00 + 120.00, as 33.33 = 10.00 + 23.33 in the row above. The blank at
    // the end makes sure that the last figure is complete.
    QVERIFY2(lineWith(QStringLiteral("G002")).startsWith(
                 QStringLiteral("G002 6902 香蕉 1kg 把 2 100.00 120.00 0 0.00 0.00 2 100.00 120.00 ")),
             qPrintable(lineWith(QStringLiteral("G002"))));
}

QTEST_MAIN(TestPrintCommand)
#include "tst_printcommand.moc"
