/*
 * Ranks source items by one measure into bars that keep their source index, by which the Pareto
 * form looks up classes computed over all items.
 */
#include "forms/AnalysisChartData.h"

#include <algorithm>
#include <numeric>

std::vector<ChartBar> topBars(const ChartSource &source, int field, int n)
{
    std::vector<ChartBar> bars;
    if (field < 0 || field >= source.values.size() || n <= 0)
        return bars;
    const QList<Decimal> &values = source.values[field];
    std::vector<int> order(size_t(values.size()));
    std::iota(order.begin(), order.end(), 0);
    // Ties fall back to the source index because partial_sort is not stable: values 5, 9, 5 give
    // the order 1, 0, 2.
    const auto larger = [&](int a, int b) { return values[a] > values[b] || (values[a] == values[b] && a < b); };
    const auto end = order.begin() + std::min<qsizetype>(n, values.size());
    // Only the first n need sorting: a few dozen bars out of tens of thousands of goods.
    std::partial_sort(order.begin(), end, order.end(), larger);
    for (auto it = order.begin(); it != end; ++it)
        bars.push_back({*it, source.labels.value(*it), source.names.value(*it), values[*it], QChar(), 0});
    return bars;
}

std::vector<ChartBar> paretoBars(const ChartSource &source, int field, int n)
{
    std::vector<ChartBar> bars = topBars(source, field, n);
    if (bars.empty())
        return bars;
    const QList<Decimal> &values = source.values[field];
    const QList<QChar> classes = abcClasses(values, source.thresholds);
    // Negative values stay out of both sums, so the share never falls along the bars: 50, 30, -10
    // and 20 total 100, and the first two bars show 50 and 80.
    Decimal total;
    for (const Decimal &value : values)
        if (value > Decimal())
            total += value;
    Decimal running;
    for (ChartBar &bar : bars) {
        bar.abcClass = classes[bar.item];
        if (bar.value > Decimal())
            running += bar.value;
        bar.cumulativePercent = total > Decimal() ? running.toDouble() / total.toDouble() * 100.0 : 0.0;
    }
    return bars;
}
