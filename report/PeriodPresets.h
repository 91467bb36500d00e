#pragma once
// The ranges of days a user picks by name instead of by two dates (本月, 上周, ...), the
// same in the window's menu and on the command line. Weeks begin on Monday.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

enum class PeriodPreset {
    Today,
    Yesterday,
    ThisWeek,
    LastWeek,
    ThisMonth,
    LastMonth,
    ThisQuarter,
    ThisYear,
    Last7Days,
    Last30Days,
};

// Every preset, in the order the menu offers them.
QList<PeriodPreset> periodPresets();

// "本月" and the like, as the menu shows it.
QString periodPresetCaption(PeriodPreset preset);
// "this-month" and the like, as the command line takes it.
QString periodPresetWord(PeriodPreset preset);
std::optional<PeriodPreset> periodPresetOfWord(const QString &word);

// The first and last day of the preset's range around today. A week, month, quarter or year
// is the whole calendar unit that holds today, days still to come included (their documents
// are not there yet, and the printout names the unit as the calendar has it); the last 7 and
// 30 days end with today.
QPair<QDate, QDate> periodOfPreset(PeriodPreset preset, const QDate &today);
