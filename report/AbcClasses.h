#pragma once
// ABC classes of goods by a measure: A for the goods that together make the first share of
// the total (80 % by default), B up to the second share (95 %), C for the rest.
#include "db/Decimal.h"

#include <QChar>
#include <QList>

struct AbcThresholds {
    int aPercent = 80;
    int bPercent = 95;
};

// One class per value, in the values' order. Goods are taken from the largest value down;
// each is classed by the share of the total that the goods before it make, so a goods that
// starts inside the first 80 % is an A. Equal values get one class, that of the first of
// them, so that no order among equals decides. A value of zero or less adds nothing to the
// total and is a C; so are all values when the total is not positive.
QList<QChar> abcClasses(const QList<Decimal> &values, const AbcThresholds &thresholds = {});
