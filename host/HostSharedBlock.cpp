/*
 * Fills fixed-width text fields of a shared memory block for a plug-in and blanks the secret one
 * once it has been read. open() and lock() publish the object in g_loading, because the exported
 * hook gets no argument to find it by; handOver() and close() withdraw it. The order is open(),
 * writeText(), setSecretField(), the plug-in's load, handOver(); lock() starts another round.
 */
#include "host/HostSharedBlock.h"

#include "os/HostCodePage.h"

#include <QFile>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace {

// The block whose plug-in is loading: the one that is locked, of this process's one host.
std::atomic<HostSharedBlock *> g_loading{nullptr};

} // namespace

// The plug-in looks this up in the program once it has read the block (its name is the
// contract's HostBlockReadHook); the program's link exports it.
extern "C" __attribute__((visibility("default"))) void TervaloHostBlockRead() { HostSharedBlock::pluginHasRead(); }

QByteArray encodeHostText(const QString &text) { return EncodeHostCodePage(text); }

HostSharedBlock::~HostSharedBlock() { close(); }

bool HostSharedBlock::open(const QByteArray &name, size_t size, QString *error)
{
    try {
        m_block.open(QFile::decodeName(name), size, SharedBlock::Role::Owner);
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
        return false;
    }
    g_loading = this;
    return true;
}

bool HostSharedBlock::lock(QString *error)
{
    try {
        m_block.lock();
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
        return false;
    }
    g_loading = this;
    return true;
}

void HostSharedBlock::close() noexcept
{
    HostSharedBlock *self = this;
    // Withdraws only this object's own registration. The local copy is needed because a failed
    // exchange overwrites its first argument with the pointer it found.
    g_loading.compare_exchange_strong(self, nullptr);
    m_block.close();
}

bool HostSharedBlock::writeText(size_t offset, size_t width, const QString &text)
{
    if (!m_block.isOpen() || offset + width > m_block.size())
        return false;
    const QByteArray bytes = encodeHostText(text);
    // The width counts encoded bytes, not characters: "宋体" fills four. Checking before the memset
    // keeps the old field when the text is refused.
    if (size_t(bytes.size()) > width)
        return false;
    std::memset(data() + offset, ' ', width);
    std::memcpy(data() + offset, bytes.constData(), size_t(bytes.size()));
    return true;
}

void HostSharedBlock::clear(size_t offset, size_t width)
{
    if (m_block.isOpen() && offset + width <= m_block.size())
        std::memset(data() + offset, ' ', width);
}

void HostSharedBlock::setSecretField(size_t offset, size_t width)
{
    m_secretOffset = offset;
    m_secretWidth = width;
}

void HostSharedBlock::handOver() noexcept
{
    // Blanked while still locked, so the next host to get the lock cannot find the secret.
    if (m_secretWidth > 0)
        clear(m_secretOffset, m_secretWidth);
    HostSharedBlock *self = this;
    g_loading.compare_exchange_strong(self, nullptr);
    m_block.unlock();
}

void HostSharedBlock::pluginHasRead() noexcept
{
    HostSharedBlock *block = g_loading.load();
    if (block && block->m_secretWidth > 0)
        block->clear(block->m_secretOffset, block->m_secretWidth);
}
