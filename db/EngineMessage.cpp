#include "db/EngineMessage.h"

#include <QRegularExpression>
#include <QSqlError>

QString engineMessage(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

QString withoutSecret(const QString &message, const QString &secret)
{
    // The value of an attribute is braced (a "}" doubled inside), quoted, or runs to the end
    // of the attribute or the line: ODBC values may hold blanks, so a blank does not end one.
    static const QRegularExpression attribute(
        QStringLiteral(R"((?<![\w.])(?:pwd|password)\s*=\s*(?:\{(?:[^}]|\}\})*\}?|'(?:[^'\\]|\\.)*'?)"
                       R"(|"(?:[^"\\]|\\.)*"?|[^;\r\n]*)\s*;?)"),
        QRegularExpression::CaseInsensitiveOption);
    QString cleaned = message;
    cleaned.remove(attribute);
    if (secret.isEmpty())
        return cleaned;
    for (const QChar quote : {u'"', u'\''}) {
        const QString quotedSecret = quote + secret + quote;
        cleaned.replace(quotedSecret, quote + QStringLiteral("******") + quote);
    }
    return cleaned;
}
