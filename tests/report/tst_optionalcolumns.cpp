// The optional columns of the result on the small fixture, against figures worked out by
// hand from its rows: average prices at four decimals, return rate and shares in percent at
// two, empty where the divisor is zero; subtotal rows from their own sums.
#include "QueryFixture.h"

#include "db/Decimal.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "report/AnalysisRun.h"
#include "report/GroupedRun.h"
#include "report/OptionalColumns.h"
#include "report/ResultColumns.h"
#include "support/TestSupport.h"

#include <QTest>

namespace {

// The value exactly as held, with its scale; "-" for null.
QString exact(const QVariant &value) { return value.isNull() ? QStringLiteral("-") : Decimal::fromVariant(value).toString(); }

// "key: f1 f2 ..." per row, the key being those of keyFields that are not empty, sorted.
QStringList rowsOf(const TQuery &result, const QStringList &keyFields, const QStringList &fields)
{
    QStringList rows;
    for (int row = 0; row < result.RecordCount(); ++row) {
        QStringList key;
        // Each key part is trimmed and dropped when blank, so rows of different kinds get keys of
        // different lengths: a goods row reads "G S1 G001", a supplier's subtotal "S S1" and the
        // grand total just "T".
        for (const QString &field : keyFields)
            if (const QString part = result.FieldByName(field)->valueAt(row).toString().trimmed(); !part.isEmpty())
                key << part;
        QString text = key.join(u' ') + u':';
        for (const QString &field : fields)
            text += u' ' + exact(result.FieldByName(field)->valueAt(row));
        rows << text;
    }
    // Sorting makes the comparison independent of the order the rows came in, so the callers have
    // to sort their expected lists too.
    rows.sort();
    return rows;
}

AnalysisCriteria march()
{
    AnalysisCriteria criteria;
    criteria.purchases = true;
    criteria.returns = true;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0), Qt::UTC);
    return criteria;
}

// The figures of an expected text stand in this order: average price of receipts, of returns and
// of the difference, then the return rate (qty2 over qty1), then the row's share of the total
// iamt3.
const QStringList RatioFields{QStringLiteral("iprice1"), QStringLiteral("iprice2"), QStringLiteral("iprice3"),
                              QStringLiteral("rrate"), QStringLiteral("ishare3")};

} // namespace

// Lets a Grouping travel in a QTest data column, which holds its values as QVariant.
Q_DECLARE_METATYPE(Grouping)

class TestOptionalColumns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void perGoods_data();
    void perGoods();
    void subtotalsFromTheirSums_data();
    void subtotalsFromTheirSums();
    void partInTheChange_data();
    void partInTheChange();
    void ratios_data();
    void ratios();

private:
    void engines();
    // Shared by the tests that query: initTestCase prepares it per engine, and each of them
    // selects its engine with use() before asking for databaseName().
    QueryFixture m_fixture;
};

void TestOptionalColumns::initTestCase()
{
    // prepare() is the left operand, so it runs for every engine. Only a failure on SQLite fails
    // the set-up; any other engine that could not be prepared is left to the tests, which ask
    // engineAvailable for themselves.
    for (const Engine engine : testsupport::allEngines())
        QVERIFY(m_fixture.prepare(engine) || engine != Engine::Sqlite);
}

void TestOptionalColumns::engines()
{
    // The engine goes through the table as an int, and the tests cast it back with Engine(engine).
    QTest::addColumn<int>("engine");
    for (const Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << int(engine);
}

void TestOptionalColumns::perGoods_data() { engines(); }

// March with returns, per goods (qty1 iamt1 qty2 iamt2 qty3 iamt3):
//   G001 17 150 2 20 15 130    G002 4 3 0 0 4 3    G003 4 8 1 2 3 6    G004 1 1 0 0 1 1
//   G005 2 20.5 0 0 2 20.5     G006 0 0 1 0 -1 0   H 1 1.1 0 0 1 1.1;  total iamt3 161.6.
void TestOptionalColumns::perGoods()
{
    QFETCH(int, engine);
    if (!testsupport::engineAvailable(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    m_fixture.use(Engine(engine));
    TQuery result;
    declareAnalysisFields(result, QStringLiteral("Queryhead"));
    runAnalysisQuery(m_fixture.databaseName(Engine(engine)), march(), result);
    // A share needs the total over all rows, so this can only follow the query. For G001 it gives
    // 130 / 161.6 = 80.45 percent.
    calculateTotalShares(result);
    // G001 traced: 150 / 17 = 8.8235, 20 / 2 = 10.0000, 130 / 15 = 8.6667, and 2 / 17 = 11.76
    // percent returned. A goods without returns has no average return price but a return rate of
    // 0.00, since there only the dividend is zero.
    QStringList expected{
        QStringLiteral("G001: 8.8235 10.0000 8.6667 11.76 80.45"),
        QStringLiteral("G002: 0.7500 - 0.7500 0.00 1.86"),
        QStringLiteral("G003: 2.0000 2.0000 2.0000 25.00 3.71"),
        QStringLiteral("G004: 1.0000 - 1.0000 0.00 0.62"),
        QStringLiteral("G005: 10.2500 - 10.2500 0.00 12.69"),
        // Returned without a receipt: no purchase price, no return rate.
        QStringLiteral("G006: - 0.0000 0.0000 - 0.00"),
        QueryFixture::HostileGoods + QStringLiteral(": 1.1000 - 1.1000 0.00 0.68"),
    };
    expected.sort();
    QCOMPARE(rowsOf(result, {QStringLiteral("incode")}, RatioFields), expected);
}

void TestOptionalColumns::subtotalsFromTheirSums_data() { engines(); }

// By supplier: 丙 G002 3 3 0 0 3 3; 甲 G001 12 100 2 20 10 80, G002 1 0 0 0 1 0, G003 4 8 1 2
// 3 6 (sums 17 108 3 22 14 86); 乙 G001 5 50, G004 1 1, G005 2 20.5, G006 0 0 1 0 -1 0, H 1
// 1.1 (sums 9 72.6 1 0 8 72.6); all 29 183.6 4 22 25 161.6. A subtotal's return rate is 3/17,
// not the sum of its goods' rates.
void TestOptionalColumns::subtotalsFromTheirSums()
{
    QFETCH(int, engine);
    if (!testsupport::engineAvailable(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    m_fixture.use(Engine(engine));
    TQuery result;
    declareGroupedFields(result, QStringLiteral("qryGrouped"));
    runGroupedQuery(m_fixture.databaseName(Engine(engine)), march(), Grouping{GroupKind::Supplier, 1}, result);
    calculateTotalShares(result);
    QStringList subtotals;
    // Row kind G marks goods rows. They are dropped except G001 under S1, which is kept to show
    // that a goods row inside a group is calculated from that group's part of the goods: 100 / 12
    // = 8.3333, not the 8.8235 of all its receipts.
    for (const QString &row :
         rowsOf(result, {QStringLiteral("rowkind"), QStringLiteral("groupcode"), QStringLiteral("incode")}, RatioFields))
        if (!row.startsWith(u'G') || row.startsWith(QStringLiteral("G S1 G001")))
            subtotals << row;
    // S1 traced from its sums: 108 / 17 = 6.3529, 22 / 3 = 7.3333, 86 / 14 = 6.1429, 3 / 17 =
    // 17.65 percent, 86 / 161.6 = 53.22 percent. The three subtotal shares and the total's 100.00
    // all rest on the same 161.6, so goods rows are not counted a second time.
    QStringList expected{
        QStringLiteral("G S1 G001: 8.3333 10.0000 8.0000 16.67 49.50"),
        QStringLiteral("S ") + QueryFixture::HostileSupplier + QStringLiteral(": 1.0000 - 1.0000 0.00 1.86"),
        QStringLiteral("S S1: 6.3529 7.3333 6.1429 17.65 53.22"),
        QStringLiteral("S S2: 8.0667 0.0000 9.0750 11.11 44.93"),
        QStringLiteral("T: 6.3310 5.5000 6.4640 13.79 100.00"),
    };
    expected.sort();
    QCOMPARE(subtotals, expected);
}

void TestOptionalColumns::partInTheChange_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<Grouping>("grouping");
    QTest::addColumn<QStringList>("rows");
    // 11 to 31 March against 1 February to 10 March, receipts: earlier iamt3 1100, 0, 8 for
    // G001 ... G003 (1108 in all); the changes -1050, 3, -8, 1, 20.5, 1.1.
    QStringList perGoods{QStringLiteral("G001: -94.77"), QStringLiteral("G002: 0.27"), QStringLiteral("G003: -0.72"),
                         QStringLiteral("G004: 0.09"), QStringLiteral("G005: 1.85"),
                         QueryFixture::HostileGoods + QStringLiteral(": 0.10")};
    // The divisor is the earlier amount of all goods, not the row's own: G001 gives -1050 / 1108 =
    // -94.77, and G002, which had nothing earlier, still gets 3 / 1108 = 0.27.
    perGoods.sort();
    // S1 held the whole 1108 earlier and has nothing now, hence -100.00. S2 now has 50 + 1 + 20.5
    // + 1.1 = 72.6, hence 6.55. G001's change of -1050 is thus -1100 at one supplier and 50 at the
    // other.
    QStringList perSupplier{QueryFixture::HostileSupplier + QStringLiteral(": 0.27"), QStringLiteral("S1: -100.00"),
                            QStringLiteral("S2: 6.55")};
    perSupplier.sort();
    for (const Engine engine : testsupport::allEngines()) {
        QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(" per goods")))
            << int(engine) << Grouping{} << perGoods;
        QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(" per supplier")))
            << int(engine) << Grouping{GroupKind::Supplier, 1} << perSupplier;
    }
}

void TestOptionalColumns::partInTheChange()
{
    QFETCH(int, engine);
    QFETCH(Grouping, grouping);
    QFETCH(QStringList, rows);
    if (!testsupport::engineAvailable(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    m_fixture.use(Engine(engine));
    AnalysisCriteria criteria;
    criteria.purchases = true;
    criteria.firstDay = QDateTime(QDate(2026, 3, 11), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0), Qt::UTC);
    // Decides both the declared fields and the key column below. The grouped comparison is
    // expected to return one row per supplier, with neither goods rows nor a grand total.
    const bool grouped = grouping.kind != GroupKind::None;
    TQuery result;
    declareComparisonFields(result, QStringLiteral("cmp"), grouped);
    runComparisonQuery(m_fixture.databaseName(Engine(engine)), criteria, QDate(2026, 2, 1), QDate(2026, 3, 10),
                       grouping, result);
    calculateTotalShares(result);
    QCOMPARE(rowsOf(result, {grouped ? QStringLiteral("groupcode") : QStringLiteral("incode")}, {QStringLiteral("dshare3")}),
             rows);
}

void TestOptionalColumns::ratios_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<QString>("price");   // part / whole at four decimals
    QTest::addColumn<QString>("percent"); // part / whole * 100 at two
    QTest::newRow("thirds") << "1" << "3" << "0.3333" << "33.33";
    QTest::newRow("half up") << "1" << "8" << "0.1250" << "12.50";
    QTest::newRow("negative half away from zero") << "-0.0001" << "0.0002" << "-0.5000" << "-50.00";
    // The scales of the operands, four and three here, do not carry over: a price comes out at
    // four decimals and a percentage at two.
    QTest::newRow("money from the database") << "3830.4000" << "12.000" << "319.2000" << "31920.00";
    // A zero written with decimals is still a zero divisor; the result is null, not an error.
    QTest::newRow("zero divisor") << "5" << "0.0000" << "-" << "-";
    QTest::newRow("null divisor") << "5" << "" << "-" << "-";
    QTest::newRow("null dividend") << "" << "5" << "-" << "-";
}

void TestOptionalColumns::ratios()
{
    QFETCH(QString, part);
    QFETCH(QString, whole);
    QFETCH(QString, price);
    QFETCH(QString, percent);
    // An empty cell stands for null. Any other text must be a valid number, because the parsed
    // value is dereferenced unchecked.
    const auto variant = [](const QString &text) {
        return text.isEmpty() ? QVariant() : QVariant::fromValue(*Decimal::parse(text));
    };
    QCOMPARE(exact(averagePrice(variant(part), variant(whole))), price);
    QCOMPARE(exact(percentOf(variant(part), variant(whole))), percent);
}

// Runs the class under a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestOptionalColumns)
#include "tst_optionalcolumns.moc"
