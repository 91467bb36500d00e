#include "os/SharedBlock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes of the two advisory locks (see the header).
constexpr off_t ContentsLockByte = 0;
constexpr off_t HoldLockByte = 1;

// Long enough for another host to hand its block to its plug-in, which reads it as it loads.
constexpr int ContentsLockWaitMs = 10000;
constexpr int OpenAttempts = 50;

bool setLock(int fd, int command, short type, off_t byte)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    while (fcntl(fd, command, &lock) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

SharedBlock::~SharedBlock() { close(); }

void SharedBlock::fail(const char *message, const QString &reason)
{
    close();
    if (reason.isEmpty())
        throw std::runtime_error(message);
    throw std::runtime_error(std::string(message) + ": " + reason.toStdString());
}

void SharedBlock::open(const QString &name, size_t size, Role role)
{
    close();
    m_name = QFile::encodeName(name);
    // A block removed between finding and holding it is looked for again: its name may
    // already lead to a new one.
    for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
        bool vanished = false;
        openOnce(size, role, &vanished);
        if (!vanished)
            return;
    }
    fail("Error creating or open memory mapped file");
}

void SharedBlock::openOnce(size_t size, Role role, bool *vanished)
{
    const QString shownName = QString::fromLocal8Bit(m_name);
    const QString otherUser = QStringLiteral("%1 belongs to another user").arg(shownName);
    m_role = role;
    // Creation is one step, so of two processes starting together exactly one creates and
    // the other opens what it made.
    m_created = true;
    m_fd = shm_open(m_name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_fd < 0 && errno == EEXIST) {
        m_created = false;
        // A reader has no business writing a block it found: it cannot, either.
        m_fd = shm_open(m_name.constData(), (role == Role::Owner ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
        if (m_fd < 0 && errno == ENOENT) {
            *vanished = true;
            return;
        }
        if (m_fd < 0 && errno == EACCES)
            fail("Error creating or open memory mapped file", otherUser);
    }
    if (m_fd < 0)
        fail("Error creating or open memory mapped file");

    struct stat info {};
    if (fstat(m_fd, &info) != 0)
        fail("Error creating or open memory mapped file");
    // Whoever made the block reads what goes into it: a password is never handed to a block
    // of another user, and what another user wrote is never taken as the host's.
    if (info.st_uid != geteuid())
        fail("Error creating or open memory mapped file", otherUser + QStringLiteral(" (uid %1)").arg(info.st_uid));

    // Waits only while a last closer removes the block.
    if (!setLock(m_fd, F_OFD_SETLKW, F_RDLCK, HoldLockByte))
        fail("Error creating or open memory mapped file");
    m_held = true;
    if (role == Role::Owner && !lockFor(ContentsLockWaitMs))
        fail("Error creating or open memory mapped file", QStringLiteral("%1 is held by another process").arg(shownName));
    if (fstat(m_fd, &info) != 0)
        fail("Error creating or open memory mapped file");
    if (info.st_nlink == 0) {
        close();
        *vanished = true;
        return;
    }

    // Nobody holds a block that is there: its process ended without closing it, maybe with a
    // password inside. Its owner's next host clears it and makes it its own, to be removed
    // when it closes. A reader cannot tell such a block from that of a host that takes no
    // locks, so it takes it as it is.
    const bool leftOver = role == Role::Owner && !m_created && !heldElsewhere();
    if (leftOver)
        m_created = true;
    m_writable = role == Role::Owner || m_created;

    bool usable = true;
    if (m_writable && (info.st_mode & 077) != 0)
        usable = fchmod(m_fd, S_IRUSR | S_IWUSR) == 0;
    // The creator sizes its block; an owner also grows one left too short.
    if (usable && m_writable && size_t(info.st_size) < size && ftruncate(m_fd, off_t(size)) == 0)
        info.st_size = off_t(size);
    // A block shorter than ours cannot be mapped whole: touching its tail would fault.
    void *data = MAP_FAILED;
    if (usable && size_t(info.st_size) >= size)
        data = mmap(nullptr, size, m_writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, m_fd, 0);
    if (data == MAP_FAILED)
        fail("Error Mapping the memory file");
    m_data = data;
    m_size = size;
    if (leftOver)
        std::memset(m_data, 0, m_size);
}

bool SharedBlock::lockFor(int milliseconds)
{
    if (m_fd < 0)
        return false;
    QElapsedTimer waited;
    waited.start();
    while (!setLock(m_fd, F_OFD_SETLK, F_WRLCK, ContentsLockByte)) {
        if ((errno != EAGAIN && errno != EACCES) || waited.elapsed() > milliseconds)
            return false;
        QThread::msleep(2);
    }
    return true;
}

void SharedBlock::lock()
{
    if (m_role != Role::Owner)
        throw std::logic_error("only the block's owner locks its contents");
    if (!lockFor(ContentsLockWaitMs))
        throw std::runtime_error("Error creating or open memory mapped file: "
                                 + QString::fromLocal8Bit(m_name).toStdString() + " is held by another process");
}

void SharedBlock::unlock() noexcept
{
    if (m_fd >= 0 && m_role == Role::Owner)
        setLock(m_fd, F_OFD_SETLK, F_UNLCK, ContentsLockByte);
}

bool SharedBlock::heldElsewhere() const
{
    if (m_fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = HoldLockByte;
    probe.l_len = 1;
    if (fcntl(m_fd, F_OFD_GETLK, &probe) != 0)
        return true;
    return probe.l_type != F_UNLCK;
}

void SharedBlock::close() noexcept
{
    if (m_data)
        munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
    if (m_fd >= 0) {
        // An owner's block goes with its last holder, a reader's only when the reader made it.
        // Only the last holder gets the hold exclusively; an open that found the block
        // meanwhile notices the removal once it holds it, and looks again. A block already
        // removed leaves its name to whatever was made under it since. The own hold is dropped
        // before asking: two last holders that each asked while still holding would both be
        // refused, and the block would stay behind.
        struct stat info {};
        if (m_held && (m_role == Role::Owner || m_created) && setLock(m_fd, F_OFD_SETLK, F_UNLCK, HoldLockByte)
            && setLock(m_fd, F_OFD_SETLK, F_WRLCK, HoldLockByte)
            && fstat(m_fd, &info) == 0 && info.st_nlink > 0)
            shm_unlink(m_name.constData());
        // Closing drops this open's locks too.
        ::close(m_fd);
    }
    m_fd = -1;
    m_held = false;
    m_created = false;
    m_writable = false;
}

QByteArray SharedBlock::bytes(size_t offset, size_t width) const
{
    if (!m_data || offset + width > m_size)
        return {};
    return QByteArray(static_cast<const char *>(m_data) + offset, qsizetype(width));
}
