/*
 * Finds the running program's folder and joins paths with the platform's delimiter.
 * executableFolder() cuts the executable's path at its last delimiter, so that path is first
 * brought to native separators.
 */
#include "os/FilePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    // Without an application object Qt cannot give the path, so the kernel's link is resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

QString executableFolder()
{
    const QString path = QDir::toNativeSeparators(executablePath());
    const qsizetype last = path.lastIndexOf(PathDelimiter);
    if (last < 0)
        return QString();
    // "/opt/zorhost" gives "/opt"; "/zorhost" leaves an empty text, which the next check turns
    // into "/".
    const QString folder = path.left(last);
    // A root keeps its delimiter: "/" here, "C:\" on Windows.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char(':')))
        return path.left(last + 1);
    return folder;
}

QString joinedPath(const QString &folder, const QString &fileName)
{
    // An empty folder adds no delimiter, which would turn a relative name into one at the root.
    if (!folder.isEmpty() && !endsWithDelimiter(folder))
        return folder + PathDelimiter + fileName;
    return folder + fileName;
}
