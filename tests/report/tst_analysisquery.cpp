// The analysis run against one small database, on SQLite and on PostgreSQL with the same
// expected rows: every criterion, hostile values, the clean-up of the temporary view and the
// failures injected at each step. No window is made: this is the report's data side alone.
#include "QueryFixture.h"
#include "QueryRows.h"

#include "db/Decimal.h"
#include "db/SqlDialect.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "report/AnalysisRun.h"
#include "report/AnalysisStatements.h"
#include "report/ResultColumns.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSqlDriver>
#include <QUuid>
#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>

namespace {

// The criteria of one test row; the defaults are the purchases of March 2026. An optional left
// unset means that the criterion is off, which differs from one that is set but empty: an empty
// name still drops goods without a name, and an empty code list finds nothing.
struct Filters {
    bool purchases = true;
    bool returns = false;
    QDate first{2026, 3, 1};
    QDate last{2026, 3, 31};
    std::optional<QString> department; // department code
    std::optional<QString> supplier;
    QStringList departments; // several, besides department
    QStringList suppliers;
    std::optional<QStringList> codes;
    std::optional<QString> category;
    std::optional<QString> name;
    std::optional<QStringList> barcodes;
};

} // namespace

// The macro has to stand at global scope, which is why the unnamed namespace closes before it and
// opens again after. It lets test columns and QFETCH carry a Filters value.
Q_DECLARE_METATYPE(Filters)

namespace {


// Translates a row's filters into the criteria of the run. The single department or supplier goes
// first and the list is appended, so a row may use either form or both.
AnalysisCriteria criteriaOf(const Filters &filters)
{
    AnalysisCriteria criteria;
    criteria.purchases = filters.purchases;
    criteria.returns = filters.returns;
    // Midnight is taken in UTC, where every day has one. In local time a day whose clocks skip
    // midnight would give an invalid first or last day, which daysWhoseMidnightIsSkipped checks.
    criteria.firstDay = QDateTime(filters.first, QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(filters.last, QTime(0, 0), Qt::UTC);
    if (filters.department)
        criteria.departmentCodes << *filters.department;
    criteria.departmentCodes += filters.departments;
    if (filters.supplier)
        criteria.supplierCodes << *filters.supplier;
    criteria.supplierCodes += filters.suppliers;
    // Optionals are handed on as they are, so unset and empty stay different.
    criteria.goodsCodes = filters.codes;
    criteria.category = filters.category;
    criteria.nameFragment = filters.name;
    criteria.barcodes = filters.barcodes;
    return criteria;
}

// A result dataset declared as the window declares its own.
std::unique_ptr<TQuery> newResult()
{
    auto result = std::make_unique<TQuery>();
    declareAnalysisFields(*result, QStringLiteral("Queryhead"));
    return result;
}



// An SQLite authorizer that lets through selecting, reading columns and calling functions such as
// sums. Anything else, from creating a view to beginning a transaction, is denied and makes its
// statement fail to prepare.
int onlyReading(void *, int action, const char *, const char *, const char *, const char *)
{
    return action == SQLITE_SELECT || action == SQLITE_READ || action == SQLITE_FUNCTION ? SQLITE_OK : SQLITE_DENY;
}


// Adds the same expectation once for each engine, which is how the tests demand equal rows from
// all of them. The calling data function must already have declared the columns engine, filters,
// rows and status, in that order.
void addEngineRows(const char *name, const Filters &filters, const QStringList &rows, const QString &status)
{
    for (const Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": ") + QLatin1String(name)))
            << int(engine) << filters << rows << status;
}


} // namespace

// Runs the analysis end to end against the shared fixture. Each test selects its engine with
// useEngine, runs into a dataset of its own and compares status, rows and the views left over. Qt
// calls the slots in the order they are declared, so a test that changes the database, its file or
// the session has to put things back for those after it.
class TestAnalysisQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void filters_data();
    void filters();
    void daysWhoseMidnightIsSkipped_data();
    void daysWhoseMidnightIsSkipped();
    void hostileValues_data();
    void hostileValues();
    void leftOverViewRemovedFirst_data();
    void leftOverViewRemovedFirst();
    void gridFilterNotCarried_data();
    void gridFilterNotCarried();
    void shapesAgree_data();
    void shapesAgree();
    void failureAtEachStep_data();
    void failureAtEachStep();
    void nothingCreatedOrRemoved_data();
    void nothingCreatedOrRemoved();
    void twoWindowsAtOnce_data();
    void twoWindowsAtOnce();
    void connectionLost_data();
    void connectionLost();
    void replacedSqliteFile();
    void leftOversOfGoneRunsSwept();
    void refusedViewNamesReadOnly();

private:
    bool useEngine(int engine);
    // Runs the analysis into result; the status text it leads to, or the error's message.
    QString run(int engine, const Filters &filters, TQuery &result);
    void engineColumn();

    // A database of its own on the Transact-SQL owner's data source, connected.
    std::unique_ptr<TDatabase> session(const QString &name, Engine engine = Engine::TransactSql,
                                       const QString &readOnly = QString());

    // One fixture for all tests, so each database is filled once and its plug-in connection is
    // kept from test to test.
    QueryFixture m_fixture;
};

// Connects a second, independent session beside the fixture's, so that views and claims can belong
// to someone else. The alias must already be in odbc.ini, so useEngine has to be called first. The
// caller owns the session, and the tests end it by letting the pointer go.
std::unique_ptr<TDatabase> TestAnalysisQuery::session(const QString &name, Engine engine, const QString &readOnly)
{
    auto database = std::make_unique<TDatabase>();
    // Must match the alias that QueryFixture::use writes.
    database->AliasName = QStringLiteral("Query") + testsupport::engineName(engine).remove(u' ');
    database->DatabaseName = name;
    database->Params.insert(QStringLiteral("Password"), testsupport::serverPassword(engine));
    // Passed only when given; otherwise the data source's own ReadOnly entry holds.
    if (!readOnly.isEmpty())
        database->Params.insert(QStringLiteral("ReadOnly"), readOnly);
    // Comes last, when alias, name and parameters are all set.
    database->setConnected(true);
    return database;
}

void TestAnalysisQuery::initTestCase()
{
    // Only SQLite has to be there: for any other engine the second half of the condition is true,
    // so a server that is not available does not fail the run. A failure here stops all tests.
    for (const Engine engine : testsupport::allEngines())
        QVERIFY(m_fixture.prepare(engine) || engine != Engine::Sqlite);
}

// Reports a missing engine by returning false instead of skipping, because a skip macro returns
// only from the function it stands in; the test itself has to leave.
bool TestAnalysisQuery::useEngine(int engine)
{
    if (!testsupport::engineAvailable(Engine(engine)))
        return false;
    m_fixture.use(Engine(engine));
    return true;
}

// Folds both outcomes into one string, so a single comparison checks the count of rows found or
// the error raised. Errors of other types than EDatabaseError pass through and fail the test.
QString TestAnalysisQuery::run(int engine, const Filters &filters, TQuery &result)
{
    try {
        runAnalysisQuery(m_fixture.databaseName(Engine(engine)), criteriaOf(filters), result);
        return analysisStatusText(result);
    } catch (const EDatabaseError &error) {
        return QStringLiteral("error: ") + error.message();
    }
}

// For tests that expect the same of every engine and need no other column.
void TestAnalysisQuery::engineColumn()
{
    QTest::addColumn<int>("engine");
    for (const Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << int(engine);
}

void TestAnalysisQuery::filters_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<Filters>("filters");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("status");

    // All goods with a counted March receipt, in code order. G006 is missing because it was only
    // returned, G999 because it has no goods row.
    const QStringList receipts{G001, G002, G003, G004, G005, Hostile};
    addEngineRows("receipts: gifts and nulls counted, stat 0, missing goods and other days left out", Filters{},
                  receipts, found(6));
    // Each row is received, returned and net. For G001 the net is 17-2 = 15, 150-20 = 130 and
    // 220-30 = 190.
    Filters both;
    both.returns = true;
    addEngineRows("both kinds", both,
                  {QStringLiteral("G001 17 150 220 2 20 30 15 130 190"), G002,
                   QStringLiteral("G003 4 8 12 1 2 3 3 6 9"), G004, G005,
                   QStringLiteral("G006 0 0 0 1 0 9 -1 0 -9"), Hostile},
                  found(7));
    Filters returnsOnly;
    returnsOnly.purchases = false;
    returnsOnly.returns = true;
    addEngineRows("returns alone: zero receipts, negated nets", returnsOnly,
                  {QStringLiteral("G001 0 0 0 2 20 30 -2 -20 -30"), QStringLiteral("G003 0 0 0 1 2 3 -1 -2 -3"),
                   QStringLiteral("G006 0 0 0 1 0 9 -1 0 -9")},
                  found(3));

    // G002 loses its R8 line, which belongs to the quoted department: 4-3 = 1, 3-3 = 0 and 9-4 =
    // 5. G003 comes in through 012, and G004 in department 02 stays out.
    Filters department;
    department.department = QStringLiteral("01");
    addEngineRows("department 01 takes 01, 0101 and 012, not 02", department,
                  {G001, QStringLiteral("G002 1 0 5 0 0 0 1 0 5"), G003, G005}, found(4));
    department.department = QStringLiteral("0101");
    addEngineRows("department 0101 alone", department,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G005}, found(2));
    // Read as a wildcard, 0_ would take in 01 and 02 and all below them, so an empty result shows
    // that department codes are matched literally.
    department.department = QStringLiteral("0_");
    addEngineRows("wildcards in a department code stand for themselves", department, {}, NoRows);
    department.department = QStringLiteral("0%");
    addEngineRows("a percent sign in a department code too", department, {}, NoRows);

    // S2 has R2 and R6: the first gives G001 and G005, the second G004 and the quoted goods.
    Filters supplier;
    supplier.supplier = QStringLiteral("S2");
    addEngineRows("supplier", supplier, {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G004, G005, Hostile}, found(4));

    // Several suppliers or departments: the rows of their union, written out from the
    // fixture's documents (S1: R1, R5, T1; the quoted supplier: R8; 0101: R2; 02: R6, T3).
    Filters suppliers;
    suppliers.returns = true;
    // R2 belongs to S2, so G001 keeps only the 12 of R1, less the 2 returned in T1: 10, 80 and 120
    // net. G002 is complete, as R1 and R8 are both covered.
    suppliers.suppliers = QStringList{QStringLiteral("S1"), QueryFixture::HostileSupplier};
    addEngineRows("two suppliers, both kinds", suppliers,
                  {QStringLiteral("G001 12 100 150 2 20 30 10 80 120"), G002, QStringLiteral("G003 4 8 12 1 2 3 3 6 9")},
                  found(3));
    // S2 is named twice, yet G001 must stay at 5 and not become 10. S9 has no documents and adds
    // nothing.
    suppliers.suppliers = QStringList{QStringLiteral("S2"), QStringLiteral("S2"), QStringLiteral("S9")};
    suppliers.returns = false;
    addEngineRows("a supplier twice and one nobody has count once", suppliers,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G004, G005, Hostile}, found(4));
    Filters departments;
    departments.returns = true;
    departments.departments = QStringList{QStringLiteral("0101"), QStringLiteral("02")};
    addEngineRows("two departments, both kinds", departments,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G004, G005, QStringLiteral("G006 0 0 0 1 0 9 -1 0 -9"),
                   Hostile},
                  found(5));
    departments.returns = false;
    // R2 lies in 0101 and so under both codes. Counted once for each, its 5 of G001 would make 22
    // instead of 17.
    departments.departments = QStringList{QStringLiteral("01"), QStringLiteral("0101")};
    addEngineRows("a department and one below it count each line once", departments,
                  {G001, QStringLiteral("G002 1 0 5 0 0 0 1 0 5"), G003, G005}, found(4));
    departments.departments = QStringList{QStringLiteral("0_"), QStringLiteral("0%")};
    addEngineRows("wildcards in several department codes stand for themselves", departments, {}, NoRows);
    Filters suppliersAndDepartments;
    // Both criteria must hold for the same receipt, which leaves R2 (0101, S2) and R5 (012, S1).
    // R1 has a listed supplier but department 01, so it stays out.
    suppliersAndDepartments.departments = QStringList{QStringLiteral("0101"), QStringLiteral("012")};
    suppliersAndDepartments.suppliers = QStringList{QStringLiteral("S1"), QStringLiteral("S2")};
    addEngineRows("two suppliers and two departments", suppliersAndDepartments,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G003, G005}, found(3));

    // Given in descending order on purpose: the rows must come back by code, not in the order of
    // the list.
    Filters codes;
    codes.codes = QStringList{QStringLiteral("G003"), QStringLiteral("G001")};
    addEngineRows("goods codes, rows by ascending code", codes, {G001, G003}, found(2));
    // The list is set but empty, so it still filters and finds nothing; only an unset list means
    // all goods.
    codes.codes = QStringList{};
    addEngineRows("ticked empty code list selects only aaa", codes, {}, NoRows);

    Filters category;
    // Matches by prefix: 01 for G005, 0101 for G001 and 0102 for G002.
    category.category = QStringLiteral("01");
    addEngineRows("category prefix", category, {G001, G002, G005}, found(3));
    // Unlike in a department code, the underscore stays a wildcard here: 0_0 fits the start of
    // 0101, 0102 and 0201.
    category.category = QStringLiteral("0_0");
    addEngineRows("category wildcard typed by the user", category, {G001, G002, G004}, found(3));

    Filters name;
    // A null string still sets the criterion. G004, whose name is null, is the one that drops out.
    name.name = QString();
    addEngineRows("empty name fragment: every goods with a name", name, {G001, G002, G003, G005, Hostile}, found(5));
    name.name = QStringLiteral("pEAR");
    addEngineRows("name ignores case", name, {G002}, found(1));
    name.name = QStringLiteral("%_o");
    addEngineRows("name wildcards typed by the user", name, {G005}, found(1));
    name.name = QStringLiteral("香");
    addEngineRows("Chinese name fragment", name, {G003}, found(1));

    // Far more codes than any engine takes parameters: the list is written out instead.
    QStringList many;
    // X0 to X49999 match no goods, supplier or barcode of the fixture, so only the values appended
    // to them can be found.
    for (int i = 0; i < 50000; ++i)
        many << QStringLiteral("X%1").arg(i);
    codes.codes = many + QStringList{QStringLiteral("G003"), QueryFixture::HostileGoods, QStringLiteral("G001")};
    addEngineRows("50,000 goods codes", codes, {G001, G003, Hostile}, found(3));

    Filters manySuppliers;
    manySuppliers.suppliers = many + QStringList{QStringLiteral("S2")};
    addEngineRows("50,000 suppliers", manySuppliers,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G004, G005, Hostile}, found(4));

    Filters barcodes;
    // The two real values come last and take different ways: 777001 is found in barincode, the
    // quoted one in the goods row.
    barcodes.barcodes = many + QStringList{QStringLiteral("777001"), QueryFixture::HostileBarcode};
    addEngineRows("50,000 barcodes", barcodes, {G003, Hostile}, found(2));
    barcodes.barcodes = QStringList{QStringLiteral("777001")};
    addEngineRows("barcode only in barincode", barcodes, {G003}, found(1));
    barcodes.barcodes = QStringList{QStringLiteral("6901"), QStringLiteral("777001")};
    addEngineRows("main and further barcodes", barcodes, {G001, G003}, found(2));

    Filters days;
    // First and last day are the same, so the range is the one instant of midnight: R2 counts, and
    // R3 at ten does not. G001 is therefore 5 and not 105.
    days.first = days.last = QDate(2026, 3, 31);
    addEngineRows("equal days: midnight of the last day in, later that day out", days,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G005}, found(2));
    // Only R1 lies on this midnight; R7, one second before it, stays out.
    days.first = days.last = QDate(2026, 3, 1);
    addEngineRows("first day's midnight included", days,
                  {QStringLiteral("G001 12 100 150 0 0 0 12 100 150"), QStringLiteral("G002 1 0 5 0 0 0 1 0 5")},
                  found(2));
    // A reversed range is not an error; it ends in the status for no rows.
    days.first = QDate(2026, 3, 31);
    days.last = QDate(2026, 3, 1);
    addEngineRows("first day after the last", days, {}, NoRows);
}

void TestAnalysisQuery::filters()
{
    QFETCH(int, engine);
    QFETCH(Filters, filters);
    QFETCH(QStringList, rows);
    QFETCH(QString, status);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    const auto result = newResult();
    // The run comes first because it fills the dataset whose rows are compared next.
    QCOMPARE(run(engine, filters, *result), status);
    QCOMPARE(rowsOf(*result), rows);
    // On Transact-SQL this shows that the run's view is gone once the rows are there; on the other
    // engines, that the session has none.
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)), QStringList{});
}

// Havana moves its clocks from 00:00 to 01:00 on 8 March 2026, so that day has no local
// midnight; as a first or last day it still bounds the range like any other day.
void TestAnalysisQuery::daysWhoseMidnightIsSkipped_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<Filters>("filters");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("status");

    // The first day stays 1 March. Of the March receipts only R1 falls between the 1st and the
    // 8th; the next one, R5, is on the 10th.
    Filters days;
    days.last = QDate(2026, 3, 8);
    addEngineRows("as the last day", days,
                  {QStringLiteral("G001 12 100 150 0 0 0 12 100 150"), QStringLiteral("G002 1 0 5 0 0 0 1 0 5")},
                  found(2));
    // The mirror case: R1 is now too early, which leaves G001 with the 5 of R2 and G002 with the 3
    // of R8.
    days.first = QDate(2026, 3, 8);
    days.last = QDate(2026, 3, 31);
    addEngineRows("as the first day", days,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), QStringLiteral("G002 3 3 4 0 0 0 3 3 4"), G003, G004,
                   G005, Hostile},
                  found(6));
}

void TestAnalysisQuery::daysWhoseMidnightIsSkipped()
{
    QFETCH(int, engine);
    QFETCH(Filters, filters);
    QFETCH(QStringList, rows);
    QFETCH(QString, status);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    // Puts the process into the Havana zone for the rest of the function. The destructor restores
    // the zone even when a failed comparison returns early, so later tests do not inherit it.
    struct ClockZone {
        // Both members are initialised before the constructor's body changes TZ, so they hold the
        // earlier state.
        QByteArray saved = qgetenv("TZ");
        bool had = qEnvironmentVariableIsSet("TZ");
        ClockZone() { qputenv("TZ", "America/Havana"); tzset(); }
        ~ClockZone()
        {
            // A variable that was not set is removed again, as an empty TZ would not mean the
            // same.
            if (had)
                qputenv("TZ", saved);
            else
                qunsetenv("TZ");
            tzset();
        }
    } zone;
    // Makes sure the zone took effect and local midnight really is missing that day; without this
    // the test could pass without testing anything.
    QVERIFY(!QDateTime(QDate(2026, 3, 8), QTime(0, 0)).isValid());

    const auto result = newResult();
    QCOMPARE(run(engine, filters, *result), status);
    QCOMPARE(rowsOf(*result), rows);
}

// Quotes of both kinds, backslash, semicolon, comment marks and the classic injections are
// compared as text in every criterion: they find exactly the row that holds them, or nothing.
void TestAnalysisQuery::hostileValues_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<Filters>("filters");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("status");

    // What R8 alone holds of G002. R8 is the only document with the quoted supplier and
    // department, so any other row would mean the value had not been compared as text.
    const QString G002R8 = QStringLiteral("G002 3 3 4 0 0 0 3 3 4");
    Filters f;
    f.supplier = QueryFixture::HostileSupplier;
    addEngineRows("supplier holding quotes", f, {G002R8}, found(1));
    f = Filters{};
    f.department = QueryFixture::HostileDepartment;
    addEngineRows("department holding quotes", f, {G002R8}, found(1));
    f = Filters{};
    // The second value would close the list and add a condition that is true for every row if it
    // were pasted into the statement. As text it matches no supplier, so R8 stays alone.
    f.suppliers = QStringList{QueryFixture::HostileSupplier, QStringLiteral("x') or ('1'='1")};
    addEngineRows("several suppliers, one holding quotes", f, {G002R8}, found(1));
    f = Filters{};
    f.departments = QStringList{QueryFixture::HostileDepartment, QStringLiteral("x%' or '1'='1")};
    addEngineRows("several departments, one holding quotes", f, {G002R8}, found(1));
    f = Filters{};
    f.codes = QStringList{QueryFixture::HostileGoods};
    addEngineRows("goods code holding quotes", f, {Hostile}, found(1));
    f = Filters{};
    f.barcodes = QStringList{QueryFixture::HostileBarcode};
    addEngineRows("barcode holding quotes", f, {Hostile}, found(1));
    f = Filters{};
    // The fragment occurs inside the name of the quoted goods, between a Chinese character and an
    // x.
    f.name = QStringLiteral("'\"\\;--");
    addEngineRows("name holding quotes and a backslash", f, {Hostile}, found(1));
    f = Filters{};
    f.category = QueryFixture::HostileCategory;
    addEngineRows("category holding quotes and a backslash", f, {Hostile}, found(1));

    // None of these occurs in the fixture as a value. Some aim at quoting, :c0 has the form of a
    // named placeholder, Q% would find the quoted supplier and G00_ six goods codes if those
    // criteria took wildcards.
    const QStringList attacks{QStringLiteral("' or '1'='1"), QStringLiteral("\" or \"1\"=\"1"),
                              QStringLiteral("x'); drop table goods; --"), QStringLiteral("/* x */ --"),
                              QStringLiteral("食'\\品"), QStringLiteral("\\'"), QStringLiteral(":c0"),
                              QStringLiteral("Q%"), QStringLiteral("G00_")};
    for (int i = 0; i < attacks.size(); ++i) {
        const QString &attack = attacks[i];
        // Names the row after the criterion and the text's index, such as "supplier 0", and
        // expects no rows and no error.
        const auto row = [&](const char *filter, const Filters &filters) {
            addEngineRows(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(filter)).arg(i)), filters, {}, NoRows);
        };
        // Starts from fresh filters each time, so that only one criterion carries the text.
        f = Filters{};
        f.supplier = attack;
        row("supplier", f);
        f = Filters{};
        f.codes = QStringList{attack};
        row("goods code", f);
        f = Filters{};
        f.barcodes = QStringList{attack};
        row("barcode", f);
        f = Filters{};
        f.name = attack;
        row("name", f);
        f = Filters{};
        f.category = attack;
        row("category", f);
    }
}

void TestAnalysisQuery::hostileValues()
{
    QFETCH(int, engine);
    QFETCH(Filters, filters);
    QFETCH(QStringList, rows);
    QFETCH(QString, status);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    // Taken on the same connection before the run and compared after it, so a table dropped,
    // emptied or added to by a pasted value would show.
    const QString before = m_fixture.fingerprint(Engine(engine));
    const auto result = newResult();
    QCOMPARE(run(engine, filters, *result), status);
    QCOMPARE(rowsOf(*result), rows);
    QCOMPARE(m_fixture.fingerprint(Engine(engine)), before);
    // The per-goods values are bound; the statement text holds only placeholders.
    const QString statement = result->statementText();
    // Texts that start with a colon are passed over, because :c0 may rightly stand in the
    // statement as a placeholder. Empty ones are too, as any text contains them.
    for (const std::optional<QString> &value : {filters.name, filters.category})
        if (value && !value->isEmpty() && !value->startsWith(u':'))
            QVERIFY2(!statement.contains(*value), qPrintable(statement));
}

void TestAnalysisQuery::leftOverViewRemovedFirst_data() { engineColumn(); }

// The view name is predictable from the process's last name and the clock: views of the
// next name for this second and the two after it are left behind, unclaimed, and the query
// that meets one removes it before creating its own, and the others with it.
void TestAnalysisQuery::leftOverViewRemovedFirst()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    const QString database = m_fixture.databaseName(Engine(engine));
    // Only an engine that stores its view as an object of the database can meet a view left behind
    // by an earlier run.
    if (analysisViewPlace(database) != ViewPlace::Database)
        QSKIP("this engine's analysis makes no view");

    // Three seconds' worth of names, in case the clock moves on before the run starts. The run
    // must be the next to take a name in this process, or the counter in these names would be
    // behind.
    const QStringList leftOvers = nextViewNames(QTime::currentTime(), 3);
    {
        TQuery make;
        make.setDatabaseName(database);
        for (const QString &name : leftOvers) {
            make.SQL().clear();
            // The body has none of the report's columns, so a run that read this view instead of
            // replacing it could not find its six goods.
            make.SQL() << make.Dialect().createView(name, QStringLiteral("select 1 as x"));
            make.ExecSQL();
        }
    }
    // Shows that all three views were really made, so the empty list after the run means that they
    // were removed.
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)).size(), 3);

    const auto result = newResult();
    QCOMPARE(run(engine, Filters{}, *result), found(6));
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)), QStringList{});

    // These views are already gone, so each call also checks that dropping a missing view raises
    // nothing.
    for (const QString &name : leftOvers)
        DropViewIfExists(database, name);
    DropViewIfExists(database, leftOvers.first()); // a name without a view is harmless
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)), QStringList{});
}

void TestAnalysisQuery::gridFilterNotCarried_data() { engineColumn(); }

void TestAnalysisQuery::gridFilterNotCarried()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    const auto result = newResult();
    QCOMPARE(run(engine, Filters{}, *result), found(6));
    // The filter a user may have left on the grid: it narrows the open result from six rows to
    // one.
    result->setFilter(QStringLiteral("incode = 'G003'"));
    result->setFiltered(true);
    QCOMPARE(result->RecordCount(), 1);

    // Runs into the same dataset again. Had the filter been kept, rowsOf would give G003 alone.
    QCOMPARE(run(engine, Filters{}, *result), found(6));
    QVERIFY(!result->Filtered());
    QCOMPARE(rowsOf(*result), (QStringList{G001, G002, G003, G004, G005, Hostile}));
}

// The per-goods shape that SQLite and PostgreSQL run gives the rows of the reference shape.
void TestAnalysisQuery::shapesAgree_data() { engineColumn(); }

void TestAnalysisQuery::shapesAgree()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    QList<AnalysisCriteria> cases;
    // The number serves as two bits: 1 is purchases, 2 returns, 3 both. Zero would ask for neither
    // and is left out. With three sets of criteria each, this makes nine cases.
    for (int kinds = 1; kinds <= 3; ++kinds) {
        AnalysisCriteria criteria;
        criteria.purchases = kinds & 1;
        criteria.returns = kinds & 2;
        // Starts in February, so R7 with its 1000 of G001 counts here too.
        criteria.firstDay = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
        criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0));
        cases << criteria;
        // The list keeps copies, so the same object can be changed and added again: first with a
        // department and two barcodes, then with those cleared and a category prefix and empty
        // name set.
        criteria.departmentCodes = QStringList{QStringLiteral("01")};
        criteria.barcodes = QStringList{QStringLiteral("6901"), QStringLiteral("777001")};
        cases << criteria;
        criteria.departmentCodes.clear();
        criteria.barcodes.reset();
        criteria.category = QStringLiteral("0");
        criteria.nameFragment = QString();
        cases << criteria;
    }
    int serial = 0;
    for (const AnalysisCriteria &criteria : cases) {
        QStringList results[2];
        for (const AnalysisShape shape : {AnalysisShape::EngineDefault, AnalysisShape::Reference}) {
            // The serial number gives each of the 18 runs a view name of its own, so none can read
            // another's view.
            const QString view = QStringLiteral("TempViewShape%1").arg(++serial);
            TQuery make;
            make.setDatabaseName(m_fixture.databaseName(Engine(engine)));
            const AnalysisStatements statements = buildAnalysisStatements(
                make.Dialect(), criteria, view, shape, analysisViewPlace(m_fixture.databaseName(Engine(engine))));
            // An empty view statement means that the result statement stands alone; then there is
            // nothing to create here or to drop below.
            if (!statements.viewStatement.isEmpty()) {
                make.SQL() << statements.viewStatement;
                make.ExecSQL();
            }
            TQuery result;
            result.setDatabaseName(m_fixture.databaseName(Engine(engine)));
            result.SQL() << statements.resultLines;
            for (const auto &[name, value] : statements.resultParams)
                result.setParam(name, value);
            result.Open();
            // The comparison serves as an index: the engine's own shape goes to 0, the reference
            // shape to 1.
            results[shape == AnalysisShape::Reference] = rowsOf(result);
            if (!statements.viewStatement.isEmpty())
                DropViewIfExists(m_fixture.databaseName(Engine(engine)), view);
        }
        // Two empty results would agree as well, so at least one row is required.
        QVERIFY(!results[1].isEmpty());
        QCOMPARE(results[0], results[1]);
    }
}

void TestAnalysisQuery::failureAtEachStep_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("leftOver");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("resultOpen");
    QTest::addColumn<int>("viewsLeft");
    // SQLite runs the analysis as one statement; the view's steps are the Transact-SQL
    // engine's.
    QTest::newRow("opening the result") << SQLITE_READ << QStringLiteral("goods") << false << QString() << false << 0;
}

// Each step of the run refused by the engine in turn: an error raised, the result as the
// failing step left it, and no view left behind unless its removal is what was refused.
void TestAnalysisQuery::failureAtEachStep()
{
    QFETCH(int, action);
    QFETCH(QString, table);
    QFETCH(bool, leftOver);
    QFETCH(QString, error);
    QFETCH(bool, resultOpen);
    QFETCH(int, viewsLeft);
    // The answer can be ignored because initTestCase has already insisted on SQLite.
    useEngine(int(Engine::Sqlite));
    const QString database = m_fixture.databaseName(Engine::Sqlite);
    const auto result = newResult();
    QCOMPARE(run(int(Engine::Sqlite), Filters{}, *result), found(6)); // an earlier result, open

    if (leftOver) {
        TQuery make;
        make.setDatabaseName(database);
        for (const QString &name : nextViewNames(QTime::currentTime(), 3)) {
            make.SQL().clear();
            make.SQL() << make.Dialect().createView(name, QStringLiteral("select 1 as x"));
            make.ExecSQL();
        }
    }
    // Counted before the authorizer is set, while reading the catalogue is still allowed.
    const int viewsBefore = m_fixture.temporaryViews(Engine::Sqlite).size();

    // SQLite keeps only the address of this object, so it has to live until the authorizer is
    // taken off again.
    Refusal refusal{action, table};
    sqlite3 *handle = sqliteHandle(m_fixture.pluginConnection(Engine::Sqlite));
    // Set only now, after the earlier run and the preparations, so that the refusal hits the run
    // under test and nothing before it.
    sqlite3_set_authorizer(handle, refuse, &refusal);
    // raised stays empty for an ordinary database error and is filled only when a view could not
    // be removed, so the error column tells the two apart. failed also asks for a message that is
    // not empty.
    QString raised;
    bool failed = false;
    try {
        runAnalysisQuery(database, criteriaOf(Filters{}), *result);
    } catch (const EViewNotRemoved &e) {
        raised = QStringLiteral("view not removed");
        failed = !e.message().isEmpty();
    } catch (const EDatabaseError &e) {
        failed = !e.message().isEmpty();
    }
    // Taken off before the first check, because a failed check returns at once and would leave the
    // connection with a pointer to a local that is gone.
    sqlite3_set_authorizer(handle, nullptr, nullptr);

    QVERIFY(failed);
    QCOMPARE(raised, error);
    QCOMPARE(result->Active(), resultOpen);
    if (resultOpen && error.isEmpty())
        QCOMPARE(result->RecordCount(), 6); // the earlier result, untouched
    QCOMPARE(m_fixture.temporaryViews(Engine::Sqlite).size() - (leftOver ? viewsBefore - 1 : 0), viewsLeft);

    // Removes what is left so that a following row starts without views.
    for (const QString &name : m_fixture.temporaryViews(Engine::Sqlite))
        DropViewIfExists(database, name);
}

void TestAnalysisQuery::nothingCreatedOrRemoved_data() { engineColumn(); }

// A hot-standby replica or a role that may only read takes no DDL of any kind, temporary
// views included: the query must change nothing. SQLite refuses every action but reading
// and selecting; PostgreSQL runs the query in a read-only session.
void TestAnalysisQuery::nothingCreatedOrRemoved()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    if (Engine(engine) == Engine::TransactSql)
        QSKIP("the Transact-SQL analysis makes its view");
    QSqlDatabase connection = m_fixture.pluginConnection(Engine(engine));
    Filters both;
    // Both kinds, so that the receipt and the return tables are all read under the restriction.
    both.returns = true;
    const auto result = newResult();
    QString status;
    if (Engine(engine) == Engine::Sqlite) {
        sqlite3 *handle = sqliteHandle(connection);
        // Set on the handle of the plug-in's own connection, the one the run uses, and removed
        // right after it, before any comparison can return.
        sqlite3_set_authorizer(handle, onlyReading, nullptr);
        status = run(engine, both, *result);
        sqlite3_set_authorizer(handle, nullptr, nullptr);
    } else if (Engine(engine) == Engine::TransactSqlReader) {
        // The login may do nothing but read the report's tables.
        status = run(engine, both, *result);
    } else {
        // Sets the default for later transactions of this session only, so it has to go through
        // the connection the run will use.
        QSqlQuery(connection).exec(QStringLiteral("set session characteristics as transaction read only"));
        status = run(engine, both, *result);
        // Back to the role's own default: the reporting role stays read-only.
        QSqlQuery(connection).exec(QStringLiteral("reset default_transaction_read_only"));
    }
    // A refused step would come back as a text starting with "error: ", so the plain count shows
    // that the run needed nothing but reading.
    QCOMPARE(status, found(7));
    QCOMPARE(rowsOf(*result), (QStringList{QStringLiteral("G001 17 150 220 2 20 30 15 130 190"), G002,
                                           QStringLiteral("G003 4 8 12 1 2 3 3 6 9"), G004, G005,
                                           QStringLiteral("G006 0 0 0 1 0 9 -1 0 -9"), Hostile}));
}

void TestAnalysisQuery::twoWindowsAtOnce_data() { engineColumn(); }

// Two windows query at the same time, each on a connection of its own, their steps
// interleaved as two workstations' are: on Transact-SQL both views are ordinary objects of the
// one database, there side by side. Each window reads its own rows, and no view is left.
void TestAnalysisQuery::twoWindowsAtOnce()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    const QString alias = m_fixture.databaseName(Engine(engine));
    Filters returnsOnly;
    returnsOnly.purchases = false;
    returnsOnly.returns = true;
    // One window's whole state. The result is declared after the database and is therefore
    // destroyed before the connection it was read through.
    struct Window {
        QString name;
        Filters filters;
        QStringList rows;
        std::unique_ptr<TDatabase> database;
        QString view;
        AnalysisStatements statements;
        std::unique_ptr<TQuery> result;
    } windows[] = {{alias + QStringLiteral("-A"), Filters{}, {G001, G002, G003, G004, G005, Hostile}, {}, {}, {}, {}},
                   {alias + QStringLiteral("-B"), returnsOnly,
                    {QStringLiteral("G001 0 0 0 2 20 30 -2 -20 -30"), QStringLiteral("G003 0 0 0 1 2 3 -1 -2 -3"),
                     QStringLiteral("G006 0 0 0 1 0 9 -1 0 -9")},
                    {}, {}, {}, {}}};
    // Runs a statement on the connection registered under the given name, so each window's steps
    // stay in its own session.
    const auto exec = [](const QString &database, const QString &statement) {
        TQuery query;
        query.setDatabaseName(database);
        query.SQL() << statement;
        query.ExecSQL();
    };
    // Each loop takes both windows through one step before the next step begins: connect and
    // build, create, open, drop. That is also why the statements are built here rather than by
    // runAnalysisQuery, which would finish one window before the other started.
    for (Window &window : windows) {
        window.database = std::make_unique<TDatabase>();
        window.database->AliasName = alias;
        window.database->DatabaseName = window.name;
        window.database->Params.insert(QStringLiteral("Password"), testsupport::serverPassword(Engine(engine)));
        window.database->setConnected(true);
        window.view = newAnalysisViewName();
        window.statements = buildAnalysisStatements(window.database->dialect(), criteriaOf(window.filters),
                                                    window.view, AnalysisShape::EngineDefault,
                                                    analysisViewPlace(window.name));
    }
    // Both names come from one process and most likely the same second, so it is the counter that
    // keeps them apart.
    QVERIFY(windows[0].view != windows[1].view);
    for (Window &window : windows) {
        if (window.statements.viewStatement.isEmpty())
            continue;
        // The name is new, so this drop finds no view and must still go through without an error.
        exec(window.name, dropViewStatement(window.database->dialect(), window.view));
        exec(window.name, window.statements.viewStatement);
    }
    // Both views are there at the same moment, so the steps really overlap.
    if (Engine(engine) == Engine::TransactSql)
        QCOMPARE(m_fixture.temporaryViews(Engine(engine)).size(), 2);
    for (Window &window : windows) {
        window.result = newResult();
        window.result->setDatabaseName(window.name);
        window.result->SQL() << window.statements.resultLines;
        for (const auto &[name, value] : window.statements.resultParams)
            window.result->setParam(name, value);
        window.result->Open();
    }
    for (Window &window : windows) {
        // Each view is dropped before its window's rows are compared, so the dataset must already
        // hold the rows by itself.
        if (!window.statements.viewStatement.isEmpty())
            exec(window.name, dropViewStatement(window.database->dialect(), window.view));
        QCOMPARE(rowsOf(*window.result), window.rows);
    }
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)), QStringList{});
}

void TestAnalysisQuery::connectionLost_data() { addConnectionLostRows(); }

// The plug-in connection's back-end ended by the server, as a restart ends it. Between two
// queries nothing shows: the next query runs on a new connection. During a query that query
// fails with one message that says what happened, and the next one runs.
void TestAnalysisQuery::connectionLost()
{
    QFETCH(int, engine);
    QFETCH(bool, duringQuery);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    const testsupport::PostgresTarget target = testsupport::postgresTarget(Engine(engine));
    const QStringList receipts{G001, G002, G003, G004, G005, Hostile};
    const auto result = newResult();
    QCOMPARE(run(engine, Filters{}, *result), found(6));
    // The server process behind the plug-in's connection. It serves to end exactly that one, and
    // to tell later whether the connection is a new one.
    const int backend = testsupport::postgresBackend(m_fixture.pluginConnection(Engine(engine)));

    if (!duringQuery) {
        testsupport::terminatePostgresBackend(target, backend);
        QCOMPARE(run(engine, Filters{}, *result), found(6));
        QCOMPARE(rowsOf(*result), receipts);
        // A different process proves that the second run got a new connection rather than an old
        // one that had survived.
        QVERIFY(testsupport::postgresBackend(m_fixture.pluginConnection(Engine(engine))) != backend);
        return;
    }
    // Both flags are written by the holder thread and read by this one, hence atomic.
    std::atomic<bool> locked{false};
    std::atomic<bool> ended{false};
    // Holds the table locked, waits until the query hangs on it and then ends the query's
    // back-end. It needs a thread of its own because the run below blocks this one, and a
    // connection of its own because Qt allows a connection to be used only in the thread that made
    // it.
    std::thread holder([&] {
        const QString name = QStringLiteral("lock_holder_") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = testsupport::openPostgresFixture(name, m_fixture.postgresDatabase());
            // The lock lasts as long as this transaction, so it is held until the rollback.
            QSqlQuery(db).exec(QStringLiteral("begin"));
            // Only this mode also holds up a plain select, which is what makes the report's query
            // wait.
            QSqlQuery(db).exec(QStringLiteral("lock table goods in access exclusive mode"));
            locked = true;
            // Waits until the server shows the back-end waiting for a lock, so the connection ends
            // during the query and not before it. If that does not happen, the rollback lets the
            // query finish and ended stays false.
            if (testsupport::waitForBackendWait(target, backend, QStringLiteral("Lock"))) {
                testsupport::terminatePostgresBackend(target, backend);
                ended = true;
            }
            // Frees the table, which the run at the end of the test reads again.
            QSqlQuery(db).exec(QStringLiteral("rollback"));
        }
        QSqlDatabase::removeDatabase(name);
    });
    // The query must not start before the lock is held, or it could finish without waiting.
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const QString status = run(engine, Filters{}, *result);
    // Joined before any check: a failed check returns, and destroying a thread that has not been
    // joined ends the program.
    holder.join();
    QVERIFY(ended);
    // The part in brackets is the server's own text, so this comparison expects a server that
    // reports in English.
    QCOMPARE(status, QStringLiteral("error: The connection to the database was lost while the statement ran (FATAL: "
                                    "terminating connection due to administrator command); the next statement "
                                    "connects again"));
    // The earlier rows must not stay on show after a failed run; the next run then fills the same
    // dataset as usual.
    QVERIFY(!result->Active());
    QCOMPARE(run(engine, Filters{}, *result), found(6));
    QCOMPARE(rowsOf(*result), receipts);
}

// The database file replaced by a rename between two queries, as a restore or a nightly copy
// replaces it: the second query reads the new file.
void TestAnalysisQuery::replacedSqliteFile()
{
    useEngine(int(Engine::Sqlite));
    const QString file = m_fixture.sqliteFile();
    const QString kept = file + QStringLiteral(".kept");
    const QString changed = file + QStringLiteral(".changed");
    // Two copies: one to put back at the end, one to change.
    QVERIFY(QFile::copy(file, kept));
    QVERIFY(QFile::copy(file, changed));
    {
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("replacement"), changed);
        // G004 occurs in a single counted line, that of R6, so removing it takes exactly one goods
        // out of the result.
        testsupport::execScript(db, QStringLiteral("delete from sptoxsitem where incode = 'G004'"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("replacement"));
    // rename puts the new file in place of an existing one in a single step, which QFile::rename
    // refuses to do. A connection that is already open would go on reading the old file.
    const auto replaceWith = [&file](const QString &other) {
        return std::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()) == 0;
    };

    const auto result = newResult();
    // Opens the plug-in's connection on the original file, so the replacement happens under an
    // open connection.
    QCOMPARE(run(int(Engine::Sqlite), Filters{}, *result), found(6));
    QVERIFY(replaceWith(changed));
    // Five instead of six: a run that still read the old file would find G004.
    QCOMPARE(run(int(Engine::Sqlite), Filters{}, *result), found(5));
    QCOMPARE(rowsOf(*result), (QStringList{G001, G002, G003, G005, Hostile}));
    // Puts the untouched copy back, because the tests that follow need G004 again.
    QVERIFY(replaceWith(kept));
    QCOMPARE(run(int(Engine::Sqlite), Filters{}, *result), found(6));
}

// The main function needs only the class declaration, so it can stand ahead of the last two test
// functions.
QTEST_MAIN(TestAnalysisQuery)
// A run removes the views of its naming whose session is gone, and only those: two left by
// sessions that ended without removing them go, while a view claimed by a session that still
// runs and the views of other names (the original plug-in's six digits, an earlier version's
// names without claims, another program's) stay.
void TestAnalysisQuery::leftOversOfGoneRunsSwept()
{
    if (!useEngine(int(Engine::TransactSql)))
        TERVALO_REQUIRE_TDS();
    const SqlDialect &dialect = TDatabase::find(m_fixture.databaseName(Engine::TransactSql))->dialect();
    const auto exec = [](const QString &database, const QString &statement) {
        TQuery query;
        query.setDatabaseName(database);
        query.SQL() << statement;
        query.ExecSQL();
    };
    // Asks for the claim on a view name in the session of the given database. It is granted when
    // the answer is a single row whose number is zero or more.
    const auto claim = [&](const QString &database, const QString &view) {
        TQuery query;
        query.setDatabaseName(database);
        query.SQL() << dialect.claimViewQuery(view);
        query.Open();
        return query.RecordCount() == 1 && query.valueAt(0, 0).toInt() >= 0;
    };
    const QString body = QStringLiteral("select incode from goods");

    QStringList gone;
    {
        // This session lives only to the end of the block; its two views stay behind in the
        // database while its claims lapse.
        const auto ended = session(QStringLiteral("ended-run"));
        for (int i = 0; i < 2; ++i) {
            gone << newAnalysisViewName();
            // Claimed before it is created, so the view does not exist for a moment without its
            // claim.
            QVERIFY(claim(ended->DatabaseName, gone.last()));
            exec(ended->DatabaseName, dialect.createView(gone.last(), body));
        }
        // From here another session's claim is refused.
        QVERIFY(!claim(m_fixture.databaseName(Engine::TransactSql), gone.first()));
    }
    // The server gives the claims of an ended session back once it has cleaned up after it.
    for (const QString &view : gone) {
        // Tries for up to 30 seconds. Getting the claim here proves that the ended session no
        // longer holds it.
        QVERIFY(QTest::qWaitFor([&] { return claim(m_fixture.databaseName(Engine::TransactSql), view); }, 30000));
        // Given back at once, or the fixture's own session would hold the claim and the view would
        // not count as left behind.
        exec(m_fixture.databaseName(Engine::TransactSql), dialect.releaseViewClaim(view));
    }
    // Stays connected to the end of the test, so its claim on the live view holds throughout the
    // run.
    const auto running = session(QStringLiteral("running-run"));
    const QString live = newAnalysisViewName();
    QVERIFY(claim(running->DatabaseName, live));
    exec(running->DatabaseName, dialect.createView(live, body));
    // A run's own names have 32 digits after TempView (6+16+10); these have 6, 23 and none, so by
    // their form they are not a run's to remove.
    const QStringList foreign{QStringLiteral("TempView143005"), QStringLiteral("TempView14300500000123451234567"),
                              QStringLiteral("TempViewReport")};
    for (const QString &view : foreign)
        exec(running->DatabaseName, dialect.createView(view, body));
    // Two left behind, one live and three of other names.
    QCOMPARE(m_fixture.temporaryViews(Engine::TransactSql).size(), 6);

    const auto result = newResult();
    QCOMPARE(run(int(Engine::TransactSql), Filters{}, *result), found(6));
    // Compared in lower case and sorted, so neither the case in which the server keeps names nor
    // the order of its catalogue matters. The run's own view must be missing as well.
    QStringList left;
    for (const QString &view : m_fixture.temporaryViews(Engine::TransactSql))
        left << view.toLower();
    left.sort();
    QStringList kept = foreign;
    kept << live;
    for (QString &view : kept)
        view = view.toLower();
    kept.sort();
    QCOMPARE(left, kept);

    for (const QString &view : foreign)
        DropViewIfExists(running->DatabaseName, view);
    DropViewIfExists(running->DatabaseName, live);
    // The claim is given up only after its view is gone, in the reverse order of making them.
    exec(running->DatabaseName, dialect.releaseViewClaim(live));
    QCOMPARE(m_fixture.temporaryViews(Engine::TransactSql), QStringList{});
}

// The login that may only read, on a data source whose ReadOnly is overridden to No, asks for
// the view and is refused: the one message says so and names the entry that helps, and nothing
// of the run is left.
void TestAnalysisQuery::refusedViewNamesReadOnly()
{
    if (!useEngine(int(Engine::TransactSqlReader)))
        TERVALO_REQUIRE_TDS();
    // The same login as the fixture's reader, but with ReadOnly overridden for this session.
    const auto reader = session(QStringLiteral("reader-with-view"), Engine::TransactSqlReader, QStringLiteral("No"));
    // Checks that the override works: only when the view is placed in the database is there
    // something for the server to refuse.
    QCOMPARE(analysisViewPlace(reader->DatabaseName), ViewPlace::Database);
    const auto result = newResult();
    // Stays empty when nothing is refused, and then the first check below fails.
    QString message;
    try {
        // Called directly instead of through run, which would turn any database error into text
        // and hide whether it was a refused right.
        runAnalysisQuery(reader->DatabaseName, criteriaOf(Filters{}), *result);
    } catch (const ERightRefused &error) {
        message = error.message();
    }
    QVERIFY2(message.contains(QStringLiteral("refused to create the report's view")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("ReadOnly=Yes in the data source \"%1\"").arg(reader->AliasName)),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("permission denied")), qPrintable(message)); // the server's own words
    QVERIFY(!result->Active());
    // For the reading login this list is read by the owner, so a view that the login itself could
    // not see would still show.
    QCOMPARE(m_fixture.temporaryViews(Engine::TransactSqlReader), QStringList{});

    // The same login on its data source as it stands, with ReadOnly=Yes.
    QCOMPARE(analysisViewPlace(m_fixture.databaseName(Engine::TransactSqlReader)), ViewPlace::ResultStatement);
    // With the view's work placed in the result statement, the login needs no right to create
    // anything and gets all six goods.
    QCOMPARE(run(int(Engine::TransactSqlReader), Filters{}, *result), found(6));
}

#include "tst_analysisquery.moc"
