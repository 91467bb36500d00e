/*
 * Takes the host's password and alias from a named shared block and turns them into text. All
 * calls share one function-local block, which LibraryStartUp opens before anything is read. Each
 * field is cut out by offset and width, trimmed, then decoded.
 */
#include "contracts/HostBlock.h"

#include "os/DynamicLibrary.h"
#include "os/HostCodePage.h"
#include "os/SharedBlock.h"

#include <cstring>

namespace {

SharedBlock &block()
{
    static SharedBlock instance;
    return instance;
}

} // namespace

bool OpenSharedBlock()
{
    SharedBlock &shared = block();
    shared.open(QString::fromLatin1(SharedBlockName), SharedBlockSize, SharedBlock::Role::Reader);
    // The host's value is the host's; only a block of our own starts with a known one.
    if (shared.created()) {
        const uint32_t zero = 0;
        std::memcpy(shared.data() + HostValueOffset, &zero, sizeof zero);
    }
    return true;
}

void CloseSharedBlock() noexcept { block().close(); }

HostConnectionData ReadConnectionData()
{
    HostConnectionData data;
    data.password = SharedBlockText(PasswordOffset, PasswordWidth);
    data.alias = SharedBlockText(AliasOffset, AliasWidth);
    using ReadHook = void (*)();
    // Skipped when the program has no such symbol; both texts are decoded before the hook runs.
    if (auto hook = reinterpret_cast<ReadHook>(DynamicLibrary::programSymbol(HostBlockReadHook)))
        hook();
    return data;
}

QByteArray TrimBlockBytes(const QByteArray &bytes)
{
    qsizetype first = 0, last = bytes.size();
    // Unsigned, so that bytes from 128 up do not count as negative and get trimmed: hex 20 C4 41
    // 00 becomes C4 41, and all blanks or zeros become empty.
    while (first < last && uint8_t(bytes[first]) <= 32)
        ++first;
    while (last > first && uint8_t(bytes[last - 1]) <= 32)
        --last;
    return bytes.mid(first, last - first);
}

QString DecodeHostText(const QByteArray &bytes) { return DecodeHostCodePage(bytes); }

QString SharedBlockText(size_t offset, size_t width)
{
    return DecodeHostText(TrimBlockBytes(block().bytes(offset, width)));
}
