/*
 * Gives the plugin its access to the host's shared memory through one SharedBlock that the
 * functions here share. OpenSharedBlock has to run before SharedBlockText, which takes a field's
 * bytes, trims them and only then decodes them.
 */
#include "plugin/HostBlock.h"

#include "platform/SharedBlock.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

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
    shared.open(QString::fromLatin1(SharedBlockName), SharedBlockSize);
    // Only a newly created block gets its last four bytes, 484 to 487, set to zero; in a block the
    // host made they keep their value.
    if (shared.created()) {
        const uint32_t zero = 0;
        std::memcpy(shared.data() + HostValueOffset, &zero, sizeof zero);
    }
    return true;
}

void CloseSharedBlock() noexcept { block().close(); }

QByteArray TrimBlockBytes(const QByteArray &bytes)
{
    qsizetype first = 0, last = bytes.size();
    // Without the cast, the bytes of Chinese characters, 128 and above, would be negative where
    // char is signed and be trimmed as blanks.
    while (first < last && uint8_t(bytes[first]) <= 32)
        ++first;
    while (last > first && uint8_t(bytes[last - 1]) <= 32)
        --last;
    return bytes.mid(first, last - first);
}

QString DecodeHostText(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    iconv_t converter = iconv_open("UTF-8", "GB18030");
    if (converter == iconv_t(-1))
        return QString::fromLatin1(bytes);
    // Four output bytes for each input byte, plus four: a 10-byte field gets 44. What iconv leaves
    // unused is cut off at the end.
    QByteArray output(bytes.size() * 4 + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *out = output.data();
    size_t outLeft = size_t(output.size());
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == size_t(-1))
        return QString::fromLatin1(bytes);
    output.truncate(output.size() - qsizetype(outLeft));
    return QString::fromUtf8(output);
}

QString SharedBlockText(size_t offset, size_t width)
{
    return DecodeHostText(TrimBlockBytes(block().bytes(offset, width)));
}
