/*
 * Drives a real TfrmJhThSpFX window inside a host frame with an MDI area and checks what a user or
 * the host would see: field contents, focus, grid texts, message boxes and notices of destruction.
 * init() builds a new fixture for each test run and cleanup() drops it. Tests that need a server
 * engine replace the fixture before they open the window. Errors raised in the window are recorded
 * as boxes by the fixture's application object, so many tests end by checking that this record is
 * empty or holds exactly what was expected. The functions ending in _data supply the rows, and the
 * function of the same name runs once for each row.
 */
#include "FormsFixture.h"

#include "common/SystemParameters.h"
#include "forms/JhThSpFX.h"
#include "db/EDatabaseError.h"
#include "db/TQuery.h"
#include "widgets/TreeCombo.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// The destroy procedures take no arguments and so cannot say which window called them. Giving each
// window its own procedure and counter lets a test tell a notice from the right window from one
// meant for another.
int g_notifiedA = 0;
int g_notifiedB = 0;
void notifyA() { ++g_notifiedA; }
void notifyB() { ++g_notifiedB; }

// Reads the count from the header belonging to the text, so the caller must still hold a reference
// when asking.
int refCount(char *text) { return tervalo_detail::rcTextHeader(text)->refCount; }

} // namespace

// Qt Test calls the private slots as tests, with init() and cleanup() around each data row as
// well. No state may therefore pass from one row to the next, except through globals that init()
// sets back.
class TestAnalysisWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void freshWindowState();
    void showingAgainRereadsParametersAndDates();
    void changingTheSubwindowStateIsNoNewShowing();
    void createFailsWhenTheDepartmentsCannotBeRead();
    void failedShowSkipsTheWindowsOwnSteps();

    void supplierField_data();
    void supplierField();
    void supplierBoxUntickedByHandKeepsTheFields();
    void supplierLookupErrorIsReportedAndKeepsTheName();

    void enterMovesToTheNextControl_data();
    void enterMovesToTheNextControl();
    void otherKeysReachTheControl();

    void resultClosing_data();
    void resultClosing();

    void displayFormats_data();
    void displayFormats();

    void accelerators_data();
    void accelerators();
    void helpKeyWorksWhereverTheFocusIs_data();
    void helpKeyWorksWhereverTheFocusIs();
    void onServers_data();
    void onServers();
    void closeGuard_data();
    void closeGuard();
    void destroyNotifyBelongsToItsWindow();
    void grantKeepsItsOwnReference();

    void screenshot();

private:
    // Looks the control up by its object name at any depth below the window, which makes these
    // names part of what the tests rely on. A missing control ends the whole run through qFatal,
    // because QVERIFY returns without a value and cannot be used in a function that has to return
    // a pointer.
    template<typename T> T *child(TfrmJhThSpFX *window, const char *name)
    {
        auto *widget = window->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    // Needed before any test that depends on keyboard focus: a control in an inactive window can
    // be given focus without hasFocus() becoming true.
    void activate(TfrmJhThSpFX *window);
    // Owns the database, frame and recorded boxes used by the current run. Window pointers
    // obtained from it must not be used after it has been reset.
    std::unique_ptr<FormsFixture> m_fx;
};

void TestAnalysisWindow::init()
{
    // The counters are globals and would otherwise carry notices over from the previous test.
    g_notifiedA = g_notifiedB = 0;
    // The parameters are shared by the whole process. Starting from default values lets
    // failedShowSkipsTheWindowsOwnSteps take an Mprecision of 0 as proof that the window did not
    // read them.
    SysParams() = SystemParameters();
    m_fx = std::make_unique<FormsFixture>();
}

// Runs even if a check made the test return early, so the next test does not meet the remains of a
// failed one.
void TestAnalysisWindow::cleanup() { m_fx.reset(); }

void TestAnalysisWindow::activate(TfrmJhThSpFX *window)
{
    // The frame has to be active first; choosing the subwindow then decides which window inside it
    // receives the focus.
    m_fx->frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_fx->frame()));
    m_fx->area()->setActiveSubWindow(m_fx->subWindowOf(window));
}

void TestAnalysisWindow::freshWindowState()
{
    TfrmJhThSpFX *w = m_fx->openWindow();
    // The recorded texts are passed as the failure message, so an unexpected error box shows its
    // cause in the test log.
    QVERIFY2(m_fx->application().boxes.isEmpty(), qPrintable(m_fx->application().texts().join('\n')));
    // The caption names the days of the pickers; help is still looked up by the window's name.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // With both pickers on 2024-05-01 the caption reads "商品实收货查询 2024-05-01至2024-05-01": one blank
    // after the name and none around 至.
    QCOMPARE(w->windowTitle(), QStringLiteral("商品实收货查询 ") + today + QStringLiteral("至") + today);
    QCOMPARE(w->helpKeyword(), QStringLiteral("商品实收货查询"));
    QCOMPARE(w->objectName(), QStringLiteral("frmJhThSpFX"));
    QVERIFY(m_fx->subWindowOf(w)->isMaximized());

    QCOMPARE(child<QDateEdit>(w, "DateTimePicker1")->date(), QDate::currentDate());
    QCOMPARE(child<QDateEdit>(w, "DateTimePicker2")->date(), QDate::currentDate());
    // Of the two document kinds only this one starts ticked; the filter boxes below all start
    // clear, so a fresh window restricts nothing but the dates.
    QVERIFY(child<QCheckBox>(w, "chkBoxJH")->isChecked());
    QVERIFY(!child<QCheckBox>(w, "chkBoxTH")->isChecked());
    for (const char *name : {"cboxCode", "CheckBox3", "CheckBox_Type", "cboxBarCode", "CheckBox1"})
        QVERIFY2(!child<QCheckBox>(w, name)->isChecked(), name);
    QCOMPARE(child<QListWidget>(w, "ListBox_Code")->count(), 0);
    QCOMPARE(child<QListWidget>(w, "ListBoxBarCode")->count(), 0);
    for (const char *name : {"Edit3", "Edit_stype", "EditCust", "editCustname"})
        QVERIFY2(child<QLineEdit>(w, name)->text().isEmpty(), name);
    QCOMPARE(child<TreeCombo>(w, "cmbGrpCode")->Text(), QStringLiteral("全部"));
    QVERIFY(!w->Queryhead()->Active());
    QCOMPARE(w->DBGrid1()->model()->rowCount(), 0);
    QCOMPARE(w->statusPanel(0)->text(), QStringLiteral(" 提示信息"));
    QVERIFY(w->statusPanel(1)->text().isEmpty());

    // The tool bar as this window uses it: refresh and two separators hidden.
    QVERIFY(!w->TBtnRefresh()->isVisible());
    // isVisible() is true only when the parents are shown too, so the positive checks on
    // separators and buttons also prove that the tool bar itself is on screen.
    QVERIFY(!w->separator(QStringLiteral("TBtnSep6"))->isVisible());
    QVERIFY(!w->separator(QStringLiteral("TBtnSep8"))->isVisible());
    QVERIFY(w->separator(QStringLiteral("TBtnSep7"))->isVisible());
    for (QToolButton *button : {w->TBtnClose(), w->TBtnQuery(), w->TBtnPrint(), w->TBtnSet(), w->TBtnPoint(),
                                w->TBtnFilter()}) {
        QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->objectName()));
        QVERIFY(!button->toolTip().isEmpty());
    }
    QVERIFY(w->TBtnRefresh()->toolTip().isEmpty());
}

// Changes a date and a stored parameter behind the window's back, then hides and shows it. Both
// must come out fresh, while the destroy procedure taken at the first showing must stay.
void TestAnalysisWindow::showingAgainRereadsParametersAndDates()
{
    TfrmJhThSpFX *w = m_fx->openWindow(notifyA);
    auto *from = child<QDateEdit>(w, "DateTimePicker1");
    // Any day other than today would do: the later comparison can only succeed if showing sets the
    // picker again.
    from->setDate(QDate(2020, 1, 1));
    // The window has already read its precision at this point. The format "0.000" expected below,
    // with three decimals, can only come from reading the table a second time.
    m_fx->exec({QStringLiteral("update Important set Mprecision = 3")});
    // A window opened since has left its own pending procedure behind.
    TfrmJhThSpFX *other = m_fx->openWindow(notifyB);
    m_fx->area()->setActiveSubWindow(m_fx->subWindowOf(w));

    w->hide();
    w->show();
    QCOMPARE(from->date(), QDate::currentDate());
    QCOMPARE(w->Queryhead()->FieldByName(QStringLiteral("iamt1"))->DisplayFormat(), QStringLiteral("0.000"));

    // Still its own DestroyNotify, not the one pending from the other window.
    delete m_fx->subWindowOf(w);
    QCOMPARE(g_notifiedA, 1);
    QCOMPARE(g_notifiedB, 0);
    delete m_fx->subWindowOf(other);
    QCOMPARE(g_notifiedB, 1);
}

// Minimizing and restoring may hide and show the inner widget. If the window took that for a new
// showing, the date would jump back to today and the open result would be lost.
void TestAnalysisWindow::changingTheSubwindowStateIsNoNewShowing()
{
    TfrmJhThSpFX *w = m_fx->openWindow();
    auto *from = child<QDateEdit>(w, "DateTimePicker1");
    // Set before the result is opened, because a change of date closes an open result.
    from->setDate(QDate(2020, 1, 1));
    FormsFixture::openKnownResult(w);
    QMdiSubWindow *subWindow = m_fx->subWindowOf(w);
    subWindow->showNormal();
    subWindow->showMaximized();
    subWindow->showMinimized();
    subWindow->showMaximized();
    QVERIFY(w->isVisible());
    QVERIFY(m_fx->application().boxes.isEmpty());
    QCOMPARE(from->date(), QDate(2020, 1, 1));
    QVERIFY(w->Queryhead()->Active());
}

// A constructor that throws leaves no window behind, so the host has to learn of the failure from
// the exception and not from a destroy notice.
void TestAnalysisWindow::createFailsWhenTheDepartmentsCannotBeRead()
{
    m_fx->exec({QStringLiteral("drop table dept")});
    // Armed directly, since the window is built here without openWindow(). The count of 0 below
    // thus means the procedure was there and was not called.
    setPendingDestroyNotify(notifyA);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TfrmJhThSpFX window);
    QCOMPARE(g_notifiedA, 0);
}

void TestAnalysisWindow::failedShowSkipsTheWindowsOwnSteps()
{
    // A colour table without its colour column makes the scheme's read fail.
    m_fx->exec({QStringLiteral("drop table syscolor"), QStringLiteral("create table syscolor (tsender varchar(30))")});
    // openWindow() returns normally although showing failed: the error ends up in a recorded box
    // and the window remains, half prepared.
    TfrmJhThSpFX *w = m_fx->openWindow(notifyA);
    QCOMPARE(m_fx->application().boxes.size(), 1);
    // The mask keeps bits 4 to 7 of the flags and only bit 4 may be set. Flags of 0x10 or 0x11
    // pass, 0x30 does not.
    QCOMPARE(m_fx->application().boxes.first().flags & 0xF0u, 0x10u);
    // The picker not standing on today shows that the step setting the dates was never reached.
    QVERIFY(child<QDateEdit>(w, "DateTimePicker1")->date() != QDate::currentDate());
    QCOMPARE(SysParams().Mprecision, 0); // not read
    QVERIFY(!w->DestroyNotify); // not taken over
    // Still the host learns that the window has gone.
    delete m_fx->subWindowOf(w);
    // DestroyNotify was empty after the failed showing, yet the notice arrives once. The notice
    // must not depend on that field having been filled during showing.
    QCOMPARE(g_notifiedA, 1);
}

// The look-up runs on each engine with the same rows.
void TestAnalysisWindow::supplierField_data()
{
    // The row helper below streams the engine first, so this column has to stay the first one.
    // "typed" chooses between single key strokes and replacing the text at once; the last three
    // columns are the expected state after all steps.
    QTest::addColumn<testsupport::Engine>("engine");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("name");

    for (const testsupport::Engine engine : testsupport::allEngines()) {
        // Puts the engine name before the row name, which keeps the names unique across engines,
        // and fills the first column. Each row then supplies the remaining five values.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": ") + QLatin1String(name)))
                << engine;
        };
        // Arrives as six key strokes, so the blanks have to go while the text is still growing,
        // and the look-up has to end with "001".
        row("typed with blanks") << true << QStringList{"  001 "} << "001" << true << "供应商一";
        row("control characters") << false << QStringList{"\t001\r\n"} << "001" << true << "供应商一";
        // The tick follows the code and not the look-up: a code without a supplier still ticks the
        // box and leaves the name empty.
        row("unknown code") << false << QStringList{"999"} << "999" << true << "";
        row("double quote") << false << QStringList{"A\"B"} << "A\"B" << true << "双引号供应商";
        row("single quote") << false << QStringList{"O'Neil"} << "O'Neil" << true << "单引号供应商";
        // A name is found for a quoted code only if it reaches the database unchanged as a value.
        // Here no supplier has this code; pasted into the statement, its quotes would turn the
        // condition into one that is true for other rows.
        row("quote injection") << false << QStringList{"x' or '1'='1"} << "x' or '1'='1" << true << "";
        row("another code") << false << QStringList{"001", "002"} << "002" << true << "供应商二";
        // Emptying the field undoes everything the code did: the tick and the name both go.
        row("emptied again") << false << QStringList{"001", ""} << "" << false << "";
        row("only blanks") << true << QStringList{"   "} << "" << false << "";
        // A code the database cannot be given names no supplier, and the look-up raises no box:
        // the query that takes the code says why.
        const QString nul = QStringLiteral("00") + QChar(0) + QStringLiteral("1");
        // The first step puts a name into the field, so the empty name expected at the end proves
        // that the second code cleared it. This differs from a failing query, which keeps the old
        // name and does raise a box.
        row("NUL inside the code") << false << QStringList{"001", nul} << nul << true << "";
        // 0xD800 is the first half of a surrogate pair. Followed by "1" instead of a second half,
        // it has no valid UTF-8 form.
        const QString half = QStringLiteral("00") + QChar(0xd800) + QStringLiteral("1");
        row("half a surrogate pair") << false << QStringList{"001", half} << half << true << "";
    }
}

void TestAnalysisWindow::supplierField()
{
    QFETCH(testsupport::Engine, engine);
    QFETCH(bool, typed);
    QFETCH(QStringList, steps);
    QFETCH(QString, code);
    QFETCH(bool, ticked);
    QFETCH(QString, name);
    // init() has already built a fixture for SQLite, so only the other engines need a new one.
    if (engine != testsupport::Engine::Sqlite) {
        TERVALO_REQUIRE_ENGINE(engine);
        // The old fixture is dropped explicitly, because make_unique builds the new one before the
        // assignment would destroy the old, and two would be alive at once.
        m_fx.reset();
        m_fx = std::make_unique<FormsFixture>(engine);
    }
    TfrmJhThSpFX *w = m_fx->openWindow();
    auto *edit = child<QLineEdit>(w, "EditCust");
    for (const QString &step : steps) {
        if (typed)
            QTest::keyClicks(edit, step);
        else
            edit->setText(step);
    }
    // Compares the text left in the field, not the text entered: for the first row the field must
    // have gone from "  001 " to "001".
    QCOMPARE(edit->text(), code);
    QCOMPARE(child<QCheckBox>(w, "CheckBox1")->isChecked(), ticked);
    QCOMPARE(child<QLineEdit>(w, "editCustname")->text(), name);
    QVERIFY2(m_fx->application().boxes.isEmpty(), qPrintable(m_fx->application().texts().join('\n')));
}

// The link runs one way: the code sets the tick, but clearing the tick by hand must not empty the
// code or the name.
void TestAnalysisWindow::supplierBoxUntickedByHandKeepsTheFields()
{
    TfrmJhThSpFX *w = m_fx->openWindow();
    child<QLineEdit>(w, "EditCust")->setText(QStringLiteral("001"));
    auto *box = child<QCheckBox>(w, "CheckBox1");
    // Clicks near the left edge, on the box itself. A click in the middle of a wide check box can
    // miss, since only the indicator and the label react.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QVERIFY(!box->isChecked());
    QCOMPARE(child<QLineEdit>(w, "EditCust")->text(), QStringLiteral("001"));
    QCOMPARE(child<QLineEdit>(w, "editCustname")->text(), QStringLiteral("供应商一"));
}

void TestAnalysisWindow::supplierLookupErrorIsReportedAndKeepsTheName()
{
    TfrmJhThSpFX *w = m_fx->openWindow();
    auto *edit = child<QLineEdit>(w, "EditCust");
    edit->setText(QStringLiteral("001"));
    // The first look-up has to succeed before the table goes, otherwise there would be no name
    // that the failing one could keep.
    m_fx->exec({QStringLiteral("drop table customer")});
    edit->setText(QStringLiteral("002"));
    QCOMPARE(m_fx->application().boxes.size(), 1);
    QCOMPARE(m_fx->application().boxes.first().flags & 0xF0u, 0x10u);
    QVERIFY(!m_fx->application().boxes.first().text.isEmpty());
    // The field now holds "002" while the name still belongs to "001": a failed look-up changes
    // nothing it has no answer for.
    QCOMPARE(child<QLineEdit>(w, "editCustname")->text(), QStringLiteral("供应商一"));
    QVERIFY(child<QCheckBox>(w, "CheckBox1")->isChecked());
}

// The rows sample one ring of controls. The last of them leads from editCustname back to the grid,
// and the grid leads on to chkBoxJH.
void TestAnalysisWindow::enterMovesToTheNextControl_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    // Held as int because the streamed type must match the declared column type; the enum value
    // itself would not.
    const int enter = Qt::Key_Return;
    QTest::newRow("edit") << "Edit3" << enter << "cboxBarCode";
    // The keypad sends Key_Enter and the main key Key_Return. These are different codes, and both
    // have to move the focus.
    QTest::newRow("edit, keypad Enter") << "Edit_stype" << int(Qt::Key_Enter) << "cmbGrpCode";
    QTest::newRow("check box") << "cboxCode" << enter << "ListBox_Code";
    QTest::newRow("list box") << "ListBox_Code" << enter << "CheckBox3";
    QTest::newRow("tree combo") << "cmbGrpCode" << enter << "CheckBox1";
    QTest::newRow("supplier code") << "EditCust" << enter << "DateTimePicker1";
    QTest::newRow("date edit") << "DateTimePicker1" << enter << "DateTimePicker2";
    QTest::newRow("last date to the name") << "DateTimePicker2" << enter << "editCustname";
    QTest::newRow("document kind") << "chkBoxTH" << enter << "cboxCode";
    QTest::newRow("grid") << "DBGrid1" << enter << "chkBoxJH";
    QTest::newRow("last control round to the grid") << "editCustname" << enter << "DBGrid1";
}

void TestAnalysisWindow::enterMovesToTheNextControl()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    TfrmJhThSpFX *w = m_fx->openWindow();
    activate(w);
    auto *source = w->findChild<QWidget *>(from);
    QVERIFY(source);
    auto *list = qobject_cast<QListWidget *>(source);
    // An empty list could not activate anything, and the check for itemActivated would then prove
    // nothing.
    if (list)
        list->addItem(QStringLiteral("\"A001\""));
    source->setFocus();
    QTRY_VERIFY(source->hasFocus());

    // The spies exist only for the kinds of control that have these signals, and are connected
    // before the key is pressed.
    std::unique_ptr<QSignalSpy> returnPressed;
    std::unique_ptr<QSignalSpy> activated;
    if (auto *edit = qobject_cast<QLineEdit *>(source))
        returnPressed = std::make_unique<QSignalSpy>(edit, &QLineEdit::returnPressed);
    if (list) {
        // Activation by key applies to the current item, so one is made current first.
        list->setCurrentRow(0);
        activated = std::make_unique<QSignalSpy>(list, &QListWidget::itemActivated);
    }
    QTest::keyClick(source, Qt::Key(key));

    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
    // Moving on is not enough: the key must be consumed before the control sees it, or an edit
    // would report returnPressed and a list would activate its item.
    if (returnPressed)
        QCOMPARE(returnPressed->count(), 0);
    if (activated)
        QCOMPARE(activated->count(), 0);
}

// The counterpart to the Enter test: keys that do not move the focus must pass through untouched.
// Typing "ab" and one Backspace leaves "a".
void TestAnalysisWindow::otherKeysReachTheControl()
{
    TfrmJhThSpFX *w = m_fx->openWindow();
    activate(w);
    auto *edit = child<QLineEdit>(w, "Edit3");
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("a"));
    QVERIFY(edit->hasFocus());
}

// An action is a verb and a target separated by a blank, which resultClosing() takes apart.
// "closes" tells whether the action must discard the open result.
void TestAnalysisWindow::resultClosing_data()
{
    QTest::addColumn<QString>("supplierBefore");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("closes");

    QTest::newRow("goods code box") << "" << "tick cboxCode" << true;
    QTest::newRow("name box") << "" << "tick CheckBox3" << true;
    QTest::newRow("category box") << "" << "tick CheckBox_Type" << true;
    QTest::newRow("barcode box") << "" << "tick cboxBarCode" << true;
    QTest::newRow("receipts box") << "" << "untick chkBoxJH" << true;
    QTest::newRow("returns box") << "" << "tick chkBoxTH" << true;
    QTest::newRow("supplier box") << "" << "tick CheckBox1" << true;
    QTest::newRow("first day") << "" << "change DateTimePicker1" << true;
    QTest::newRow("last day") << "" << "change DateTimePicker2" << true;
    QTest::newRow("department") << "" << "choose department" << true;
    // Read with the two supplier rows below. The first character ticks the supplier box and
    // emptying the field unticks it, and both close the result. Typing "0" after "001" gives
    // "0010", leaves the tick as it was and keeps the result.
    QTest::newRow("first supplier character") << "" << "type supplier" << true;
    QTest::newRow("supplier emptied") << "001" << "clear supplier" << true;
    QTest::newRow("typing a name") << "" << "type Edit3" << false;
    QTest::newRow("typing a category") << "" << "type Edit_stype" << false;
    QTest::newRow("typing while the supplier box stays ticked") << "001" << "type supplier" << false;
}

void TestAnalysisWindow::resultClosing()
{
    QFETCH(QString, supplierBefore);
    QFETCH(QString, action);
    QFETCH(bool, closes);
    TfrmJhThSpFX *w = m_fx->openWindow();
    // Comes before the result is opened, because a first supplier code ticks the box and would
    // close it.
    child<QLineEdit>(w, "EditCust")->setText(supplierBefore);
    FormsFixture::openKnownResult(w);
    // Confirms the starting point, so that 0 rows at the end can only be the effect of the action.
    QCOMPARE(w->DBGrid1()->model()->rowCount(), 2);
    w->statusPanel(1)->setText(QStringLiteral("查询完成,共:2"));

    // Everything after the first blank: "tick cboxCode" gives "cboxCode". The actions with a
    // branch of their own do not use it.
    const QString target = action.section(' ', 1);
    // The exact comparison with "type supplier" has to stay before the general "type " branch,
    // which would look for a control named "supplier" and abort the run. Dates change to
    // yesterday, since a fresh picker stands on today and setting the same day again would signal
    // no change.
    if (action.startsWith(QLatin1String("tick ")))
        child<QCheckBox>(w, qPrintable(target))->setChecked(true);
    else if (action.startsWith(QLatin1String("untick ")))
        child<QCheckBox>(w, qPrintable(target))->setChecked(false);
    else if (action.startsWith(QLatin1String("change ")))
        child<QDateEdit>(w, qPrintable(target))->setDate(QDate::currentDate().addDays(-1));
    else if (action == QLatin1String("choose department"))
        child<TreeCombo>(w, "cmbGrpCode")->setText(QStringLiteral("01-生鲜部"));
    else if (action == QLatin1String("type supplier"))
        QTest::keyClicks(child<QLineEdit>(w, "EditCust"), QStringLiteral("0"));
    else if (action == QLatin1String("clear supplier"))
        child<QLineEdit>(w, "EditCust")->clear();
    else if (action.startsWith(QLatin1String("type ")))
        QTest::keyClicks(child<QLineEdit>(w, qPrintable(target)), QStringLiteral("ab"));
    else
        QFAIL("unknown action");

    QCOMPARE(w->Queryhead()->Active(), !closes);
    QCOMPARE(w->DBGrid1()->model()->rowCount(), closes ? 0 : 2);
    // The last query's message stays until the next query.
    QCOMPARE(w->statusPanel(1)->text(), QStringLiteral("查询完成,共:2"));
}

// The rows agree with each other: margins of 4.67 and 20.00 add up to the footer's 24.67, and the
// purchase sum of 133.33 with 33.33 in row 0 leaves 100.00 for row 1.
void TestAnalysisWindow::displayFormats_data()
{
    // The fixture sets Mprecision 2 and Nprecision 0; row -1 is the footer.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    // Quantities follow Nprecision and show no decimals, while amounts follow Mprecision and keep
    // both, even as zeros: "120.00".
    QTest::newRow("quantity") << 0 << "qty1" << "3";
    QTest::newRow("quantity with decimals") << 1 << "qty3" << "2";
    QTest::newRow("purchase amount") << 0 << "iamt1" << "33.33";
    QTest::newRow("whole retail amount") << 1 << "ramt1" << "120.00";
    QTest::newRow("margin") << 1 << "cha" << "20.00";
    QTest::newRow("margin with decimals") << 0 << "cha" << "4.67";
    QTest::newRow("purchase sum") << -1 << "iamt1" << "133.33";
    QTest::newRow("return sum") << -1 << "ramt2" << "12.00";
    QTest::newRow("net purchase sum") << -1 << "iamt3" << "123.33";
    QTest::newRow("margin sum") << -1 << "cha" << "24.67";
    // Sums belong to the amount columns; quantity and text columns must leave their footer cell
    // empty.
    QTest::newRow("no quantity footer") << -1 << "qty1" << "";
    QTest::newRow("no text footer") << -1 << "incode" << "";
}

void TestAnalysisWindow::displayFormats()
{
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(QString, shown);
    TfrmJhThSpFX *w = m_fx->openWindow();
    FormsFixture::openKnownResult(w);
    DBGridEh *grid = w->DBGrid1();
    const int column = grid->columnOfField(field);
    // Without this check a misspelt field could pass in the rows that expect an empty text.
    QVERIFY(column >= 0);
    if (row < 0)
        QCOMPARE(grid->footerText(column), shown);
    else
        QCOMPARE(grid->model()->index(row, column).data(Qt::DisplayRole).toString(), shown);
}

void TestAnalysisWindow::accelerators_data()
{
    // The window's grant is all zeros: each command that checks a right refuses it.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("frameActive");
    QTest::addColumn<QStringList>("boxes");
    // The refusal box serves as the sign that the command was reached: no query or print has to
    // run to prove that the key worked.
    const QStringList refused{QStringLiteral("该用户无此权限！")};
    QTest::newRow("Alt+Q queries") << int(Qt::Key_Q) << true << refused;
    QTest::newRow("Alt+P prints") << int(Qt::Key_P) << true << refused;
    QTest::newRow("Alt+Q, no window active") << int(Qt::Key_Q) << false << refused;
    QTest::newRow("Alt+B of the hidden refresh") << int(Qt::Key_B) << true << QStringList{};
}

void TestAnalysisWindow::accelerators()
{
    QFETCH(int, key);
    QFETCH(bool, frameActive);
    QFETCH(QStringList, boxes);
    // A host frame whose menu titles use the same letters: the window's own accelerators
    // still win while the focus is inside it.
    QMenu *hostQuery = m_fx->frame().menuBar()->addMenu(QStringLiteral("查询(&Q)"));
    hostQuery->addAction(QStringLiteral("商品实收货查询(&J)"));
    m_fx->frame().menuBar()->addMenu(QStringLiteral("打印(&P)"))->addAction(QStringLiteral("x"));
    TfrmJhThSpFX *w = m_fx->openWindow();
    activate(w);
    auto *edit = child<QLineEdit>(w, "Edit3");
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    if (!frameActive) {
        // As after a modal dialog closed with no window manager to activate the frame again:
        // the keys still arrive at the window's focused control.
        QApplication::setActiveWindow(nullptr);
        // Makes sure the row really tests the inactive case and did not keep its focus.
        QVERIFY(!QApplication::focusWidget());
    }
    QTest::keyClick(edit, Qt::Key(key), Qt::AltModifier);
    // An accelerator clicks its button once the pressed look has shown.
    if (boxes.isEmpty()) {
        // There is no event to wait for when nothing should happen, so enough time is allowed for
        // a click to have shown its effect.
        QTest::qWait(200);
        QVERIFY(m_fx->application().boxes.isEmpty());
    } else {
        QTRY_COMPARE(m_fx->application().texts(), boxes);
        // No open popup means the host's menu did not take the key, and the empty edit below means
        // the letter was not typed as text.
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(edit->text().isEmpty());
    }
}

// Controls of different kinds treat keys in their own way, so F1 is tried on one of each.
void TestAnalysisWindow::helpKeyWorksWhereverTheFocusIs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("grid") << "DBGrid1";
    QTest::newRow("edit") << "Edit3";
    QTest::newRow("date edit") << "DateTimePicker1";
    QTest::newRow("tree combo") << "cmbGrpCode";
}

void TestAnalysisWindow::helpKeyWorksWhereverTheFocusIs()
{
    QFETCH(QString, focus);
    TfrmJhThSpFX *w = m_fx->openWindow();
    activate(w);
    auto *target = w->findChild<QWidget *>(focus);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    // Connected before the key press. A count of exactly 1 also rules out that both the control
    // and the window trigger the action.
    QSignalSpy help(w->actHelp(), &QAction::triggered);
    QTest::keyClick(target, Qt::Key_F1);
    QCOMPARE(help.count(), 1);
    // Without the help control here, its error reaches the error box instead of the event loop.
    for (const RecordingApplication::Box &box : m_fx->application().boxes)
        QCOMPARE(box.flags & 0xF0u, 0x10u);
}

// SQLite is left out because the other tests already run on it through init().
void TestAnalysisWindow::onServers_data()
{
    QTest::addColumn<testsupport::Engine>("engine");
    for (const testsupport::Engine engine : testsupport::allEngines()) {
        if (engine != testsupport::Engine::Sqlite)
            QTest::newRow(qPrintable(testsupport::engineName(engine))) << engine;
    }
}

// The same window on the servers: the department tree, the bound supplier code and the
// decimals the server delivers; alike on PostgreSQL, on its replica and under a role that
// only reads, and on Transact-SQL.
void TestAnalysisWindow::onServers()
{
    QFETCH(testsupport::Engine, engine);
    TERVALO_REQUIRE_ENGINE(engine);
    m_fx.reset();
    m_fx = std::make_unique<FormsFixture>(engine);
    TfrmJhThSpFX *w = m_fx->openWindow();
    QVERIFY2(m_fx->application().boxes.isEmpty(), qPrintable(m_fx->application().texts().join('\n')));
    auto *departments = child<TreeCombo>(w, "cmbGrpCode");
    // The tree is filled by the window itself from the department table of the engine, so these
    // two checks cover that query on each server.
    QCOMPARE(departments->Text(), QStringLiteral("全部"));
    QCOMPARE(departments->nodeCount(), 3);

    auto *code = child<QLineEdit>(w, "EditCust");
    auto *name = child<QLineEdit>(w, "editCustname");
    // The three codes go through the same field one after another. Each name must replace the
    // last, and the final code, matching nobody, must clear it.
    code->setText(QStringLiteral("O'Neil"));
    QCOMPARE(name->text(), QStringLiteral("单引号供应商"));
    code->setText(QStringLiteral("A\"B"));
    QCOMPARE(name->text(), QStringLiteral("双引号供应商"));
    code->setText(QStringLiteral("x' or '1'='1"));
    QVERIFY(name->text().isEmpty());

    FormsFixture::openKnownResult(w);
    DBGridEh *grid = w->DBGrid1();
    // The same values as in displayFormats(), so any difference comes from the engine underneath
    // and not from the formats.
    QCOMPARE(grid->model()->index(0, grid->columnOfField(QStringLiteral("iamt1"))).data().toString(),
             QStringLiteral("33.33"));
    QCOMPARE(grid->footerText(grid->columnOfField(QStringLiteral("cha"))), QStringLiteral("24.67"));
    QVERIFY(m_fx->application().boxes.isEmpty());
}

void TestAnalysisWindow::closeGuard_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Alt+X") << "Alt+X";
    QTest::newRow("close box") << "close box";
    QTest::newRow("window close") << "window close";
}

// Makes the same request twice, first with the tool buttons disabled and then enabled. As nothing
// else changes in between, the first refusal can only come from the guard.
void TestAnalysisWindow::closeGuard()
{
    QFETCH(QString, how);
    TfrmJhThSpFX *w = m_fx->openWindow(notifyA);
    activate(w);
    child<QLineEdit>(w, "Edit3")->setFocus();
    // These pointers become null when their object is destroyed, which tells a deleted window from
    // one that is merely hidden.
    QPointer<TfrmJhThSpFX> window(w);
    QPointer<QMdiSubWindow> subWindow(m_fx->subWindowOf(w));
    // The short wait runs the event loop, giving a close that is carried out later the chance to
    // happen before the checks. Without it a refused close and a pending one would look alike.
    const auto requestClose = [&] {
        if (how == QLatin1String("Alt+X"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);
        else if (how == QLatin1String("close box"))
            subWindow->close();
        else
            window->close();
        QTest::qWait(20);
    };

    // Disables only the commands that end, query, print or set up; the two buttons checked next
    // stay usable.
    w->DisableToolButtons();
    for (QToolButton *button : {w->TBtnClose(), w->TBtnQuery(), w->TBtnPrint(), w->TBtnSet()})
        QVERIFY(!button->isEnabled());
    for (QToolButton *button : {w->TBtnPoint(), w->TBtnFilter()})
        QVERIFY(button->isEnabled());
    // A refused close must be silent and complete: both objects alive, the window still shown, no
    // box and no notice to the host.
    requestClose();
    QVERIFY(window && subWindow);
    QVERIFY(window->isVisible());
    QVERIFY(m_fx->application().boxes.isEmpty());
    QCOMPARE(g_notifiedA, 0);

    w->EnableToolButtons();
    requestClose();
    // Deletion may wait for the event loop, so the check is repeated until both pointers are null.
    QTRY_VERIFY(!window && !subWindow);
    QCOMPARE(g_notifiedA, 1);
    QVERIFY(m_fx->area()->subWindowList().isEmpty());
}

// The second window makes its procedure the latest one pending. Closing the first must still call
// notifyA, which works only if each window keeps its own.
void TestAnalysisWindow::destroyNotifyBelongsToItsWindow()
{
    TfrmJhThSpFX *a = m_fx->openWindow(notifyA);
    TfrmJhThSpFX *b = m_fx->openWindow(notifyB);
    QPointer<TfrmJhThSpFX> first(a);
    a->TBtnClose()->click();
    QTRY_VERIFY(!first);
    QCOMPARE(g_notifiedA, 1);
    QCOMPARE(g_notifiedB, 0);
    QVERIFY(b->isVisible());
}

// Follows the count of two texts through the window: first goes 1, 2, 1 as it is set and replaced,
// and second goes 1, 2, 1 as it is set and the window closes.
void TestAnalysisWindow::grantKeepsItsOwnReference()
{
    static const char hostText[] = "host";
    // Two separate allocations with equal content, so each has its own count and the test can see
    // which one the window holds.
    char *first = RcTextNew(hostText, 4);
    char *second = RcTextNew(hostText, 4);
    {
        TfrmJhThSpFX *w = m_fx->openWindow();
        TGrantCtrl grant{};
        // A plain pointer assignment adds no reference; the count rises to 2 only when setGrant()
        // takes its own.
        grant.text = first;
        grant.QueryFlag[0] = 1;
        grant.QueryFlag[1] = 'Y';
        w->setGrant(grant);
        QCOMPARE(refCount(first), 2);
        QCOMPARE(w->Grant().QueryFlag[1], uint8_t('Y'));
        grant.text = second;
        w->setGrant(grant);
        QCOMPARE(refCount(first), 1);
        QCOMPARE(refCount(second), 2);
        // Must come before the last count, since destroying the window is what gives its reference
        // back. After this call w no longer points to a window, which is why it lives in an inner
        // block.
        m_fx->closeAllWindows();
    }
    // The test's own reference has kept the text alive, so its header may still be read after the
    // window is gone.
    QCOMPARE(refCount(second), 1);
    RcTextRelease(first);
    RcTextRelease(second);
}

// A picture for the eye, not a check: TERVALO_SCREENSHOT names the file to write.
void TestAnalysisWindow::screenshot()
{
    const QString path = qEnvironmentVariable("TERVALO_SCREENSHOT");
    if (path.isEmpty())
        QSKIP("set TERVALO_SCREENSHOT to a PNG file name to take a picture of the window");
    TfrmJhThSpFX *w = m_fx->openWindow();
    child<QLineEdit>(w, "EditCust")->setText(QStringLiteral("001"));
    FormsFixture::openKnownResult(w);
    child<QListWidget>(w, "ListBox_Code")->addItem(QStringLiteral("\"A001\""));
    w->statusPanel(1)->setText(QStringLiteral("查询完成,共:2"));
    // Lets the event loop lay out and paint the new contents before the frame is grabbed.
    QTest::qWait(50);
    QVERIFY(m_fx->frame().grab().save(path));
    qInfo("window picture: %s", qPrintable(path));

    // Works on a copy because replace() changes the string in place: "window.png" gives
    // "window-codes.png". The given name has to contain ".png" for the two pictures to get
    // different names.
    const QString dialogPath = QString(path).replace(QLatin1String(".png"), QLatin1String("-codes.png"));
    // Set up before the click below, because a modal dialog keeps that click from returning until
    // it is closed. The codes are therefore entered and the picture taken from inside this
    // callback.
    whenModalShows([&](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        for (const char *code : {"A001", "a001", "6901234"}) {
            QTest::keyClicks(edit, QString::fromLatin1(code));
            QTest::keyClick(edit, Qt::Key_Return);
        }
        QVERIFY(dialog->grab().save(dialogPath));
    });
    child<QToolButton>(w, "spbtnCode")->click();
    qInfo("dialog picture: %s", qPrintable(dialogPath));
}

// Supplies main() with a QApplication. The moc file has to be included after the class, since a
// class with Q_OBJECT is defined here in a source file and not in a header.
QTEST_MAIN(TestAnalysisWindow)
#include "tst_analysiswindow.moc"
