#include "common/TextHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString SplitPart(const QString &text, QChar separator, QChar side)
{
    const QChar upper = side.toUpper();
    if (upper != QLatin1Char('L') && upper != QLatin1Char('R'))
        return text;
    const qsizetype position = text.indexOf(separator);
    if (position < 0)
        return text;
    return upper == QLatin1Char('L') ? text.left(position) : text.mid(position + 1);
}

QString TextBeforeChar(const QString &text, QChar separator)
{
    const qsizetype position = text.indexOf(separator);
    return position < 0 ? QString() : text.left(position);
}

namespace {

#if defined(_WIN32)
constexpr QChar PathDelimiter = QLatin1Char('\\');
bool endsWithDelimiter(const QString &folder)
{
    return folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char(':'));
}
#else
constexpr QChar PathDelimiter = QLatin1Char('/');
bool endsWithDelimiter(const QString &folder) { return folder.endsWith(QLatin1Char('/')); }
#endif

QString executablePath()
{
    // The library lives inside the host's process: the running executable is the host's.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

QString GetExeDir()
{
    const QString path = QDir::toNativeSeparators(executablePath());
    const qsizetype last = path.lastIndexOf(PathDelimiter);
    if (last < 0)
        return QString();
    const QString folder = path.left(last);
    // A root keeps its delimiter: "/" here, "C:\" on Windows.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char(':')))
        return path.left(last + 1);
    return folder;
}

QString JoinPath(const QString &folder, const QString &fileName)
{
    if (!folder.isEmpty() && !endsWithDelimiter(folder))
        return folder + PathDelimiter + fileName;
    return folder + fileName;
}
