#pragma once
#include "platform/SharedBlock.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The host's side of the named block the plug-in reads its database alias and password
// from. The host creates it (owner-only: it holds a password) and fills it before loading
// the plug-in; the last process to close the block removes it.
//
// The block comes open and locked against other hosts. The plug-in, loaded into this
// process, reads it, blanks the password and unlocks it; another host then gets its turn.
class HostSharedBlock {
public:
    // Opens or creates the block, maps and locks it; false with a message on failure. A
    // block of another user is refused, a left-over of an ended process cleared.
    bool open(const QByteArray &name, size_t size, QString *error);
    void close() noexcept { m_block.close(); }

    // The block's lock, to change it again once the plug-in has had it; false with a
    // message when another host keeps it too long.
    bool lock(QString *error);
    void unlock() noexcept { m_block.unlock(); }

    // Writes a text field, encoded in the host's code page and padded with spaces. False
    // when the encoded text is wider than the field; the field is left as it was then.
    bool writeText(size_t offset, size_t width, const QString &text);
    // Overwrites a field with spaces.
    void clear(size_t offset, size_t width);

    bool created() const { return m_block.created(); }
    uint8_t *data() const { return m_block.data(); }

private:
    SharedBlock m_block;
};

// A text in the host's code page, GB18030 (a superset of GB2312 and GBK).
QByteArray encodeHostText(const QString &text);
