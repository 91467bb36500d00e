// A test host: writes the host shared block, loads libTervalo.so like a real host and runs
// one scenario, printing what it sees as key=value lines for the test to read.
#include "host/HostSharedBlock.h"
#include "contracts/HostBlock.h"
#include "contracts/Tervalo.h"
#include "support/QueryThreads.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QMouseEvent>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);

void report(const QString &key, const QString &value) { out << key << '=' << value << Qt::endl; }

int notifiedA = 0;
int notifiedB = 0;
void notifyA() { ++notifiedA; }
void notifyB() { ++notifiedB; }

class HostApplication : public TApplication {
public:
    explicit HostApplication(QMdiArea *area) : m_area(area) {}
    QMdiArea *mdiArea() const override { return m_area; }
    int messageBox(const QString &text, const QString &caption, unsigned flags) override
    {
        report(QStringLiteral("box"), caption + QLatin1Char('|') + text);
        return 1;
    }

private:
    QMdiArea *m_area;
};

constexpr const char *BlockName = SharedBlockName;

QByteArray padded(const QByteArray &text, int width, char pad)
{
    QByteArray field = text.left(width);
    field.append(QByteArray(width - field.size(), pad));
    return field;
}

// Waits for a moment given in milliseconds since the epoch, so that several hosts started
// by one test write their blocks at the same instant.
void waitUntil(qint64 moment)
{
    const qint64 left = moment - QDateTime::currentMSecsSinceEpoch();
    if (left > 0)
        QThread::msleep(static_cast<unsigned long>(left));
}

uint32_t readHostValue()
{
    const int fd = shm_open(BlockName, O_RDONLY, 0);
    if (fd < 0)
        return 0xFFFFFFFFu;
    uint32_t value = 0;
    if (pread(fd, &value, sizeof value, 484) != sizeof value)
        value = 0xFFFFFFFEu;
    ::close(fd);
    return value;
}

bool blockExists()
{
    const int fd = shm_open(BlockName, O_RDONLY, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

TGrantCtrl makeGrant(const QByteArray &query, const QByteArray &print)
{
    TGrantCtrl grant{};
    static const char text[] = "grant of the test host";
    grant.text = RcTextNew(text, int32_t(sizeof text - 1));
    grant.QueryFlag[0] = uint8_t(query.size());
    grant.QueryFlag[1] = query.isEmpty() ? 0 : uint8_t(query[0]);
    grant.PrintFlag[0] = uint8_t(print.size());
    grant.PrintFlag[1] = print.isEmpty() ? 0 : uint8_t(print[0]);
    return grant;
}

int refCount(const char *text) { return text ? reinterpret_cast<const int32_t *>(text)[-2] : 0; }

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The window's query runs on a thread of the library: the events go on until its button is
// enabled again, which is when the outcome is on screen (at most a minute). A detail window
// reads in the same way, its button the one of 刷新.
void settleQuery(const QWidget *window, const QString &button = QStringLiteral("TBtnQuery"))
{
    const auto *query = window->findChild<QToolButton *>(button);
    const QDeadlineTimer deadline(60000);
    while (query && !query->isEnabled() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    settle();
}

// A user's double click on a cell of a grid: press, release, the double click, release.
void doubleClick(QAbstractItemView *view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    view->scrollTo(index);
    const QPointF at = view->visualRect(index).center();
    const QPointF global = view->viewport()->mapToGlobal(at);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
}

QString statusOf(const QWidget *window)
{
    const auto *panel = window->findChild<QLabel *>(QStringLiteral("StatusPanel1"));
    return panel ? panel->text() : QString();
}

// Ends every back-end on the PostgreSQL database but this connection's, as an administrator
// or a restart of the server would, and returns how many there were once they are gone.
int endBackends(const QString &database)
{
    int ended = 0;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("test_host_admin"));
        admin.setHostName(qEnvironmentVariable("TERVALO_PGHOST"));
        admin.setPort(qEnvironmentVariableIntValue("TERVALO_PGPORT"));
        admin.setUserName(qEnvironmentVariable("TERVALO_PGUSER"));
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open())
            return -1;
        QSqlQuery end(admin);
        end.prepare(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = ? "
                                   "and pid <> pg_backend_pid()"));
        end.addBindValue(database);
        if (!end.exec())
            return -1;
        while (end.next())
            ++ended;
        QSqlQuery left(admin);
        left.prepare(QStringLiteral("select 1 from pg_stat_activity where datname = ?"));
        const QDeadlineTimer deadline(30000);
        bool gone = false;
        while (!gone && !deadline.hasExpired()) {
            left.addBindValue(database);
            gone = left.exec() && !left.next();
            if (!gone)
                QThread::msleep(10);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test_host_admin"));
    return ended;
}

// The count once the threads that were asked to end have left: a thread is listed a moment
// beyond the wait for it.
using testsupport::queryThreads;

int queryThreadsAfterTheirEnd()
{
    const QDeadlineTimer deadline(2000);
    int count = queryThreads();
    while (count > 0 && !deadline.hasExpired()) {
        QThread::msleep(10);
        count = queryThreads();
    }
    return count;
}

// Another session that keeps the goods locked, so that the window's query waits for them on
// the server until the session ends or the statement is cancelled.
bool lockGoods(const QString &database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("test_host_lock"));
    db.setHostName(qEnvironmentVariable("TERVALO_PGHOST"));
    db.setPort(qEnvironmentVariableIntValue("TERVALO_PGPORT"));
    db.setUserName(qEnvironmentVariable("TERVALO_PGUSER"));
    db.setDatabaseName(database);
    return db.open() && QSqlQuery(db).exec(QStringLiteral("begin"))
           && QSqlQuery(db).exec(QStringLiteral("lock table goods in access exclusive mode"));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"scenario", "what to run", "name"},
                       {"alias", "alias written into the block", "text"},
                       {"pad", "space or zero", "kind", "space"},
                       {"host-value", "value written at offset 484", "number", "305419896"},
                       {"no-block", "leave the block to the library"},
                       {"query-flag", "query flag text", "text", "Y"},
                       {"print-flag", "print flag text", "text", "Y"},
                       {"reserved", "the ignored argument", "number", "0"},
                       {"start-at", "write the block at this moment (ms since the epoch)", "ms"},
                       {"appear-from", "outage: the database file put in place after the first window", "file"},
                       {"appear-at", "outage: where it goes", "file"},
                       {"pg-database", "the PostgreSQL database whose back-ends connection-lost ends", "name"},
                       {"go-file", "hold-open: the file whose appearance lets the second window open", "file"}});
    parser.process(app);
    const QString scenario = parser.value("scenario");

    // The password comes from the environment, as zorhost takes it: never a command line.
    const QByteArray password = qgetenv("TERVALO_DB_PASSWORD");
    if (parser.isSet("start-at"))
        waitUntil(parser.value("start-at").toLongLong());
    HostSharedBlock block;
    const auto fillBlock = [&] {
        const char pad = parser.value("pad") == QLatin1String("zero") ? '\0' : ' ';
        std::memcpy(block.data() + PasswordOffset, padded(password, PasswordWidth, pad).constData(), PasswordWidth);
        std::memcpy(block.data() + AliasOffset, padded(parser.value("alias").toUtf8(), AliasWidth, pad).constData(),
                    AliasWidth);
        const uint32_t hostValue = parser.value("host-value").toUInt();
        std::memcpy(block.data() + HostValueOffset, &hostValue, sizeof hostValue);
    };
    if (!parser.isSet("no-block")) {
        QString error;
        if (!block.open(BlockName, SharedBlockSize, &error)) {
            report("fatal", error);
            return 2;
        }
        fillBlock();
    }

    const QByteArray library = qgetenv("TERVALO_BIN_DIR") + "/libTervalo.so";
    block.setSecretField(PasswordOffset, PasswordWidth);
    const auto load = [&]() -> void * {
        void *loaded = dlopen(library.constData(), RTLD_NOW | RTLD_LOCAL);
        // As zorhost does: the password must not stay, whatever the plug-in got to do.
        block.handOver();
        return loaded;
    };
    void *handle = load();
    if (!handle) {
        report("fatal", QString::fromLocal8Bit(dlerror()));
        return 2;
    }
    report("loaded", "1");
    report("blockExists", blockExists() ? "1" : "0");
    report("hostValue", QString::number(readHostValue()));
    auto callForm = reinterpret_cast<CallFormJhThFXProc>(dlsym(handle, "CallFormJhThFX"));
    auto setOld = reinterpret_cast<SetOldApplicationProc>(dlsym(handle, "SetOldApplication"));
    const auto connectionNames = [] {
        QStringList connections = QSqlDatabase::connectionNames();
        connections.sort();
        return connections.join(',');
    };

    QMainWindow frame;
    auto *area = new QMdiArea(&frame);
    frame.setCentralWidget(area);
    frame.resize(1000, 700);
    frame.show();
    HostApplication host(scenario == QLatin1String("no-frame") ? nullptr : area);

    const auto open = [&](void (*notify)(), const QByteArray &query, const QByteArray &print) -> QWidget * {
        TGrantCtrl grant = makeGrant(query, print);
        QWidget *window = nullptr;
        try {
            window = callForm(&host, notify, grant, parser.value("reserved").toInt());
            report("window", "1");
        } catch (const std::exception &error) {
            report("error", QString::fromUtf8(error.what()));
        }
        // The window keeps its own reference; ours is the only other one.
        report("refCount", QString::number(refCount(grant.text) - 1));
        RcTextRelease(grant.text);
        return window;
    };

    if (scenario == QLatin1String("set-old-first"))
        setOld();

    if (scenario == QLatin1String("load")) {
        QStringList connections = QSqlDatabase::connectionNames();
        connections.sort();
        report("connections", connections.join(','));
    }

    if (scenario == QLatin1String("open") || scenario == QLatin1String("no-frame")
        || scenario == QLatin1String("set-old-first")) {
        QWidget *window = open(notifyA, parser.value("query-flag").toUtf8(), parser.value("print-flag").toUtf8());
        settle();
        if (window) {
            auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
            report("caption", window->windowTitle());
            report("objectName", window->objectName());
            report("inSubWindow", sub && area->subWindowList().contains(sub) ? "1" : "0");
            report("maximized", sub && sub->isMaximized() ? "1" : "0");
            report("visible", window->isVisible() ? "1" : "0");
            QStringList tools;
            for (QToolButton *button : window->findChildren<QToolButton *>())
                if (button->objectName().startsWith(QLatin1String("TBtn")) && button->isVisibleTo(window))
                    tools << button->objectName();
            tools.sort();
            report("tools", tools.join(','));
        }
        QStringList connections = QSqlDatabase::connectionNames();
        connections.sort();
        report("connections", connections.join(','));
    } else if (scenario == QLatin1String("two-windows")) {
        QWidget *first = open(notifyA, "Y", "N");
        QWidget *second = open(notifyB, "N", "Y");
        settle();
        report("subWindows", QString::number(area->subWindowList().size()));
        if (first && second) {
            first->parentWidget()->close();
            settle();
            report("afterFirstClosed", QStringLiteral("%1,%2,%3").arg(notifiedA).arg(notifiedB).arg(area->subWindowList().size()));
            second->close();
            settle();
            report("afterSecondClosed", QStringLiteral("%1,%2,%3").arg(notifiedA).arg(notifiedB).arg(area->subWindowList().size()));
        }
    } else if (scenario == QLatin1String("outage")) {
        // The database is missing at start-up and back before the second window.
        QWidget *first = open(notifyA, "Y", "Y");
        report("firstWindow", first ? "1" : "0");
        QFile::copy(parser.value("appear-from"), parser.value("appear-at"));
        QWidget *second = open(notifyA, "Y", "Y");
        report("secondWindow", second ? "1" : "0");
        report("connections", connectionNames());
    } else if (scenario == QLatin1String("reload")) {
        QWidget *first = open(notifyA, "Y", "Y");
        report("firstWindow", first ? "1" : "0");
        for (QMdiSubWindow *sub : area->subWindowList())
            sub->close();
        settle();
        setOld();
        dlclose(handle);
        report("connectionsAfterUnload", connectionNames());
        // The host fills the block again before it loads the plug-in again.
        QString lockError;
        if (!block.lock(&lockError)) {
            report("fatal", lockError);
            return 2;
        }
        fillBlock();
        handle = load();
        callForm = reinterpret_cast<CallFormJhThFXProc>(dlsym(handle, "CallFormJhThFX"));
        setOld = reinterpret_cast<SetOldApplicationProc>(dlsym(handle, "SetOldApplication"));
        QWidget *second = open(notifyA, "Y", "Y");
        settle();
        report("secondWindow", second ? "1" : "0");
        report("connections", connectionNames());
    } else if (scenario == QLatin1String("detail")) {
        // A query over March, the detail of the first row, the document of its first line;
        // then the analysis window closes and takes both along before the library goes.
        QWidget *window = open(notifyA, "Y", "Y");
        settle();
        auto *grid = window ? window->findChild<QAbstractItemView *>(QStringLiteral("DBGrid1")) : nullptr;
        if (grid) {
            window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2026, 3, 1));
            window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(QDate(2026, 3, 31));
            window->findChild<QCheckBox *>(QStringLiteral("chkBoxTH"))->setChecked(true);
            window->findChild<QToolButton *>(QStringLiteral("TBtnQuery"))->click();
            settleQuery(window);
            report("result", statusOf(window));
            // The first row as the grid shows it.
            if (grid->model()->rowCount() > 0) {
                QStringList cells;
                for (int column = 0; column < grid->model()->columnCount(); ++column)
                    if (!static_cast<QTableView *>(grid)->isColumnHidden(column))
                        cells << grid->model()->index(0, column).data().toString();
                report("firstRow", cells.join(u'|'));
            }
            doubleClick(grid, 0, 2);
            settle();
            QWidget *detail = area->activeSubWindow() ? area->activeSubWindow()->widget() : nullptr;
            if (detail && detail != window) {
                settleQuery(detail, QStringLiteral("TBtnRefresh"));
                report("detail", detail->windowTitle());
                report("detailStatus", statusOf(detail));
                if (auto *lines = detail->findChild<QAbstractItemView *>(QStringLiteral("DBGrid1"))) {
                    doubleClick(lines, 0, 2);
                    settle();
                    QWidget *document = area->activeSubWindow() ? area->activeSubWindow()->widget() : nullptr;
                    if (document && document != detail) {
                        settleQuery(document, QStringLiteral("TBtnRefresh"));
                        report("document", document->windowTitle());
                        report("documentStatus", statusOf(document));
                    }
                }
            }
            report("subWindows", QString::number(area->subWindowList().size()));
            window->parentWidget()->close();
            settle();
            report("afterClose", QStringLiteral("%1,%2").arg(notifiedA).arg(area->subWindowList().size()));
        }
    } else if (scenario == QLatin1String("hold-open")) {
        // The host stays up with its plug-in loaded while another host comes and goes; then a
        // second window queries through the connection of this host's start-up.
        QWidget *first = open(notifyA, "Y", "Y");
        settle();
        report("ready", first ? "1" : "0");
        const QDeadlineTimer deadline(120000);
        while (!QFile::exists(parser.value("go-file")) && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        report("connections", connectionNames());
        if (QWidget *second = open(notifyA, "Y", "Y")) {
            second->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2026, 3, 1));
            second->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(QDate(2026, 3, 31));
            second->findChild<QToolButton *>(QStringLiteral("TBtnQuery"))->click();
            settleQuery(second);
            report("result", statusOf(second));
        }
    } else if (scenario == QLatin1String("connection-lost")) {
        // A query over March; the server ends the plug-in's connection; the same query again.
        QWidget *window = open(notifyA, "Y", "Y");
        settle();
        if (window) {
            window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2026, 3, 1));
            window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(QDate(2026, 3, 31));
            auto *query = window->findChild<QToolButton *>(QStringLiteral("TBtnQuery"));
            query->click();
            settleQuery(window);
            report("result", statusOf(window));
            report("ended", QString::number(endBackends(parser.value("pg-database"))));
            query->click();
            settleQuery(window);
            report("resultAfter", statusOf(window));
        }
    } else if (scenario == QLatin1String("set-old-during-query") || scenario == QLatin1String("exit-during-query")) {
        // The goods locked by another session hold the window's query back on the server; the
        // host then hands back its application object, or ends, while the query runs.
        QWidget *window = open(notifyA, "Y", "Y");
        settle();
        auto *query = window ? window->findChild<QToolButton *>(QStringLiteral("TBtnQuery")) : nullptr;
        if (query && lockGoods(parser.value("pg-database"))) {
            window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2026, 3, 1));
            window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(QDate(2026, 3, 31));
            query->click();
            const QDeadlineTimer held(300);
            while (!held.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            report("running", query->isEnabled() ? "0" : "1");
            report("threadsDuring", QString::number(queryThreads()));
            if (scenario == QLatin1String("exit-during-query")) {
                // As a host that ends with its windows open: the library goes in the exit's
                // clean-up, with the query still waiting on the server.
                report("exiting", "1");
                std::exit(0);
            }
            setOld();
            report("threadsAfterSetOld", QString::number(queryThreadsAfterTheirEnd()));
            settle();
            report("statusAfterSetOld", statusOf(window));
            report("queryEnabled", query->isEnabled() ? "1" : "0");
            window->parentWidget()->close();
            settle();
            report("afterClose", QStringLiteral("%1,%2").arg(notifiedA).arg(area->subWindowList().size()));
        }
    } else if (scenario == QLatin1String("close-guard")) {
        QWidget *window = open(notifyA, "Y", "Y");
        settle();
        auto *close = window ? window->findChild<QToolButton *>("TBtnClose") : nullptr;
        if (close) {
            close->setEnabled(false);
            window->parentWidget()->close();
            settle();
            report("busyClose", QStringLiteral("%1,%2").arg(notifiedA).arg(area->subWindowList().size()));
            close->setEnabled(true);
            close->click();
            settle();
            report("readyClose", QStringLiteral("%1,%2").arg(notifiedA).arg(area->subWindowList().size()));
        }
    }

    // The host's order: no window left, SetOldApplication, then unload.
    for (QMdiSubWindow *sub : area->subWindowList())
        sub->close();
    settle();
    setOld();
    dlclose(handle);
    report("blockAfterUnload", blockExists() ? "1" : "0");
    block.close();
    return 0;
}
