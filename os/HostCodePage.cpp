/*
 * Converts text to and from GB18030 through iconv, with UTF-8 as the form in between. A null
 * result from convert() means failure and selects the fallback: UTF-8 bytes when encoding, Latin-1
 * when decoding.
 */
#include "os/HostCodePage.h"

#include <iconv.h>

namespace {

// Converts all of input, or gives a null array when iconv cannot.
QByteArray convert(const char *to, const char *from, const QByteArray &input)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == iconv_t(-1))
        return {};
    // Neither direction takes more than four bytes per character.
    QByteArray output(input.size() * 4 + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = size_t(input.size());
    char *out = output.data();
    size_t outLeft = size_t(output.size());
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    // One invalid sequence rejects the whole input; no partly converted text is returned.
    if (result == size_t(-1))
        return {};
    // outLeft is the unused room: "AB" gets 12 bytes, leaves 10 and is cut to 2.
    output.truncate(output.size() - qsizetype(outLeft));
    return output;
}

} // namespace

QByteArray EncodeHostCodePage(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    const QByteArray encoded = convert("GB18030", "UTF-8", utf8);
    return encoded.isNull() ? utf8 : encoded;
}

QString DecodeHostCodePage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    const QByteArray utf8 = convert("UTF-8", "GB18030", bytes);
    return utf8.isNull() ? QString::fromLatin1(bytes) : QString::fromUtf8(utf8);
}
