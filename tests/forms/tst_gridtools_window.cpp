// The analysis window's grid tool buttons and supplier chooser, in a window opened as the
// plug-in opens it, with the canned grid library and with the real one.
#include "FormsFixture.h"
#include "common/GridServices.h"
#include "forms/JhThSpFX.h"
#include "os/DynamicLibrary.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "support/CannedGridLibrary.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// TERVALO_BIN_DIR replaces the program's own directory when it is set. The fallback is evaluated
// on every call, so a QCoreApplication must already exist, as it does inside the test slots.
QString binFile(const QString &name)
{
    return qEnvironmentVariable("TERVALO_BIN_DIR", QCoreApplication::applicationDirPath()) + QLatin1Char('/') + name;
}

// Finds a descendant by type and object name. A missing control ends the whole test program
// through qFatal, so callers use the result without a null check.
template <typename T> T *child(QObject *parent, const char *name)
{
    T *widget = parent->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

void setAnswer(const QByteArray &answer)
{
    // A null array removes the variable, while an empty array that is not null would set it to an
    // empty value.
    if (answer.isNull())
        qunsetenv("CANNED_ANSWER");
    else
        qputenv("CANNED_ANSWER", answer);
}

int columnOf(TfrmJhThSpFX *window, const char *field)
{
    return window->DBGrid1()->columnOfField(QString::fromLatin1(field));
}

} // namespace

class TestGridToolsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void supplierChooser_data();
    void supplierChooser();
    void toolButtonsCallTheirExport_data();
    void toolButtonsCallTheirExport();
    void toolButtonsOnAClosedResultLoadNothing();
    void realFilterDialogNarrowsTheResultAndItsFooters();
    void realColumnSetupRearrangesTheWindowsGrid();

private:
    // The returned pointer leads into the library held by m_held, so it must not be used after
    // cleanup() has unloaded it.
    CannedRecord *holdCanned();
    std::unique_ptr<FormsFixture> m_fx;
    DynamicLibrary m_held;
};

void TestGridToolsWindow::init()
{
    // The variable outlives a single data row, so it is cleared here; otherwise the answer of one
    // row would still stand in the next test.
    m_fx = std::make_unique<FormsFixture>();
    setGridLibraryForTests(binFile(QStringLiteral("libtervalo_canned_grid_library.so")));
    qunsetenv("CANNED_ANSWER");
}

void TestGridToolsWindow::cleanup()
{
    // The window goes before the library handle, so that nothing of the window is still alive when
    // the held library is released. The path set in init() is withdrawn last.
    m_fx.reset();
    m_held.unload();
    setGridLibraryForTests(QString());
}

// Takes a handle of the test's own on the same file that init() names for the window, so that the
// test can read what the window's call recorded. Returns null when the file does not load or lacks
// the symbol. The record is set back to its defaults, so a count of 1 can come from this row's
// click alone.
CannedRecord *TestGridToolsWindow::holdCanned()
{
    if (!m_held.loadFile(binFile(QStringLiteral("libtervalo_canned_grid_library.so"))))
        return nullptr;
    auto *record = static_cast<CannedRecord *>(m_held.symbol("cannedRecord"));
    if (record)
        *record = CannedRecord();
    return record;
}

// An answer with a bar is a choice, and the code is what follows the bar: "x|002" puts 002 into
// the field. Without a bar the field keeps 001.
void TestGridToolsWindow::supplierChooser_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    // The field holds supplier 001 before the chooser opens.
    QTest::newRow("chosen") << QByteArray("x|002") << "002" << "供应商二";
    // The quote has to reach the field unchanged and must also not upset the search for the
    // supplier's name.
    QTest::newRow("chosen, with a quote") << QByteArray("x|O'Neil") << "O'Neil" << "单引号供应商";
    QTest::newRow("left without a choice") << QByteArray("x") << "001" << "供应商一";
    // This array is null, so setAnswer() unsets the variable instead of storing an empty value.
    QTest::newRow("empty answer") << QByteArray() << "001" << "供应商一";
}

void TestGridToolsWindow::supplierChooser()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, code);
    QFETCH(QString, name);
    TfrmJhThSpFX *w = m_fx->openWindow();
    auto *edit = child<QLineEdit>(w, "EditCust");
    // Setting the code also ticks CheckBox1 and looks up the name, which is why both are expected
    // even in the rows where nothing is chosen.
    edit->setText(QStringLiteral("001"));
    // The focus is first moved away from EditCust, so that finding it there at the end shows that
    // the button brought it back.
    child<QLineEdit>(w, "Edit3")->setFocus();
    setAnswer(answer);
    child<QAbstractButton>(w, "bbtnCust")->click();
    QCOMPARE(edit->text(), code);
    QVERIFY(child<QCheckBox>(w, "CheckBox1")->isChecked());
    QCOMPARE(child<QLineEdit>(w, "editCustname")->text(), name);
    QCOMPARE(w->focusWidget(), static_cast<QWidget *>(edit));
    QVERIFY2(m_fx->application().boxes.isEmpty(), qPrintable(m_fx->application().texts().join('\n')));
}

void TestGridToolsWindow::toolButtonsCallTheirExport_data()
{
    QTest::addColumn<QByteArray>("button");
    // The export is kept as an int, matching the recorded lastExport, so the enumeration needs no
    // registration with Qt's meta types.
    QTest::addColumn<int>("exported");
    QTest::newRow("定位") << QByteArray("TBtnPoint") << int(CannedRecord::Locate);
    QTest::newRow("过滤") << QByteArray("TBtnFilter") << int(CannedRecord::Filter);
    QTest::newRow("设置") << QByteArray("TBtnSet") << int(CannedRecord::Columns);
}

void TestGridToolsWindow::toolButtonsCallTheirExport()
{
    QFETCH(QByteArray, button);
    QFETCH(int, exported);
    // The record is fetched and reset before the window opens, so a call made while opening would
    // show up in the count too.
    CannedRecord *record = holdCanned();
    QVERIFY(record);
    TfrmJhThSpFX *w = m_fx->openWindow();
    // The buttons do nothing on a closed result, so one has to be open before the click.
    FormsFixture::openKnownResult(w);
    child<QToolButton>(w, button.constData())->click();
    QCOMPARE(record->calls, 1);
    QCOMPARE(record->lastExport, exported);
    // The library must receive this very grid and the fixture's application object, hence the
    // comparison of addresses.
    QCOMPARE(record->grid, static_cast<void *>(w->DBGrid1()));
    QCOMPARE(record->application, static_cast<TApplication *>(&m_fx->application()));
}

void TestGridToolsWindow::toolButtonsOnAClosedResultLoadNothing()
{
    // A path that cannot be loaded turns an attempt to load into a visible box, so the absence of
    // boxes shows that no attempt was made.
    setGridLibraryForTests(QDir::temp().filePath(QStringLiteral("nowhere/libPelmora.so")));
    TfrmJhThSpFX *w = m_fx->openWindow();
    for (const char *button : {"TBtnPoint", "TBtnFilter", "TBtnSet"})
        child<QToolButton>(w, button)->click();
    QVERIFY(m_fx->application().boxes.isEmpty());
    // The same clicks on an open result do reach for the library.
    FormsFixture::openKnownResult(w);
    for (const char *button : {"TBtnPoint", "TBtnFilter", "TBtnSet"})
        child<QToolButton>(w, button)->click();
    // Three clicks give three boxes: a failed load is reported again at the next click.
    QCOMPARE(m_fx->application().texts(), QStringList(3, QStringLiteral("DLL文件打开失败，请查找！")));
}

void TestGridToolsWindow::realFilterDialogNarrowsTheResultAndItsFooters()
{
    // Withdraws the canned library set in init(), so that the button reaches the real one.
    setGridLibraryForTests(QString());
    TfrmJhThSpFX *w = m_fx->openWindow();
    FormsFixture::openKnownResult(w);
    DBGridEh *grid = w->DBGrid1();
    const int iamt1 = columnOf(w, "iamt1");
    QVERIFY(iamt1 >= 0);
    // The two known rows hold 33.333 and 100, and the footer shows their sum with two decimals.
    QCOMPARE(grid->footerText(iamt1), QStringLiteral("133.33"));

    auto *poll = new QTimer(this);
    // The click below does not return while the modal dialog is open, so the dialog has to be
    // worked from a timer that fires in its own event loop.
    connect(poll, &QTimer::timeout, this, [poll] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A tick may come before the dialog is up; it is ignored and the next one tries again.
        if (!dialog)
            return;
        // Stopped first, so that no further tick works the dialog a second time.
        poll->stop();
        auto *field = dialog->findChild<QComboBox *>(QStringLiteral("cboField0"));
        // The field is picked by its name in the item data, so neither the caption nor the order
        // of the list matters.
        field->setCurrentIndex(field->findData(QStringLiteral("fname")));
        dialog->findChild<QLineEdit *>(QStringLiteral("editValue0"))->setText(QStringLiteral("苹果"));
        dialog->findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
    });
    poll->start(20);
    child<QToolButton>(w, "TBtnFilter")->click();
    delete poll;

    QCOMPARE(w->Queryhead()->RecordCount(), 1);
    // Only the 苹果 row is left, so the footer falls from 133.33 to its 33.33: it sums the rows
    // shown, not the whole result.
    QCOMPARE(grid->footerText(iamt1), QStringLiteral("33.33"));
    // The window says that it shows a part of the result, and how to see it whole again.
    auto *indicator = w->findChild<QWidget *>(QStringLiteral("FilterIndicator"));
    QVERIFY(indicator && indicator->isVisible());
    const QString state = w->findChild<QLabel *>(QStringLiteral("lblFilterState"))->text();
    // AllRecordCount() ignores the filter and gives the second number, while the first is the one
    // row still shown.
    QVERIFY2(state.startsWith(QStringLiteral("已过滤: 1/%1记录").arg(w->Queryhead()->AllRecordCount())), qPrintable(state));
    QVERIFY2(state.contains(QStringLiteral("苹果")), qPrintable(state));
    const QString folder = qEnvironmentVariable("TERVALO_SCREENSHOTS");
    // The picture is optional, and its outcome is not checked.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        m_fx->frame().grab().save(QDir(folder).filePath(QStringLiteral("window-filtered.png")));
    }
    QVERIFY(m_fx->application().boxes.isEmpty());

    w->findChild<QToolButton *>(QStringLiteral("tbtnClearFilter"))->click();
    QCOMPARE(w->Queryhead()->RecordCount(), w->Queryhead()->AllRecordCount());
    QCOMPARE(grid->footerText(iamt1), QStringLiteral("133.33"));
    QVERIFY(!indicator->isVisible());
    // A new query shows every row, and says nothing of a filter.
    FormsFixture::openKnownResult(w);
    QVERIFY(!indicator->isVisible());
}

void TestGridToolsWindow::realColumnSetupRearrangesTheWindowsGrid()
{
    setGridLibraryForTests(QString());
    TfrmJhThSpFX *w = m_fx->openWindow();
    FormsFixture::openKnownResult(w);
    DBGridEh *grid = w->DBGrid1();
    const int incode = columnOf(w, "incode");
    const int fname = columnOf(w, "fname");
    const int barcode = columnOf(w, "barcode");

    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [poll, fname] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tblColumns"));
        // The table starts in the grid's column order, so row 1 is the grid's second column.
        table->item(1, 0)->setCheckState(Qt::Unchecked); // barcode
        table->setCurrentCell(fname, 0);
        // The press moves the current row up by one, so as many presses as the column's index
        // bring it to the top. With fname at 2, the order incode, barcode, fname becomes fname,
        // incode, barcode.
        for (int i = 0; i < fname; ++i)
            dialog->findChild<QAbstractButton *>(QStringLiteral("btnUp"))->click();
        // Has to follow the moves, because row 0 is fname only after them.
        table->item(0, 2)->setData(Qt::EditRole, 200);
        dialog->findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
    });
    poll->start(20);
    child<QToolButton>(w, "TBtnSet")->click();
    delete poll;

    QHeaderView *header = grid->horizontalHeader();
    // The header moves its sections visually and keeps the logical indexes, so the column numbers
    // read before the dialog still hold.
    QCOMPARE(header->logicalIndex(0), fname);
    QCOMPARE(header->logicalIndex(1), incode);
    QVERIFY(header->isSectionHidden(barcode));
    QCOMPARE(header->sectionSize(fname), 200);
    const QString folder = qEnvironmentVariable("TERVALO_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        m_fx->frame().grab().save(QDir(folder).filePath(QStringLiteral("window-columns.png")));
    }
}

QTEST_MAIN(TestGridToolsWindow)
#include "tst_gridtools_window.moc"
