#include "output/ShortDate.h"

QString shortDateFormat(const QLocale &locale)
{
    // A system without a locale of its own (C, POSIX, C.UTF-8) has a short date that spells
    // the month in English, which has no place in a Chinese report: the ISO form stands in.
    if (locale.language() == QLocale::C)
        return QStringLiteral("yyyy-MM-dd");
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // Every run of year letters outside quoted text becomes four; quoted text is literal.
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        if (!quoted && c == u'y') {
            while (i < format.size() && format.at(i) == u'y')
                ++i;
            result += QStringLiteral("yyyy");
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

QString shortDateText(const QDate &date) { return QLocale::system().toString(date, shortDateFormat()); }
