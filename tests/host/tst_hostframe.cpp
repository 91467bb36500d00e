// The host's frame with the real plug-in loaded into this process, as zorhost loads it:
// every menu use opens a new window in the frame, the count follows the plug-in's destroy
// notifications, and the rights of the options reach each window; a query, the category
// dialog, the department tree and printing work on the demo data; a long query leaves the
// window live, Esc cancels it, and closing during one ends it cleanly. The plug-in reads its
// alias once, when it loads: TERVALO_HOSTFRAME_ENGINE names the engine of the demo data
// ("SQLite" unless set), and CTest runs the program once per engine.
#include "host/DemoDatabase.h"
#include "host/HostMainWindow.h"
#include "host/HostSharedBlock.h"
#include "host/OdbcIniFile.h"
#include "host/PluginLibrary.h"
#include "contracts/HostBlock.h"
#include "support/ModalWatcher.h"
#include "support/QueryThreads.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <dlfcn.h>
#include <pthread.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class TestHostFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachUseOpensAWindowAndTheCountFollowsTheNotifications();
    void closingTheFrameClosesEveryWindow();
    void queryCategoriesDepartmentsAndPrinting();
    void aLongQueryKeepsTheWindowLiveAndEscCancelsIt();
    void closingDuringAQuery_data();
    void closingDuringAQuery();

private:
    static void settle();
    // Until the window's query has ended (its button enabled again), at most a minute.
    static void settleQuery(QWidget *window);
    QTemporaryDir m_dir;
    QString m_serverDatabase; // the demo's database on a server engine
    HostSharedBlock m_block;
    PluginLibrary m_plugin;
};

void TestHostFrame::settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void TestHostFrame::settleQuery(QWidget *window)
{
    auto *query = window->findChild<QToolButton *>(QStringLiteral("TBtnQuery"));
    QTRY_VERIFY_WITH_TIMEOUT(query && query->isEnabled(), 60000);
    settle();
}

namespace {

testsupport::Engine frameEngine()
{
    const QString name = qEnvironmentVariable("TERVALO_HOSTFRAME_ENGINE", QStringLiteral("SQLite"));
    for (const testsupport::Engine engine : testsupport::allEngines())
        if (testsupport::engineName(engine) == name)
            return engine;
    qFatal("TERVALO_HOSTFRAME_ENGINE names no engine: %s", qPrintable(name));
}

using testsupport::ModalWatcher;


// While held, the plug-in's query statements do not get on: on SQLite every connection that a
// query thread of the plug-in opens gets a progress handler that sleeps (the engine's interrupt
// still reaches the statement; the plug-in and this program share the one SQLite library), on a
// server the goods are locked by another session, so the statement waits there, where a
// cancel request reaches it.
std::atomic<bool> g_holding{false};

int holdStatement(void *)
{
    if (g_holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    return 0;
}

int watchNewConnection(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    char thread[16] = {};
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    if (qstrcmp(thread, "DatabaseWorker") == 0)
        sqlite3_progress_handler(db, 1, &holdStatement, nullptr);
    return SQLITE_OK;
}

class QueryHold {
public:
    QueryHold(testsupport::Engine engine, const QString &serverDatabase)
    {
        g_holding = true;
        if (engine == testsupport::Engine::Sqlite)
            return;
        QSqlDatabase db = testsupport::openServerFixture(engine, LockConnection, serverDatabase);
        QSqlQuery(db).exec(QStringLiteral("begin"));
        m_locked = QSqlQuery(db).exec(QStringLiteral("lock table goods in access exclusive mode"));
    }
    ~QueryHold() { release(); }
    QueryHold(const QueryHold &) = delete;
    QueryHold &operator=(const QueryHold &) = delete;
    bool locked() const { return m_locked; }
    void release()
    {
        g_holding = false;
        if (!QSqlDatabase::contains(LockConnection))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(LockConnection, false);
            QSqlQuery(db).exec(QStringLiteral("rollback"));
            db.close();
        }
        QSqlDatabase::removeDatabase(LockConnection);
    }

private:
    static constexpr QLatin1StringView LockConnection{"frame_lock"};
    bool m_locked = true;
};

using testsupport::queryThreads;

bool isWorkerConnection(const QString &name) { return name.contains(u'#'); }

enum class Closing { AltX, CloseBox, Frame };

} // namespace

Q_DECLARE_METATYPE(Closing)

namespace {
} // namespace

void TestHostFrame::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const testsupport::Engine engine = frameEngine();
    TERVALO_REQUIRE_ENGINE(engine);
    DemoSize size;
    size.goods = 40;
    size.documentLines = 400;
    QString error;
    QPair<QString, QStringList> source;
    if (engine == testsupport::Engine::Sqlite) {
        const QString file = m_dir.filePath(QStringLiteral("demo.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("frame_demo"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            generateDemoDatabase(db, size, QDate::currentDate());
            db.close();
        }
        source = testsupport::sqliteSource(QStringLiteral("FrameDemo"), file);
    } else {
        const QString name = testsupport::createServerDatabase(engine, QStringLiteral("frame_demo"));
        m_serverDatabase = name;
        {
            QSqlDatabase db = testsupport::openServerFixture(engine, QStringLiteral("frame_demo"), name);
            generateDemoDatabase(db, size, QDate::currentDate());
            db.close();
        }
        if (engine == testsupport::Engine::TransactSqlReader)
            testsupport::grantTdsReader(name);
        source = testsupport::serverSource(engine, QStringLiteral("FrameDemo"), name);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("frame_demo"));
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watchNewConnection));

    const QString ini = m_dir.filePath(QStringLiteral("odbc.ini"));
    QList<QPair<QString, QString>> entries;
    for (const QString &line : source.second)
        entries.append({line.section(u'=', 0, 0), line.section(u'=', 1)});
    QVERIFY2(writeOdbcIniSection(ini, QStringLiteral("FrameDemo"), entries, &error), qPrintable(error));
    qputenv("ODBCINI", ini.toUtf8());

    QVERIFY2(m_block.open(SharedBlockName, SharedBlockSize, &error), qPrintable(error));
    QVERIFY(m_block.writeText(AliasOffset, AliasWidth, QStringLiteral("FrameDemo")));
    QVERIFY(m_block.writeText(PasswordOffset, PasswordWidth, testsupport::serverPassword(engine)));
    m_block.setSecretField(PasswordOffset, PasswordWidth);
    QVERIFY2(m_plugin.load(qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/libTervalo.so"), &error),
             qPrintable(error));
    m_block.handOver();
}

void TestHostFrame::cleanupTestCase()
{
    settle();
    sqlite3_reset_auto_extension();
    m_plugin.unload();
    m_block.close();
    // Gone for real: a library still loaded at the host's exit would close its database after
    // Qt's own teardown. (A thread_local in it, once used, keeps it loaded.)
    const QByteArray library = QFile::encodeName(qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/libTervalo.so"));
    void *stillLoaded = dlopen(library.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (stillLoaded)
        dlclose(stillLoaded);
    QVERIFY(!stillLoaded);
}

void TestHostFrame::eachUseOpensAWindowAndTheCountFollowsTheNotifications()
{
    HostMainWindow frame(m_plugin, "Y", "N");
    frame.setUnattended(true);
    frame.resize(1000, 700);
    frame.show();
    auto *label = frame.findChild<QLabel *>(QStringLiteral("openWindowsLabel"));
    auto *action = frame.findChild<QAction *>(QStringLiteral("actionAnalysis"));
    QVERIFY(label && action && action->isEnabled());
    const int before = HostMainWindow::openWindows();

    action->trigger();
    action->trigger();
    settle();
    const QList<QMdiSubWindow *> windows = frame.mdiArea()->subWindowList();
    QCOMPARE(windows.size(), 2);
    QVERIFY(windows.at(0)->widget() != windows.at(1)->widget());
    QVERIFY(windows.at(0)->widget()->windowTitle().startsWith(QStringLiteral("商品实收货查询 ")));
    QCOMPARE(HostMainWindow::openWindows(), before + 2);

    // The 窗口 menu lists both by their captions, which name their days, and activates each.
    auto *first = windows.at(0)->widget()->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"));
    QVERIFY(first);
    first->setDate(QDate(2026, 12, 1));
    auto *menu = frame.findChild<QMenu *>(QStringLiteral("menuWindow"));
    QVERIFY(menu);
    frame.mdiArea()->setActiveSubWindow(windows.at(1));
    for (int showing = 0; showing < 2; ++showing) {
        Q_EMIT menu->aboutToShow();
        QStringList listed;
        for (QAction *entry : menu->actions())
            if (entry->objectName().startsWith(QStringLiteral("actionWindow")))
                listed << entry->text() + (entry->isChecked() ? QStringLiteral(" *") : QString());
        QCOMPARE(listed.size(), 2);
        QVERIFY2(listed.at(0).startsWith(QStringLiteral("&1 商品实收货查询 2026-12-01至")), qPrintable(listed.at(0)));
        QVERIFY2(listed.at(1).startsWith(QStringLiteral("&2 商品实收货查询 ")) && listed.at(1).endsWith(QStringLiteral(" *")),
                 qPrintable(listed.at(1)));
    }
    for (QAction *entry : menu->actions())
        if (entry->objectName() == QStringLiteral("actionWindow1"))
            entry->trigger();
    QCOMPARE(frame.mdiArea()->activeSubWindow(), windows.at(0));
    QCOMPARE(label->text(), QStringLiteral("打开窗口: %1").arg(before + 2));

    windows.at(0)->close();
    settle();
    QCOMPARE(frame.mdiArea()->subWindowList().size(), 1);
    QCOMPARE(HostMainWindow::openWindows(), before + 1);
    QCOMPARE(label->text(), QStringLiteral("打开窗口: %1").arg(before + 1));

    // The rights of the options reach the window: the query runs on the demo data that
    // the block's alias leads to (today's documents are there), printing is refused.
    QWidget *window = frame.mdiArea()->subWindowList().at(0)->widget();
    auto *query = window->findChild<QToolButton *>(QStringLiteral("TBtnQuery"));
    auto *print = window->findChild<QToolButton *>(QStringLiteral("TBtnPrint"));
    auto *status = window->findChild<QLabel *>(QStringLiteral("StatusPanel1"));
    QVERIFY(query && print && status);
    query->click();
    settleQuery(window);
    QVERIFY2(status->text().startsWith(QStringLiteral("查询完成,共:")), qPrintable(status->text()));
    QCOMPARE(frame.unattendedBoxes(), QStringList());
    print->click();
    settle();
    QCOMPARE(frame.unattendedBoxes(), QStringList{QStringLiteral("该用户无此权限！")});

    frame.mdiArea()->closeAllSubWindows();
    settle();
    QCOMPARE(HostMainWindow::openWindows(), before);
}

void TestHostFrame::closingTheFrameClosesEveryWindow()
{
    const int before = HostMainWindow::openWindows();
    HostMainWindow frame(m_plugin, "Y", "Y");
    frame.setUnattended(true);
    frame.show();
    QString error;
    QVERIFY2(frame.openAnalysisWindow(&error), qPrintable(error));
    QVERIFY2(frame.openAnalysisWindow(&error), qPrintable(error));
    settle();
    QCOMPARE(HostMainWindow::openWindows(), before + 2);
    QVERIFY(frame.close());
    settle();
    QCOMPARE(frame.mdiArea()->subWindowList().size(), 0);
    QCOMPARE(HostMainWindow::openWindows(), before);
}

// A window used as a clerk uses it: a department chosen in the tree, a query, a category
// chosen in the dialog and a query on it, and the report printed from the preview.
void TestHostFrame::queryCategoriesDepartmentsAndPrinting()
{
    HostMainWindow frame(m_plugin, "Y", "Y");
    frame.setUnattended(true);
    frame.resize(1000, 700);
    frame.show();
    QString error;
    QVERIFY2(frame.openAnalysisWindow(&error), qPrintable(error));
    settle();
    QWidget *window = frame.mdiArea()->subWindowList().at(0)->widget();
    const auto child = [window](const char *name) -> QWidget * {
        QWidget *found = window->findChild<QWidget *>(QLatin1String(name));
        if (!found)
            qFatal("no %s in the window", name);
        return found;
    };
    auto *status = static_cast<QLabel *>(child("StatusPanel1"));
    // The whole quarter of the demo's documents.
    auto *firstDay = qobject_cast<QDateEdit *>(child("DateTimePicker1"));
    QVERIFY(firstDay);
    firstDay->setDate(QDate::currentDate().addDays(-89));

    // The tree holds the departments under the root; the first one below it is chosen.
    auto *departments = qobject_cast<QComboBox *>(child("cmbGrpCode"));
    QVERIFY(departments);
    QCOMPARE(departments->currentText(), QStringLiteral("全部"));
    QTest::keyClick(departments, Qt::Key_Down);
    const QString department = departments->currentText();
    QVERIFY2(department.contains(u'-') && department != QStringLiteral("全部"), qPrintable(department));
    static_cast<QAbstractButton *>(child("TBtnQuery"))->click();
    settleQuery(window);
    QVERIFY2(status->text().startsWith(QStringLiteral("查询完成,共:")), qPrintable(status->text()));
    QCOMPARE(frame.unattendedBoxes(), QStringList());
    // A picture for the eye, not a check: TERVALO_SCREENSHOT names the file to write.
    if (const QString shot = qEnvironmentVariable("TERVALO_SCREENSHOT"); !shot.isEmpty())
        QVERIFY(frame.grab().save(shot));

    // The category dialog: its tree from the level setting, a category chosen.
    QString chosen;
    {
        ModalWatcher categories([&](QWidget *dialog) {
            auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("tvwView"));
            if (!tree || tree->topLevelItemCount() != 1 || tree->topLevelItem(0)->childCount() == 0)
                return;
            QTreeWidgetItem *first = tree->topLevelItem(0)->child(0);
            chosen = first->text(0).section(u'-', 0, 0);
            tree->setCurrentItem(first);
            dialog->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        });
        static_cast<QAbstractButton *>(child("SpeedButton2"))->click();
        settle();
    }
    QVERIFY(!chosen.isEmpty());
    QCOMPARE(qobject_cast<QLineEdit *>(child("Edit_stype"))->text(), chosen);
    QVERIFY(qobject_cast<QCheckBox *>(child("CheckBox_Type"))->isChecked());
    departments->setCurrentIndex(0); // every department again
    static_cast<QAbstractButton *>(child("TBtnQuery"))->click();
    settleQuery(window);
    QVERIFY2(status->text().startsWith(QStringLiteral("查询完成,共:")) || status->text() == QStringLiteral("没有满足条件的记录"),
             qPrintable(status->text()));
    QCOMPARE(frame.unattendedBoxes(), QStringList());

    // Printed from the preview into a PDF, read back as a user's program would.
    const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
    ModalWatcher printing([&](QWidget *modal) {
        // The preview is the library's own class: reached by name, as a tool would.
        if (qstrcmp(modal->metaObject()->className(), "PrintPreviewDialog") != 0)
            return;
        QVERIFY(QMetaObject::invokeMethod(modal, "saveAsPdf", Q_ARG(QString, pdf)));
    });
    static_cast<QAbstractButton *>(child("TBtnPrint"))->click();
    settle();
    QCOMPARE(printing.shown, QStringList{QStringLiteral("PrintPreviewDialog")});
    QCOMPARE(frame.unattendedBoxes(), QStringList());
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(QStringLiteral("商品实收报表")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("合计")), qPrintable(printed));

    frame.mdiArea()->closeAllSubWindows();
    settle();
}

// A query that the database holds back: the frame's timers tick and the window repaints
// while it runs, the status counts its seconds beside the cancel button, and Esc ends it
// without a box; the next query, no longer held, finds the documents.
void TestHostFrame::aLongQueryKeepsTheWindowLiveAndEscCancelsIt()
{
    const testsupport::Engine engine = frameEngine();
    if (testsupport::isTransactSql(engine))
        QSKIP("the Transact-SQL test server lets a running statement finish before a cancel");
    HostMainWindow frame(m_plugin, "Y", "Y");
    frame.setUnattended(true);
    frame.resize(1000, 700);
    frame.show();
    QString error;
    QVERIFY2(frame.openAnalysisWindow(&error), qPrintable(error));
    settle();
    QWidget *window = frame.mdiArea()->subWindowList().at(0)->widget();
    auto *query = window->findChild<QToolButton *>(QStringLiteral("TBtnQuery"));
    auto *cancel = window->findChild<QToolButton *>(QStringLiteral("tbtnCancelQuery"));
    auto *status = window->findChild<QLabel *>(QStringLiteral("StatusPanel1"));
    auto *grid = window->findChild<QWidget *>(QStringLiteral("DBGrid1"));
    QVERIFY(query && cancel && status && grid);

    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    {
        QueryHold hold(engine, m_serverDatabase);
        QVERIFY(hold.locked());
        query->click();
        timer.start();
        QVERIFY(!query->isEnabled());
        QTest::qWait(1200);
        QVERIFY2(!query->isEnabled(), qPrintable(status->text()));
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QVERIFY(!frame.grab().isNull());
        QVERIFY(cancel->isVisible());
        QVERIFY2(status->text().startsWith(QStringLiteral("正在查询...")) && status->text().contains(u'秒'),
                 qPrintable(status->text()));
        QTest::keyClick(grid, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(query->isEnabled(), 10000);
        QCOMPARE(status->text(), QStringLiteral("查询已取消"));
        QVERIFY(!cancel->isVisible());
        QCOMPARE(frame.unattendedBoxes(), QStringList());
    }
    query->click();
    settleQuery(window);
    QVERIFY2(status->text().startsWith(QStringLiteral("查询完成,共:")), qPrintable(status->text()));
    QCOMPARE(frame.unattendedBoxes(), QStringList());
    frame.mdiArea()->closeAllSubWindows();
    settle();
}

void TestHostFrame::closingDuringAQuery_data()
{
    QTest::addColumn<Closing>("closing");
    QTest::newRow("Alt+X") << Closing::AltX;
    QTest::newRow("the close box") << Closing::CloseBox;
    QTest::newRow("the host closing its frame") << Closing::Frame;
}

// Closing the window while its query runs cancels the query, waits for its thread and then
// closes: the host hears of the window once, and neither the thread nor its connection stays.
void TestHostFrame::closingDuringAQuery()
{
    QFETCH(Closing, closing);
    const testsupport::Engine engine = frameEngine();
    if (testsupport::isTransactSql(engine))
        QSKIP("the Transact-SQL test server lets a running statement finish before a cancel");
    const int before = HostMainWindow::openWindows();
    HostMainWindow frame(m_plugin, "Y", "Y");
    frame.setUnattended(true);
    frame.show();
    QString error;
    QVERIFY2(frame.openAnalysisWindow(&error), qPrintable(error));
    settle();
    QMdiSubWindow *sub = frame.mdiArea()->subWindowList().at(0);
    QPointer<QWidget> window = sub->widget();
    auto *query = window->findChild<QToolButton *>(QStringLiteral("TBtnQuery"));
    QVERIFY(query);
    {
        QueryHold hold(engine, m_serverDatabase);
        QVERIFY(hold.locked());
        query->click();
        QTest::qWait(300);
        QVERIFY(!query->isEnabled());
        QTRY_COMPARE(queryThreads(), 1);
        switch (closing) {
        case Closing::AltX:
            QTest::keyClick(window->findChild<QWidget *>(QStringLiteral("DBGrid1")), Qt::Key_X, Qt::AltModifier);
            break;
        case Closing::CloseBox:
            sub->close();
            break;
        case Closing::Frame:
            QVERIFY(frame.close());
            break;
        }
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
    }
    QCOMPARE(HostMainWindow::openWindows(), before);
    QTRY_COMPARE(queryThreads(), 0);
    const QStringList connections = QSqlDatabase::connectionNames();
    QVERIFY2(std::none_of(connections.begin(), connections.end(), isWorkerConnection), qPrintable(connections.join(u' ')));
    QCOMPARE(frame.unattendedBoxes(), QStringList());
}

QTEST_MAIN(TestHostFrame)
#include "tst_hostframe.moc"
