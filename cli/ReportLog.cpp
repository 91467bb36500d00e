#include "cli/ReportLog.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

// The interrupt watcher's thread prints progress too; lines must not interleave.
std::mutex g_mutex;
QString g_program = QStringLiteral("tervalo-report");
QString g_secret;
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
    if (g_secret.isEmpty())
        return text;
    QString cleaned = text;
    cleaned.replace(g_secret, QStringLiteral("******"));
    return cleaned;
}

} // namespace

namespace reportlog {

void setProgram(const QString &name)
{
    std::lock_guard lock(g_mutex);
    g_program = name;
}

void setSecret(const QString &secret)
{
    std::lock_guard lock(g_mutex);
    g_secret = secret;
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

} // namespace reportlog
