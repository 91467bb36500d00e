/*
 * Lets a QTextBrowser show archive topics by giving them addresses of its own scheme. topicUrl()
 * builds such an address; once it is set as the source, the browser asks loadResource() for the
 * page, its pictures and its style sheets, and these come from the archive. An address of another
 * scheme gets an empty result.
 */
#include "hhctrl/ChmBrowser.h"

#include "hhctrl/ChmArchive.h"

#include <QImage>
#include <QStringDecoder>
#include <QTextDocument>

namespace {

const QString Scheme = QStringLiteral("chm");

QString decodeHtml(const QByteArray &bytes)
{
    // A topic names its code page in a meta element; one that names none is read as the
    // archive reads its other texts.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // decoderForHtml() falls back to UTF-8 when it detects nothing, so a valid decoder alone does
    // not show that the page named a code page.
    if (decoder.isValid() && bytes.contains("charset")) {
        QString text = decoder(bytes);
        if (!decoder.hasError())
            return text;
    }
    return ChmArchive::decodeText(bytes);
}

} // namespace

ChmBrowser::ChmBrowser(std::shared_ptr<const ChmArchive> archive, QWidget *parent)
    : QTextBrowser(parent), m_archive(std::move(archive))
{
    setOpenExternalLinks(false);
    setOpenLinks(true);
}

ChmBrowser::~ChmBrowser() = default;

QUrl ChmBrowser::topicUrl(const QString &path)
{
    QString local = path;
    QString fragment;
    // The fragment is split off because setPath() would take "#" as part of the path. "a.htm#s2"
    // gives path "/a.htm" and fragment "s2".
    const qsizetype hash = local.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        fragment = local.mid(hash + 1);
        local = local.left(hash);
    }
    QUrl url;
    url.setScheme(Scheme);
    url.setPath(local.startsWith(QLatin1Char('/')) ? local : QLatin1Char('/') + local);
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return url;
}

QString ChmBrowser::topicPath() const
{
    const QUrl url = source();
    return url.scheme() == Scheme ? url.path() : QString();
}

QVariant ChmBrowser::loadResource(int type, const QUrl &name)
{
    QUrl url = name;
    // Relative links count from the topic shown: "../img/x.png" in "/doc/a.htm" becomes
    // "/img/x.png". Before any topic is shown they count from the archive's root.
    if (url.isRelative())
        url = source().isValid() ? source().resolved(url) : topicUrl(url.path());
    if (url.scheme() != Scheme)
        return {};
    const std::optional<QByteArray> bytes = m_archive->read(url.path());
    if (!bytes)
        return {};
    if (type == QTextDocument::HtmlResource || type == QTextDocument::MarkdownResource)
        return decodeHtml(*bytes);
    if (type == QTextDocument::ImageResource)
        return QImage::fromData(*bytes);
    if (type == QTextDocument::StyleSheetResource)
        return ChmArchive::decodeText(*bytes);
    return *bytes;
}
