/*
 * Reads objects out of a compiled help archive through chm_lib and interprets its settings record.
 * open() makes an object only when the library accepted the file, so the other methods use the
 * handle without checking it; the unique_ptr closes it at the end. The settings getters go through
 * systemEntry(), which reads and scans the record afresh at every call, and then decodeText().
 */
#include "hhctrl/ChmArchive.h"

#include <QFile>
#include <QStringDecoder>

#include <chm_lib.h>

#include <cstring>

namespace {

// Codes of the project settings in the archive's /#SYSTEM record.
enum SystemCode { ContentsCode = 0, IndexCode = 1, DefaultTopicCode = 2, TitleCode = 3 };

// Low byte first: the bytes 34 12 (hex) give 0x1234. The casts to quint8 keep bytes from 0x80 up
// from being sign-extended. The caller must make sure that at + 1 is inside the array.
quint16 readWord(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | (quint16(quint8(bytes[at + 1])) << 8));
}

int collectFile(chmFile *, chmUnitInfo *info, void *context)
{
    auto *names = static_cast<QStringList *>(context);
    // Paths ending in a slash are directories and are left out.
    const QString path = QString::fromUtf8(info->path);
    if (!path.endsWith(QLatin1Char('/')))
        names->append(path);
    return CHM_ENUMERATOR_CONTINUE;
}

} // namespace

void ChmArchive::Closer::operator()(chmFile *file) const
{
    if (file)
        chm_close(file);
}

ChmArchive::ChmArchive(QString fileName, chmFile *file) : m_fileName(std::move(fileName)), m_file(file) {}

ChmArchive::~ChmArchive() = default;

std::unique_ptr<ChmArchive> ChmArchive::open(const QString &fileName)
{
    chmFile *file = chm_open(QFile::encodeName(fileName).constData());
    if (!file)
        return nullptr;
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<ChmArchive>(new ChmArchive(fileName, file));
}

std::optional<QByteArray> ChmArchive::read(const QString &path) const
{
    QString full = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    chmUnitInfo info{};
    if (chm_resolve_object(m_file.get(), full.toUtf8().constData(), &info) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.length), Qt::Uninitialized);
    // An empty object is a success with no bytes, distinct from nullopt for one that is absent or
    // unreadable.
    if (info.length == 0)
        return bytes;
    const LONGINT64 got = chm_retrieve_object(m_file.get(), &info, reinterpret_cast<unsigned char *>(bytes.data()), 0,
                                              LONGINT64(info.length));
    // After a short read the rest of the buffer would be uninitialised memory, so it counts as a
    // failure.
    if (got != LONGINT64(info.length))
        return std::nullopt;
    return bytes;
}

QStringList ChmArchive::files() const
{
    QStringList names;
    chm_enumerate(m_file.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collectFile, &names);
    return names;
}

QByteArray ChmArchive::systemEntry(int code) const
{
    const std::optional<QByteArray> system = read(QStringLiteral("/#SYSTEM"));
    if (!system)
        return {};
    // A version word of four bytes, then records of a code, a length and that many bytes.
    const QByteArray &bytes = *system;
    // A record at offset 4 with length 5 has its header in bytes 4 to 7 and its data in 8 to 12;
    // the next one starts at 13. The loop condition guarantees four header bytes for both
    // readWord() calls.
    qsizetype at = 4;
    while (at + 4 <= bytes.size()) {
        const quint16 entryCode = readWord(bytes, at);
        const quint16 length = readWord(bytes, at + 2);
        at += 4;
        // A length reaching past the end means a truncated record, so the scan stops and the
        // setting counts as not given.
        if (at + length > bytes.size())
            break;
        if (entryCode == code) {
            QByteArray data = bytes.mid(at, length);
            const qsizetype zero = data.indexOf('\0');
            return zero >= 0 ? data.left(zero) : data;
        }
        at += length;
    }
    return {};
}

QString ChmArchive::decodeText(const QByteArray &bytes)
{
    // UTF-8 has to be tried first, as its decoder reports malformed input, while GB18030 would
    // turn much UTF-8 text into other characters. hasError() means something only after the
    // decoding.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    // Whether GB18030 is available depends on the Qt build. Latin-1 maps every byte to a
    // character, so some text is still returned.
    if (!gb.isValid())
        return QString::fromLatin1(bytes);
    return gb(bytes);
}

QString ChmArchive::systemPath(int code) const
{
    const QString path = decodeText(systemEntry(code));
    // "topic.htm" becomes "/topic.htm". Empty stays empty, because indexFile() and the viewer take
    // that as "not given".
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    return QLatin1Char('/') + path;
}

QString ChmArchive::indexFile() const
{
    const QString stored = systemPath(IndexCode);
    if (!stored.isEmpty())
        return stored;
    // Compilers that leave the setting out still ship the sitemap itself.
    for (const QString &name : files()) {
        if (name.endsWith(QLatin1String(".hhk"), Qt::CaseInsensitive))
            return name;
    }
    return {};
}

QString ChmArchive::contentsFile() const { return systemPath(ContentsCode); }

QString ChmArchive::defaultTopic() const { return systemPath(DefaultTopicCode); }

QString ChmArchive::title() const { return decodeText(systemEntry(TitleCode)); }
