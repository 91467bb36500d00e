// The host's frame with the real plug-in loaded into this process, as zorhost loads it:
// every menu use opens a new window in the frame, the count follows the plug-in's destroy
// notifications, and the rights of the options reach each window.
#include "host/DemoDatabase.h"
#include "host/HostMainWindow.h"
#include "host/HostSharedBlock.h"
#include "host/OdbcIniFile.h"
#include "host/PluginLibrary.h"
#include "plugin/HostBlock.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlDatabase>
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

private:
    static void settle();
    QTemporaryDir m_dir;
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

void TestHostFrame::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("demo.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("frame_demo"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        DemoSize size;
        size.goods = 40;
        size.documentLines = 400;
        generateDemoDatabase(db, size, QDate::currentDate());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("frame_demo"));

    const QString ini = m_dir.filePath(QStringLiteral("odbc.ini"));
    QString error;
    QVERIFY2(writeOdbcIniSection(ini, QStringLiteral("FrameDemo"),
                                 {{QStringLiteral("Driver"), QStringLiteral("SQLite3")}, {QStringLiteral("Database"), file}},
                                 &error),
             qPrintable(error));
    qputenv("ODBCINI", ini.toUtf8());

    QVERIFY2(m_block.open(SharedBlockName, SharedBlockSize, &error), qPrintable(error));
    QVERIFY(m_block.writeText(AliasOffset, AliasWidth, QStringLiteral("FrameDemo")));
    QVERIFY(m_block.writeText(PasswordOffset, PasswordWidth, QString()));
    QVERIFY2(m_plugin.load(qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/libTervalo.so"), &error),
             qPrintable(error));
}

void TestHostFrame::cleanupTestCase()
{
    settle();
    m_plugin.unload();
    m_block.close();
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
    QCOMPARE(windows.at(0)->widget()->windowTitle(), QStringLiteral("商品实收货查询"));
    QCOMPARE(HostMainWindow::openWindows(), before + 2);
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
    settle();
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

QTEST_MAIN(TestHostFrame)
#include "tst_hostframe.moc"
