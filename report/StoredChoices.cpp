/*
 * Keeps the analysis choices in an INI file of the user, the enumerations as words and the rest as
 * numbers, flags and text. loadAnalysisChoices and saveAnalysisChoices open the file, enter one
 * group and hand over to readAnalysisChoices and writeAnalysisChoices, which work on whatever
 * group is current and so need it entered first. Reading starts from a default AnalysisChoices and
 * overwrites it value by value, so a missing key leaves the default in place. The reader and the
 * writer name the same keys and have to change together.
 */
#include "report/StoredChoices.h"

#include <QSettings>

#include <algorithm>

#include <memory>

namespace {

const QString Group = QStringLiteral("analysis");

struct Named {
    const char *key;
    int value;
};

// The first entry doubles as the fallback of keyOf and valueOf, so "none" has to stay at the top.
// The words are what the file holds: renaming one makes a stored choice read back as "none".
const Named GroupingNames[] = {{"none", int(GroupKind::None)},
                               {"category", int(GroupKind::Category)},
                               {"supplier", int(GroupKind::Supplier)},
                               {"department", int(GroupKind::Department)}};
const Named ComparisonNames[] = {{"none", int(ComparisonKind::None)},
                                 {"yearBefore", int(ComparisonKind::YearBefore)},
                                 {"preceding", int(ComparisonKind::Preceding)},
                                 {"chosen", int(ComparisonKind::Chosen)}};

template <size_t N>
QString keyOf(const Named (&names)[N], int value)
{
    for (const Named &name : names)
        if (name.value == value)
            return QLatin1String(name.key);
    return QLatin1String(names[0].key);
}

template <size_t N>
int valueOf(const Named (&names)[N], const QString &key)
{
    for (const Named &name : names)
        if (key == QLatin1String(name.key))
            return name.value;
    // A missing key arrives here as an empty string, matches no entry and gives the first one.
    return names[0].value;
}

bool isMeasure(const QString &field)
{
    for (const AnalysisMeasure &measure : analysisMeasures())
        if (measure.field == field)
            return true;
    return false;
}

} // namespace

std::unique_ptr<QSettings> analysisSettings()
{
    // Named here rather than by the host's application, whose names are the host's.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tervalo"),
                                       QStringLiteral("Tervalo"));
}

AnalysisChoices readAnalysisChoices(const QSettings &stored)
{
    const QSettings *settings = &stored;
    AnalysisChoices choices;
    choices.grouping = GroupKind(valueOf(GroupingNames, settings->value(QStringLiteral("grouping")).toString()));
    // toInt() gives 0 for text that is no number, and the clamp lifts that to 1; a stored 25
    // becomes 10.
    choices.categoryLevel = std::clamp(settings->value(QStringLiteral("categoryLevel"), 1).toInt(), 1, 10);
    choices.departmentLevel = std::clamp(settings->value(QStringLiteral("departmentLevel"), 1).toInt(), 1, 99);
    choices.comparison =
        ComparisonKind(valueOf(ComparisonNames, settings->value(QStringLiteral("comparison")).toString()));
    choices.chosenFirst = QDate::fromString(settings->value(QStringLiteral("chosenFirst")).toString(), Qt::ISODate);
    choices.chosenLast = QDate::fromString(settings->value(QStringLiteral("chosenLast")).toString(), Qt::ISODate);
    // A chosen period needs both its days. With one missing or unreadable the comparison is
    // dropped.
    if (choices.comparison == ComparisonKind::Chosen && (!choices.chosenFirst.isValid() || !choices.chosenLast.isValid()))
        choices.comparison = ComparisonKind::None;
    choices.abc = settings->value(QStringLiteral("abc"), false).toBool();
    const QString abcField = settings->value(QStringLiteral("abcField")).toString();
    if (isMeasure(abcField))
        choices.abcField = abcField;
    const int a = settings->value(QStringLiteral("abcA"), choices.thresholds.aPercent).toInt();
    const int b = settings->value(QStringLiteral("abcB"), choices.thresholds.bPercent).toInt();
    // The limits are taken as a pair or not at all: 70 and 90 pass, while 90 and 80 leave both
    // defaults in place.
    if (a >= 1 && a < b && b <= 100)
        choices.thresholds = {a, b};
    choices.chartTop = std::clamp(settings->value(QStringLiteral("chartTop"), choices.chartTop).toInt(), 1, 1000);
    const QString chartField = settings->value(QStringLiteral("chartField")).toString();
    if (!chartField.isEmpty())
        choices.chartField = chartField;
    choices.pivot = settings->value(QStringLiteral("pivot"), false).toBool();
    // Both texts are parsed into a shape of their own, so that rows which parse beside columns
    // which don't leave the choices untouched. Taking over the shape replaces its measure as well,
    // which is why the measure is read after it.
    PivotShape shape;
    if (parsePivotRows(settings->value(QStringLiteral("pivotRows")).toString(), shape)
        && parsePivotColumns(settings->value(QStringLiteral("pivotColumns")).toString(), shape))
        choices.pivotShape = shape;
    const QString pivotMeasure = settings->value(QStringLiteral("pivotMeasure")).toString();
    if (pivotMeasureFields().contains(pivotMeasure))
        choices.pivotShape.measure = pivotMeasure;
    return choices;
}

AnalysisChoices loadAnalysisChoices()
{
    const auto settings = analysisSettings();
    // The reader uses bare keys, so without the group it would look at the top level of the file
    // instead.
    settings->beginGroup(Group);
    return readAnalysisChoices(*settings);
}

void writeAnalysisChoices(QSettings &stored, const AnalysisChoices &choices)
{
    QSettings *settings = &stored;
    settings->setValue(QStringLiteral("grouping"), keyOf(GroupingNames, int(choices.grouping)));
    settings->setValue(QStringLiteral("categoryLevel"), choices.categoryLevel);
    settings->setValue(QStringLiteral("departmentLevel"), choices.departmentLevel);
    settings->setValue(QStringLiteral("comparison"), keyOf(ComparisonNames, int(choices.comparison)));
    settings->setValue(QStringLiteral("chosenFirst"), choices.chosenFirst.toString(Qt::ISODate));
    settings->setValue(QStringLiteral("chosenLast"), choices.chosenLast.toString(Qt::ISODate));
    settings->setValue(QStringLiteral("abc"), choices.abc);
    settings->setValue(QStringLiteral("abcField"), choices.abcField);
    settings->setValue(QStringLiteral("abcA"), choices.thresholds.aPercent);
    settings->setValue(QStringLiteral("abcB"), choices.thresholds.bPercent);
    settings->setValue(QStringLiteral("chartTop"), choices.chartTop);
    settings->setValue(QStringLiteral("chartField"), choices.chartField);
    settings->setValue(QStringLiteral("pivot"), choices.pivot);
    settings->setValue(QStringLiteral("pivotRows"), pivotRowsText(choices.pivotShape));
    settings->setValue(QStringLiteral("pivotColumns"), pivotColumnsText(choices.pivotShape));
    settings->setValue(QStringLiteral("pivotMeasure"), choices.pivotShape.measure);
}

void saveAnalysisChoices(const AnalysisChoices &choices)
{
    // The changes reach the file at the latest when settings is destroyed at the end of this
    // function, as QSettings writes what is pending in its destructor.
    const auto settings = analysisSettings();
    settings->beginGroup(Group);
    writeAnalysisChoices(*settings, choices);
}

void resetAnalysisChoices()
{
    const auto settings = analysisSettings();
    // Called with no group entered, so the name means the group itself and its keys go with it.
    settings->remove(Group);
}

