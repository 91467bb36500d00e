#pragma once
#include <QDate>
#include <QString>

#include <optional>

// A day as a scheduler writes it, so that a crontab line never needs editing:
//   YYYY-MM-DD         that day
//   today, yesterday   relative to `today`
//   today-N            N days before today (0 to 36600)
//   month-start        the first day of this month
//   last-month-start   the first day of the month before
//   last-month-end     the last day of the month before
//   year-start         the first of January of this year
// Anything else, a day that does not exist (2026-02-30) included, gives nullopt.
std::optional<QDate> parseReportDate(const QString &text, const QDate &today);

// The forms above, for --help.
QString reportDateForms();
