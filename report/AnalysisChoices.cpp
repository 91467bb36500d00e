#include "report/AnalysisChoices.h"

bool AnalysisChoices::operator==(const AnalysisChoices &other) const
{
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
    return field;
}
