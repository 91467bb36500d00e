#include "cli/StagedOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Less room than this left after a write failed: the file system is what ran out.
constexpr unsigned long long FullBelowBytes = 1024 * 1024;

QString systemError(int error = errno)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("the disk is full");
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray nativePath(const QString &path) { return QFile::encodeName(path); }

bool syncFile(const QString &path, QString *error)
{
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, systemError());
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

bool writeAll(int fd, const char *bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size_t(size));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += put;
        size -= put;
    }
    return true;
}

// Copies the finished file into fd; on a failure *error says which side failed.
bool copyInto(const QString &path, int fd, const QString &name, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the finished report: ") + file.errorString();
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0) {
            *error = QStringLiteral("cannot read the finished report: ") + file.errorString();
            return false;
        }
        if (got == 0)
            return true;
        if (!writeAll(fd, buffer, got)) {
            *error = QStringLiteral("cannot write to %1: %2").arg(name, systemError());
            return false;
        }
    }
}

bool isStream(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

// The path the kernel reaches through the links of path, its own rules for links in shared
// folders applied on the way (which a resolution of our own would bypass).
QString reachedPath(const QString &path)
{
    const int fd = ::open(nativePath(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return QString();
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0 || size_t(length) >= sizeof buffer || buffer[0] != '/')
        return QString();
    return QFile::decodeName(QByteArray(buffer, int(length)));
}

} // namespace

// From here on an empty m_target stands for standard output, whether it was given as "-" or as
// nothing. The suffix serves that case alone, as a named target brings its own file name.
StagedOutput::StagedOutput(const QString &target, const QString &suffix)
    : m_target(target == u"-" ? QString() : target), m_suffix(suffix)
{
}

StagedOutput::~StagedOutput() = default;

QString StagedOutput::folder() const { return m_dir ? m_dir->path() : QString(); }

bool StagedOutput::prepare(QString *error)
{
    QString folder = QDir::tempPath();
    QString name = QStringLiteral("report") + m_suffix;
    if (!m_target.isEmpty()) {
        QString target = QFileInfo(m_target).absoluteFilePath();
        struct stat entry {};
        if (::lstat(nativePath(target).constData(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
            // Another user's link might lead anywhere the user may write; the user's own
            // links and the system's (/dev/stdout) lead where they were meant to.
            if (entry.st_uid != ::geteuid() && entry.st_uid != 0) {
                *error = QStringLiteral("%1 is a symbolic link of another user: not followed").arg(m_target);
                return false;
            }
            struct stat reached {};
            if (::stat(nativePath(target).constData(), &reached) == 0) {
                // The report replaces what the link leads to, not the link, as an editor's
                // save does; a device or FIFO is written into wherever it is.
                if (!isStream(reached.st_mode)) {
                    const QString path = reachedPath(target);
                    if (path.isEmpty()) {
                        *error = QStringLiteral("cannot follow %1: %2").arg(m_target, systemError());
                        return false;
                    }
                    target = path;
                }
            } else if (errno != ENOENT) {
                *error = QStringLiteral("cannot follow %1: %2").arg(m_target, systemError());
                return false;
            }
            // A link that leads nowhere is replaced by the report.
        }
        struct stat existing {};
        const bool exists = ::stat(nativePath(target).constData(), &existing) == 0;
        if (exists && S_ISDIR(existing.st_mode)) {
            *error = QStringLiteral("%1 is a folder").arg(m_target);
            return false;
        }
        if (exists && ::access(nativePath(target).constData(), W_OK) != 0) {
            *error = QStringLiteral("%1 exists and may not be written").arg(m_target);
            return false;
        }
        m_stream = exists && isStream(existing.st_mode);
        m_target = target;
        if (!m_stream) {
            const QFileInfo info(target);
            if (!info.absoluteDir().exists()) {
                *error = QStringLiteral("the folder of %1 does not exist").arg(m_target);
                return false;
            }
            folder = info.absolutePath();
            name = info.fileName();
        }
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir(folder).filePath(QStringLiteral(".tervalo-report-XXXXXX")));
    if (!m_dir->isValid()) {
        *error = QStringLiteral("cannot write in %1: %2").arg(folder, m_dir->errorString());
        m_dir.reset();
        return false;
    }
    m_staged = QDir(m_dir->path()).filePath(name);
    return true;
}

bool StagedOutput::commit(QString *error)
{
    if (!m_dir || !QFileInfo(m_staged).isFile()) {
        *error = QStringLiteral("the report was not written");
        return false;
    }
    if (m_target.isEmpty())
        return copyInto(m_staged, STDOUT_FILENO, QStringLiteral("standard output"), error);
    if (m_stream) {
        // No O_CREAT: what is there now is what gets the report, never a new file.
        const int fd = ::open(nativePath(m_target).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            *error = QStringLiteral("cannot write %1: %2").arg(m_target, systemError());
            return false;
        }
        const bool copied = copyInto(m_staged, fd, m_target, error);
        if (::close(fd) != 0 && copied) {
            *error = QStringLiteral("cannot write %1: %2").arg(m_target, systemError());
            return false;
        }
        return copied;
    }
    if (!syncFile(m_staged, error))
        return false;
    // A file of the user's keeps its permissions; another user's file (planted where the
    // report goes) gives it none of its own, which could let that user change the report.
    struct stat existing {};
    if (::stat(nativePath(m_target).constData(), &existing) == 0 && existing.st_uid == ::geteuid())
        ::chmod(nativePath(m_staged).constData(), existing.st_mode & 07777);
    if (std::rename(nativePath(m_staged).constData(), nativePath(m_target).constData()) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(m_target, systemError());
        return false;
    }
    return true;
}

QString StagedOutput::writeFailure(const QString &writerText) const
{
    struct statvfs room {};
    if (m_dir && ::statvfs(nativePath(m_dir->path()).constData(), &room) == 0) {
        // Root may write into the blocks kept back for it.
        const auto blocks = ::geteuid() == 0 ? room.f_bfree : room.f_bavail;
        if (static_cast<unsigned long long>(blocks) * room.f_frsize < FullBelowBytes)
            return QStringLiteral("the disk is full (%1)").arg(QFileInfo(m_dir->path()).absolutePath());
    }
    return writerText;
}
