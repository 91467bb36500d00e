/*
 * Reserves a uniquely named file in the target's folder for the caller to fill, then renames it
 * over the target in commit(); the destructor deletes it if that rename did not happen.
 */
#include "output/PartialFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace {

std::runtime_error fileError(const QString &message) { return std::runtime_error(message.toStdString()); }

} // namespace

PartialFile::PartialFile(const QString &target)
{
    const QFileInfo info(target);
    if (info.fileName().isEmpty())
        throw fileError(QStringLiteral("没有指定文件名"));
    const QDir folder = info.absoluteDir();
    if (!folder.exists())
        throw fileError(QStringLiteral("文件夹不存在：") + QDir::toNativeSeparators(folder.path()));
    // Kept absolute, so a later change of working directory cannot redirect the rename.
    m_target = info.absoluteFilePath();

    // A unique name beside the target, so the final rename stays on one file system.
    QTemporaryFile reserved(folder.filePath(QStringLiteral(".%1.XXXXXX.part").arg(info.fileName())));
    if (!reserved.open())
        throw fileError(QStringLiteral("无法写入文件：") + reserved.errorString());
    // The reserved file must outlive this local object, whose destructor would otherwise delete
    // it.
    reserved.setAutoRemove(false);
    m_partial = reserved.fileName();
}

PartialFile::~PartialFile()
{
    if (!m_committed)
        QFile::remove(m_partial);
}

// Permissions are set before the rename: with a umask of 022, 0666 & ~022 gives 0644.
void PartialFile::commit()
{
    // The temporary file was made private; the finished file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(m_partial).constData(), 0666 & ~mask);
    if (std::rename(QFile::encodeName(m_partial).constData(), QFile::encodeName(m_target).constData()) != 0)
        throw fileError(QStringLiteral("无法写入文件：") + QString::fromLocal8Bit(std::strerror(errno)));
    // Reached only after a successful rename; otherwise the destructor still removes the partial
    // file.
    m_committed = true;
}
