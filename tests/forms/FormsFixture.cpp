/*
 * Builds what one window test needs, a database with known rows, an MDI frame and an application
 * object, and takes it down again. The constructor first writes the tables through a short-lived
 * connection and then connects the plug-in's TDatabase to the same data, by file on SQLite and
 * through a written odbc.ini otherwise. Windows reach that database and the application through
 * free setter functions, so the order of teardown matters as much as that of setup. The modal
 * helper at the end works by a timer and needs no fixture.
 */
#include "FormsFixture.h"

#include "forms/JhThSpFX.h"
#include "host/HostSchema.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "app/PluginContext.h"
#include "app/Startup.h"

#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace {

// Run in this order, so the table is created before its rows. In fixture_result the third set of
// figures is the first less the second: G001 has 33.333 - 10 = 23.333. Two supplier codes contain
// quotes; the doubled one is stored as O'Neil.
const char *const kRows[] = {
    "insert into Important (shopno, Mprecision, Nprecision, SysType) values ('S01', 2, 0, '0')",
    "insert into dept values ('01', '生鲜部', '', 1)",
    "insert into dept values ('0101', '水果', '', 2)",
    "insert into customer values ('001', '供应商一')",
    "insert into customer values ('002', '供应商二')",
    "insert into customer values ('A\"B', '双引号供应商')",
    "insert into customer values ('O''Neil', '单引号供应商')",
    "create table fixture_result (incode varchar(13), barcode varchar(30), fname varchar(30), specs varchar(12),"
    " unit varchar(6), qty1 numeric(19,4), iamt1 numeric(19,4), ramt1 numeric(19,4), qty2 numeric(19,4),"
    " iamt2 numeric(19,4), ramt2 numeric(19,4), qty3 numeric(19,4), iamt3 numeric(19,4), ramt3 numeric(19,4))",
    "insert into fixture_result values ('G001', '6901', '苹果', '500g', '袋', 3, 33.333, 40, 1, 10, 12, 2, 23.333, 28)",
    "insert into fixture_result values ('G002', '6902', '香蕉', '1kg', '把', 2.4, 100, 120, 0, 0, 0, 2.4, 100, 120)",
};

} // namespace

FormsFixture::FormsFixture(Engine engine) : m_engine(engine), m_area(new QMdiArea)
{
    m_file = m_dir.filePath(QStringLiteral("host.db"));
    if (m_engine != Engine::Sqlite)
        m_serverName = testsupport::createServerDatabase(m_engine, QStringLiteral("tervalo_forms"));
    QStringList statements = testsupport::hostSchema(m_engine);
    for (const char *row : kRows)
        statements << QString::fromUtf8(row);
    exec(statements);
    if (m_engine == Engine::PostgreSqlReader)
        testsupport::grantReader(m_serverName);

    // The frame takes ownership of the area, so m_area is valid just as long as m_frame and is not
    // deleted here.
    m_frame.setCentralWidget(m_area);
    m_frame.resize(1000, 640);
    m_application = std::make_unique<RecordingApplication>(m_area);
    setApplication(m_application.get());
    // Each fixture registers its connection under an alias of its own.
    static int serial = 0;
    const QString alias = QStringLiteral("FormsHost%1").arg(++serial);
    if (m_engine == Engine::Sqlite) {
        m_database = testsupport::connectPluginDatabase(m_dir.path(), alias, m_file);
    } else {
        // The entry has to be in the file before ConnectDatabase looks the alias up.
        testsupport::writeOdbcIni(m_dir.path(), {testsupport::serverSource(m_engine, alias, m_serverName)});
        m_database = std::make_unique<TDatabase>();
        ConnectDatabase(m_database.get(), alias, testsupport::serverPassword(m_engine));
        setPluginDatabaseForTests(m_database.get());
    }
    m_frame.show();
}

FormsFixture::~FormsFixture()
{
    // Windows go first, while the database and the application they use still exist. The database
    // pointer is then withdrawn before its object is destroyed.
    closeAllWindows();
    setPluginDatabaseForTests(nullptr);
    m_database.reset();
    setApplication(nullptr);
}

void FormsFixture::exec(const QStringList &statements)
{
    const QString name = QStringLiteral("forms_fixture");
    {
        // This handle lives in an inner block because Qt wants no QSqlDatabase copy or query left
        // when removeDatabase runs.
        QSqlDatabase db = openFixture(name);
        for (const QString &statement : statements) {
            QSqlQuery query = testsupport::fixtureQuery(db);
            if (!query.exec(statement))
                qFatal("fixture statement failed: %s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (m_engine == Engine::PostgreSqlReplica && !testsupport::waitForReplica())
        qFatal("the replica has not replayed the fixture within a minute");
    // The reading login is granted the report's tables as they are now.
    if (m_engine == Engine::TransactSqlReader)
        testsupport::grantTdsReader(m_serverName, {QStringLiteral("fixture_result")});
}

QSqlDatabase FormsFixture::openFixture(const QString &connectionName) const
{
    return m_engine == Engine::Sqlite ? testsupport::openSqliteFixture(connectionName, m_file)
                                      : testsupport::openServerFixture(m_engine, connectionName, m_serverName);
}

TfrmJhThSpFX *FormsFixture::openWindow(void (*destroyNotify)())
{
    setPendingDestroyNotify(destroyNotify);
    auto *window = new TfrmJhThSpFX;
    QMdiSubWindow *subWindow = m_area->addSubWindow(window);
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    subWindow->showMaximized();
    return window;
}

QMdiSubWindow *FormsFixture::subWindowOf(TfrmJhThSpFX *window) const
{
    return qobject_cast<QMdiSubWindow *>(window->parentWidget());
}

void FormsFixture::closeAllWindows()
{
    // A copy of the list, as each deletion takes a subwindow out of the area.
    const QList<QMdiSubWindow *> subWindows = m_area->subWindowList();
    for (QMdiSubWindow *subWindow : subWindows)
        delete subWindow;
    // Objects given to deleteLater would otherwise wait for an event loop and could outlive the
    // database.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void FormsFixture::openKnownResult(TfrmJhThSpFX *window)
{
    TQuery *result = window->Queryhead();
    result->Close();
    result->setDatabaseName(PluginDatabaseName());
    result->SQL().clear();
    result->SQL() << QStringLiteral("select * from fixture_result order by incode");
    result->Open();
}

void whenModalShows(const std::function<void(QWidget *)> &handle)
{
    // The timer fires inside the dialog's own event loop, so this must be called before the action
    // that blocks. It returns at once.
    auto *poll = new QTimer;
    poll->setInterval(10);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, handle, waited] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            if (++*waited > 500) { // five seconds: the dialog never came
                poll->deleteLater();
                qWarning("no modal dialog appeared");
            }
            return;
        }
        // Stopped before handle runs: handle may spin the event loop, and another timeout would
        // call it a second time.
        poll->stop();
        poll->deleteLater();
        // Becomes null if handle's actions delete the dialog, so the check below never touches a
        // dead widget.
        const QPointer<QWidget> alive(modal);
        handle(modal);
        if (auto *dialog = qobject_cast<QDialog *>(alive.data()); dialog && dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}
