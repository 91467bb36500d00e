/*
 * Reads the database password from a file or from the environment, and reports a refusal as a
 * missing password with an error text. The file is opened once, checked through its descriptor and
 * read through the same one, which Descriptor closes on each way out.
 */
#include "cli/PasswordSource.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 MaxPasswordFileBytes = 4096;

// Closes the descriptor however the reading ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

PasswordResult refused(const QString &text) { return {std::nullopt, text}; }

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

PasswordResult readPasswordFile(const QString &path)
{
    // The checks are made on the opened file itself, so that the file read is the file checked.
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return refused(QStringLiteral("cannot read the password file %1: %2").arg(path, systemError()));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return refused(QStringLiteral("cannot read the password file %1: %2").arg(path, systemError()));
    // The file was opened with O_NONBLOCK, so a FIFO without a writer gets as far as this refusal
    // instead of hanging in open.
    if (!S_ISREG(info.st_mode))
        return refused(QStringLiteral("the password file %1 is not a regular file").arg(path));
    // Mode 600 passes, while 640 is refused for its group read bit. The mask 07777 leaves the file
    // type out of the mode shown.
    if (info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH))
        return refused(QStringLiteral("the password file %1 may be read or changed by others (mode %2); "
                                      "allow its owner only: chmod 600 %1")
                           .arg(path, QString::number(info.st_mode & 07777, 8)));
    if (info.st_size > MaxPasswordFileBytes)
        return refused(QStringLiteral("the password file %1 is too large for a password").arg(path));

    QByteArray bytes;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before any data came; nothing is lost by trying again.
            if (errno == EINTR)
                continue;
            return refused(QStringLiteral("cannot read the password file %1: %2").arg(path, systemError()));
        }
        if (got == 0)
            break;
        bytes.append(buffer, qsizetype(got));
        // Checked again while reading, because the file may have grown since fstat. Exactly 4096
        // bytes are still accepted.
        if (bytes.size() > MaxPasswordFileBytes)
            return refused(QStringLiteral("the password file %1 is too large for a password").arg(path));
    }
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd >= 0)
        bytes.truncate(lineEnd);
    // Follows the cut at the newline, so that a Windows line end goes too: "abc\r\nxyz" gives
    // "abc". Other spaces stay part of the password, and an empty file gives an empty password,
    // not a refusal.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return {QString::fromUtf8(bytes), QString()};
}

// An unset variable gives an empty password rather than nullopt, so this source never refuses.
PasswordResult passwordFromEnvironment() { return {qEnvironmentVariable(PasswordVariable), QString()}; }
