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
