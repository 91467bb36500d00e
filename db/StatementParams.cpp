/*
 * Rewrites SQL text in two independent left-to-right scans. Each looks at the character at i,
 * copies stretches whose content must not be interpreted as they stand, and moves i past them.
 * toPositional() turns named parameters into question marks and collects their names, while
 * withSingleQuotedConstants() requotes double-quoted constants.
 */
#include "db/StatementParams.h"

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

PositionalStatement toPositional(const QString &statement)
{
    PositionalStatement result;
    result.text.reserve(statement.size());
    const qsizetype n = statement.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = statement[i];
        if (c == u'\'' || c == u'"') {
            // A doubled quote inside a literal ends it and opens it again: the same text.
            const qsizetype close = statement.indexOf(c, i + 1);
            // An unclosed literal runs to the end of the text, so no parameter is found after it.
            const qsizetype end = close < 0 ? n : close + 1;
            result.text += QStringView(statement).mid(i, end - i);
            i = end;
        } else if (c == u'-' && i + 1 < n && statement[i + 1] == u'-') {
            const qsizetype lineEnd = statement.indexOf(u'\n', i);
            // The line break is left for the next turn, which copies it as an ordinary character.
            const qsizetype end = lineEnd < 0 ? n : lineEnd;
            result.text += QStringView(statement).mid(i, end - i);
            i = end;
        } else if (c == u'/' && i + 1 < n && statement[i + 1] == u'*') {
            const qsizetype close = statement.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype end = close < 0 ? n : close + 2;
            result.text += QStringView(statement).mid(i, end - i);
            i = end;
        } else if (c == u':' && i + 1 < n && statement[i + 1] == u':') {
            // Both colons go at once; taken singly, the second one in "x::int" would start a
            // parameter named int.
            result.text += QStringLiteral("::");
            i += 2;
        } else if (c == u':' && i + 1 < n && isNameChar(statement[i + 1])
                   && (i == 0 || !isNameChar(statement[i - 1]))) {
            // "a = :id" becomes "a = ?" with the name id, but the colon in 12:30 follows a name
            // character and stays.
            qsizetype end = i + 1;
            while (end < n && isNameChar(statement[end]))
                ++end;
            result.names << statement.mid(i + 1, end - i - 1);
            result.text += u'?';
            i = end;
        } else {
            result.text += c;
            ++i;
        }
    }
    return result;
}

QString withSingleQuotedConstants(const QString &statement)
{
    QString result;
    result.reserve(statement.size() + 8);
    const qsizetype n = statement.size();
    qsizetype i = 0;
    // Copies up to and including the end marker, or to the end of the text.
    const auto copyThrough = [&](qsizetype from, qsizetype endMarker, qsizetype markerLength) {
        const qsizetype end = endMarker < 0 ? n : endMarker + markerLength;
        result += QStringView(statement).mid(from, end - from);
        i = end;
    };
    while (i < n) {
        const QChar c = statement[i];
        if (c == u'\'') {
            // A doubled quote inside ends the constant and opens it again: copied alike.
            copyThrough(i, statement.indexOf(c, i + 1), 1);
        } else if (c == u'[') {
            copyThrough(i, statement.indexOf(u']', i + 1), 1);
        } else if (c == u'-' && i + 1 < n && statement[i + 1] == u'-') {
            const qsizetype lineEnd = statement.indexOf(u'\n', i);
            copyThrough(i, lineEnd, 0);
        } else if (c == u'/' && i + 1 < n && statement[i + 1] == u'*') {
            copyThrough(i, statement.indexOf(QStringLiteral("*/"), i + 2), 2);
        } else if (c == u'"') {
            // Built apart from the result, with i still at the opening quote, so that an unclosed
            // constant can be dropped and its source copied instead. "it's ""x""" becomes 'it''s
            // "x"'.
            QString constant(1, u'\'');
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                const QChar d = statement[j];
                if (d == u'"') {
                    if (j + 1 < n && statement[j + 1] == u'"') {
                        constant += u'"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    closed = true;
                    break;
                }
                if (d == u'\'')
                    constant += u'\'';
                constant += d;
                ++j;
            }
            // An unclosed one stays as it is, for the server to refuse.
            if (!closed) {
                // The -1 stands for a missing end marker: everything from the opening quote on is
                // copied unchanged.
                copyThrough(i, -1, 0);
                break;
            }
            result += constant + u'\'';
            i = j;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}
