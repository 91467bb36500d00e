#pragma once
// How the analysis shows its result beyond one row per goods: grouped with subtotals,
// beside an earlier period, with ABC classes, or as a cross table; and the chart's settings.
// Plain data, shared by the window, its stored settings and the command's arguments.
#include "report/AbcClasses.h"
#include "report/GroupedStatements.h"
#include "report/PivotStatements.h"

#include <QDate>
#include <QList>
#include <QString>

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
