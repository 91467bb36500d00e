// The detail of every row of an analysis, and the documents behind its lines, on SQLite and
// PostgreSQL with the same fixture: the detail's sums are the row, column by column.
#include "QueryFixture.h"

#include "db/Decimal.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "app/PluginContext.h"
#include "report/AnalysisRun.h"
#include "report/DetailRun.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>

// Lets an AnalysisCriteria travel in a QVariant, which is how addColumn, newRow and QFETCH carry
// it from a data table to its test.
Q_DECLARE_METATYPE(AnalysisCriteria)

namespace {

// The order is that of the nine numbers in the expected lines below: the suffix 1 is the receipts'
// part, 2 the returns' part and 3 the first less the second. T1 shows all three groups: 0 0 0,
// then 2 20 30, then -2 -20 -30.
const char *const kMeasures[] = {"qty1", "iamt1", "ramt1", "qty2", "iamt2", "ramt2", "qty3", "iamt3", "ramt3"};

// Both bounds are midnights, so the period ends as 31 March begins; a document dated later on that
// day is outside it. Criteria not set here stay at their defaults and add no condition.
AnalysisCriteria march(bool purchases, bool returns)
{
    AnalysisCriteria criteria;
    criteria.purchases = purchases;
    criteria.returns = returns;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0));
    return criteria;
}

// Takes the same database name as openGoodsDetail gets in the tests, so that a row and its detail
// are read from the same engine.
void runAnalysis(const AnalysisCriteria &criteria, TQuery &result)
{
    runAnalysisQuery(PluginDatabaseName(), criteria, result);
}

// The field must exist, since the result of FieldByName is dereferenced at once. A null value
// comes out as an empty string.
QString text(const TQuery &query, int row, const char *field)
{
    return query.FieldByName(QLatin1String(field))->valueAt(row).toString();
}

// A line as "kind number measures...", numbers without trailing zeros.
QString number(const QVariant &value)
{
    // Null gets a word of its own so that it can't pass for 0: the whole document shows R1's
    // missing gift quantity as null, while the goods detail has to show 0.
    return value.isNull() ? QStringLiteral("null") : testsupport::decimalText(value);
}

// Gives one string per record in the order of the query, so that comparing the list checks the
// sorting as well as the figures.
QStringList detailRows(const TQuery &detail)
{
    QStringList rows;
    for (int row = 0; row < detail.RecordCount(); ++row) {
        QString line = text(detail, row, "docname") + u' ' + text(detail, row, "orderno");
        for (const char *measure : kMeasures)
            line += u' ' + number(detail.FieldByName(QLatin1String(measure))->valueAt(row));
        rows << line;
    }
    return rows;
}

// Works for both kinds of document: a receipt's line has four numbers, as in "G001 10 2 100 150",
// and a return's has three, as in "G001 2 20 30".
QStringList lineRows(const TQuery &lines)
{
    QStringList rows;
    // The field is looked up once with FindField, which gives a null pointer where FieldByName
    // would be dereferenced; without a gift field the loop below skips that column.
    const bool gifts = lines.FindField(QStringLiteral("giftqty"));
    for (int row = 0; row < lines.RecordCount(); ++row) {
        QString line = text(lines, row, "incode");
        for (const char *field : {"qty", "giftqty", "iamt", "ramt"})
            if (gifts || qstrcmp(field, "giftqty") != 0)
                line += u' ' + number(lines.FieldByName(QLatin1String(field))->valueAt(row));
        rows << line;
    }
    return rows;
}

// Adds in Decimal and not in double, so that the caller may compare with == and need no tolerance.
// A query without records gives the Decimal it starts from.
Decimal sumOf(const TQuery &query, const char *field)
{
    Decimal sum;
    for (int row = 0; row < query.RecordCount(); ++row)
        sum += Decimal::fromVariant(query.FieldByName(QLatin1String(field))->valueAt(row));
    return sum;
}

// Adds the case once per engine, named "engine: name". The table must already have exactly the
// columns engine and criteria, in that order, because the values are streamed by position.
void addEngineRows(const char *name, const AnalysisCriteria &criteria)
{
    for (const Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": ") + QLatin1String(name)))
            << int(engine) << criteria;
}

// For the tables with more columns than addEngineRows fills; the names come out in the same form.
QString prefixOf(Engine engine) { return testsupport::engineName(engine) + QStringLiteral(": "); }

} // namespace

// QtTest runs the private slots in order and fills a test's table from the slot of the same name
// ending in _data. One object serves them all, so m_fixture lives through every row and engine,
// and each test has to choose its engine first.
class TestDetailRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void detailSumsAreTheRow_data();
    void detailSumsAreTheRow();
    void linesOfOneGoods_data();
    void linesOfOneGoods();
    void wholeDocument_data();
    void wholeDocument();

private:
    // Kept out of the slots, because QtTest would otherwise run it as a test.
    bool use(int engine);
    QueryFixture m_fixture;
};

// The engine has to be prepared before the fixture is switched to it. If that fails, the fixture
// is not switched and USE_ENGINE fails the row.
bool TestDetailRun::use(int engine)
{
    if (!m_fixture.prepare(Engine(engine)))
        return false;
    m_fixture.use(Engine(engine));
    return true;
}

// A macro and not a function, since a failing QVERIFY returns from the function it stands in:
// inside a helper it would leave only the helper, and the test would go on without an engine. It
// must come before any query of the test.
#define USE_ENGINE(engine)                                                                                  \
    do {                                                                                                    \
        TERVALO_REQUIRE_ENGINE(Engine(engine));                                                             \
        QVERIFY(use(engine));                                                                               \
    } while (false)

// The table holds no expected figures. The test takes them from the analysis run with the same
// criteria, so a new case needs only criteria that give at least one row.
void TestDetailRun::detailSumsAreTheRow_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<AnalysisCriteria>("criteria");

    addEngineRows("receipts", march(true, false));
    addEngineRows("returns", march(false, true));
    addEngineRows("both kinds", march(true, true));
    AnalysisCriteria department = march(true, true);
    // The code is a prefix: "01" takes in R1 of the department 01 and R2 of 0101.
    department.departmentCodes = QStringList{QStringLiteral("01")};
    addEngineRows("department 01 and below", department);
    AnalysisCriteria supplier = march(true, true);
    supplier.supplierCodes = QStringList{QStringLiteral("S1")};
    addEngineRows("supplier S1", supplier);
    AnalysisCriteria hostile = march(true, true);
    // These are codes the fixture really holds, on receipt R8, so the case finds rows and tests
    // more than an empty result.
    hostile.departmentCodes = QStringList{QueryFixture::HostileDepartment};
    hostile.supplierCodes = QStringList{QueryFixture::HostileSupplier};
    addEngineRows("hostile department and supplier", hostile);
    AnalysisCriteria several = march(true, true);
    several.departmentCodes = QStringList{QStringLiteral("0101"), QStringLiteral("012"), QStringLiteral("02")};
    several.supplierCodes = QStringList{QStringLiteral("S1"), QStringLiteral("S2")};
    addEngineRows("several departments and suppliers", several);
    AnalysisCriteria goods = march(true, true);
    goods.goodsCodes = QStringList{QStringLiteral("G001"), QStringLiteral("G003"), QueryFixture::HostileGoods};
    goods.barcodes = QStringList{QStringLiteral("6901"), QStringLiteral("777001"), QueryFixture::HostileBarcode};
    // Set but empty is not the same as unset: the name condition is still added, with the pattern
    // "%%".
    goods.nameFragment = QString();
    addEngineRows("goods codes, barcodes and names", goods);
    AnalysisCriteria category = march(true, true);
    // Matched as a prefix too, through the pattern "0%".
    category.category = QStringLiteral("0");
    addEngineRows("category", category);
    AnalysisCriteria wide = march(true, true);
    wide.firstDay = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    wide.lastDay = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    addEngineRows("the whole year", wide);
}

// Every row of the result, opened as a detail: its lines add up to exactly the row, and no
// line of a void document or of another goods is among them.
void TestDetailRun::detailSumsAreTheRow()
{
    QFETCH(int, engine);
    QFETCH(AnalysisCriteria, criteria);
    USE_ENGINE(engine);

    TQuery result;
    runAnalysis(criteria, result);
    // Without this an empty result would pass, as the loop below would have nothing to check.
    QVERIFY(result.RecordCount() > 0);
    TQuery detail;
    detail.setObjectName(QStringLiteral("qryDetail"));
    // The fields are declared once, before the first opening; the same query is then opened again
    // for each goods.
    declareGoodsDetailFields(detail);
    for (int row = 0; row < result.RecordCount(); ++row) {
        const QString goods = text(result, row, "incode");
        openGoodsDetail(PluginDatabaseName(), criteria, goods, detail);
        QVERIFY2(detail.RecordCount() > 0, qPrintable(goods));
        // For G001 in March with both kinds, qty1 is 12 + 0 + 5 = 17, qty2 is 0 + 2 + 0 = 2 and
        // qty3 is 12 - 2 + 5 = 15.
        for (const char *measure : kMeasures) {
            const Decimal expected = Decimal::fromVariant(result.FieldByName(QLatin1String(measure))->valueAt(row));
            QVERIFY2(sumOf(detail, measure) == expected,
                     qPrintable(goods + u' ' + QLatin1String(measure) + u' ' + sumOf(detail, measure).toString()
                                + QStringLiteral(" != ") + expected.toString()));
        }
        // The margin is summed as double, unlike the measures, and so is compared within 1e-9
        // below. For G001 in March the lines give 50 - 10 + 20 = 60, and the row gives 190 - 130 =
        // 60.
        double margin = 0;
        for (int line = 0; line < detail.RecordCount(); ++line) {
            margin += detail.FieldByName(QStringLiteral("cha"))->valueAt(line).toDouble();
            // R4 and T2 are the void receipt and the void return of the fixture. Naming them here
            // catches a void line even where the analysis made the same mistake and the sums still
            // agreed.
            QVERIFY(text(detail, line, "orderno") != QStringLiteral("R4"));
            QVERIFY(text(detail, line, "orderno") != QStringLiteral("T2"));
        }
        const double rowMargin = Decimal::fromVariant(result.FieldByName(QStringLiteral("ramt3"))->valueAt(row)).toDouble()
            - Decimal::fromVariant(result.FieldByName(QStringLiteral("iamt3"))->valueAt(row)).toDouble();
        QVERIFY2(std::fabs(margin - rowMargin) < 1e-9, qPrintable(goods));
    }
}

// Each expected string is the kind, the number and the nine measures in the order of kMeasures.
// R1's quantity of 12 is the 10 of the document line plus its 2 gifts. The order of the strings
// counts: T1 of 5 March stands between R1 and R2.
void TestDetailRun::linesOfOneGoods_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<AnalysisCriteria>("criteria");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QStringList>("lines");

    // R3 is dated after the last midnight, R7 before the first; T2 is void.
    const QStringList both{QStringLiteral("进货 R1 12 100 150 0 0 0 12 100 150"),
                           QStringLiteral("退货 T1 0 0 0 2 20 30 -2 -20 -30"),
                           QStringLiteral("进货 R2 5 50 70 0 0 0 5 50 70")};
    // A return fills only the second group, and the third is the difference from nothing: 0 - 2 =
    // -2.
    const QStringList returnsOnly{QStringLiteral("退货 T1 0 0 0 2 20 30 -2 -20 -30")};
    for (const Engine each : testsupport::allEngines()) {
        const int engine = int(each);
        const QString prefix = prefixOf(each);
        QTest::newRow(qPrintable(prefix + QStringLiteral("both kinds, by date")))
            << engine << march(true, true) << QStringLiteral("G001") << both;
        QTest::newRow(qPrintable(prefix + QStringLiteral("returns alone")))
            << engine << march(false, true) << QStringLiteral("G001") << returnsOnly;
        // A null gift quantity or purchase amount counts as 0.
        QTest::newRow(qPrintable(prefix + QStringLiteral("nulls as zero")))
            << engine << march(true, false) << QStringLiteral("G002")
            << QStringList{QStringLiteral("进货 R1 1 0 5 0 0 0 1 0 5"), QStringLiteral("进货 R8 3 3 4 0 0 0 3 3 4")};
        // Without these two filters G002 has lines from R1 and R8 in March; with them R8 alone
        // must remain.
        AnalysisCriteria hostile = march(true, true);
        hostile.departmentCodes = QStringList{QueryFixture::HostileDepartment};
        hostile.supplierCodes = QStringList{QueryFixture::HostileSupplier};
        QTest::newRow(qPrintable(prefix + QStringLiteral("hostile department and supplier")))
            << engine << hostile << QStringLiteral("G002") << QStringList{QStringLiteral("进货 R8 3 3 4 0 0 0 3 3 4")};
        // G001's lines of the two suppliers S1 (R1, T1) and S2 (R2); of the departments 0101
        // (R2) and 02 (none of G001): the union of theirs.
        AnalysisCriteria twoSuppliers = march(true, true);
        twoSuppliers.supplierCodes = QStringList{QStringLiteral("S1"), QStringLiteral("S2")};
        QTest::newRow(qPrintable(prefix + QStringLiteral("two suppliers")))
            << engine << twoSuppliers << QStringLiteral("G001") << both;
        AnalysisCriteria twoDepartments = march(true, true);
        // The prefix reaches down and not up: "0101" doesn't take in the department 01, so R1 and
        // T1 drop out and only R2 is left.
        twoDepartments.departmentCodes = QStringList{QStringLiteral("0101"), QStringLiteral("02")};
        QTest::newRow(qPrintable(prefix + QStringLiteral("two departments")))
            << engine << twoDepartments << QStringLiteral("G001")
            << QStringList{QStringLiteral("进货 R2 5 50 70 0 0 0 5 50 70")};
        // The code is one the fixture holds, so it has to find its own line on R6 in spite of the
        // characters in it.
        QTest::newRow(qPrintable(prefix + QStringLiteral("hostile goods code")))
            << engine << march(true, true) << QueryFixture::HostileGoods
            << QStringList{QStringLiteral("进货 R6 1 1.1 2.2 0 0 0 1 1.1 2.2")};
        // The goods conditions of the result hold for the detail too: a goods that no
        // longer qualifies has no lines, and neither has one without a goods row.
        AnalysisCriteria named = march(true, true);
        named.nameFragment = QStringLiteral("香蕉");
        QTest::newRow(qPrintable(prefix + QStringLiteral("goods outside the name filter")))
            << engine << named << QStringLiteral("G001") << QStringList{};
        // G999 does have a line on receipt R1, as wholeDocument shows, but the detail joins the
        // goods table and so drops it.
        QTest::newRow(qPrintable(prefix + QStringLiteral("goods without a master row")))
            << engine << march(true, true) << QStringLiteral("G999") << QStringList{};
        // The goods code is compared with = and not with LIKE, so the % stands for itself.
        QTest::newRow(qPrintable(prefix + QStringLiteral("a code that is a LIKE pattern matches nothing")))
            << engine << march(true, true) << QStringLiteral("G00%") << QStringList{};
    }
}

void TestDetailRun::linesOfOneGoods()
{
    QFETCH(int, engine);
    QFETCH(AnalysisCriteria, criteria);
    QFETCH(QString, goods);
    QFETCH(QStringList, lines);
    USE_ENGINE(engine);

    TQuery detail;
    declareGoodsDetailFields(detail);
    openGoodsDetail(PluginDatabaseName(), criteria, goods, detail);
    QCOMPARE(detailRows(detail), lines);
    // The names and the date are checked only where R1 comes first, since the values below are
    // R1's own.
    if (!lines.isEmpty() && lines.first().startsWith(QStringLiteral("进货 R1"))) {
        QCOMPARE(text(detail, 0, "grpno"), QStringLiteral("01"));
        QCOMPARE(text(detail, 0, "grpname"), QStringLiteral("食品"));
        QCOMPARE(text(detail, 0, "custno"), QStringLiteral("S1"));
        QCOMPARE(text(detail, 0, "custname"), QStringLiteral("甲"));
        QCOMPARE(detail.FieldByName(QStringLiteral("sdate"))->valueAt(0).toDateTime(),
                 QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    }
    // Opening a detail must leave no temporary view on the engine, whether or not it found lines.
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)), QStringList{});
}

// Engine and kind travel as int and are cast back in the test. An empty header means that no
// document is to be found; the lines must then be empty as well.
void TestDetailRun::wholeDocument_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("orderNo");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("lines");

    for (const Engine each : testsupport::allEngines()) {
        const int engine = int(each);
        const QString prefix = prefixOf(each);
        // Every line, also that of a goods without a master row; gifts and nulls as held.
        QTest::newRow(qPrintable(prefix + QStringLiteral("receipt")))
            << engine << int(DocumentKind::Receipt) << QStringLiteral("R1")
            << QStringLiteral("R1 2026-03-01 00:00:00 1 01 食品 S1 甲")
            << QStringList{QStringLiteral("G001 10 2 100 150"), QStringLiteral("G002 1 null null 5"),
                           QStringLiteral("G999 3 0 3 3")};
        QTest::newRow(qPrintable(prefix + QStringLiteral("return")))
            << engine << int(DocumentKind::Return) << QStringLiteral("T1")
            << QStringLiteral("T1 2026-03-05 00:00:00 1 01 食品 S1 甲")
            << QStringList{QStringLiteral("G001 2 20 30"), QStringLiteral("G003 1 2 3")};
        QTest::newRow(qPrintable(prefix + QStringLiteral("hostile department and supplier")))
            << engine << int(DocumentKind::Receipt) << QStringLiteral("R8")
            << QStringLiteral("R8 2026-03-12 00:00:00 1 ") + QueryFixture::HostileDepartment + QStringLiteral(" 引号 ")
                   + QueryFixture::HostileSupplier + QStringLiteral(" 丙")
            << QStringList{QStringLiteral("G002 3 0 3 4")};
        // A void document is treated as if it didn't exist: neither a header nor lines.
        QTest::newRow(qPrintable(prefix + QStringLiteral("void receipt"))) << engine << int(DocumentKind::Receipt)
                                                                           << QStringLiteral("R4") << QString()
                                                                           << QStringList{};
        QTest::newRow(qPrintable(prefix + QStringLiteral("void return")))
            << engine << int(DocumentKind::Return) << QStringLiteral("T2") << QString() << QStringList{};
        // R1 exists, but as a receipt. The kind decides which tables are read, so the same number
        // finds nothing among the returns.
        QTest::newRow(qPrintable(prefix + QStringLiteral("a receipt's number among the returns")))
            << engine << int(DocumentKind::Return) << QStringLiteral("R1") << QString() << QStringList{};
        // Put between quotes in the text this would read orderno='R1' or ''='' and hold for every
        // row. As a bound value it is merely a number that no document has.
        QTest::newRow(qPrintable(prefix + QStringLiteral("hostile number")))
            << engine << int(DocumentKind::Receipt) << QStringLiteral("R1' or ''='") << QString() << QStringList{};
    }
}

void TestDetailRun::wholeDocument()
{
    QFETCH(int, engine);
    QFETCH(int, kind);
    QFETCH(QString, orderNo);
    QFETCH(QString, header);
    QFETCH(QStringList, lines);
    USE_ENGINE(engine);

    TQuery head;
    TQuery body;
    declareDocumentHeaderFields(head);
    // The fields of the lines depend on the kind, so it must be the same one as openDocument gets.
    declareDocumentLineFields(body, DocumentKind(kind));
    openDocument(PluginDatabaseName(), DocumentKind(kind), orderNo, head, body);
    QCOMPARE(head.RecordCount(), header.isEmpty() ? 0 : 1);
    if (!header.isEmpty()) {
        QStringList fields;
        // The seven values are joined by spaces in this order, which is the order within the
        // expected header strings.
        for (const char *field : {"orderno", "sdate", "stat", "grpno", "grpname", "custno", "custname"})
            fields << head.FieldByName(QLatin1String(field))->AsString();
        QCOMPARE(fields.join(u' '), header);
    }
    QCOMPARE(lineRows(body), lines);
    // Checked apart from the lines because an empty document gives an empty list with or without
    // the gift field.
    QCOMPARE(body.FindField(QStringLiteral("giftqty")) != nullptr, DocumentKind(kind) == DocumentKind::Receipt);
}

// Builds a main without a GUI application. The .moc file is included after it because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDetailRun)
#include "tst_detailrun.moc"
