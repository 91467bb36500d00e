/*
 * Cuts a text at its first separator and builds paths through the platform's file path functions.
 */
#include "common/TextHelpers.h"

#include "os/FilePaths.h"

QString SplitPart(const QString &text, QChar separator, QChar side)
{
    const QChar upper = side.toUpper();
    if (upper != QLatin1Char('L') && upper != QLatin1Char('R'))
        return text;
    const qsizetype position = text.indexOf(separator);
    if (position < 0)
        return text;
    // With "a=b=c" and '=', L gives "a" and R gives "b=c"; a text without the separator has
    // already come back whole.
    return upper == QLatin1Char('L') ? text.left(position) : text.mid(position + 1);
}

QString TextBeforeChar(const QString &text, QChar separator)
{
    const qsizetype position = text.indexOf(separator);
    return position < 0 ? QString() : text.left(position);
}

QString GetExeDir() { return executableFolder(); }

QString JoinPath(const QString &folder, const QString &fileName) { return joinedPath(folder, fileName); }
