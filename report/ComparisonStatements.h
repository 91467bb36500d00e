#pragma once
// The net of one period beside the net of an earlier one, per goods or per group: quantity,
// purchase and retail value of each period and their change, for every goods (or group)
// found in either period.
#include "report/AnalysisCriteria.h"
#include "report/GroupedStatements.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class SqlDialect;

enum class EarlierPeriod { YearBefore, Preceding, Chosen };

// The earlier period for a period of first..last days: the same days one year before, or the
// days just before of equal length; a chosen period is taken as given.
QPair<QDate, QDate> earlierPeriodOf(EarlierPeriod kind, const QDate &first, const QDate &last);

struct ComparisonStatement {
    // Per goods: incode, barcode, fname, specs, unit; per group: groupcode, groupname; then
    // the comparison measures.
    QStringList lines;
    QList<QPair<QString, QVariant>> params;
};

// criteria is the later period; the earlier one has the same filters on its own days.
// With no grouping (GroupKind::None) a row per goods, ordered by goods code; else a row per
// group, ordered by group code.
ComparisonStatement buildComparisonStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                             const QDate &earlierFirst, const QDate &earlierLast,
                                             const Grouping &grouping);

// qty3, iamt3, ramt3 (the later period), pqty3, piamt3, pramt3 (the earlier), dqty3, diamt3,
// dramt3 (later less earlier).
QStringList comparisonMeasureFields();
