/*
 * Turns the analysis choices into what the rest of the report needs: titles for measures, the
 * earlier period to compare with, and a line of text that describes the result. The description
 * takes its period from earlierPeriodFor and its titles from the lookups here, so it names a
 * comparison only when there is a period for it.
 */
#include "report/AnalysisChoices.h"

#include "report/ResultColumns.h"

#include <QStringList>

namespace {

QString dayText(const QDate &day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

bool AnalysisChoices::operator==(const AnalysisChoices &other) const
{
    // Every field counts, also one that has no effect at the moment: two choices without grouping
    // still differ when their category levels do. A field added to the struct has to be added here
    // too, or a change to it goes unnoticed.
    return grouping == other.grouping && categoryLevel == other.categoryLevel
           && departmentLevel == other.departmentLevel && comparison == other.comparison
           && chosenFirst == other.chosenFirst && chosenLast == other.chosenLast && abc == other.abc
           && abcField == other.abcField && thresholds.aPercent == other.thresholds.aPercent
           && thresholds.bPercent == other.thresholds.bPercent && chartTop == other.chartTop
           && chartField == other.chartField && pivot == other.pivot && pivotShape == other.pivotShape;
}

const QList<AnalysisMeasure> &analysisMeasures()
{
    static const QList<AnalysisMeasure> measures{{QStringLiteral("iamt3"), QStringLiteral("合计进价金额")},
                                                 {QStringLiteral("ramt3"), QStringLiteral("合计售价金额")},
                                                 {QStringLiteral("qty3"), QStringLiteral("合计数量")}};
    return measures;
}

QString analysisMeasureTitle(const QString &field)
{
    for (const AnalysisMeasure &measure : analysisMeasures())
        if (measure.field == field)
            return measure.title;
    // An unknown field is shown by its own name, so a caller gets a usable text without checking
    // first.
    return field;
}

QString pivotMeasureTitle(const QString &field)
{
    // Searches the columns of the full result, not just the three measures above, since a cross
    // table can show others, such as the margin. The bar is dropped from the title, so "A|B"
    // becomes "AB".
    for (const ResultColumn &column : analysisResultColumns())
        if (column.field == field)
            return QString(column.title).remove(u'|');
    return field;
}

std::optional<QPair<QDate, QDate>> earlierPeriodFor(const AnalysisChoices &choices, const QDate &first,
                                                    const QDate &last)
{
    switch (choices.comparison) {
    case ComparisonKind::None:
        return std::nullopt;
    case ComparisonKind::YearBefore:
        return earlierPeriodOf(EarlierPeriod::YearBefore, first, last);
    case ComparisonKind::Preceding:
        return earlierPeriodOf(EarlierPeriod::Preceding, first, last);
    case ComparisonKind::Chosen:
        // Both days must be set; with only one of them the choices count as comparing nothing.
        if (!choices.chosenFirst.isValid() || !choices.chosenLast.isValid())
            return std::nullopt;
        return QPair<QDate, QDate>{choices.chosenFirst, choices.chosenLast};
    }
    // Each enumerator returns inside the switch, so this is reached only by a value outside the
    // enumeration.
    return std::nullopt;
}

QString describeAnalysisChoices(const AnalysisChoices &choices, const QDate &first, const QDate &last)
{
    QStringList parts;
    switch (choices.grouping) {
    case GroupKind::None:
        break;
    case GroupKind::Category:
        parts << QStringLiteral("分组:按品类第%1级").arg(choices.categoryLevel);
        break;
    case GroupKind::Supplier:
        parts << QStringLiteral("分组:按供应商");
        break;
    case GroupKind::Department:
        parts << QStringLiteral("分组:按部门第%1级").arg(choices.departmentLevel);
        break;
    }
    if (const auto earlier = earlierPeriodFor(choices, first, last)) {
        // A period exists here, so the comparison is not None and the last branch can only mean
        // the chosen period.
        const char *kind = choices.comparison == ComparisonKind::YearBefore ? "上年同期"
                           : choices.comparison == ComparisonKind::Preceding ? "上一期"
                                                                              : "指定期间";
        parts << QStringLiteral("对比:") + QString::fromUtf8(kind) + u' ' + dayText(earlier->first)
                     + QStringLiteral(" 至 ") + dayText(earlier->second);
    }
    // The three titles go in with a single call, which replaces all the markers at once, so a
    // percent sign inside a title is not taken for a marker.
    if (choices.pivot)
        parts << QStringLiteral("透视表:行按%1,列按%2,数值:%3")
                     .arg(pivotRowsTitle(choices.pivotShape), pivotColumnsTitle(choices.pivotShape),
                          pivotMeasureTitle(choices.pivotShape.measure));
    // ABC classes are left out when the cross table is on, as it replaces the view that shows
    // them. With the default choices and abc set, this gives "ABC:按合计进价金额(A 80% B 95%)".
    if (choices.abc && !choices.pivot)
        parts << QStringLiteral("ABC:按%1(A %2% B %3%)")
                     .arg(analysisMeasureTitle(choices.abcField))
                     .arg(choices.thresholds.aPercent)
                     .arg(choices.thresholds.bPercent);
    return parts.join(QStringLiteral("    "));
}
