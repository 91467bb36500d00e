/*
 * Tests context help from the keyword lookup down to the window that the help control opens, using
 * the real control library and the built help file. Calls go in through ShowContextHelp or
 * CallHtmlHelp, and the outcome is read from the visible viewer windows, the returned handle and
 * the cookie. The loaded control and its cookie are state of the whole process, so they are reset
 * before each test and leftover windows are closed after it. The control's directory can be
 * redirected, which is how a missing control and one without the needed entry point are brought
 * about.
 */
#include "contracts/HTMLHelp_Decl.h"
#include "common/TextHelpers.h"
#include "os/DynamicLibrary.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>

#include <stdexcept>

namespace {

const QString WindowCaption = QStringLiteral("商品实收货查询");
const QString ControlMissing = QStringLiteral("HHCtrl.OCX not installed!\r HTMLHELP cannot displayed!");
const QString EntryMissing = QStringLiteral("Function HTMLHELP cannot loaded!");

// The viewer is made inside the control library, so it is found by object name among the top-level
// windows. Hidden ones are left out: a closed viewer may exist a little longer until its deletion
// is carried out.
QList<QWidget *> viewers()
{
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("HtmlHelpViewer") && widget->isVisible())
            found << widget;
    }
    return found;
}

// The message of the error ShowContextHelp raises; empty when it raises none.
QString helpError(const QString &keyword)
{
    // Catches std::runtime_error only; any other exception passes through and fails the test.
    try {
        ShowContextHelp(keyword);
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The record points into keyword's bytes, so they must outlive it: no temporaries.
HH_AKLINK keywordLink(const QByteArray &&keyword, bool indexOnFail) = delete;
HH_AKLINK keywordLink(const QByteArray &keyword, bool indexOnFail)
{
    // Zeroed first, so that the fields not set below are null and not leftovers from the stack.
    HH_AKLINK link{};
    link.cbStruct = sizeof(HH_AKLINK);
    link.pszKeywords = keyword.constData();
    // The field is an integer used as a truth value: -1 counts as true like any non-zero number.
    link.fIndexOnFail = indexOnFail ? -1 : 0;
    return link;
}

// Gives only the path inside the help file, such as /filters.htm. Without a browser it returns an
// empty string, so the comparison in the test fails instead of the program crashing.
QString topicPath(QWidget *viewer)
{
    auto *browser = viewer->findChild<QTextBrowser *>(QStringLiteral("topicBrowser"));
    return browser ? browser->source().path() : QString();
}

void saveScreenshot(QWidget *viewer, const QString &name)
{
    // Pictures are written only if this variable names a folder. The result of save is ignored, so
    // a folder that cannot be written to does not fail a test.
    const QString folder = qEnvironmentVariable("TERVALO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        viewer->grab().save(QDir(folder).filePath(name));
}

} // namespace

class TestContextHelp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void missingControlFailsAtEachCall();
    void missingEntryPointFailsWhileHeld();
    void initialisesOncePerProcess();
    void keywordOpensItsTopic_data();
    void keywordOpensItsTopic();
    void topicReadsPicturesAndLinksFromTheFile();
    void contentsOpenTheirTopics();
    void unknownKeywordOpensTheIndex();
    void unknownKeywordWithoutIndexShowsNothing();
    void missingHelpFileShowsNoViewer();

private:
    // Stays empty: it serves as a control directory without a control and as a place where no help
    // file exists.
    QTemporaryDir m_empty;
};

void TestContextHelp::initTestCase()
{
    // Checked once up front, because a failure in initTestCase keeps the other tests from running
    // and names the missing file instead of letting them fail one by one.
    QVERIFY2(QFileInfo::exists(ContextHelpFile()), qPrintable(ContextHelpFile() + " was not built"));
    QVERIFY(QFileInfo::exists(JoinPath(DynamicLibrary::pluginDirectory(), QStringLiteral("libhhctrl.so"))));
}

void TestContextHelp::init()
{
    // Without this, a control held by one test, with or without its entry point, would decide the
    // outcome of the next.
    resetHtmlHelpForTests();
    setHelpControlDirectoryForTests(QString());
}

// Message boxes are closed along with viewers, so that an unexpected one does not stay open into
// the next test.
void TestContextHelp::cleanup()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("HtmlHelpViewer") || qobject_cast<QMessageBox *>(widget))
            widget->close();
    }
    // processEvents alone does not carry out deletions requested with deleteLater, so they are
    // sent explicitly; a closed viewer is then really gone before the next test counts windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void TestContextHelp::missingControlFailsAtEachCall()
{
    setHelpControlDirectoryForTests(m_empty.path());
    QCOMPARE(helpError(WindowCaption), ControlMissing);
    QCOMPARE(helpError(WindowCaption), ControlMissing);
    // A cookie of 0 means that the control was never initialised.
    QCOMPARE(HtmlHelpCookie(), 0u);
    QVERIFY(viewers().isEmpty());

    // Nothing is held after a failed load: once the control is there, the next call works.
    setHelpControlDirectoryForTests(QString());
    QCOMPARE(helpError(WindowCaption), QString());
    QCOMPARE(viewers().size(), 1);
    QVERIFY(HtmlHelpCookie() != 0);
}

void TestContextHelp::missingEntryPointFailsWhileHeld()
{
    // The control in this directory loads but exports only HtmlHelpW, while the code looks for
    // HtmlHelpA. The error is therefore about the function and not about a missing control.
    setHelpControlDirectoryForTests(QStringLiteral(NOENTRY_CONTROL_DIR));
    QCOMPARE(helpError(WindowCaption), EntryMissing);
    const QByteArray keyword = WindowCaption.toUtf8();
    const HH_AKLINK link = keywordLink(keyword, true);
    // The lower-level call raises the error as well, so it does not depend on ShowContextHelp.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             CallHtmlHelp(nullptr, ContextHelpFile(), HH_KEYWORD_LOOKUP, uintptr_t(&link)));

    // The library stays held without its entry point, so a working control elsewhere is
    // not tried: every call fails alike.
    setHelpControlDirectoryForTests(QString());
    QCOMPARE(helpError(WindowCaption), EntryMissing);
    QCOMPARE(HtmlHelpCookie(), 0u);
    QVERIFY(viewers().isEmpty());
}

void TestContextHelp::initialisesOncePerProcess()
{
    QCOMPARE(helpError(WindowCaption), QString());
    const uint32_t cookie = HtmlHelpCookie();
    QVERIFY(cookie != 0);
    // Both an equal and a different keyword are asked for, so neither repeating a request nor
    // changing the topic may initialise the control again.
    QCOMPARE(helpError(WindowCaption), QString());
    QCOMPARE(helpError(QStringLiteral("工具栏")), QString());
    QCOMPARE(HtmlHelpCookie(), cookie);

    // The control hands out a new cookie per initialisation: the next one is the one after
    // ours, so the calls above initialised nothing more.
    DynamicLibrary control;
    // Loading a library that the process already holds gives the same instance, so the counter
    // read below is the one that issued our cookie.
    QVERIFY(control.loadFile(JoinPath(DynamicLibrary::pluginDirectory(), QStringLiteral("libhhctrl.so"))));
    auto entry = control.function<HtmlHelpAProc>("HtmlHelpA");
    QVERIFY(entry);
    uint32_t next = 0;
    // HH_INITIALIZE writes the new cookie through the pointer passed in the data argument. If ours
    // was 1 this gives 2; one unnoticed extra initialisation would have made it 3.
    entry(nullptr, nullptr, HH_INITIALIZE, uintptr_t(&next));
    QCOMPARE(next, cookie + 1);
}

void TestContextHelp::keywordOpensItsTopic_data()
{
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("heading");
    QTest::newRow("the window's caption") << WindowCaption << QStringLiteral("/jhthsp.htm") << WindowCaption;
    QTest::newRow("a sub-keyword") << QStringLiteral("查询条件") << QStringLiteral("/filters.htm")
                                   << QStringLiteral("查询条件");
    // Keywords are separated by semicolons and tried in order: the first has no entry, so the
    // second decides the topic.
    QTest::newRow("the first of several that has an entry")
        << QStringLiteral("没有的条目; 结果表格") << QStringLiteral("/result.htm") << QStringLiteral("结果表格");
    // Each feature of the window beyond its filters and grid has its entry.
    const QList<std::array<const char *, 3>> features{
        {"多个供应商", "/choices.htm", "选择供应商"},     {"多个部门", "/choices.htm", "勾选几个部门"},
        {"常用期间", "/choices.htm", "最近30天"},         {"窗口菜单", "/choices.htm", "窗口标题"},
        {"分析菜单", "/analysis.htm", "Alt+A"},           {"分组小计", "/analysis.htm", "小计行"},
        {"对比期间", "/analysis.htm", "去年同期"},        {"ABC分类", "/analysis.htm", "A、B、C"},
        {"图表", "/analysis.htm", "帕累托图"},            {"查看明细", "/details.htm", "Ctrl+Enter"},
        {"单据明细", "/details.htm", "整张单据"},         {"输出EXCEL文件", "/export.htm", ".xlsx"},
        {"取消查询", "/cancel.htm", "查询已取消"},        {"排序", "/sorting.htm", "Shift"},
        {"取消过滤", "/sorting.htm", "已过滤"},           {"页码", "/sorting.htm", "第 3 页 / 共 63 页"},
        {"可选列", "/sorting.htm", "平均进价"},
    };
    // The row name is the keyword's own UTF-8 text. The third value need not be a heading; any
    // phrase found on the page will do.
    for (const auto &[keyword, topic, text] : features)
        QTest::newRow(keyword) << QString::fromUtf8(keyword) << QString::fromUtf8(topic) << QString::fromUtf8(text);
}

void TestContextHelp::keywordOpensItsTopic()
{
    QFETCH(QString, keywords);
    QFETCH(QString, topic);
    QFETCH(QString, heading);
    const QByteArray keyword = keywords.toUtf8();
    const HH_AKLINK link = keywordLink(keyword, true);
    // keyword and link are named variables that live to the end of the test, because the record is
    // used again for the second request.
    void *handle = CallHtmlHelp(nullptr, ContextHelpFile(), HH_KEYWORD_LOOKUP, uintptr_t(&link));
    QVERIFY(handle);
    QCOMPARE(viewers().size(), 1);
    QWidget *viewer = viewers().first();
    // The handle that the control returns is the viewer widget itself, which is what lets the
    // second request be compared with the first.
    QCOMPARE(static_cast<void *>(viewer), handle);
    QCOMPARE(topicPath(viewer), topic);
    auto *browser = viewer->findChild<QTextBrowser *>(QStringLiteral("topicBrowser"));
    QVERIFY(browser->toPlainText().contains(heading));
    QCOMPARE(viewer->windowTitle(), QStringLiteral("管理系统帮助"));

    // A second request reuses the open window.
    QCOMPARE(CallHtmlHelp(nullptr, ContextHelpFile(), HH_KEYWORD_LOOKUP, uintptr_t(&link)), handle);
    QCOMPARE(viewers().size(), 1);
    if (keywords == WindowCaption)
        saveScreenshot(viewer, QStringLiteral("help-keyword.png"));
}

void TestContextHelp::topicReadsPicturesAndLinksFromTheFile()
{
    ShowContextHelp(WindowCaption);
    // value(0) gives null for an empty list, where first() would assert, so a missing viewer ends
    // in a plain test failure.
    QWidget *viewer = viewers().value(0);
    QVERIFY(viewer);
    auto *browser = viewer->findChild<QTextBrowser *>(QStringLiteral("topicBrowser"));
    // The relative address is resolved against the open topic. A picture that cannot be found
    // gives a null image of size 0 x 0, which the size check rejects.
    const QImage picture = browser->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("images/banner.png")))
                               .value<QImage>();
    QCOMPARE(picture.size(), QSize(120, 24));

    // Following the topic's first link, by keyboard as a reader may, opens the topic it
    // names from inside the help file.
    browser->setFocus();
    // Tab moves to the first link in the text and Return follows it, so the browser needs the
    // keyboard focus first.
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    QCOMPARE(topicPath(viewer), QStringLiteral("/filters.htm"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("供应商")));
}

void TestContextHelp::contentsOpenTheirTopics()
{
    ShowContextHelp(WindowCaption);
    QWidget *viewer = viewers().value(0);
    QVERIFY(viewer);
    auto *tree = viewer->findChild<QTreeWidget *>(QStringLiteral("contentsTree"));
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *window = tree->topLevelItem(0)->child(0);
    QVERIFY(window);
    QCOMPARE(window->text(0), WindowCaption);
    QCOMPARE(window->childCount(), 9); // filters, grid, tool bar and the six topics of later features
    QTreeWidgetItem *result = window->child(1);
    QCOMPARE(result->text(0), QStringLiteral("结果表格"));
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // tree. The entry must be visible, with its parents expanded, as the rectangle is empty
    // otherwise.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(result).center());
    QCOMPARE(topicPath(viewer), QStringLiteral("/result.htm"));
}

void TestContextHelp::unknownKeywordOpensTheIndex()
{
    // This is only the beginning of the window's caption and has no entry of its own, which makes
    // the caption the nearest keyword in the index.
    const QString keyword = QStringLiteral("商品");
    // An unknown keyword is not an error: the index opens, with the text already typed in for the
    // reader.
    QCOMPARE(helpError(keyword), QString());
    QCOMPARE(viewers().size(), 1);
    QWidget *viewer = viewers().first();
    auto *navigation = viewer->findChild<QTabWidget *>(QStringLiteral("navigation"));
    auto *edit = viewer->findChild<QLineEdit *>(QStringLiteral("indexEdit"));
    auto *list = viewer->findChild<QListWidget *>(QStringLiteral("indexList"));
    QVERIFY(navigation && edit && list);
    QCOMPARE(navigation->currentWidget()->objectName(), QStringLiteral("indexPage"));
    QCOMPARE(edit->text(), keyword);
    QCOMPARE(list->count(), 46); // every entry of the index
    // The nearest keyword is chosen; the topic beside it is the file's first.
    QCOMPARE(list->currentItem()->text().trimmed(), WindowCaption);
    QCOMPARE(topicPath(viewer), QStringLiteral("/index.htm"));
    saveScreenshot(viewer, QStringLiteral("help-index.png"));
}

void TestContextHelp::unknownKeywordWithoutIndexShowsNothing()
{
    const QByteArray keyword("没有这个关键字");
    // With the index switched off, the same kind of miss gives a null handle and no exception.
    const HH_AKLINK link = keywordLink(keyword, false);
    QCOMPARE(CallHtmlHelp(nullptr, ContextHelpFile(), HH_KEYWORD_LOOKUP, uintptr_t(&link)), nullptr);
    // Gives a window that opens through a queued event the chance to appear before the check that
    // there is none.
    QCoreApplication::processEvents();
    QVERIFY(viewers().isEmpty());
}

void TestContextHelp::missingHelpFileShowsNoViewer()
{
    const QByteArray keyword = WindowCaption.toUtf8();
    const HH_AKLINK link = keywordLink(keyword, true);
    // The control itself is in place here. Even with the index allowed, a help file that does not
    // exist gives null, and no empty viewer is left behind.
    const QString missing = QDir(m_empty.path()).filePath(QStringLiteral("Help/ZorHelp.chm"));
    QCOMPARE(CallHtmlHelp(nullptr, missing, HH_KEYWORD_LOOKUP, uintptr_t(&link)), nullptr);
    QVERIFY(viewers().isEmpty());
}

QTEST_MAIN(TestContextHelp)
#include "tst_contexthelp.moc"
