// zorhost: a back-office host for the plug-in. It fills the host shared block, loads
// libTervalo.so from its own folder and opens analysis windows in its MDI frame.
#include "host/DemoSetup.h"
#include "host/HostMainWindow.h"
#include "host/HostOptions.h"
#include "host/HostSharedBlock.h"
#include "host/PluginLibrary.h"
#include "contracts/HostBlock.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QMdiArea>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "zorhost: %s\n", qPrintable(message));
    return 1;
}

void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the window's query over the last days, as a user would: the first day, both kinds of
// document, the query button; returns once the button is back (the query has ended).
bool queryLastDays(QWidget *analysis, int days)
{
    auto *first = analysis->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"));
    auto *last = analysis->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"));
    auto *receipts = analysis->findChild<QCheckBox *>(QStringLiteral("chkBoxJH"));
    auto *returns = analysis->findChild<QCheckBox *>(QStringLiteral("chkBoxTH"));
    auto *query = analysis->findChild<QToolButton *>(QStringLiteral("TBtnQuery"));
    if (!first || !last || !receipts || !returns || !query)
        return false;
    last->setDate(QDate::currentDate());
    first->setDate(QDate::currentDate().addDays(1 - days));
    receipts->setChecked(true);
    returns->setChecked(true);
    query->click();
    for (int turn = 0; turn < 1200 && !query->isEnabled(); ++turn)
        wait(50);
    return query->isEnabled();
}

int takeScreenshot(HostMainWindow &window, const QString &file, int days)
{
    QString error;
    QWidget *analysis = window.openAnalysisWindow(&error);
    if (!analysis)
        return fail(QStringLiteral("the plug-in opened no window: ") + error);
    // Layouts, the maximised sub-window and the first paint take a few turns of the loop.
    for (int turn = 0; turn < 5; ++turn)
        wait(60);
    if (days > 0) {
        if (!queryLastDays(analysis, days))
            return fail(QStringLiteral("the window's query did not end within a minute"));
        for (int turn = 0; turn < 5; ++turn)
            wait(60);
    }
    if (!window.grab().save(file, "PNG"))
        return fail(QStringLiteral("cannot write ") + file);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zorhost"));
    // The plug-in's forms ask for the Windows font "宋体".
    QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei")});

    const HostOptions options = parseHostOptions(QApplication::arguments());

    // The plug-in connects while it loads, so the database and its data source come first.
    DemoSize size;
    if (options.demoLines > 0)
        size.documentLines = options.demoLines;
    if (options.demoGoods > 0)
        size.goods = options.demoGoods;
    QString message;
    if (options.demo
        && !prepareSqliteDemo(options.demoDir.isEmpty() ? defaultDemoDir() : options.demoDir, options.alias, size, &message))
        return fail(message);
    if (!options.demoPostgres.isEmpty() && !preparePostgresDemo(options.demoPostgres, options.alias, size, &message))
        return fail(message);
    if (!options.demoTds.isEmpty() && !prepareTdsDemo(options.demoTds, options.alias, size, &message))
        return fail(message);

    HostSharedBlock block;
    if (!block.open(SharedBlockName, SharedBlockSize, &message))
        return fail(message);
    if (!block.writeText(AliasOffset, AliasWidth, options.alias))
        return fail(QStringLiteral("the alias takes more than %1 bytes").arg(AliasWidth));
    // A longer password would reach the database cut short; say so rather than fail later.
    if (!block.writeText(PasswordOffset, PasswordWidth, qEnvironmentVariable("TERVALO_DB_PASSWORD")))
        return fail(QStringLiteral("the password in TERVALO_DB_PASSWORD takes more than %1 bytes").arg(PasswordWidth));

    block.setSecretField(PasswordOffset, PasswordWidth);

    PluginLibrary plugin;
    QString loadError;
    const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libTervalo.so"));
    plugin.load(library, &loadError);
    // The plug-in read the block while it loaded (and the password went as soon as it said
    // so); one that could not get that far must not leave it in the block either.
    block.handOver();

    int status = 0;
    {
        HostMainWindow window(plugin, options.queryRight, options.printRight);
        window.resize(1280, 800);
        if (!options.screenshot.isEmpty()) {
            if (!plugin.isLoaded())
                return fail(library + QStringLiteral(": ") + loadError);
            window.setUnattended(true);
            window.show();
            status = takeScreenshot(window, options.screenshot, options.screenshotDays);
        } else {
            window.show();
            if (!plugin.isLoaded())
                fail(library + QStringLiteral(": ") + loadError);
            else
                // A user starting the host means to work: the first window comes up at once.
                QTimer::singleShot(0, &window, &HostMainWindow::openAnalysisFromMenu);
            status = QApplication::exec();
        }
        // No window of the plug-in may outlive the library.
        window.mdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    plugin.unload();
    return status;
}
