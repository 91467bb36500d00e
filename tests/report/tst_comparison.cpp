// A period beside an earlier one, per goods and per group, on the query fixture (sums known
// by hand), the earlier periods a user can choose, and the ABC classes of a measure.
#include "QueryFixture.h"

#include "db/Decimal.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "report/AbcClasses.h"
#include "report/ComparisonStatements.h"
#include "report/ResultColumns.h"
#include "support/TestSupport.h"

#include <QTest>

namespace {

using testsupport::measureText;

// Turns each row into one line of text: the key, then every BCD or Float column in the order of
// comparisonResultColumns, separated by blanks. Rows keep the order of the result, so comparing
// the lists also checks the sorting. A column added or moved there changes all the expected texts.
QStringList rowsOf(const TQuery &result, bool grouped)
{
    QStringList rows;
    for (int row = 0; row < result.RecordCount(); ++row) {
        QString text = grouped ? result.FieldByName(QStringLiteral("groupcode"))->valueAt(row).toString().trimmed() + u'|'
                                     + result.FieldByName(QStringLiteral("groupname"))->valueAt(row).toString().trimmed()
                               : result.FieldByName(QStringLiteral("incode"))->valueAt(row).toString().trimmed();
        for (const ResultColumn &column : comparisonResultColumns(grouped))
            if (column.type == TFieldType::BCD || column.type == TFieldType::Float)
                text += u' ' + measureText(result.FieldByName(column.field)->valueAt(row));
        rows << text;
    }
    return rows;
}

// For literals in this file only: the parsed value is dereferenced without a check, so the text
// has to be a valid decimal.
Decimal dec(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

} // namespace

Q_DECLARE_METATYPE(Grouping)

class TestComparison : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void periods_data();
    void periods();
    void earlierPeriods();
    void abc_data();
    void abc();
    void changeInPercent_data();
    void changeInPercent();

private:
    // Prepared once for all engines in initTestCase and then shared; periods() selects the engine
    // it needs before each query.
    QueryFixture m_fixture;
};

void TestComparison::initTestCase()
{
    // Only SQLite has to be prepared successfully. For any other engine a failure is let through
    // here, and periods() asks whether the engine is available before using it.
    for (const Engine engine : testsupport::allEngines())
        QVERIFY(m_fixture.prepare(engine) || engine != Engine::Sqlite);
}

void TestComparison::periods_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<Grouping>("grouping");
    // After the key come three amounts of the later period, three of the earlier, their
    // differences and the changes in percent. For G001 the first of each are 5, 1012, 5 - 1012 =
    // -1007 and -1007 / 1012 = -99.51. A dash stands for a change that does not exist because the
    // earlier value is zero.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("suppliers");
    // The later period is 11 to 31 March, the earlier 1 February to 10 March: G003 was
    // received only in the earlier period, G004, G005 and H only in the later; G002's
    // earlier purchase value is zero, so its change in percent there is empty.
    const QStringList perGoods{
        QStringLiteral("G001 5 50 70 1012 1100 1150 -1007 -1050 -1080 -99.51 -95.45 -93.91"),
        QStringLiteral("G002 3 3 4 1 0 5 2 3 -1 200.00 - -20.00"),
        QStringLiteral("G003 0 0 0 4 8 12 -4 -8 -12 -100.00 -100.00 -100.00"),
        QStringLiteral("G004 1 1 2 0 0 0 1 1 2 - - -"),
        QStringLiteral("G005 2 20.5 30.25 0 0 0 2 20.5 30.25 - - -"),
        QueryFixture::HostileGoods + QStringLiteral(" 1 1.1 2.2 0 0 0 1 1.1 2.2 - - -")};
    // The same documents added up by supplier, so the totals must agree with perGoods. S1 has 1012
    // + 1 + 4 = 1017 in the earlier period, and the later quantities 3 + 9 equal 5 + 3 + 1 + 2 + 1
    // = 12.
    const QStringList perSupplier{
        QueryFixture::HostileSupplier + QStringLiteral("|丙 3 3 4 0 0 0 3 3 4 - - -"),
        QStringLiteral("S1|甲 0 0 0 1017 1108 1167 -1017 -1108 -1167 -100.00 -100.00 -100.00"),
        QStringLiteral("S2|乙 9 72.6 104.45 0 0 0 9 72.6 104.45 - - -")};
    // S2 and the quoted supplier have no documents in the earlier period.
    const QStringList twoSuppliers{QStringLiteral("S2"), QueryFixture::HostileSupplier};
    // Without S1 every earlier amount is zero, so no row has a percentage. G003 disappears
    // altogether, since neither period has a line for it.
    const QStringList perGoodsOfTwo{QStringLiteral("G001 5 50 70 0 0 0 5 50 70 - - -"),
                                    QStringLiteral("G002 3 3 4 0 0 0 3 3 4 - - -"),
                                    QStringLiteral("G004 1 1 2 0 0 0 1 1 2 - - -"),
                                    QStringLiteral("G005 2 20.5 30.25 0 0 0 2 20.5 30.25 - - -"),
                                    QueryFixture::HostileGoods + QStringLiteral(" 1 1.1 2.2 0 0 0 1 1.1 2.2 - - -")};
    for (const Engine engine : testsupport::allEngines()) {
        QTest::newRow(qPrintable(QStringLiteral("%1 per goods").arg(testsupport::engineName(engine))))
            << int(engine) << Grouping{} << perGoods << QStringList{};
        QTest::newRow(qPrintable(QStringLiteral("%1 per supplier").arg(testsupport::engineName(engine))))
            << int(engine) << Grouping{GroupKind::Supplier, 1} << perSupplier << QStringList{};
        QTest::newRow(qPrintable(QStringLiteral("%1 two suppliers per goods").arg(testsupport::engineName(engine))))
            << int(engine) << Grouping{} << perGoodsOfTwo << twoSuppliers;
        // Leaving out S1 does not alter the other two groups, so their rows are taken from
        // perSupplier by index. Reordering that list would break this row.
        QTest::newRow(qPrintable(QStringLiteral("%1 two suppliers per supplier").arg(testsupport::engineName(engine))))
            << int(engine) << Grouping{GroupKind::Supplier, 1} << QStringList{perSupplier[0], perSupplier[2]}
            << twoSuppliers;
    }
}

void TestComparison::periods()
{
    QFETCH(int, engine);
    QFETCH(Grouping, grouping);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, suppliers);
    if (!testsupport::engineAvailable(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    m_fixture.use(Engine(engine));

    AnalysisCriteria criteria;
    criteria.purchases = true;
    // An empty supplier list sets no condition, as the rows that pass one and expect every
    // supplier show. An empty goods list, by contrast, lets nothing through.
    criteria.supplierCodes = suppliers;
    criteria.firstDay = QDateTime(QDate(2026, 3, 11), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0), Qt::UTC);
    const bool grouped = grouping.kind != GroupKind::None;
    TQuery result;
    declareComparisonFields(result, QStringLiteral("cmp"), grouped);
    result.setDatabaseName(m_fixture.databaseName(Engine(engine)));
    // The later period comes from the criteria and the earlier from the two dates. They need not
    // be equally long: here 21 days stand beside 38, and they meet without sharing a day.
    const ComparisonStatement statement =
        buildComparisonStatement(result.Dialect(), criteria, QDate(2026, 2, 1), QDate(2026, 3, 10), grouping);
    result.SQL() << statement.lines;
    for (const auto &[name, value] : statement.params)
        result.setParam(name, value);
    result.Open();
    QCOMPARE(rowsOf(result, grouped), rows);
}

void TestComparison::earlierPeriods()
{
    using P = QPair<QDate, QDate>;
    QCOMPARE(earlierPeriodOf(EarlierPeriod::YearBefore, QDate(2026, 3, 1), QDate(2026, 3, 31)),
             P(QDate(2025, 3, 1), QDate(2025, 3, 31)));
    // 29 February has no day a year before: it falls back to the 28th.
    QCOMPARE(earlierPeriodOf(EarlierPeriod::YearBefore, QDate(2028, 2, 1), QDate(2028, 2, 29)),
             P(QDate(2027, 2, 1), QDate(2027, 2, 28)));
    // The period before has the same number of days and ends the day before the first one. March
    // has 31 days, so it reaches back over the 28 of February and three more, to 29 January.
    QCOMPARE(earlierPeriodOf(EarlierPeriod::Preceding, QDate(2026, 3, 1), QDate(2026, 3, 31)),
             P(QDate(2026, 1, 29), QDate(2026, 2, 28)));
    QCOMPARE(earlierPeriodOf(EarlierPeriod::Preceding, QDate(2026, 3, 5), QDate(2026, 3, 5)),
             P(QDate(2026, 3, 4), QDate(2026, 3, 4)));
}

void TestComparison::abc_data()
{
    // Classes are given from the largest value down, but returned in the order of the input. What
    // decides is the share of the total already reached before a value: below 80 % it is A, below
    // 95 % B, otherwise C.
    QTest::addColumn<QList<Decimal>>("values");
    QTest::addColumn<QString>("classes");
    // In falling order 50 starts at 0 and 30 at 50, both A; 10 starts at 80 and is B, and so is
    // the first 5 at 90. The second 5 starts at 95, which would be C, but it shares the class of
    // its equal.
    QTest::newRow("exactly 80 % is the end of A") << QList<Decimal>{dec("10"), dec("50"), dec("30"), dec("5"), dec("5")}
                                                  << QStringLiteral("BAABB");
    QTest::newRow("equals across a threshold share the first one's class")
        << QList<Decimal>{dec("60"), dec("20"), dec("20")} << QStringLiteral("AAA");
    QTest::newRow("B ends at 95 %") << QList<Decimal>{dec("80"), dec("15"), dec("4"), dec("1")}
                                    << QStringLiteral("ABCC");
    // The total is 100, from the positive values only. 30 starts at 70 % and is still A, although
    // it ends at 100 %.
    QTest::newRow("negative and zero nets are C and add nothing")
        << QList<Decimal>{dec("-30"), dec("0"), dec("70"), dec("30")} << QStringLiteral("CCAA");
    QTest::newRow("no positive total") << QList<Decimal>{dec("-1"), dec("0")} << QStringLiteral("CC");
    // 19.99 starts at exactly 80 and is B; 0.01 starts at 99.99 and is C. Letters follow the
    // input, hence ACB.
    QTest::newRow("decimals compared exactly") << QList<Decimal>{dec("80"), dec("0.01"), dec("19.99")}
                                               << QStringLiteral("ACB");
}

void TestComparison::abc()
{
    QFETCH(QList<Decimal>, values);
    QFETCH(QString, classes);
    QString text;
    for (const QChar c : abcClasses(values))
        text += c;
    QCOMPARE(text, classes);
}

// Worked out on the decimals, rounded once, half away from zero, to two places: a halfway
// change rounds as a person rounds it, which a quotient of doubles does not always do.
void TestComparison::changeInPercent_data()
{
    // Passed as text so that every digit reaches Decimal::parse; the large values have 18 digits,
    // more than a double holds reliably.
    QTest::addColumn<QString>("later");
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("percent"); // empty: none
    QTest::newRow("half up") << "100.0050" << "100" << "0.01";
    QTest::newRow("half down") << "99.9950" << "100" << "-0.01";
    QTest::newRow("just under half") << "100.0049" << "100" << "0.00";
    QTest::newRow("a third") << "1" << "3" << "-66.67";
    QTest::newRow("two thirds") << "2" << "3" << "-33.33";
    // The difference is divided by the size of the earlier value without its sign: (-5 + 10) / 10
    // gives 50, so a rise from a negative value counts as positive.
    QTest::newRow("from a negative earlier value") << "-5" << "-10" << "50.00";
    QTest::newRow("to a negative value") << "-10" << "40" << "-125.00";
    QTest::newRow("large values") << "98765432109876.5432" << "12345678901234.5678" << "700.00";
    QTest::newRow("no earlier value") << "7" << "0" << "";
}

void TestComparison::changeInPercent()
{
    QFETCH(QString, later);
    QFETCH(QString, earlier);
    QFETCH(QString, percent);
    const QVariant change = changePercent(*Decimal::parse(later), *Decimal::parse(earlier));
    if (percent.isEmpty()) {
        QVERIFY(change.isNull());
        return;
    }
    // The type is checked first because value() on a variant of an unrelated type would quietly
    // give a default Decimal. The text is compared with its two places, so 50.00 must not come
    // back as 50.
    QCOMPARE(change.metaType(), QMetaType::fromType<Decimal>());
    QCOMPARE(change.value<Decimal>().toString(), percent);
}

QTEST_MAIN(TestComparison)
#include "tst_comparison.moc"
