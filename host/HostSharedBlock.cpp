/*
 * Gives the host its view of a SharedBlock: exceptions become false with a message, and text goes
 * into fixed-width fields that are checked against the block's size.
 */
#include "host/HostSharedBlock.h"

#include "platform/HostCodePage.h"

#include <QFile>

#include <cstring>
#include <stdexcept>

QByteArray encodeHostText(const QString &text) { return EncodeHostCodePage(text); }

bool HostSharedBlock::open(const QByteArray &name, size_t size, QString *error)
{
    try {
        m_block.open(QFile::decodeName(name), size, SharedBlock::Role::Owner);
        return true;
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
        return false;
    }
}

bool HostSharedBlock::lock(QString *error)
{
    try {
        m_block.lock();
        return true;
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
        return false;
    }
}

bool HostSharedBlock::writeText(size_t offset, size_t width, const QString &text)
{
    if (!m_block.isOpen() || offset + width > m_block.size())
        return false;
    const QByteArray bytes = encodeHostText(text);
    // The width counts encoded bytes, not characters: two common Chinese characters take 4 bytes
    // and do not fit a width of 3.
    if (size_t(bytes.size()) > width)
        return false;
    // Blanking first removes the tail of a longer old text: "AB" over "WXYZ" leaves "AB" and two
    // spaces.
    std::memset(data() + offset, ' ', width);
    std::memcpy(data() + offset, bytes.constData(), size_t(bytes.size()));
    return true;
}

void HostSharedBlock::clear(size_t offset, size_t width)
{
    // A closed block or a field reaching past its end is silently left alone.
    if (m_block.isOpen() && offset + width <= m_block.size())
        std::memset(data() + offset, ' ', width);
}
