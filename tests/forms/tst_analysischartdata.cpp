// The bars of the analysis chart, worked out without a widget: the largest items first,
// and for the Pareto chart each item's class and running share, as the ABC column counts.
#include "forms/AnalysisChartData.h"

#include <QTest>

namespace {

ChartSource source(const QStringList &values)
{
    ChartSource source;
    source.fields << QStringLiteral("iamt3");
    source.fieldTitles << QStringLiteral("合计进价金额");
    source.values.resize(1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        source.labels << QStringLiteral("item%1").arg(i);
        source.values[0] << *Decimal::parse(values.at(i));
    }
    return source;
}

// "label value class share" per bar.
QStringList describe(const std::vector<ChartBar> &bars)
{
    QStringList texts;
    for (const ChartBar &bar : bars)
        texts << QStringLiteral("%1 %2 %3 %4")
                     .arg(bar.label, bar.value.toString(), bar.abcClass.isNull() ? QStringLiteral("-") : QString(bar.abcClass),
                          QString::number(bar.cumulativePercent, 'f', 1));
    return texts;
}

} // namespace

class TestAnalysisChartData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bars_data();
    void bars();
};

void TestAnalysisChartData::bars_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("pareto");
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("the largest first, equal ones in their order")
        << QStringList{"3", "10", "3", "7"} << false << 3 << QStringList{"item1 10 - 0.0", "item3 7 - 0.0", "item0 3 - 0.0"};
    QTest::newRow("more asked for than there are") << QStringList{"1", "2"} << false << 20
                                                   << QStringList{"item1 2 - 0.0", "item0 1 - 0.0"};
    QTest::newRow("none asked for") << QStringList{"1", "2"} << false << 0 << QStringList{};
    QTest::newRow("no items") << QStringList{} << true << 20 << QStringList{};
    // 50 + 30 + 15 + 5 = 100: A from 0 %, A from 50 %, B from 80 %, C from 95 %.
    QTest::newRow("classes and running shares")
        << QStringList{"15", "50", "5", "30"} << true << 4
        << QStringList{"item1 50 A 50.0", "item3 30 A 80.0", "item0 15 B 95.0", "item2 5 C 100.0"};
    // A return larger than the receipts makes a negative net: it adds nothing to the total
    // and is a C; the share stays where it was.
    QTest::newRow("negative and zero nets") << QStringList{"-20", "60", "0", "40"} << true << 4
                                            << QStringList{"item1 60 A 60.0", "item3 40 A 100.0", "item2 0 C 100.0",
                                                           "item0 -20 C 100.0"};
    QTest::newRow("nothing positive") << QStringList{"-1", "0"} << true << 2
                                      << QStringList{"item1 0 C 0.0", "item0 -1 C 0.0"};
    // The share is of all items, not of those drawn.
    QTest::newRow("the share of all items") << QStringList{"10", "10", "10", "10"} << true << 2
                                            << QStringList{"item0 10 A 25.0", "item1 10 A 50.0"};
}

void TestAnalysisChartData::bars()
{
    QFETCH(QStringList, values);
    QFETCH(bool, pareto);
    QFETCH(int, n);
    QFETCH(QStringList, expected);
    const ChartSource items = source(values);
    QCOMPARE(describe(pareto ? paretoBars(items, 0, n) : topBars(items, 0, n)), expected);
    // A measure the source does not have draws nothing.
    QVERIFY(topBars(items, 1, n).empty());
    QVERIFY(paretoBars(items, -1, n).empty());
}

QTEST_MAIN(TestAnalysisChartData)
#include "tst_analysischartdata.moc"
