#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// A named block of memory shared between processes, mapped for as long as the object
// lives. A block this object created itself is removed again when it is closed, as an
// unreferenced Windows mapping would vanish.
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
    // it holds a password). Raises std::runtime_error with the messages the host knows.
    void open(const QString &name, size_t size, Role role = Role::Reader);
    void close() noexcept;

    bool isOpen() const { return m_data != nullptr; }
    bool created() const { return m_created; }
    size_t size() const { return m_size; }
    uint8_t *data() const { return static_cast<uint8_t *>(m_data); }
    // The bytes of a fixed-width field.
    QByteArray bytes(size_t offset, size_t width) const;

private:
    QByteArray m_name;
    int m_fd = -1;
    void *m_data = nullptr;
    size_t m_size = 0;
    bool m_created = false;
};
