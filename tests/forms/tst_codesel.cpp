/*
 * Drives the code entry dialog with mouse and keyboard, opened from the window's code and barcode
 * buttons, and checks what reaches the window's list and its filter check box. The flow is nested:
 * a handler is registered first, then the click on the window's button opens the modal dialog and
 * does not return until the handler has ended it. What the dialog shows must therefore be checked
 * inside the handler, and what it hands back afterwards. Every data row works on a fresh fixture
 * and window, so no list entry or tick carries over.
 */
#include "FormsFixture.h"

#include "forms/JhThSpFX.h"
#include "forms/uCodeSel.h"
#include "db/TQuery.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

QStringList entries(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// Types each code into the entry field as a user does, ending it with Enter.
void typeCodes(TfmCodeSel *dialog, const QStringList &codes)
{
    // The field is not cleared between codes. That works because an accepted code stays selected
    // and the next keystrokes replace it. A refused duplicate is left unselected, so a code typed
    // after it would not replace it; keep duplicates at the end of a list.
    for (const QString &code : codes) {
        QTest::keyClicks(dialog->Edit1(), code);
        QTest::keyClick(dialog->Edit1(), Qt::Key_Return);
    }
}

// Finds a button by its object name, not its caption; an unknown name gives null.
QPushButton *button(TfmCodeSel *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

class TestCodeSel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void codesHandedBack_data();
    void codesHandedBack();
    void duplicateLeavesTheTextAsTyped();
    void removingEntries();
    void clearEmptiesTheListAndSelectsTheText();
    void everyOpeningStartsEmpty();
    void windowDestroyedWhileTheDialogIsOpen();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void choosingWhileTheBoxIsTickedKeepsTheResult_data();
    void choosingWhileTheBoxIsTickedKeepsTheResult();

private:
    // Clicks the window's button and lets handle work the dialog it opens.
    void withDialog(const char *buttonName, const std::function<void(TfmCodeSel *)> &handle);
    // Owns the frame and the windows in it; replaced for every data row.
    std::unique_ptr<FormsFixture> m_fx;
    // Borrowed from the fixture, so it must be nulled whenever the window is destroyed.
    TfrmJhThSpFX *m_window = nullptr;
};

void TestCodeSel::init()
{
    m_fx = std::make_unique<FormsFixture>();
    m_window = m_fx->openWindow();
    // The tests type and check focus, and Qt gives a widget keyboard focus only in an active
    // window. Waiting here makes a desktop that refuses activation fail at once, and not later in
    // some focus check.
    m_fx->frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_fx->frame()));
}

void TestCodeSel::cleanup()
{
    m_window = nullptr;
    m_fx.reset();
}

// Returns only after the dialog has closed, so the handler may capture the caller's locals by
// reference. The handler has to end the dialog itself or leave that to the fixture's
// whenModalShows.
void TestCodeSel::withDialog(const char *buttonName, const std::function<void(TfmCodeSel *)> &handle)
{
    // A failed check inside the lambda leaves only the lambda. This flag lets the outer function
    // notice that no dialog of the expected type came up.
    bool seen = false;
    // Registered before the click, because the click blocks while the dialog is open.
    whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfmCodeSel *>(modal);
        QVERIFY(dialog);
        seen = true;
        // Focus arrives through events after the dialog appears, so it is waited for; keys sent
        // earlier could miss the field.
        QTRY_VERIFY(dialog->Edit1()->hasFocus());
        handle(dialog);
    });
    QTest::mouseClick(m_window->findChild<QToolButton *>(QString::fromLatin1(buttonName)), Qt::LeftButton);
    QVERIFY(seen);
    QVERIFY(!QApplication::activeModalWidget());
    // The dialog is gone with the handler that showed it.
    QVERIFY(m_window->findChildren<TfmCodeSel *>().isEmpty());
}

void TestCodeSel::codesHandedBack_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("handedBack");
    QTest::addColumn<bool>("ticked");

    const QString code = QStringLiteral("spbtnCode"), codeList = QStringLiteral("ListBox_Code"),
                  codeBox = QStringLiteral("cboxCode");
    // Entries are handed back in double quotes: typing A001 yields "A001" with the quotes as part
    // of the text.
    QTest::newRow("one code") << code << codeList << codeBox << QStringList{"A001"} << "OK" << QStringList{"\"A001\""}
                              << true;
    QTest::newRow("duplicate refused") << code << codeList << codeBox << QStringList{"A001", "A001"} << "OK"
                                       << QStringList{"\"A001\""} << true;
    // Duplicates are told by exact comparison, so A001 and a001 are two entries.
    QTest::newRow("case kept") << code << codeList << codeBox << QStringList{"A001", "a001"} << "OK"
                               << QStringList{"\"A001\"", "\"a001\""} << true;
    // Nothing is trimmed: the code with blanks around it is kept as typed and does not count as a
    // duplicate of the bare one.
    QTest::newRow("blanks kept") << code << codeList << codeBox << QStringList{" A001 ", "A001"} << "OK"
                                 << QStringList{"\" A001 \"", "\"A001\""} << true;
    // Enter in an empty field adds an entry of just two quotes; the second Enter is refused as a
    // duplicate of it.
    QTest::newRow("empty code once") << code << codeList << codeBox << QStringList{"", ""} << "OK"
                                     << QStringList{"\"\""} << true;
    // A quote inside a code is neither doubled nor escaped: A"1 becomes "A"1".
    QTest::newRow("quote in a code") << code << codeList << codeBox << QStringList{"A\"1"} << "OK"
                                     << QStringList{"\"A\"1\""} << true;
    // The expected list is empty, not the old entry: the window's list was emptied before the
    // dialog opened, and cancelling does not bring it back.
    QTest::newRow("cancel") << code << codeList << codeBox << QStringList{"A001"} << "Cancel" << QStringList{}
                            << false;
    QTest::newRow("close box") << code << codeList << codeBox << QStringList{"A001"} << "close" << QStringList{}
                               << false;
    // The tick follows from OK alone, even when no code was entered.
    QTest::newRow("OK with an empty list") << code << codeList << codeBox << QStringList{} << "OK" << QStringList{}
                                           << true;
    // The barcode button goes the same way but must reach its own list and check box.
    QTest::newRow("barcodes") << "spbtnBarCode" << "ListBoxBarCode" << "cboxBarCode"
                              << QStringList{"6901", "6902"} << "OK" << QStringList{"\"6901\"", "\"6902\""} << true;
    QTest::newRow("barcodes cancelled") << "spbtnBarCode" << "ListBoxBarCode" << "cboxBarCode"
                                        << QStringList{"6901"} << "Cancel" << QStringList{} << false;
}

void TestCodeSel::codesHandedBack()
{
    QFETCH(QString, opener);
    QFETCH(QString, list);
    QFETCH(QString, box);
    QFETCH(QStringList, codes);
    QFETCH(QString, ending);
    QFETCH(QStringList, handedBack);
    QFETCH(bool, ticked);
    auto *target = m_window->findChild<QListWidget *>(list);
    auto *filter = m_window->findChild<QCheckBox *>(box);
    QVERIFY(target && filter);
    target->addItem(QStringLiteral("\"OLD\"")); // emptied before the dialog opens

    withDialog(qPrintable(opener), [&](TfmCodeSel *dialog) {
        typeCodes(dialog, codes);
        QVERIFY(dialog->isVisible()); // Enter in the field never ends the dialog
        // An ending other than OK or Cancel closes the dialog as its window frame would, which has
        // to count as cancelling.
        if (ending == QLatin1String("OK"))
            QTest::mouseClick(button(dialog, "OKBtn"), Qt::LeftButton);
        else if (ending == QLatin1String("Cancel"))
            QTest::mouseClick(button(dialog, "BitBtn2"), Qt::LeftButton);
        else
            dialog->close();
    });
    QCOMPARE(entries(target), handedBack);
    QCOMPARE(filter->isChecked(), ticked);
}

void TestCodeSel::duplicateLeavesTheTextAsTyped()
{
    withDialog("spbtnCode", [](TfmCodeSel *dialog) {
        typeCodes(dialog, {QStringLiteral("A001")});
        // Added: the text is selected, so the next code typed replaces it.
        QCOMPARE(dialog->Edit1()->selectedText(), QStringLiteral("A001"));
        // The same text is typed over the selected one and refused. The missing selection
        // afterwards tells a refusal from a successful addition, as the text is the same in both
        // cases.
        typeCodes(dialog, {QStringLiteral("A001")});
        QCOMPARE(dialog->ListBox1()->count(), 1);
        QCOMPARE(dialog->Edit1()->text(), QStringLiteral("A001"));
        QVERIFY(!dialog->Edit1()->hasSelectedText());
    });
}

void TestCodeSel::removingEntries()
{
    QStringList handedBack;
    withDialog("spbtnCode", [&](TfmCodeSel *dialog) {
        typeCodes(dialog, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        QListWidget *list = dialog->ListBox1();
        // A double click as the mouse makes it: press and release, then the second press.
        const QPoint second = list->visualItemRect(list->item(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(entries(list), (QStringList{"\"A\"", "\"C\""}));
        // Nothing selected after a removal: the delete button removes nothing.
        QTest::mouseClick(button(dialog, "bbtnDel"), Qt::LeftButton);
        // Still two entries, so the removal did not move the selection on to a neighbour, where a
        // second delete would take an entry the user never picked.
        QCOMPARE(list->count(), 2);
        // Picks "A" with a real click; deleting it leaves only "C".
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QTest::mouseClick(button(dialog, "bbtnDel"), Qt::LeftButton);
        // Copied while the dialog is alive, because it and its list are gone when withDialog
        // returns. The copy is then compared with the window's list.
        handedBack = entries(list);
        QTest::mouseClick(button(dialog, "OKBtn"), Qt::LeftButton);
    });
    QCOMPARE(handedBack, QStringList{"\"C\""});
    QCOMPARE(entries(m_window->findChild<QListWidget *>(QStringLiteral("ListBox_Code"))), handedBack);
}

void TestCodeSel::clearEmptiesTheListAndSelectsTheText()
{
    withDialog("spbtnCode", [](TfmCodeSel *dialog) {
        typeCodes(dialog, {QStringLiteral("A001")});
        // Typed without Enter: B002 replaces the selected A001 in the field but does not become an
        // entry.
        QTest::keyClicks(dialog->Edit1(), QStringLiteral("B002"));
        // Focus leaves the field first, so the final focus check shows that clearing brings it
        // back.
        dialog->ListBox1()->setFocus();
        QTest::keyClick(dialog->ListBox1(), Qt::Key_D, Qt::AltModifier); // 清空&D
        // An accelerator clicks its button after the button's pressed look has shown.
        QTRY_COMPARE(dialog->ListBox1()->count(), 0);
        QCOMPARE(dialog->Edit1()->text(), QStringLiteral("B002"));
        QCOMPARE(dialog->Edit1()->selectedText(), QStringLiteral("B002"));
        QVERIFY(dialog->Edit1()->hasFocus());
    });
}

void TestCodeSel::everyOpeningStartsEmpty()
{
    withDialog("spbtnCode", [](TfmCodeSel *dialog) {
        typeCodes(dialog, {QStringLiteral("A001")});
        // Leaves unentered text behind as well as an entry, so the second opening would reveal
        // either one being kept.
        QTest::keyClicks(dialog->Edit1(), QStringLiteral("left over"));
        QTest::mouseClick(button(dialog, "OKBtn"), Qt::LeftButton);
    });
    withDialog("spbtnCode", [](TfmCodeSel *dialog) {
        QCOMPARE(dialog->ListBox1()->count(), 0);
        QVERIFY(dialog->Edit1()->text().isEmpty());
    });
}

void TestCodeSel::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("buttonName");
    // Return and the keypad's Enter are different key codes in Qt, so both are tried. The code is
    // stored as an int and cast back for the key click.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("stillOpen");
    QTest::addColumn<QStringList>("handedBack");
    QTest::newRow("OK") << "OKBtn" << int(Qt::Key_Return) << false << QStringList{"\"A001\""};
    QTest::newRow("OK, keypad Enter") << "OKBtn" << int(Qt::Key_Enter) << false << QStringList{"\"A001\""};
    // This button empties the list without closing the dialog. The test then cancels, so nothing
    // is handed back.
    QTest::newRow("empty the list") << "BitBtn1" << int(Qt::Key_Return) << true << QStringList{};
    QTest::newRow("cancel") << "BitBtn2" << int(Qt::Key_Return) << false << QStringList{};
}

// A keyboard user tabs to a button and presses Enter.
void TestCodeSel::enterPressesTheFocusedButton()
{
    QFETCH(QString, buttonName);
    QFETCH(int, key);
    QFETCH(bool, stillOpen);
    QFETCH(QStringList, handedBack);
    withDialog("spbtnCode", [&](TfmCodeSel *dialog) {
        typeCodes(dialog, {QStringLiteral("A001")});
        QPushButton *pressed = button(dialog, qPrintable(buttonName));
        // Typing left the focus in the entry field, where Enter adds a code; it has to be on the
        // button for Enter to press it.
        pressed->setFocus();
        QVERIFY(pressed->hasFocus());
        QTest::keyClick(pressed, Qt::Key(key));
        // The dialog object still exists here even after closing, because the call that showed it
        // has not returned yet; only its visibility has changed.
        QCOMPARE(dialog->isVisible(), stillOpen);
        if (stillOpen) {
            QCOMPARE(dialog->ListBox1()->count(), 0);
            QTest::mouseClick(button(dialog, "BitBtn2"), Qt::LeftButton);
        }
    });
    QCOMPARE(entries(m_window->findChild<QListWidget *>(QStringLiteral("ListBox_Code"))), handedBack);
}

void TestCodeSel::windowDestroyedWhileTheDialogIsOpen()
{
    // A QPointer turns null when its object is destroyed, so both can be checked after the click
    // without touching freed memory.
    QPointer<TfrmJhThSpFX> window(m_window);
    QPointer<QWidget> dialog;
    whenModalShows([&](QWidget *modal) {
        dialog = modal;
        // Closes the window from inside the dialog's event loop, while the click handler that
        // opened the dialog is still on the call stack.
        m_fx->closeAllWindows();
    });
    // Has to return normally although the window whose button was clicked is destroyed on the way.
    QTest::mouseClick(m_window->findChild<QToolButton *>(QStringLiteral("spbtnCode")), Qt::LeftButton);
    // The fixture has already destroyed the window, so the borrowed pointer must not be used
    // again.
    m_window = nullptr;
    QVERIFY(!window);
    QVERIFY(!dialog);
}

void TestCodeSel::choosingWhileTheBoxIsTickedKeepsTheResult_data()
{
    QTest::addColumn<bool>("tickedBefore");
    QTest::newRow("box already ticked") << true;
    QTest::newRow("box ticked by the dialog") << false;
}

void TestCodeSel::choosingWhileTheBoxIsTickedKeepsTheResult()
{
    QFETCH(bool, tickedBefore);
    // Set before the result is opened, so that this change of the box cannot affect it; only what
    // the dialog does afterwards counts.
    m_window->findChild<QCheckBox *>(QStringLiteral("cboxCode"))->setChecked(tickedBefore);
    FormsFixture::openKnownResult(m_window);
    withDialog("spbtnCode", [](TfmCodeSel *dialog) {
        typeCodes(dialog, {QStringLiteral("G001")});
        QTest::mouseClick(button(dialog, "OKBtn"), Qt::LeftButton);
    });
    // If the box was ticked already, OK does not change it and the open result stays. If the
    // dialog's OK ticks it, that is a change of the filter and the result is closed. Active() thus
    // equals tickedBefore in both rows.
    QCOMPARE(m_window->Queryhead()->Active(), tickedBefore);
}

QTEST_MAIN(TestCodeSel)
#include "tst_codesel.moc"
