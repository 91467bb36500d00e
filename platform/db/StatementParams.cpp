/*
 * Copies a statement in one left-to-right pass, letting quoted text, comments and casts through
 * whole and collecting the remaining :name parameters.
 */
#include "platform/db/StatementParams.h"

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
            // An unclosed literal runs to the end, so no parameter is found after it.
            const qsizetype end = close < 0 ? n : close + 1;
            result.text += QStringView(statement).mid(i, end - i);
            i = end;
        } else if (c == u'-' && i + 1 < n && statement[i + 1] == u'-') {
            const qsizetype lineEnd = statement.indexOf(u'\n', i);
            const qsizetype end = lineEnd < 0 ? n : lineEnd;
            result.text += QStringView(statement).mid(i, end - i);
            i = end;
        } else if (c == u'/' && i + 1 < n && statement[i + 1] == u'*') {
            const qsizetype close = statement.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype end = close < 0 ? n : close + 2;
            result.text += QStringView(statement).mid(i, end - i);
            i = end;
        } else if (c == u':' && i + 1 < n && statement[i + 1] == u':') {
            // Both colons go together: in x::int the second one alone, with no name character
            // before it, would start a parameter "int".
            result.text += QStringLiteral("::");
            i += 2;
        } else if (c == u':' && i + 1 < n && isNameChar(statement[i + 1])
                   && (i == 0 || !isNameChar(statement[i - 1]))) {
            // For "a=:id", i is 2 and end stops at 5, so mid(3, 2) gives "id"; the colon in
            // "12:30" follows a name character and is copied instead.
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
