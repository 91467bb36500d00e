// tervalo-report: the goods receipt analysis without a window, for schedulers and scripts.
#include "cli/InterruptWatcher.h"
#include "cli/ReportCommand.h"
#include "cli/ReportExit.h"
#include "cli/ReportLog.h"
#include "cli/ReportOptions.h"
#include "cli/PasswordSource.h"
// The output layer's: the font the printout and the workbook ask for.
#include "output/ReportPrintTexts.h"

#include <QGuiApplication>
#include <QDate>

#include <cstdio>

int main(int argc, char **argv)
{
    // Before anything can start a thread: the signals are then blocked in all of them.
    InterruptWatcher watcher;
    // The program never shows a window; the printout and the workbook only need fonts. An X
    // server that is set but unreachable would otherwise end the run.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    reportlog::addSecret(qEnvironmentVariable(PasswordVariable));
    reportlog::installQtMessageFilter();

    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tervalo-report"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TERVALO_REPORT_VERSION));
    // The report asks for the Windows font "宋体", as the window does.
    registerSongFontSubstitutes();

    const ParsedArguments parsed = parseReportArguments(QGuiApplication::arguments(), QDate::currentDate());
    switch (parsed.outcome) {
    case ParsedArguments::Outcome::Help:
    case ParsedArguments::Outcome::Version:
    case ParsedArguments::Outcome::Info:
        std::fputs(parsed.text.toUtf8().constData(), stdout);
        return exitStatus(ReportExit::Success);
    case ParsedArguments::Outcome::Error:
        reportlog::message(parsed.text + QStringLiteral(" (see --help)"));
        return exitStatus(ReportExit::BadArguments);
    case ParsedArguments::Outcome::Run:
        break;
    }
    const int status = runReportCommand(parsed.options, watcher);
    reportlog::endProgress();
    return status;
}
