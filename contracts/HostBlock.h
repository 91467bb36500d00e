#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>

// The host shared block "/ZorNewVirual": 488 bytes written by the host before it loads
// the library, holding the database password and alias. The library reads a host's block
// and writes nothing into it.
inline constexpr const char *SharedBlockName = "/ZorNewVirual";
inline constexpr size_t SharedBlockSize = 488;
inline constexpr size_t PasswordOffset = 63, PasswordWidth = 10;
inline constexpr size_t AliasOffset = 73, AliasWidth = 30;
inline constexpr size_t HostValueOffset = 484;

// A host may export a function of this name (extern "C", no arguments, nothing returned):
// the library calls it once it has read the alias and password, before it connects, so
// that the host can blank the password in its block at once. Optional: without it the
// library works the same, and the host blanks the password when the load has returned.
inline constexpr const char *HostBlockReadHook = "TervaloHostBlockRead";

// Maps the block, creating it when the host has not; raises std::runtime_error.
bool OpenSharedBlock();
void CloseSharedBlock() noexcept;

struct HostConnectionData {
    QString alias;
    QString password;
};
// Reads the alias and the password, then tells the host through its read hook, if it has one.
HostConnectionData ReadConnectionData();

// A text field of the block: all its bytes, without leading and trailing bytes of 32 or
// less, decoded from the host's Chinese code page.
QString SharedBlockText(size_t offset, size_t width);

// Removes leading and trailing bytes with a value of 32 or less.
QByteArray TrimBlockBytes(const QByteArray &bytes);
QString DecodeHostText(const QByteArray &bytes);
