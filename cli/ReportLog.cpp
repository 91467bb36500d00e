#include "cli/ReportLog.h"

#include <QByteArray>
#include <QtGlobal>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

// The interrupt watcher's thread prints progress too; lines must not interleave.
std::mutex g_mutex;
QString g_program = QStringLiteral("tervalo-report");
QStringList g_secrets;
bool g_progressPending = false; // a progress line stands on the terminal without its newline

bool terminal()
{
    static const bool isTerminal = ::isatty(STDERR_FILENO) == 1;
    return isTerminal;
}

void writeRaw(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString masked(const QString &text)
{
    QString cleaned = text;
    for (const QString &secret : g_secrets)
        cleaned.replace(secret, QStringLiteral("******"));
    return cleaned;
}

} // namespace

namespace reportlog {

void setProgram(const QString &name)
{
    std::lock_guard lock(g_mutex);
    g_program = name;
}

void addSecret(const QString &secret)
{
    std::lock_guard lock(g_mutex);
    if (!secret.isEmpty() && !g_secrets.contains(secret))
        g_secrets << secret;
    // A longer secret first, so that one containing another is masked whole.
    std::sort(g_secrets.begin(), g_secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString withoutSecret(const QString &text)
{
    std::lock_guard lock(g_mutex);
    return masked(text);
}

void message(const QString &text)
{
    std::lock_guard lock(g_mutex);
    QString line = g_program + QStringLiteral(": ") + masked(text);
    // One message is one line: an engine's message may span several.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    QByteArray bytes = (g_progressPending ? QByteArray("\r\033[K") : QByteArray()) + line.toUtf8() + '\n';
    g_progressPending = false;
    writeRaw(bytes);
}

void progress(const QString &text)
{
    if (!terminal())
        return;
    std::lock_guard lock(g_mutex);
    writeRaw("\r\033[K" + (g_program + QStringLiteral(": ") + masked(text)).toUtf8());
    g_progressPending = true;
}

bool progressShown() { return terminal(); }

void installQtMessageFilter()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            message(text);
    });
}

void endProgress()
{
    std::lock_guard lock(g_mutex);
    if (g_progressPending)
        writeRaw("\r\033[K");
    g_progressPending = false;
}

} // namespace reportlog
