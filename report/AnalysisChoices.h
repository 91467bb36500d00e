#pragma once
// How the analysis shows its result beyond one row per goods: grouped with subtotals,
// beside an earlier period, with ABC classes, or as a cross table; and the chart's settings.
// Plain data, shared by the window, its stored settings and the command's arguments.
#include "report/AbcClasses.h"
#include "report/ComparisonStatements.h"
#include "report/GroupedStatements.h"
#include "report/PivotStatements.h"

#include <QDate>
#include <QPair>
#include <QList>
#include <QString>

#include <optional>

enum class ComparisonKind { None, YearBefore, Preceding, Chosen };

struct AnalysisChoices {
    GroupKind grouping = GroupKind::None;
    int categoryLevel = 1;   // a level of the category structure, 1 the top
    int departmentLevel = 1; // a level of the department tree (dept.dclass)
    ComparisonKind comparison = ComparisonKind::None;
    QDate chosenFirst, chosenLast; // the earlier period when it is chosen
    bool abc = false;
    QString abcField = QStringLiteral("iamt3");
    AbcThresholds thresholds;
    int chartTop = 20;
    QString chartField = QStringLiteral("iamt3");
    // The cross table in place of the other views: rows and columns by two keys.
    bool pivot = false;
    PivotShape pivotShape;

    // Nothing chosen that changes the result's rows: one row per goods, as always.
    bool isPlain() const { return grouping == GroupKind::None && comparison == ComparisonKind::None && !pivot; }
    bool operator==(const AnalysisChoices &other) const;
};

// The measures ABC classes and the chart can be taken by, in every kind of result: the
// net quantity, purchase value and retail value, with their titles.
struct AnalysisMeasure {
    QString field;
    QString title;
};
const QList<AnalysisMeasure> &analysisMeasures();
QString analysisMeasureTitle(const QString &field);

// The title of a measure of the cross table ("合计进价金额", "合计进销差价").
QString pivotMeasureTitle(const QString &field);

// The earlier period the choices compare first..last with; none when they compare nothing
// (or a chosen period is not set).
std::optional<QPair<QDate, QDate>> earlierPeriodFor(const AnalysisChoices &choices, const QDate &first,
                                                    const QDate &last);

// A line for printouts and workbooks that says how the result was made ("分组:按供应商"
// and so on); empty when nothing is chosen.
QString describeAnalysisChoices(const AnalysisChoices &choices, const QDate &first, const QDate &last);
