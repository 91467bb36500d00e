/*
 * Reads a day, written as an ISO date or as a word relative to a given today, into a QDate, trying
 * each form in turn and giving nullopt when none fits.
 */
#include "report/ReportDate.h"

#include <QRegularExpression>

namespace {

constexpr int MaxDaysBack = 36600; // a century: enough for any report, far from QDate's limits

} // namespace

std::optional<QDate> parseReportDate(const QString &text, const QDate &today)
{
    static const QRegularExpression isoDay(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression daysBack(QStringLiteral("^today-(\\d{1,5})$"));
    const QString word = text.trimmed().toLower();

    if (const QRegularExpressionMatch m = isoDay.match(word); m.hasMatch()) {
        // The pattern checks digits only, so 2026-02-30 matches it and is turned away by
        // isValid().
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
    }
    if (word == u"today")
        return today;
    if (word == u"yesterday")
        return today.addDays(-1);
    if (const QRegularExpressionMatch m = daysBack.match(word); m.hasMatch()) {
        const int days = m.captured(1).toInt();
        // Five digits reach 99999, so the limit is checked here: today-36600 is read, today-36601
        // is not.
        if (days > MaxDaysBack)
            return std::nullopt;
        return today.addDays(-days);
    }
    // Stepping from the first avoids month lengths: for 2026-03-31, last-month-end is 2026-03-01
    // less one day, 2026-02-28.
    const QDate monthStart(today.year(), today.month(), 1);
    if (word == u"month-start")
        return monthStart;
    if (word == u"last-month-start")
        return monthStart.addMonths(-1);
    if (word == u"last-month-end")
        return monthStart.addDays(-1);
    if (word == u"year-start")
        return QDate(today.year(), 1, 1);
    return std::nullopt;
}

QString reportDateForms()
{
    return QStringLiteral("YYYY-MM-DD, today, yesterday, today-N, month-start, last-month-start, last-month-end, "
                          "year-start");
}
