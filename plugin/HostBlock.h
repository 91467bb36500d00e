#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>

// The host shared block "/ZorNewVirual": 488 bytes written by the host before it loads
// the library, holding the database password and alias.
inline constexpr const char *SharedBlockName = "/ZorNewVirual";
inline constexpr size_t SharedBlockSize = 488;
inline constexpr size_t PasswordOffset = 63, PasswordWidth = 10;
inline constexpr size_t AliasOffset = 73, AliasWidth = 30;
inline constexpr size_t HostValueOffset = 484;

// Maps the block, creating it when the host has not; raises std::runtime_error. The block
// stays locked against other hosts until ReadConnectionData has read it.
bool OpenSharedBlock();
void CloseSharedBlock() noexcept;

struct HostConnectionData {
    QString alias;
    QString password;
};
// Reads the alias and the password, then blanks the password in the block, so that it does
// not stay there while the connection is made, and lets other hosts at the block.
HostConnectionData ReadConnectionData();
// Lets other hosts at the block, also when start-up ended before reading it.
void ReleaseSharedBlock() noexcept;

// A text field of the block: all its bytes, without leading and trailing bytes of 32 or
// less, decoded from the host's Chinese code page.
QString SharedBlockText(size_t offset, size_t width);

// Removes leading and trailing bytes with a value of 32 or less.
QByteArray TrimBlockBytes(const QByteArray &bytes);
QString DecodeHostText(const QByteArray &bytes);
