/*
 * Turns a named range of days into its menu caption, its command-line word and its two dates, and
 * a word back into its preset. One table, Names, serves the list, the caption and both directions
 * of the word, and its row order is the order of the list. The dates are worked out apart from it
 * in periodOfPreset, so a new preset needs a row in the table and a case in that switch.
 */
#include "report/PeriodPresets.h"

namespace {

struct PresetNames {
    PeriodPreset preset;
    const char *caption;
    const char *word;
};

constexpr PresetNames Names[] = {
    {PeriodPreset::Today, "今天", "today"},
    {PeriodPreset::Yesterday, "昨天", "yesterday"},
    {PeriodPreset::ThisWeek, "本周", "this-week"},
    {PeriodPreset::LastWeek, "上周", "last-week"},
    {PeriodPreset::ThisMonth, "本月", "this-month"},
    {PeriodPreset::LastMonth, "上月", "last-month"},
    {PeriodPreset::ThisQuarter, "本季度", "this-quarter"},
    {PeriodPreset::ThisYear, "本年", "this-year"},
    {PeriodPreset::Last7Days, "最近7天", "last-7-days"},
    {PeriodPreset::Last30Days, "最近30天", "last-30-days"},
};

const PresetNames &namesOf(PeriodPreset preset)
{
    for (const PresetNames &names : Names)
        if (names.preset == preset)
            return names;
    // A preset without a row gets the first row's names, so the reference returned is valid for
    // any value.
    return Names[0];
}

} // namespace

QList<PeriodPreset> periodPresets()
{
    QList<PeriodPreset> presets;
    for (const PresetNames &names : Names)
        presets << names.preset;
    return presets;
}

QString periodPresetCaption(PeriodPreset preset) { return QString::fromUtf8(namesOf(preset).caption); }

QString periodPresetWord(PeriodPreset preset) { return QString::fromLatin1(namesOf(preset).word); }

std::optional<PeriodPreset> periodPresetOfWord(const QString &word)
{
    // " This-Week " thus finds the same preset as "this-week"; the table's words have to stay
    // lower case to be found.
    const QString wanted = word.trimmed().toLower();
    for (const PresetNames &names : Names)
        if (wanted == QLatin1String(names.word))
            return names.preset;
    return std::nullopt;
}

QPair<QDate, QDate> periodOfPreset(PeriodPreset preset, const QDate &today)
{
    // Wednesday, day 3, goes back 2 days; Sunday, day 7, goes back 6 and so closes its week
    // instead of beginning the next.
    const QDate monday = today.addDays(1 - today.dayOfWeek()); // Qt counts Monday as 1
    const QDate monthStart(today.year(), today.month(), 1);
    switch (preset) {
    case PeriodPreset::Today:
        return {today, today};
    case PeriodPreset::Yesterday:
        return {today.addDays(-1), today.addDays(-1)};
    case PeriodPreset::ThisWeek:
        return {monday, monday.addDays(6)};
    case PeriodPreset::LastWeek:
        return {monday.addDays(-7), monday.addDays(-1)};
    case PeriodPreset::ThisMonth:
        return {monthStart, monthStart.addMonths(1).addDays(-1)};
    case PeriodPreset::LastMonth:
        return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    case PeriodPreset::ThisQuarter: {
        // Integer division drops the month's place in its quarter: August gives (8 - 1) / 3 * 3 +
        // 1 = 7, July.
        const QDate quarterStart(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
        return {quarterStart, quarterStart.addMonths(3).addDays(-1)};
    }
    case PeriodPreset::ThisYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case PeriodPreset::Last7Days:
        // Today is itself one of the seven days, hence 6 back.
        return {today.addDays(-6), today};
    case PeriodPreset::Last30Days:
        return {today.addDays(-29), today};
    }
    return {today, today};
}
