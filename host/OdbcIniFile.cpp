/*
 * Replaces or adds one data source section by rewriting the whole odbc.ini. The name and entries
 * are checked before the file is touched; then the old lines are copied without the earlier
 * section, and the result goes through a QSaveFile, which replaces the file only on commit.
 */
#include "host/OdbcIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

// Takes what stands between '[' and the first ']', trimmed: " [ Demo ] " gives "Demo". A line
// without ']' counts as ordinary text, and *name is set only when the result is true.
bool isSectionHeader(const QString &line, QString *name)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype end = trimmed.indexOf(QLatin1Char(']'));
    if (end < 0)
        return false;
    *name = trimmed.mid(1, end - 1).trimmed();
    return true;
}

bool isPlainText(const QString &text)
{
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            return false;
    return true;
}

} // namespace

QString userOdbcIniPath()
{
    // A variable that is set but empty counts as not set.
    const QString fromEnvironment = qEnvironmentVariable("ODBCINI");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir::home().filePath(QStringLiteral(".odbc.ini"));
}

bool writeOdbcIniSection(const QString &path, const QString &name, const QList<QPair<QString, QString>> &entries,
                         QString *error)
{
    // A name or value that could open a section or a line of its own would change other
    // data sources than this one.
    if (name.trimmed().isEmpty() || name != name.trimmed() || name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']'))
        || !isPlainText(name)) {
        *error = QStringLiteral("unusable data source name: ") + name;
        return false;
    }
    for (const auto &entry : entries) {
        // An '=' in a key would move the border between key and value; in a value it is allowed.
        if (!isPlainText(entry.first) || !isPlainText(entry.second) || entry.first.contains(QLatin1Char('='))) {
            *error = QStringLiteral("unusable entry for data source ") + name + QStringLiteral(": ") + entry.first;
            return false;
        }
    }

    QStringList lines;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly | QIODevice::Text)) {
            *error = path + QStringLiteral(": ") + existing.errorString();
            return false;
        }
        lines = QString::fromUtf8(existing.readAll()).split(QLatin1Char('\n'));
        existing.close();
        // Text ending in a newline splits into an extra empty piece: "a\nb\n" gives "a", "b" and
        // "".
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }

    QStringList section{QLatin1Char('[') + name + QLatin1Char(']')};
    for (const auto &entry : entries)
        section << entry.first + QLatin1Char('=') + entry.second;

    QStringList result;
    // Holds from one header to the next, so the old section's keys, comments and blank lines go
    // with its header. It starts false, which keeps lines before the first header.
    bool inOurs = false;
    bool written = false;
    for (const QString &line : lines) {
        QString header;
        if (isSectionHeader(line, &header)) {
            inOurs = header.compare(name, Qt::CaseInsensitive) == 0;
            // The first section of that name is replaced in place; a later duplicate, which
            // would only confuse, goes.
            if (inOurs && !written) {
                // With the name Demo, the sections [A], [demo], [B] become [A], the new [Demo], a
                // blank line, [B].
                result << section << QString();
                written = true;
            }
        }
        if (!inOurs)
            result << line;
    }
    if (!written) {
        if (!result.isEmpty() && !result.last().trimmed().isEmpty())
            result << QString();
        result << section;
    }
    // Also drops the blank line added above when the replaced section was the last one; the file
    // then ends in a single newline.
    while (!result.isEmpty() && result.last().trimmed().isEmpty())
        result.removeLast();

    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot create ") + info.absolutePath();
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // The result needs no check here: QSaveFile remembers a write error and commit then fails.
    file.write((result.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!file.commit()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}
