#include "host/HostSharedBlock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QByteArray encodeHostText(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    iconv_t converter = iconv_open("GB18030", "UTF-8");
    if (converter == iconv_t(-1))
        return utf8;
    // GB18030 takes at most four bytes for a character, as UTF-8 does.
    QByteArray output(utf8.size() + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char *out = output.data();
    size_t outLeft = size_t(output.size());
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == size_t(-1))
        return utf8;
    output.truncate(output.size() - qsizetype(outLeft));
    return output;
}

HostSharedBlock::~HostSharedBlock() { close(); }

bool HostSharedBlock::open(const QByteArray &name, size_t size, QString *error)
{
    close();
    m_created = false;
    int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        m_created = true;
    } else if (errno == EEXIST) {
        fd = shm_open(name.constData(), O_RDWR, 0600);
    }
    if (fd < 0) {
        *error = systemError("cannot open the shared block");
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        *error = systemError("cannot inspect the shared block");
        ::close(fd);
        return false;
    }
    // A block left by an earlier run may have wider rights; the password goes in next.
    if ((info.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
        *error = systemError("cannot restrict the shared block");
        ::close(fd);
        return false;
    }
    if (size_t(info.st_size) < size && ftruncate(fd, off_t(size)) != 0) {
        *error = systemError("cannot size the shared block");
        ::close(fd);
        if (m_created)
            shm_unlink(name.constData());
        return false;
    }
    void *data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        *error = systemError("cannot map the shared block");
        ::close(fd);
        if (m_created)
            shm_unlink(name.constData());
        return false;
    }
    m_name = name;
    m_fd = fd;
    m_data = data;
    m_size = size;
    return true;
}

void HostSharedBlock::close() noexcept
{
    if (m_data)
        munmap(m_data, m_size);
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_created && !m_name.isEmpty())
        shm_unlink(m_name.constData());
    m_data = nullptr;
    m_fd = -1;
    m_size = 0;
    m_created = false;
    m_name.clear();
}

bool HostSharedBlock::writeText(size_t offset, size_t width, const QString &text)
{
    if (!m_data || offset + width > m_size)
        return false;
    const QByteArray bytes = encodeHostText(text);
    if (size_t(bytes.size()) > width)
        return false;
    std::memset(data() + offset, ' ', width);
    std::memcpy(data() + offset, bytes.constData(), size_t(bytes.size()));
    return true;
}

void HostSharedBlock::clear(size_t offset, size_t width)
{
    if (m_data && offset + width <= m_size)
        std::memset(data() + offset, ' ', width);
}
