// The analysis summed per group: by supplier, department and category at their levels, on
// the small fixture whose sums are known by hand, on SQLite and PostgreSQL alike.
#include "QueryFixture.h"

#include "db/DataSetSums.h"
#include "db/Decimal.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "report/AnalysisRun.h"
#include "report/GroupedRun.h"
#include "report/GroupedStatements.h"
#include "report/ResultColumns.h"
#include "support/TestSupport.h"

#include <QTest>

namespace {

// Numbers are compared as text in one form: the expected rows write 20.5 and 100 without trailing
// zeros, so both sides of a comparison have to go through here.
QString number(const QVariant &value) { return testsupport::decimalText(value); }

// "group|name: incode measures..." per row.
QStringList rowsOf(const TQuery &result)
{
    // The rows are read by index with valueAt, so they come in the order of the statement and the
    // comparison covers that order too. Codes and names are trimmed, so padding blanks in a column
    // make no difference between the engines.
    QStringList rows;
    for (int row = 0; row < result.RecordCount(); ++row) {
        QString text = result.FieldByName(QStringLiteral("groupcode"))->valueAt(row).toString().trimmed() + u'|'
            + result.FieldByName(QStringLiteral("groupname"))->valueAt(row).toString().trimmed() + QStringLiteral(": ")
            + result.FieldByName(QStringLiteral("incode"))->valueAt(row).toString().trimmed();
        for (const QString &measure : analysisMeasureFields())
            text += u' ' + number(result.FieldByName(measure)->valueAt(row));
        rows << text;
    }
    return rows;
}

// A null value becomes an empty text here, which is how the code of a grand total row or the goods
// code of a subtotal row comes to show as nothing between its separators.
QString textAt(const TQuery &result, int row, const char *field)
{
    return result.FieldByName(QString::fromLatin1(field))->valueAt(row).toString().trimmed();
}

// "tail kind group|name incode fname: measures..." per row of a result with subtotals.
QStringList subtotalRowsOf(const TQuery &result)
{
    // Empty fields keep their separators, so a row also shows which fields were left blank. A
    // subtotal has no goods code and reads "0 S S1|甲  小计:" with two blanks before its label; the
    // grand total has neither goods code nor goods name and reads "1 T |合计  :".
    // subtotalRowsFromGoods writes the same layout by hand, so a change to one has to be made in
    // the other.
    QStringList rows;
    for (int row = 0; row < result.RecordCount(); ++row) {
        QString text = textAt(result, row, "tail") + u' ' + textAt(result, row, "rowkind") + u' '
            + textAt(result, row, "groupcode") + u'|' + textAt(result, row, "groupname") + u' '
            + textAt(result, row, "incode") + u' ' + textAt(result, row, "fname") + u':';
        for (const QString &measure : analysisMeasureFields())
            text += u' ' + number(result.FieldByName(measure)->valueAt(row));
        rows << text;
    }
    return rows;
}

// The same rows worked out from the goods rows alone: each group's goods, a subtotal after
// them, the grand total last, and nothing at all for no goods.
QStringList subtotalRowsFromGoods(const TQuery &goods)
{
    // Works only on goods rows in which each group stands together, as a group ends where its code
    // changes. It takes a result opened without subtotals; rows of sums among the goods would be
    // added in again.
    const QStringList measures = analysisMeasureFields();
    QStringList rows;
    QList<Decimal> total(measures.size());
    QList<Decimal> group(measures.size());
    QString code;
    QString name;
    const auto sumsText = [](const QList<Decimal> &sums) {
        QString text;
        for (const Decimal &sum : sums)
            text += u' ' + number(QVariant::fromValue(sum));
        return text;
    };
    for (int row = 0; row < goods.RecordCount(); ++row) {
        const QString rowCode = textAt(goods, row, "groupcode");
        // The subtotal of a finished group is written when the first row of the next one is met.
        // The first row is left out of the test, since code is still empty then and a subtotal of
        // nothing would open the list.
        if (row > 0 && rowCode != code) {
            rows << QStringLiteral("0 S ") + code + u'|' + name + QStringLiteral("  小计:") + sumsText(group);
            // The group's sums start afresh while the total runs on. Without this the subtotal of
            // S2 would still hold the goods of S1.
            group = QList<Decimal>(measures.size());
        }
        // Taken over only after the check above, which still needs the code and name of the group
        // before.
        code = rowCode;
        name = textAt(goods, row, "groupname");
        QString text = QStringLiteral("0 G ") + code + u'|' + name + u' ' + textAt(goods, row, "incode") + u' '
            + textAt(goods, row, "fname") + u':';
        for (qsizetype m = 0; m < measures.size(); ++m) {
            // The value is shown as it was read but added as a Decimal, so fractions stay exact:
            // for S2 without returns 50 + 1 + 20.5 + 1.1 gives 72.6, where a binary floating sum
            // could be off in its last digits.
            const QVariant value = goods.FieldByName(measures[m])->valueAt(row);
            text += u' ' + number(value);
            group[m] += Decimal::fromVariant(value);
            total[m] += Decimal::fromVariant(value);
        }
        rows << text;
    }
    // No change of code follows the last group, so its subtotal is written here, and the total of
    // all groups after it. With no goods the list stays empty, without even a total of zeros.
    if (goods.RecordCount() > 0) {
        rows << QStringLiteral("0 S ") + code + u'|' + name + QStringLiteral("  小计:") + sumsText(group);
        rows << QStringLiteral("1 T |合计  :") + sumsText(total);
    }
    return rows;
}

// Purchases are on in each case, and returns only on demand. The lists of codes and the name
// fragment stay unset, which filters nothing; a test that wants a filter sets it on the copy it
// gets.
AnalysisCriteria march(bool returns)
{
    AnalysisCriteria criteria;
    criteria.purchases = true;
    criteria.returns = returns;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0), Qt::UTC);
    return criteria;
}


} // namespace

// Lets QTest::addColumn and QFETCH carry these types in a data table. The macro specialises a
// template of the global namespace, so it stands after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Grouping)
Q_DECLARE_METATYPE(AnalysisCriteria)

class TestGroupedQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void groups_data();
    void groups();
    void grandTotalIsTheUngroupedFooter_data();
    void grandTotalIsTheUngroupedFooter();
    void subtotals_data();
    void subtotals();
    void subtotalsOfEveryGrouping_data();
    void subtotalsOfEveryGrouping();

private:
    // False when the engine is not at hand, and the fixture then stays on the one it was using.
    // The test has to act on the answer itself.
    bool useEngine(int engine);
    // The default gives goods rows alone. The tests that add rows up themselves depend on it, as a
    // subtotal among the rows would count its goods twice.
    void open(int engine, const AnalysisCriteria &criteria, const Grouping &grouping, TQuery &result,
              Subtotals subtotals = Subtotals::Left);

    // Filled once in initTestCase and only queried by the tests here, so they can run in any
    // order.
    QueryFixture m_fixture;
};

void TestGroupedQuery::initTestCase()
{
    // SQLite has to be ready, or the whole run stops here; another engine may fail, and its rows
    // are dealt with one by one in the tests. prepare stands first in the condition because ||
    // would otherwise skip the call for the engines that are allowed to fail.
    for (const Engine engine : testsupport::allEngines())
        QVERIFY(m_fixture.prepare(engine) || engine != Engine::Sqlite);
}

bool TestGroupedQuery::useEngine(int engine)
{
    // Reports by its return value because a QtTest macro that leaves a test does so with a return,
    // which from in here would end only this helper and let the test go on.
    if (!testsupport::engineAvailable(Engine(engine)))
        return false;
    m_fixture.use(Engine(engine));
    return true;
}

void TestGroupedQuery::open(int engine, const AnalysisCriteria &criteria, const Grouping &grouping, TQuery &result,
                            Subtotals subtotals)
{
    // The database comes first, since the dialect asked of the query on the next line decides the
    // text of the statement.
    result.setDatabaseName(m_fixture.databaseName(Engine(engine)));
    const GroupedStatement statement = buildGroupedStatement(result.Dialect(), criteria, grouping, subtotals);
    // The lines are added to what the query holds, so result has to be a fresh TQuery, as each
    // caller passes. The values follow the text that names them, and both are in place before the
    // query is opened.
    result.SQL() << statement.lines;
    for (const auto &[name, value] : statement.params)
        result.setParam(name, value);
    result.Open();
}

void TestGroupedQuery::groups_data()
{
    // The engine travels as an int and is turned back into an Engine where it is used, which
    // spares that type a declaration of its own.
    QTest::addColumn<int>("engine");
    QTest::addColumn<AnalysisCriteria>("criteria");
    QTest::addColumn<Grouping>("grouping");
    QTest::addColumn<QStringList>("rows");

    struct Case {
        const char *name;
        AnalysisCriteria criteria;
        Grouping grouping;
        QStringList rows;
    };
    AnalysisCriteria twoSuppliers = march(true);
    twoSuppliers.supplierCodes = QStringList{QStringLiteral("S1"), QueryFixture::HostileSupplier};
    // The filter looks at the department of the document, the grouping at its top. Of the 17
    // pieces of G001 under 01 only the 5 from department 0101 pass, and they still show under 01;
    // the 12 booked on 01 itself stay out, as 01 is not in the list.
    AnalysisCriteria twoDepartments = march(false);
    twoDepartments.departmentCodes = QStringList{QStringLiteral("0101"), QStringLiteral("02")};
    AnalysisCriteria longLists = march(true);
    QStringList fakes;
    for (int i = 0; i < 499; ++i)
        fakes << QStringLiteral("X%1").arg(i);
    // This makes 402 suppliers, 500 goods codes and 500 barcodes, nearly all of them matching
    // nothing. The real entries stand at the end of each list, so a list cut short would lose the
    // expected rows, and only G001 of S1 and S2 is left to be found.
    longLists.supplierCodes = fakes.mid(0, 400) + QStringList{QStringLiteral("S1"), QStringLiteral("S2")};
    longLists.goodsCodes = fakes + QStringList{QStringLiteral("G001")};
    longLists.barcodes = fakes + QStringList{QStringLiteral("6901")};
    // The nine measures are three figures received, the same three returned and the three nets.
    // This row holds with returns left out, where the nets repeat the receipts; with them S1 has
    // 12 100 150, less 2 20 30, which leaves 10 80 120.
    const QString G001S1 = QStringLiteral("G001 12 100 150 0 0 0 12 100 150");
    // The number in a Grouping is the level for departments but the length of the code for
    // categories, 2 being the first level and 4 the second. Department levels do not follow from
    // the length: 0101 and 012 are both of level 2. G001 shows how rows merge: 12 from S1 and 5
    // from S2 are two rows by supplier and one of 17 by department level 1. G006 was only
    // returned, so it appears with returns alone, at -1 0 -9. A category without a name keeps its
    // group, with the name blank.
    const QList<Case> cases{
        {"supplier: one goods under two suppliers", march(false), {GroupKind::Supplier, 1},
         {QueryFixture::HostileSupplier + QStringLiteral("|丙: G002 3 3 4 0 0 0 3 3 4"),
          QStringLiteral("S1|甲: ") + G001S1, QStringLiteral("S1|甲: G002 1 0 5 0 0 0 1 0 5"),
          QStringLiteral("S1|甲: G003 4 8 12 0 0 0 4 8 12"), QStringLiteral("S2|乙: G001 5 50 70 0 0 0 5 50 70"),
          QStringLiteral("S2|乙: G004 1 1 2 0 0 0 1 1 2"), QStringLiteral("S2|乙: G005 2 20.5 30.25 0 0 0 2 20.5 30.25"),
          QStringLiteral("S2|乙: ") + QueryFixture::HostileGoods + QStringLiteral(" 1 1.1 2.2 0 0 0 1 1.1 2.2")}},
        {"supplier with returns: negative nets", march(true), {GroupKind::Supplier, 1},
         {QueryFixture::HostileSupplier + QStringLiteral("|丙: G002 3 3 4 0 0 0 3 3 4"),
          QStringLiteral("S1|甲: G001 12 100 150 2 20 30 10 80 120"), QStringLiteral("S1|甲: G002 1 0 5 0 0 0 1 0 5"),
          QStringLiteral("S1|甲: G003 4 8 12 1 2 3 3 6 9"), QStringLiteral("S2|乙: G001 5 50 70 0 0 0 5 50 70"),
          QStringLiteral("S2|乙: G004 1 1 2 0 0 0 1 1 2"), QStringLiteral("S2|乙: G005 2 20.5 30.25 0 0 0 2 20.5 30.25"),
          QStringLiteral("S2|乙: G006 0 0 0 1 0 9 -1 0 -9"),
          QStringLiteral("S2|乙: ") + QueryFixture::HostileGoods + QStringLiteral(" 1 1.1 2.2 0 0 0 1 1.1 2.2")}},
        {"department level 1: the sub-tree under its top", march(false), {GroupKind::Department, 1},
         {QStringLiteral("01|食品: G001 17 150 220 0 0 0 17 150 220"), QStringLiteral("01|食品: G002 1 0 5 0 0 0 1 0 5"),
          QStringLiteral("01|食品: G003 4 8 12 0 0 0 4 8 12"),
          QStringLiteral("01|食品: G005 2 20.5 30.25 0 0 0 2 20.5 30.25"),
          QStringLiteral("02|日用: G004 1 1 2 0 0 0 1 1 2"),
          QStringLiteral("02|日用: ") + QueryFixture::HostileGoods + QStringLiteral(" 1 1.1 2.2 0 0 0 1 1.1 2.2"),
          QueryFixture::HostileDepartment + QStringLiteral("|引号: G002 3 3 4 0 0 0 3 3 4")}},
        {"department level 2: documents above it under their own", march(false), {GroupKind::Department, 2},
         {QStringLiteral("01|食品: ") + G001S1, QStringLiteral("01|食品: G002 1 0 5 0 0 0 1 0 5"),
          QStringLiteral("0101|水果: G001 5 50 70 0 0 0 5 50 70"),
          QStringLiteral("0101|水果: G005 2 20.5 30.25 0 0 0 2 20.5 30.25"),
          QStringLiteral("012|干货: G003 4 8 12 0 0 0 4 8 12"), QStringLiteral("02|日用: G004 1 1 2 0 0 0 1 1 2"),
          QStringLiteral("02|日用: ") + QueryFixture::HostileGoods + QStringLiteral(" 1 1.1 2.2 0 0 0 1 1.1 2.2"),
          QueryFixture::HostileDepartment + QStringLiteral("|引号: G002 3 3 4 0 0 0 3 3 4")}},
        {"category first level, names from ssort", march(false), {GroupKind::Category, 2},
         {QStringLiteral("01|食品类: G001 17 150 220 0 0 0 17 150 220"),
          QStringLiteral("01|食品类: G002 4 3 9 0 0 0 4 3 9"),
          QStringLiteral("01|食品类: G005 2 20.5 30.25 0 0 0 2 20.5 30.25"),
          QStringLiteral("02|日用类: G003 4 8 12 0 0 0 4 8 12"), QStringLiteral("02|日用类: G004 1 1 2 0 0 0 1 1 2"),
          QStringLiteral("9'|: ") + QueryFixture::HostileGoods + QStringLiteral(" 1 1.1 2.2 0 0 0 1 1.1 2.2")}},
        {"two suppliers with returns, by supplier", twoSuppliers, {GroupKind::Supplier, 1},
         {QueryFixture::HostileSupplier + QStringLiteral("|丙: G002 3 3 4 0 0 0 3 3 4"),
          QStringLiteral("S1|甲: G001 12 100 150 2 20 30 10 80 120"), QStringLiteral("S1|甲: G002 1 0 5 0 0 0 1 0 5"),
          QStringLiteral("S1|甲: G003 4 8 12 1 2 3 3 6 9")}},
        {"two departments, by department level 1", twoDepartments, {GroupKind::Department, 1},
         {QStringLiteral("01|食品: G001 5 50 70 0 0 0 5 50 70"),
          QStringLiteral("01|食品: G005 2 20.5 30.25 0 0 0 2 20.5 30.25"),
          QStringLiteral("02|日用: G004 1 1 2 0 0 0 1 1 2"),
          QStringLiteral("02|日用: ") + QueryFixture::HostileGoods + QStringLiteral(" 1 1.1 2.2 0 0 0 1 1.1 2.2")}},
        // Lists each of a length that is bound, which together would take the statement past
        // the reference server's 2,100 parameters: the last is written out instead.
        {"long lists of suppliers, codes and barcodes in one statement", longLists, {GroupKind::Supplier, 1},
         {QStringLiteral("S1|甲: G001 12 100 150 2 20 30 10 80 120"), QStringLiteral("S2|乙: G001 5 50 70 0 0 0 5 50 70")}},
    };
    // Rows are made for each engine, at hand or not, so one that is missing shows in the test's
    // output by name. The engine leads the label because QtTest tells the rows of a table apart by
    // it.
    for (const Case &c : cases)
        for (const Engine engine : testsupport::allEngines())
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(testsupport::engineName(engine), QString::fromUtf8(c.name))))
                << int(engine) << c.criteria << c.grouping << c.rows;
}

void TestGroupedQuery::groups()
{
    QFETCH(int, engine);
    QFETCH(AnalysisCriteria, criteria);
    QFETCH(Grouping, grouping);
    QFETCH(QStringList, rows);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TQuery result;
    open(engine, criteria, grouping, result);
    QCOMPARE(rowsOf(result), rows);
}

void TestGroupedQuery::grandTotalIsTheUngroupedFooter_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<Grouping>("grouping");
    // The deeper levels are the ones at risk of losing goods: a document booked on department 01
    // has no second level of its own, and a short category code has no four characters. Each still
    // has to land in some group for the sums to agree.
    for (const Engine engine : testsupport::allEngines()) {
        QTest::newRow(qPrintable(QStringLiteral("%1 supplier").arg(testsupport::engineName(engine))))
            << int(engine) << Grouping{GroupKind::Supplier, 1};
        QTest::newRow(qPrintable(QStringLiteral("%1 department 2").arg(testsupport::engineName(engine))))
            << int(engine) << Grouping{GroupKind::Department, 2};
        QTest::newRow(qPrintable(QStringLiteral("%1 category 4").arg(testsupport::engineName(engine))))
            << int(engine) << Grouping{GroupKind::Category, 4};
    }
}

// Every goods of the plain result is in some group, and the groups add up to its footer,
// also under a goods filter and with both kinds of document.
void TestGroupedQuery::grandTotalIsTheUngroupedFooter()
{
    QFETCH(int, engine);
    QFETCH(Grouping, grouping);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    // Both passes share one data row, so the criteria and the queries are made anew in each and no
    // filter or SQL line carries over.
    for (bool filtered : {false, true}) {
        AnalysisCriteria criteria = march(true);
        if (filtered)
            criteria.nameFragment = QStringLiteral("果");
        TQuery plain;
        declareAnalysisFields(plain, QStringLiteral("plain"));
        // The reference comes from the ungrouped run, not from the grouped statement builder, so a
        // mistake in the grouping cannot appear on both sides and cancel out.
        runAnalysisQuery(m_fixture.databaseName(Engine(engine)), criteria, plain);
        TQuery grouped;
        open(engine, criteria, grouping, grouped);
        // Declared after the two queries they point to, and therefore destroyed before them.
        DataSetSums plainSums, groupedSums;
        plainSums.setDataSet(&plain);
        groupedSums.setDataSet(&grouped);
        plainSums.setFields(analysisMeasureFields());
        groupedSums.setFields(analysisMeasureFields());
        // Grouping may split a goods but must not lose one. By supplier the unfiltered fixture
        // gives nine rows for seven goods, as G001 and G002 each come from two suppliers.
        QVERIFY(grouped.RecordCount() >= plain.RecordCount());
        for (const QString &measure : analysisMeasureFields())
            QCOMPARE(number(groupedSums.sum(measure)), number(plainSums.sum(measure)));
    }
}

void TestGroupedQuery::subtotals_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QStringList>("rows");
    // The letter in front tells goods (G), subtotal (S) and grand total (T) apart. The total is
    // the sum of the subtotals, not of all rows: 3 + 17 + 9 gives 29 pieces, and 3 + 108 + 72.6
    // gives 183.6.
    const QStringList rows{
        QStringLiteral("G ") + QueryFixture::HostileSupplier + QStringLiteral("|丙 G002: 3 3 4 0 0 0 3 3 4"),
        QStringLiteral("S ") + QueryFixture::HostileSupplier + QStringLiteral("|丙 小计: 3 3 4 0 0 0 3 3 4"),
        QStringLiteral("G S1|甲 G001: 12 100 150 0 0 0 12 100 150"),
        QStringLiteral("G S1|甲 G002: 1 0 5 0 0 0 1 0 5"),
        QStringLiteral("G S1|甲 G003: 4 8 12 0 0 0 4 8 12"),
        QStringLiteral("S S1|甲 小计: 17 108 167 0 0 0 17 108 167"),
        QStringLiteral("G S2|乙 G001: 5 50 70 0 0 0 5 50 70"),
        QStringLiteral("G S2|乙 G004: 1 1 2 0 0 0 1 1 2"),
        QStringLiteral("G S2|乙 G005: 2 20.5 30.25 0 0 0 2 20.5 30.25"),
        QStringLiteral("G S2|乙 ") + QueryFixture::HostileGoods + QStringLiteral(": 1 1.1 2.2 0 0 0 1 1.1 2.2"),
        QStringLiteral("S S2|乙 小计: 9 72.6 104.45 0 0 0 9 72.6 104.45"),
        QStringLiteral("T |合计 : 29 183.6 275.45 0 0 0 29 183.6 275.45")};
    for (const Engine engine : testsupport::allEngines()) {
        const QString label = testsupport::engineName(engine);
        QTest::newRow(qPrintable(QStringLiteral("%1 by supplier").arg(label))) << int(engine) << false << rows;
        QTest::newRow(qPrintable(QStringLiteral("%1 nothing found: no total either").arg(label)))
            << int(engine) << true << QStringList{};
    }
}

// Each group's goods, its subtotal after them, the grand total last, all summed by the server.
void TestGroupedQuery::subtotals()
{
    QFETCH(int, engine);
    QFETCH(bool, empty);
    QFETCH(QStringList, rows);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    AnalysisCriteria criteria = march(false);
    // An empty list is not the same as an unset one: it lets no goods through, while an unset list
    // lets all through.
    if (empty)
        criteria.goodsCodes = QStringList{};
    TQuery result;
    open(engine, criteria, Grouping{GroupKind::Supplier, 1}, result, Subtotals::Included);
    QStringList shown;
    for (int row = 0; row < result.RecordCount(); ++row) {
        // One place in the text serves the goods code or, where that is blank, the goods name. A
        // goods row so shows G001 and a subtotal its label 小计, while the grand total has neither
        // and leaves the place empty.
        QString text = result.FieldByName(QStringLiteral("rowkind"))->valueAt(row).toString() + u' '
            + result.FieldByName(QStringLiteral("groupcode"))->valueAt(row).toString().trimmed() + u'|'
            + result.FieldByName(QStringLiteral("groupname"))->valueAt(row).toString().trimmed() + u' '
            + (result.FieldByName(QStringLiteral("incode"))->valueAt(row).toString().trimmed().isEmpty()
                   ? result.FieldByName(QStringLiteral("fname"))->valueAt(row).toString().trimmed()
                   : result.FieldByName(QStringLiteral("incode"))->valueAt(row).toString().trimmed())
            + u':';
        for (const QString &measure : analysisMeasureFields())
            text += u' ' + number(result.FieldByName(measure)->valueAt(row));
        shown << text;
    }
    QCOMPARE(shown, rows);
}

void TestGroupedQuery::subtotalsOfEveryGrouping_data()
{
    // There is no column of expected rows: the test works them out from the goods rows of the same
    // criteria, so a new case needs only its criteria and grouping.
    QTest::addColumn<int>("engine");
    QTest::addColumn<AnalysisCriteria>("criteria");
    QTest::addColumn<Grouping>("grouping");
    AnalysisCriteria named = march(true);
    named.nameFragment = QStringLiteral("果");
    AnalysisCriteria twoDepartments = march(true);
    twoDepartments.departmentCodes = QStringList{QStringLiteral("0101"), QStringLiteral("02")};
    const struct {
        const char *name;
        AnalysisCriteria criteria;
        Grouping grouping;
    } cases[] = {{"supplier", march(true), {GroupKind::Supplier, 1}},
                 {"supplier, receipts alone", march(false), {GroupKind::Supplier, 1}},
                 {"department level 1", march(true), {GroupKind::Department, 1}},
                 {"department level 2, documents above it", march(true), {GroupKind::Department, 2}},
                 {"two departments, level 1", twoDepartments, {GroupKind::Department, 1}},
                 {"category level 1", march(true), {GroupKind::Category, 2}},
                 {"category level 2 under a name filter", named, {GroupKind::Category, 4}}};
    for (const auto &c : cases)
        for (const Engine engine : testsupport::allEngines())
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(testsupport::engineName(engine), QString::fromUtf8(c.name))))
                << int(engine) << c.criteria << c.grouping;
}

// The subtotals each engine sums (by grouping sets, or from the goods rows three times), those
// the run adds in the client and the groups' sums alone are those of the goods rows: the same
// rows, values and order as plain sums over the goods rows give.
void TestGroupedQuery::subtotalsOfEveryGrouping()
{
    QFETCH(int, engine);
    QFETCH(AnalysisCriteria, criteria);
    QFETCH(Grouping, grouping);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TQuery goods;
    open(engine, criteria, grouping, goods);
    // With no goods the expected list would be empty and each comparison below would pass on
    // nothing.
    QVERIFY(goods.RecordCount() > 0);
    // The goods rows are the common reference for the three ways of summing that follow, and what
    // groups() checks against figures written by hand is the same kind of result.
    const QStringList expected = subtotalRowsFromGoods(goods);

    TQuery summed;
    open(engine, criteria, grouping, summed, Subtotals::Included);
    QCOMPARE(subtotalRowsOf(summed), expected);
    TQuery run;
    runGroupedQuery(m_fixture.databaseName(Engine(engine)), criteria, grouping, run);
    QCOMPARE(subtotalRowsOf(run), expected);

    // The groups' sums alone are the subtotal rows.
    QStringList subtotals;
    // Turns a subtotal row into the shorter form of a group's sums by dropping the four characters
    // of "0 S " and the label: "0 S S1|甲  小计: 17 108 167" becomes "S1|甲: 17 108 167", and likewise
    // for the other measures. The total starts with "1 T " and is passed over.
    for (const QString &row : expected)
        if (row.startsWith(QStringLiteral("0 S ")))
            subtotals << row.mid(4).replace(QStringLiteral("  小计:"), QStringLiteral(":"));
    TQuery totals;
    totals.setDatabaseName(m_fixture.databaseName(Engine(engine)));
    // Takes the same steps as open() but with the builder for the sums alone, whose result is read
    // here without tail, kind or goods columns.
    const GroupedStatement statement = buildGroupTotalsStatement(totals.Dialect(), criteria, grouping);
    totals.SQL() << statement.lines;
    for (const auto &[name, value] : statement.params)
        totals.setParam(name, value);
    totals.Open();
    QStringList shown;
    for (int row = 0; row < totals.RecordCount(); ++row) {
        QString text = textAt(totals, row, "groupcode") + u'|' + textAt(totals, row, "groupname") + u':';
        for (const QString &measure : analysisMeasureFields())
            text += u' ' + number(totals.FieldByName(measure)->valueAt(row));
        shown << text;
    }
    QCOMPARE(shown, subtotals);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included below.
QTEST_MAIN(TestGroupedQuery)
#include "tst_groupedquery.moc"
