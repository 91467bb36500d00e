#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// A named block of memory shared between processes, mapped for as long as the object lives.
//
// The block belongs to whoever fills it, the host. A reader (the plug-in) takes the block as
// it finds it: it maps an existing block read-only, writes nothing into it, never clears,
// grows or removes it; only a block that the reader had to create itself (there was none)
// is its own, and goes when it closes, unless another process holds it by then.
//
// The name is fixed and machine-wide, so two hosts can meet. Hosts that care agree on two
// advisory locks on bytes of the block's file (they guard, they cover no data); a host
// that takes neither still works as before:
// - the hold, a shared lock of each open of the block for as long as it is open. A block that
//   nobody holds is a left-over of a process that ended without closing it; the owner takes
//   it over, and the last owner to close a block removes it. Readers hold it too, so that a
//   block in use by a plug-in is never taken for a left-over.
// - the contents lock, exclusive, taken by an owner from writing the block until its plug-in
//   has read it; another owner waits for it before it writes. Readers never take it: the
//   plug-in reads while its own host holds it.
// Both are locks of the open file description, so closing the reader's descriptor never
// drops a lock of its host in the same process.
class SharedBlock {
public:
    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(const SharedBlock &) = delete;
    SharedBlock &operator=(const SharedBlock &) = delete;

    enum class Role { Reader, Owner };

    // Opens the block, or creates it zero-filled (readable and writable by its user only:
    // it holds a password). A block of another user is refused, and so is a block too short
    // for a reader to map. An owner comes back with the contents locked, having cleared and
    // taken over a left-over of its own user, and grown a block left too short. Raises
    // std::runtime_error with the messages the host knows.
    void open(const QString &name, size_t size, Role role = Role::Reader);
    void close() noexcept;

    // The contents lock (owners only). Waits a few seconds for another owner to finish, then
    // raises std::runtime_error.
    void lock();
    void unlock() noexcept;

    bool isOpen() const { return m_data != nullptr; }
    // Created by this object, or taken over by an owner as a left-over.
    bool created() const { return m_created; }
    // Whether data() may be written: an owner's block, or one this object created.
    bool writable() const { return m_writable; }
    size_t size() const { return m_size; }
    // Null unless writable(): a reader's view of a host's block is read-only.
    uint8_t *data() const { return m_writable ? static_cast<uint8_t *>(m_data) : nullptr; }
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
    Role m_role = Role::Reader;
    bool m_held = false;
    bool m_created = false;
    bool m_writable = false;
};
