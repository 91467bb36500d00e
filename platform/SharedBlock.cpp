/*
 * Maps a named POSIX shared memory object into the process and gives out copies of its bytes.
 * open() attaches to an existing object or creates one, checks its size and maps it, raising an
 * exception on failure. close() undoes this and also serves the destructor, reopening and a failed
 * mapping.
 */
#include "platform/SharedBlock.h"

#include <QFile>

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

SharedBlock::~SharedBlock() { close(); }

void SharedBlock::open(const QString &name, size_t size, Role role)
{
    close();
    m_name = QFile::encodeName(name);
    m_created = false;
    m_fd = shm_open(m_name.constData(), O_RDWR | O_CLOEXEC, 0);
    if (m_fd < 0 && errno == ENOENT) {
        m_created = true;
        m_fd = shm_open(m_name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        // A new object has length zero; ftruncate gives it its size, filled with zeros.
        if (m_fd >= 0 && ftruncate(m_fd, off_t(size)) != 0) {
            ::close(m_fd);
            shm_unlink(m_name.constData());
            m_fd = -1;
        }
    }
    if (m_fd < 0)
        throw std::runtime_error("Error creating or open memory mapped file");

    struct stat info {};
    bool usable = fstat(m_fd, &info) == 0;
    // The mask 077 covers group and others: a mode of 0644 leaves 044 and is cut back to 0600.
    if (usable && role == Role::Owner) {
        // A block left by an earlier run may be open to others; a password goes in next.
        if ((info.st_mode & 077) != 0)
            usable = fchmod(m_fd, S_IRUSR | S_IWUSR) == 0;
        if (usable && size_t(info.st_size) < size && ftruncate(m_fd, off_t(size)) == 0)
            info.st_size = off_t(size);
    }
    // A block shorter than ours cannot be mapped whole: touching its tail would fault.
    void *data = MAP_FAILED;
    if (usable && size_t(info.st_size) >= size)
        data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (data == MAP_FAILED) {
        close();
        throw std::runtime_error("Error Mapping the memory file");
    }
    m_data = data;
    m_size = size;
}

void SharedBlock::close() noexcept
{
    if (m_data)
        munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
    if (m_fd >= 0) {
        ::close(m_fd);
        if (m_created)
            shm_unlink(m_name.constData());
    }
    m_fd = -1;
    m_created = false;
}

// The result is a copy, so it outlives the mapping. In a 64-byte block, offset 60 with width 8
// would end at 68, which gives an empty result.
QByteArray SharedBlock::bytes(size_t offset, size_t width) const
{
    if (!m_data || offset + width > m_size)
        return {};
    return QByteArray(reinterpret_cast<const char *>(data()) + offset, qsizetype(width));
}
