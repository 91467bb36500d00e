/*
 * Grades each value by the sum of the strictly larger ones before it. Positive values are totalled
 * first, then an index list sorted from the largest down is walked in runs of equal values, and
 * each grade is written back at the value's own index.
 */
#include "report/AbcClasses.h"

#include <algorithm>
#include <numeric>

namespace {

// Whether part / total * 100 < percent, exactly: part * 100 < total * percent.
bool shareBelow(const Decimal &part, const Decimal &total, int percent)
{
    // At the larger of the two scales the mantissas compare as whole numbers, with no division to
    // round.
    const int scale = std::max(part.scale(), total.scale());
    const Decimal::Mantissa p = part.rescaled(scale).mantissa();
    const Decimal::Mantissa t = total.rescaled(scale).mantissa();
    return p * 100 < t * percent;
}

} // namespace

QList<QChar> abcClasses(const QList<Decimal> &values, const AbcThresholds &thresholds)
{
    QList<QChar> classes(values.size(), QLatin1Char('C'));
    Decimal total;
    for (const Decimal &value : values)
        if (value > Decimal())
            total += value;
    if (!(total > Decimal()))
        return classes;

    std::vector<qsizetype> order(size_t(values.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return values[a] > values[b]; });

    Decimal before;
    for (size_t i = 0; i < order.size();) {
        const Decimal &value = values[order[i]];
        if (!(value > Decimal()))
            break;
        // With 80, 15 and 5, before is 0, 80 and 95 in turn: A, then B since 8000 < 8000 fails,
        // then C.
        const QChar grade = shareBelow(before, total, thresholds.aPercent)   ? QLatin1Char('A')
                            : shareBelow(before, total, thresholds.bPercent) ? QLatin1Char('B')
                                                                             : QLatin1Char('C');
        for (; i < order.size() && values[order[i]] == value; ++i) {
            classes[order[i]] = grade;
            before += value;
        }
    }
    return classes;
}
