#pragma once
// tervalo-report run as a scheduler runs it: a separate process, its output and errors kept.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ReportRun {
    int exitCode = -1; // -2: ended by a signal
    QByteArray out;
    QString errors;
};

// Runs build/bin/tervalo-report with the arguments in the environment, behind the command
// of wrapper when one is given (unshare ..., which then runs the program).
ReportRun runReport(const QStringList &arguments, const QProcessEnvironment &environment,
                    const QStringList &wrapper = {});
QString reportProgram();

// The environment the tests run the command in: the caller's, without a display, with the
// data source's password and, when given, a folder of the user's settings of its own.
QProcessEnvironment reportEnvironment(const QString &password, const QString &settingsFolder = QString());
// What a test compares: the output of a run that succeeded, else "exit N: " and its errors.
QByteArray reportOutput(const ReportRun &run);
