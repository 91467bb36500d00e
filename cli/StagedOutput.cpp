/*
 * Lets a report be written in full under a temporary folder before anything appears at its
 * destination. prepare() checks the target and makes the folder, the report is then written to the
 * staged path, and commit() renames it into place or copies it to standard output. The folder
 * belongs to m_dir, whose destruction removes it with whatever is left inside, so an abandoned run
 * leaves the target as it was.
 */
#include "cli/StagedOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno, so it must run before another system call can change it; syncFile builds its
// message before closing for that reason.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Forces the data to disk before the rename; otherwise a crash could leave the target's name on an
// incomplete file.
bool syncFile(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, systemError());
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

bool copyToStandardOutput(const QString &path, QString *error)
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
        const char *next = buffer;
        qint64 left = got;
        while (left > 0) {
            // A pipe may take less than offered: if 4096 of 65536 bytes go through, the loop goes
            // on with the other 61440. A signal that interrupts the call is no error, and the same
            // bytes are offered again.
            const ssize_t put = ::write(STDOUT_FILENO, next, size_t(left));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                *error = QStringLiteral("cannot write to standard output: ") + systemError();
                return false;
            }
            next += put;
            left -= put;
        }
    }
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
        QFileInfo target(m_target);
        // The report replaces what a link points to, not the link, as an editor's save does.
        if (target.isSymLink() && target.exists())
            target = QFileInfo(target.canonicalFilePath());
        if (target.isDir()) {
            *error = QStringLiteral("%1 is a folder").arg(m_target);
            return false;
        }
        // The rename needs write permission on the folder, not on the file, so without this check
        // a write-protected report would be replaced.
        if (target.exists() && !target.isWritable()) {
            *error = QStringLiteral("%1 exists and may not be written").arg(m_target);
            return false;
        }
        if (!target.absoluteDir().exists()) {
            *error = QStringLiteral("the folder of %1 does not exist").arg(m_target);
            return false;
        }
        // Kept absolute and with a link resolved, so commit() reaches the same file even if the
        // working directory changes.
        m_target = target.absoluteFilePath();
        folder = target.absolutePath();
        name = target.fileName();
    }
    // Made beside the target because a rename works only within one file system.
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
    // Covers a prepare() that failed or was not called, and a writer that left no file.
    if (!m_dir || !QFileInfo(m_staged).isFile()) {
        *error = QStringLiteral("the report was not written");
        return false;
    }
    if (m_target.isEmpty())
        return copyToStandardOutput(m_staged, error);
    if (!syncFile(m_staged, error))
        return false;
    // The staged file is a new one with default permissions, so it takes over those of the file it
    // replaces. The mask drops the file type: 0100640 becomes 0640.
    struct stat existing {};
    if (::stat(QFile::encodeName(m_target).constData(), &existing) == 0)
        ::chmod(QFile::encodeName(m_staged).constData(), existing.st_mode & 07777);
    // The rename swaps the file in one step: a reader sees the old report or the new one, not a
    // part of it.
    if (std::rename(QFile::encodeName(m_staged).constData(), QFile::encodeName(m_target).constData()) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(m_target, systemError());
        return false;
    }
    return true;
}
