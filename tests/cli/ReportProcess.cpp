/*
 * Starts tervalo-report as a child process, waits for it and returns its exit code and both output
 * streams, with helpers for the environment to run it in and for turning a run into one comparable
 * value.
 */
#include "ReportProcess.h"

#include <QProcess>

QString reportProgram() { return qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/tervalo-report"); }

ReportRun runReport(const QStringList &arguments, const QProcessEnvironment &environment, const QStringList &wrapper)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (wrapper.isEmpty())
        process.start(reportProgram(), arguments);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{reportProgram()} + arguments);
    ReportRun result;
    // Three minutes at most. A program that could not be started ends up here too, and exitCode
    // keeps its initial -1; the wait after kill() lets the process end before its object is
    // destroyed.
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        result.errors = QStringLiteral("tervalo-report did not finish");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = process.readAllStandardOutput();
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QProcessEnvironment reportEnvironment(const QString &password, const QString &settingsFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("TERVALO_DB_PASSWORD"), password);
    if (!settingsFolder.isEmpty())
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsFolder);
    return environment;
}

QByteArray reportOutput(const ReportRun &run)
{
    // A failed run's output is dropped in favour of its errors, so a comparison shows the reason.
    if (run.exitCode != 0)
        return QByteArray("exit ") + QByteArray::number(run.exitCode) + ": " + run.errors.toUtf8();
    return run.out;
}
