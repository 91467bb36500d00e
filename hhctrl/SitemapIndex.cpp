/*
 * Turns the HTML of a help sitemap into a flat list of entries and searches it by keyword. parse()
 * walks the list tags and objects in document order with regular expressions, keeping the nesting
 * only as a level number in each entry. find() looks for whole keywords and nearest() for a
 * beginning; both ignore case and return a position in that list, or -1.
 */
#include "hhctrl/SitemapIndex.h"

#include <QRegularExpression>

namespace {

QString fromCodePoint(uint code)
{
    // toUInt() gives 0 for a number too large for it, so an overflowing reference also ends up as
    // the replacement character.
    const char32_t character = (code == 0 || code > 0x10FFFF) ? U'\uFFFD' : char32_t(code);
    return QString::fromUcs4(&character, 1);
}

QString decodeEntities(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    // The text is scanned once and replacements are not scanned again, so "&amp;lt;" becomes
    // "&lt;" and not "<". A name not handled below is copied unchanged: "A&amp;B &foo;" gives "A&B
    // &foo;".
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);"));
    QString result;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        bool known = true;
        QString replacement;
        // The hexadecimal form must be tested before the plain "#": "#x41" gives 0x41, the letter
        // A, whereas the decimal branch would fail on "x41" and give the replacement character.
        if (name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive))
            replacement = fromCodePoint(name.mid(2).toUInt(nullptr, 16));
        else if (name.startsWith(QLatin1Char('#')))
            replacement = fromCodePoint(name.mid(1).toUInt());
        else if (name == QLatin1String("amp"))
            replacement = QStringLiteral("&");
        else if (name == QLatin1String("lt"))
            replacement = QStringLiteral("<");
        else if (name == QLatin1String("gt"))
            replacement = QStringLiteral(">");
        else if (name == QLatin1String("quot"))
            replacement = QStringLiteral("\"");
        else if (name == QLatin1String("apos"))
            replacement = QStringLiteral("'");
        else if (name == QLatin1String("nbsp"))
            replacement = QString(QChar(0xA0));
        else
            known = false;
        result += known ? replacement : match.captured(0);
        last = match.capturedEnd();
    }
    result += text.mid(last);
    return result;
}

} // namespace

SitemapIndex SitemapIndex::parse(const QString &sitemap)
{
    // The sitemap nests lists; each OBJECT of type text/sitemap is one entry, its first
    // Name parameter the keyword and every Local parameter a topic.
    static const QRegularExpression token(
        QStringLiteral("(<ul\\b[^>]*>)|(</ul\\s*>)|<object\\b([^>]*)>(.*?)</object\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression param(QStringLiteral("<param\\b([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(QStringLiteral("([a-zA-Z]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"));

    SitemapIndex index;
    int depth = 0;
    for (auto it = token.globalMatch(sitemap); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength(1)) {
            ++depth;
            continue;
        }
        if (match.capturedLength(2)) {
            // Surplus closing tags stop at 0, so they cannot push the levels of later entries
            // below zero.
            depth = qMax(0, depth - 1);
            continue;
        }
        if (!match.captured(3).contains(QLatin1String("text/sitemap"), Qt::CaseInsensitive))
            continue;
        Entry entry;
        // Entries of the outermost list, at depth 1, get level 0, as do entries outside any list.
        // An entry in a list nested once more gets level 1.
        entry.level = qMax(0, depth - 1);
        bool named = false;
        for (auto p = param.globalMatch(match.captured(4)); p.hasNext();) {
            // Both attributes are gathered before either is used, since a param tag may give value
            // ahead of name.
            QString name;
            QString value;
            const QString attributes = p.next().captured(1);
            for (auto a = attribute.globalMatch(attributes); a.hasNext();) {
                const QRegularExpressionMatch attr = a.next();
                // The groups stand for the double-quoted, single-quoted and bare forms. Only one
                // can take part in a match and the others are empty, so joining them gives the
                // value.
                const QString text = attr.captured(2) + attr.captured(3) + attr.captured(4);
                if (attr.captured(1).compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
                    name = text;
                else if (attr.captured(1).compare(QLatin1String("value"), Qt::CaseInsensitive) == 0)
                    value = decodeEntities(text);
            }
            if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 && !named) {
                entry.keyword = value.trimmed();
                named = true;
            } else if (name.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0 && !value.isEmpty()) {
                entry.topics.append(value);
            }
        }
        // An object without a keyword is dropped along with its topics. Entries nested below it
        // keep the level they have in the sitemap.
        if (!entry.keyword.isEmpty())
            index.m_entries.push_back(std::move(entry));
    }
    return index;
}

int SitemapIndex::find(const QString &keywords) const
{
    // The order of the wanted keywords goes before the order of the entries: "b;a" returns the
    // entry for b even when a stands earlier in the index. Among entries with equal keywords the
    // first wins.
    const QStringList wanted = keywords.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &keyword : wanted) {
        const QString trimmed = keyword.trimmed();
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].keyword.compare(trimmed, Qt::CaseInsensitive) == 0)
                return int(i);
        }
    }
    return -1;
}

int SitemapIndex::nearest(const QString &text) const
{
    const QString wanted = text.trimmed();
    // Every keyword starts with the empty string, so without this check a blank search line would
    // choose the first entry.
    if (wanted.isEmpty())
        return -1;
    // The first entry in sitemap order wins, not the closest in the alphabet: with "Options"
    // listed before "Open", the text "op" finds "Options".
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].keyword.startsWith(wanted, Qt::CaseInsensitive))
            return int(i);
    }
    return -1;
}
