#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// A named block of memory shared between processes, mapped for as long as the object
// lives. The last process to close it removes it, as Windows drops a mapping that nobody
// holds any more.
//
// The name is fixed and machine-wide, so two writers can meet: the contents lock keeps a
// writer and its reader together. A host opens the block (the lock is then held), fills it
// and loads its plug-in, which opens the block in the same process, reads it and unlocks;
// another host waits for the lock before it writes. The lock belongs to the process, so the
// plug-in's unlock is the host's too: the host never waits for its own plug-in.
class SharedBlock {
public:
    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(const SharedBlock &) = delete;
    SharedBlock &operator=(const SharedBlock &) = delete;

    // A reader takes the block as it finds it. The block's owner, the host that fills it,
    // also grows a block left too short and takes back rights that others were given.
    enum class Role { Reader, Owner };

    // Opens the block, or creates it zero-filled (readable and writable by the owner only:
    // it holds a password), and returns with the contents locked. A block of another user is
    // refused; a block that no other process holds is a left-over of one that ended without
    // closing it, and is cleared and taken over as if created. Raises std::runtime_error with
    // the messages the host knows.
    void open(const QString &name, size_t size, Role role = Role::Reader);
    void close() noexcept;

    // The contents lock, for a process to write or read the block whole. Waits a few
    // seconds for another process to finish, then raises std::runtime_error.
    void lock();
    void unlock() noexcept;

    bool isOpen() const { return m_data != nullptr; }
    // Created by this object, or taken over as a left-over.
    bool created() const { return m_created; }
    size_t size() const { return m_size; }
    uint8_t *data() const { return static_cast<uint8_t *>(m_data); }
    // The bytes of a fixed-width field.
    QByteArray bytes(size_t offset, size_t width) const;

    // Whether another open of the block, in this or another process, holds it now.
    bool heldElsewhere() const;

private:
    void openOnce(size_t size, Role role, bool *vanished);
    bool lockFor(int milliseconds);
    [[noreturn]] void fail(const char *message, const QString &reason = QString());

    QByteArray m_name;
    int m_fd = -1;
    void *m_data = nullptr;
    size_t m_size = 0;
    bool m_held = false;
    bool m_created = false;
};
