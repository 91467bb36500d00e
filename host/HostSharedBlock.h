#pragma once
#include "os/SharedBlock.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The host's side of the named block the plug-in reads its database alias and password
// from. The host creates it (owner-only: it holds a password) and fills it before loading
// the plug-in; the last host to close the block removes it.
//
// The block comes open and locked against other hosts, with a left-over of an ended process
// cleared. Once the plug-in has read it, the host blanks the secret field and unlocks it
// (handOver); another host then gets its turn. The plug-in itself never writes the block.
class HostSharedBlock {
public:
    HostSharedBlock() = default;
    ~HostSharedBlock();
    HostSharedBlock(const HostSharedBlock &) = delete;
    HostSharedBlock &operator=(const HostSharedBlock &) = delete;

    // Opens or creates the block, maps and locks it; false with a message on failure. A
    // block of another user is refused, a left-over of an ended process cleared.
    bool open(const QByteArray &name, size_t size, QString *error);
    void close() noexcept;

    // Takes the block back, to fill it again for another load of the plug-in; false with a
    // message when another host keeps it too long.
    bool lock(QString *error);

    // Writes a text field, encoded in the host's code page and padded with spaces. False
    // when the encoded text is wider than the field; the field is left as it was then.
    bool writeText(size_t offset, size_t width, const QString &text);
    // Overwrites a field with spaces.
    void clear(size_t offset, size_t width);

    // The field that holds the password. Blanked as soon as the plug-in says, through the
    // host's read hook, that it has read the block, and in any case by handOver().
    void setSecretField(size_t offset, size_t width);
    // Once the plug-in's load has returned, whatever it got to do: the secret field is
    // blanked and other hosts may have the block.
    void handOver() noexcept;

    bool created() const { return m_block.created(); }
    uint8_t *data() const { return m_block.data(); }

    // What the read hook does: blanks the secret field of the block handed to a plug-in now.
    static void pluginHasRead() noexcept;

private:
    SharedBlock m_block;
    size_t m_secretOffset = 0;
    size_t m_secretWidth = 0;
};

// A text in the host's code page, GB18030 (a superset of GB2312 and GBK).
QByteArray encodeHostText(const QString &text);
