#pragma once
// What the analysis chart draws, without a widget: the items of a result (goods or groups)
// with their value of each measure, and the bars of a top-N or a Pareto chart of them.
#include "db/Decimal.h"
#include "report/AbcClasses.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

struct ChartSource {
    QString itemTitle;      // what an item is: "商品", "供应商", ...
    QStringList labels;     // one per item: its code and name
    QStringList names;      // one per item: its name alone, which the axis shows
    QString subtitle;       // the period and the criteria of the result
    QStringList fields;     // the measures
    QStringList fieldTitles;
    QList<QList<Decimal>> values; // per measure, one per item
    AbcThresholds thresholds;

    int fieldIndex(const QString &field) const { return int(fields.indexOf(field)); }
};

struct ChartBar {
    int item = -1;
    QString label;
    QString name;
    Decimal value;
    QChar abcClass;                // Pareto only
    double cumulativePercent = 0; // Pareto only: the share of the total up to this item
};

// The n items with the largest values of the measure, largest first; equal values keep the
// order of the source.
std::vector<ChartBar> topBars(const ChartSource &source, int field, int n);

// The same n items, each with its ABC class among all items and the share of the total of
// all positive values that the items up to and including it make, as the classes count.
std::vector<ChartBar> paretoBars(const ChartSource &source, int field, int n);
