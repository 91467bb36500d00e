// The analysis window as the host shows it: its grid and code lists in the stored colours,
// and F1 opening the help file at the window's caption.
#include "FormsFixture.h"

#include "contracts/HTMLHelp_Decl.h"
#include "forms/JhThSpFX.h"
#include "forms/uCodeSel.h"
#include "widgets/TreeCombo.h"
#include "widgets/DBGridEh.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>

namespace {

// Reads what the palette says, which may differ from what is painted when a style sheet is in
// force.
QColor baseOf(const QWidget *widget) { return widget->palette().color(QPalette::Base); }

// Looks the viewer up among the application's top-level windows by object name. A closed viewer
// can stay in that list until its deferred deletion, so visibility is part of the test and null
// means that no help is on screen.
QWidget *helpViewer()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("HtmlHelpViewer") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Does nothing unless the environment variable names a folder. The folder has to exist, since
// saving does not create it, and a failed save does not fail the test.
void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("TERVALO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(name));
}

} // namespace

class TestAnalysisWindowLook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void gridAndCodeListsTakeTheStoredColours();
    void f1OpensHelpAtTheCaption();
    void f1WithoutTheControlReportsEachTime();
    void f1InTheCodeListDialogOpensItsHelp();
};

// The help state lives outside the fixture. Clearing the directory here undoes the one
// f1WithoutTheControlReportsEachTime sets, so the tests do not depend on their order.
void TestAnalysisWindowLook::init()
{
    resetHtmlHelpForTests();
    setHelpControlDirectoryForTests(QString());
}

void TestAnalysisWindowLook::cleanup()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("HtmlHelpViewer"))
            widget->close();
    }
    // No event loop runs between two tests, so pending deletions are delivered by hand; otherwise
    // the closed viewer could still be listed in the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestAnalysisWindowLook::gridAndCodeListsTakeTheStoredColours()
{
    FormsFixture fixture;
    // The numbers keep red in the lowest byte: 255 is 0x0000FF and comes out as QColor(255, 0, 0),
    // 65280 is 0x00FF00 and comes out as QColor(0, 255, 0). They are stored before the window
    // opens.
    fixture.exec({QStringLiteral("insert into syscolor values ('TDBGridEh', 255)"),
                  QStringLiteral("insert into syscolor values ('TListBoxColor', 65280)")});
    TfrmJhThSpFX *window = fixture.openWindow();
    QVERIFY(window);
    FormsFixture::openKnownResult(window);
    DBGridEh *grid = window->DBGrid1();
    QCOMPARE(grid->Color(), QColor(255, 0, 0));
    QCOMPARE(grid->FooterColor(), QColor(255, 0, 0));
    for (const char *name : {"ListBox_Code", "ListBoxBarCode"}) {
        auto *list = window->findChild<QListWidget *>(QLatin1String(name));
        QVERIFY2(list, name);
        // What is painted, not only what is set: the lists carry a style sheet of their own.
        const QImage painted = list->grab().toImage();
        // The centre pixel stands for the background, so no item text or selection may lie there.
        QCOMPARE(painted.pixelColor(painted.rect().center()), QColor(0, 255, 0));
    }
    // The department selector's tree is the selector's own and keeps its look.
    auto *departments = window->findChild<TreeCombo *>(QStringLiteral("cmbGrpCode"));
    QVERIFY(departments);
    // Green is the list colour stored above; finding it here would mean that the list setting had
    // reached the tree as well.
    QVERIFY(baseOf(departments->view()) != QColor(0, 255, 0));
    QVERIFY(baseOf(departments->view()) != QColor(200, 214, 240));
    QVERIFY(fixture.application().boxes.isEmpty());
    saveScreenshot(&fixture.frame(), QStringLiteral("analysis-colours.png"));
}

void TestAnalysisWindowLook::f1OpensHelpAtTheCaption()
{
    FormsFixture fixture;
    TfrmJhThSpFX *window = fixture.openWindow();
    QVERIFY(window);
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("商品实收货查询 ")));
    // Pressed while an edit of the filter panel has the focus.
    auto *nameEdit = window->findChild<QLineEdit *>(QStringLiteral("Edit3"));
    QVERIFY(nameEdit);
    // Keyboard focus takes effect only in the active window, so the frame is activated and waited
    // for before setFocus.
    QApplication::setActiveWindow(&fixture.frame());
    QVERIFY(QTest::qWaitForWindowActive(&fixture.frame()));
    nameEdit->setFocus();
    QTest::keyClick(nameEdit, Qt::Key_F1);
    QVERIFY(fixture.application().boxes.isEmpty());
    QWidget *viewer = helpViewer();
    QVERIFY(viewer);
    auto *browser = viewer->findChild<QTextBrowser *>(QStringLiteral("topicBrowser"));
    QCOMPARE(browser->source().path(), QStringLiteral("/jhthsp.htm"));
    QVERIFY(HtmlHelpCookie() != 0);
    saveScreenshot(viewer, QStringLiteral("analysis-help.png"));
}

void TestAnalysisWindowLook::f1WithoutTheControlReportsEachTime()
{
    // Declared before the fixture, so the directory outlives the window that is pointed at it.
    QTemporaryDir empty;
    setHelpControlDirectoryForTests(empty.path());
    FormsFixture fixture;
    TfrmJhThSpFX *window = fixture.openWindow();
    QVERIFY(window);
    QApplication::setActiveWindow(&fixture.frame());
    QVERIFY(QTest::qWaitForWindowActive(&fixture.frame()));
    window->DBGrid1()->setFocus();
    QTest::keyClick(window->DBGrid1(), Qt::Key_F1);
    // The second press shows that the failure is reported again and not just the first time, hence
    // the same text twice below.
    QTest::keyClick(window->DBGrid1(), Qt::Key_F1);
    const QString text = QStringLiteral("HHCtrl.OCX not installed!\r HTMLHELP cannot displayed!");
    QCOMPARE(fixture.application().texts(), QStringList({text, text}));
    QVERIFY(!helpViewer());
    QVERIFY(window->isVisible());
}

void TestAnalysisWindowLook::f1InTheCodeListDialogOpensItsHelp()
{
    FormsFixture fixture;
    TfrmJhThSpFX *window = fixture.openWindow();
    QVERIFY(window);
    QApplication::setActiveWindow(&fixture.frame());
    QVERIFY(QTest::qWaitForWindowActive(&fixture.frame()));
    QString topic;
    // The checks in the callback run only if the dialog appears. This flag makes the test fail
    // when it does not.
    bool shown = false;
    // Registered before the click, because the dialog is used and closed while the click is still
    // being handled.
    whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfmCodeSel *>(modal);
        QVERIFY(dialog);
        shown = true;
        QCOMPARE(TfmCodeSel::HelpContext, 3);
        // Focus may arrive only after the dialog is shown, so it is retried rather than checked
        // once.
        QTRY_VERIFY(dialog->Edit1()->hasFocus());
        QTest::keyClick(dialog->Edit1(), Qt::Key_F1);
        // The path is copied out for the comparison at the end. Without a viewer it stays empty
        // and that comparison fails.
        if (QWidget *viewer = helpViewer())
            topic = viewer->findChild<QTextBrowser *>(QStringLiteral("topicBrowser"))->source().path();
        // The key went to the help, not into the code.
        QVERIFY(dialog->Edit1()->text().isEmpty());
        dialog->reject();
    });
    QTest::mouseClick(window->findChild<QToolButton *>(QStringLiteral("spbtnCode")), Qt::LeftButton);
    QVERIFY(shown);
    QVERIFY(fixture.application().boxes.isEmpty());
    QCOMPARE(topic, QStringLiteral("/filters.htm"));
}

QTEST_MAIN(TestAnalysisWindowLook)
#include "tst_analysiswindowlook.moc"
