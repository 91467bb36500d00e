// The analysis window's side of a query: the filter panel read into criteria, the query
// right, and what the window shows when a step of the query fails. The rows of every
// criterion are the report layer's tests.
#include "QueryFixture.h"
#include "QueryRows.h"

#include "report/AnalysisRun.h"
#include "report/AnalysisStatements.h"
#include "forms/JhThSpFX.h"
#include "forms/SupplierList.h"
#include "widgets/TreeCombo.h"
#include "db/DatabaseWorker.h"
#include "db/Decimal.h"
#include "db/SqlDialect.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "app/PluginContext.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <thread>

namespace {

// One query as the user would set it up. The defaults are the baseline that openWindow applies:
// receipts of March 2026 without any other filter. An unset optional leaves its control and tick
// box alone, while one holding an empty value ticks the box over empty content; several rows
// depend on that difference. For the plain strings and lists, empty means untouched.
struct Filters {
    bool purchases = true;
    bool returns = false;
    QDate first{2026, 3, 1};
    QDate last{2026, 3, 31};
    QString department; // node text; empty keeps the root
    QStringList departments; // node texts ticked in the department tree
    std::optional<QString> supplier;
    QStringList suppliers; // chosen in the supplier list
    std::optional<QStringList> codes;
    std::optional<QString> category;
    std::optional<QString> name;
    std::optional<QStringList> barcodes;
};

} // namespace

// The macro specialises a Qt template and therefore has to stand outside the unnamed namespace. It
// lets a Filters value travel through a test data column.
Q_DECLARE_METATYPE(Filters)

namespace {


// Builds a grant whose query right is a length byte followed by the character, with everything
// else zero. The two are separate so that a row can make them disagree, for example length 0 in
// front of 'Y'.
TGrantCtrl grant(uint8_t length, char flag)
{
    TGrantCtrl record{};
    record.QueryFlag[0] = length;
    record.QueryFlag[1] = uint8_t(flag);
    return record;
}

// Finds the control by type and object name and ends the whole test program if there is none, so
// callers use the result without a null check.
template <typename T> T *child(QWidget *window, const char *name)
{
    T *widget = window->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no %s in the window", name);
    return widget;
}

// Replaces the entries, each wrapped in double quotes: G003 becomes "G003" with the quotes as part
// of the item text.
void fillList(QListWidget *list, const QStringList &codes)
{
    list->clear();
    for (const QString &code : codes)
        list->addItem(u'"' + code + u'"');
}

// Sets the kinds and the dates every time, the other controls only if the filter names them, and
// unticks nothing else. It therefore belongs on a new window. A failed comparison in here marks
// the test as failed but returns only from this function.
void apply(TfrmJhThSpFX *window, const Filters &filters)
{
    child<QCheckBox>(window, "chkBoxJH")->setChecked(filters.purchases);
    child<QCheckBox>(window, "chkBoxTH")->setChecked(filters.returns);
    child<QDateEdit>(window, "DateTimePicker1")->setDate(filters.first);
    child<QDateEdit>(window, "DateTimePicker2")->setDate(filters.last);
    if (!filters.department.isEmpty()) {
        auto *departments = child<TreeCombo>(window, "cmbGrpCode");
        departments->setText(filters.department);
        // Read back so that a text the selector did not take shows up here and not later as
        // puzzling rows.
        QCOMPARE(departments->Text(), filters.department);
    }
    if (!filters.departments.isEmpty()) {
        auto *departments = child<TreeCombo>(window, "cmbGrpCode");
        QList<TreeCombo::Node *> nodes;
        for (int i = 0; i < departments->nodeCount(); ++i)
            if (filters.departments.contains(TreeCombo::nodeText(departments->nodeAt(i))))
                nodes << departments->nodeAt(i);
        // Catches a mistyped or ambiguous node text: two texts asked for and one node found gives
        // 1 against 2, where ticking just the one would quietly test another filter.
        QCOMPARE(nodes.size(), filters.departments.size());
        departments->setCheckedNodes(nodes);
    }
    if (filters.supplier) {
        child<QLineEdit>(window, "EditCust")->setText(*filters.supplier);
        child<QCheckBox>(window, "CheckBox1")->setChecked(true);
    }
    if (!filters.suppliers.isEmpty()) {
        QList<SupplierEntry> chosen;
        for (const QString &code : filters.suppliers)
            chosen.append({code, QString()});
        window->chooseSuppliers(chosen);
        // The window reports a list choice only for two or more suppliers. For S2 alone it reports
        // none, since a single choice counts as if it had been typed.
        QCOMPARE(window->chosenSupplierCodes(), filters.suppliers.size() > 1 ? filters.suppliers : QStringList{});
    }
    if (filters.codes) {
        fillList(child<QListWidget>(window, "ListBox_Code"), *filters.codes);
        // Ticked even when the list is empty, which is a case of its own in filters_data.
        child<QCheckBox>(window, "cboxCode")->setChecked(true);
    }
    if (filters.category) {
        child<QLineEdit>(window, "Edit_stype")->setText(*filters.category);
        child<QCheckBox>(window, "CheckBox_Type")->setChecked(true);
    }
    if (filters.name) {
        child<QLineEdit>(window, "Edit3")->setText(*filters.name);
        child<QCheckBox>(window, "CheckBox3")->setChecked(true);
    }
    if (filters.barcodes) {
        fillList(child<QListWidget>(window, "ListBoxBarCode"), *filters.barcodes);
        child<QCheckBox>(window, "cboxBarCode")->setChecked(true);
    }
}




// Trace callback for SQLite; the second argument is the counter passed when the trace was set. The
// counter is a plain int that may be raised in the worker's thread, so it is read only after the
// query has been waited for.
int countStatement(unsigned, void *counter, void *, void *)
{
    ++*static_cast<int *>(counter);
    return 0;
}

// Runs hook in the window's worker thread on the SQLite handle of its connection, which the
// window's queries run on; the window has queried once, so the connection is there.
void onWorkerConnection(TfrmJhThSpFX *window, const std::function<void(sqlite3 *)> &hook)
{
    // A window has no worker until a query with the right has been started, so a call before that
    // stops here.
    QVERIFY(window->queryWorker());
    window->queryWorker()->call([&](const QString &databaseName) {
        TDatabase *database = TDatabase::find(databaseName);
        if (!database)
            throw std::runtime_error("the worker has no database");
        hook(sqliteHandle(database->openSession()));
    });
}

// Adds the same case once for each engine, with the engine's name in front so that the row names
// stay distinct. The values must follow the column order of filters_data: engine, filters, rows,
// status.
void addEngineRows(const char *name, const Filters &filters, const QStringList &rows, const QString &status)
{
    for (const Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": ") + QLatin1String(name)))
            << int(engine) << filters << rows << status;
}


} // namespace

// The tests share one fixture and one recorder of message boxes, while each row opens its own
// window. The fixture is prepared once per engine, and useEngine then selects the engine for a
// row.
class TestAnalysisWindowQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void filters_data();
    void filters();
    void refusedRightSendsNothing_data();
    void refusedRightSendsNothing();
    void failureAtEachStep_data();
    void failureAtEachStep();
    void connectionLost_data();
    void connectionLost();
    void unstorableSupplierCode_data();
    void unstorableSupplierCode();

private:
    bool useEngine(int engine);
    std::unique_ptr<TfrmJhThSpFX> openWindow(uint8_t length = 1, char flag = 'Y');
    void engineColumn();

    QueryFixture m_fixture;
    // Registered by address in initTestCase, so it has to live as long as any window may report to
    // it.
    RecordingApplication m_application;
};

void TestAnalysisWindowQuery::initTestCase()
{
    setApplication(&m_application);
    for (const Engine engine : testsupport::allEngines())
        QVERIFY(m_fixture.prepare(engine) || engine != Engine::Sqlite);
}

// Qt Test calls this after every data row, so a count of boxes in a test covers that row alone.
void TestAnalysisWindowQuery::cleanup() { m_application.boxes.clear(); }

// Returns false and leaves the fixture as it was when the engine is not available; otherwise the
// fixture is switched to it before any window opens.
bool TestAnalysisWindowQuery::useEngine(int engine)
{
    if (!testsupport::engineAvailable(Engine(engine)))
        return false;
    m_fixture.use(Engine(engine));
    return true;
}

std::unique_ptr<TfrmJhThSpFX> TestAnalysisWindowQuery::openWindow(uint8_t length, char flag)
{
    auto window = std::make_unique<TfrmJhThSpFX>();
    window->setGrant(grant(length, flag));
    // Fixes the dates and the kinds, so that the expected rows do not depend on what a new window
    // starts with.
    apply(window.get(), Filters{}); // March 2026, receipts, no filter
    return window;
}

void TestAnalysisWindowQuery::engineColumn()
{
    QTest::addColumn<int>("engine");
    for (const Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << int(engine);
}

// A written-out row is the goods code and nine numbers in three groups: receipts, returns, and
// receipts less returns. For "G001 17 150 220 2 20 30 15 130 190" the last group is 17 - 2 = 15,
// 150 - 20 = 130 and 220 - 30 = 190. The named constants stand for rows that several cases share.
void TestAnalysisWindowQuery::filters_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<Filters>("filters");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("status");

    const QStringList receipts{G001, G002, G003, G004, G005, Hostile};
    addEngineRows("receipts, no filter", Filters{}, receipts, found(6));
    // With both boxes off, the goods that were only returned appear too: G006 has no receipts and
    // one return, so its last group is negative and the count is seven instead of six.
    Filters neither;
    neither.purchases = false;
    addEngineRows("neither kind means both", neither,
                  {QStringLiteral("G001 17 150 220 2 20 30 15 130 190"), G002,
                   QStringLiteral("G003 4 8 12 1 2 3 3 6 9"), G004, G005,
                   QStringLiteral("G006 0 0 0 1 0 9 -1 0 -9"), Hostile},
                  found(7));
    // The returns are the same as in the case above, now with zeros for the receipts: G001 goes
    // from 2 20 30 to -2 -20 -30.
    Filters returnsOnly;
    returnsOnly.purchases = false;
    returnsOnly.returns = true;
    addEngineRows("returns alone", returnsOnly,
                  {QStringLiteral("G001 0 0 0 2 20 30 -2 -20 -30"), QStringLiteral("G003 0 0 0 1 2 3 -1 -2 -3"),
                   QStringLiteral("G006 0 0 0 1 0 9 -1 0 -9")},
                  found(3));

    // The filter divides the figures of one goods rather than picking whole goods: G002 shows 1 0
    // 5 under this department and 3 3 4 under the quoted one below.
    Filters department;
    department.department = QStringLiteral("01-食品");
    addEngineRows("department node: the code before the dash", department,
                  {G001, QStringLiteral("G002 1 0 5 0 0 0 1 0 5"), G003, G005}, found(4));
    department.department = QStringLiteral("全部");
    addEngineRows("the root means every department", department, receipts, found(6));
    // The quotes are part of the department code and have to reach the engine as data. If they
    // ended the text in the statement, the query would fail or find other rows.
    department.department = QueryFixture::HostileDepartment + QStringLiteral("-引号");
    addEngineRows("department holding quotes", department, {QStringLiteral("G002 3 3 4 0 0 0 3 3 4")}, found(1));

    // The suppliers' shares add up: S2 has 5 50 70 of G001 and S1, in the two-supplier case, 12
    // 100 150, which together make the 17 150 220 received in all.
    Filters supplier;
    supplier.supplier = QStringLiteral("S2");
    addEngineRows("supplier", supplier, {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G004, G005, Hostile}, found(4));
    // An empty text behind a ticked box sets no condition, so all six rows come back.
    supplier.supplier = QString();
    addEngineRows("supplier ticked but empty", supplier, receipts, found(6));

    // Several of each, the rows of their union as the fixture's documents give them (S1: R1,
    // R5, T1; the quoted supplier: R8; 0101: R2; 02: R6, T3).
    Filters suppliers;
    suppliers.returns = true;
    suppliers.suppliers = QStringList{QStringLiteral("S1"), QueryFixture::HostileSupplier};
    addEngineRows("two suppliers from their list", suppliers,
                  {QStringLiteral("G001 12 100 150 2 20 30 10 80 120"), G002, QStringLiteral("G003 4 8 12 1 2 3 3 6 9")},
                  found(3));
    suppliers.suppliers = QStringList{QStringLiteral("S2")};
    // The object is reused, so returns are switched off again. The rows must equal those of the
    // typed S2 above.
    suppliers.returns = false;
    addEngineRows("one supplier from the list as if typed", suppliers,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G004, G005, Hostile}, found(4));
    // A union over both kinds of document: G001 comes from a receipt in 0101, and G006 from a
    // return in 02.
    Filters departments;
    departments.returns = true;
    departments.departments = QStringList{QStringLiteral("0101-水果"), QStringLiteral("02-日用")};
    addEngineRows("two ticked departments", departments,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G004, G005, QStringLiteral("G006 0 0 0 1 0 9 -1 0 -9"),
                   Hostile},
                  found(5));
    departments.returns = false;
    // Ticking the root outweighs the narrower node beside it; the result is that of no department
    // filter.
    departments.departments = QStringList{QStringLiteral("全部"), QStringLiteral("02-日用")};
    addEngineRows("the root among the ticked means every department", departments, receipts, found(6));
    // Unlike entries within one filter, the two filters narrow each other: G004 and the hostile
    // goods, both found for S2 alone, drop out here.
    Filters several;
    several.departments = QStringList{QStringLiteral("0101-水果"), QStringLiteral("012-干货")};
    several.suppliers = QStringList{QStringLiteral("S1"), QStringLiteral("S2")};
    addEngineRows("two suppliers and two departments", several,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G003, G005}, found(3));

    Filters codes;
    // Entered in reverse on purpose of the comparison: the rows come back as G001, G003, so the
    // entry order does not decide the row order.
    codes.codes = QStringList{QStringLiteral("G003"), QStringLiteral("G001")};
    addEngineRows("goods code entries between quotes", codes, {G001, G003}, found(2));
    // An empty code list finds nothing, whereas an empty supplier or category text finds
    // everything. The two must not be treated alike.
    codes.codes = QStringList{};
    addEngineRows("ticked empty code list selects only aaa", codes, {}, NoRows);

    Filters category;
    category.category = QStringLiteral("01");
    addEngineRows("category", category, {G001, G002, G005}, found(3));
    category.category = QString();
    addEngineRows("category ticked but empty", category, receipts, found(6));

    Filters name;
    // An empty fragment still acts as a condition: G004 is missing, which leaves five of the six
    // rows.
    name.name = QString();
    addEngineRows("empty name fragment: every goods with a name", name, {G001, G002, G003, G005, Hostile}, found(5));

    Filters barcodes;
    barcodes.barcodes = QStringList{QStringLiteral("6901"), QStringLiteral("777001")};
    addEngineRows("barcode entries between quotes", barcodes, {G001, G003}, found(2));

    Filters days;
    // The same day as first and last still finds its documents, so both ends of the range count.
    // An excluded last day would leave no rows.
    days.first = days.last = QDate(2026, 3, 31);
    addEngineRows("equal days", days, {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G005}, found(2));
}

// Runs one case through the panel and the button, then checks rows, status, tick boxes and
// leftovers together.
void TestAnalysisWindowQuery::filters()
{
    QFETCH(int, engine);
    QFETCH(Filters, filters);
    QFETCH(QStringList, rows);
    QFETCH(QString, status);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    auto window = openWindow();
    apply(window.get(), filters);
    window->TBtnQueryClick();
    // The click only starts the query; the result and the status may be read once it has been
    // waited for.
    QVERIFY(window->waitForQuery());

    // The texts are compared, not their number, and before the rows, so a failed query prints its
    // message instead of a row mismatch.
    QCOMPARE(m_application.texts(), QStringList{});
    QCOMPARE(rowsOf(*window->Queryhead()), rows);
    QCOMPARE(window->statusPanel(1)->text(), status);
    QVERIFY(window->TBtnQuery()->isEnabled());
    QVERIFY(child<QCheckBox>(window.get(), "chkBoxJH")->isChecked()
            || child<QCheckBox>(window.get(), "chkBoxTH")->isChecked());
    // When neither kind was ticked the window ticks both itself, so that the panel agrees with the
    // rows it shows.
    if (!filters.purchases && !filters.returns) {
        QVERIFY(child<QCheckBox>(window.get(), "chkBoxJH")->isChecked());
        QVERIFY(child<QCheckBox>(window.get(), "chkBoxTH")->isChecked());
    }
    // The analysis may work through temporary views, depending on the engine; none may remain
    // after a query that succeeded.
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)), QStringList{});
}

// Every row misses the one accepted value, length 1 with a capital 'Y', in a different way. The
// last two hold the right letter and fail on the length alone.
void TestAnalysisWindowQuery::refusedRightSendsNothing_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<char>("flag");
    QTest::newRow("N") << 1 << 'N';
    QTest::newRow("lower case y") << 1 << 'y';
    QTest::newRow("empty") << 0 << 'Y';
    QTest::newRow("longer text") << 2 << 'Y';
}

// Counted on the engine itself: the SQLite trace sees every statement that is run.
void TestAnalysisWindowQuery::refusedRightSendsNothing()
{
    QFETCH(int, length);
    QFETCH(char, flag);
    useEngine(int(Engine::Sqlite));
    auto window = openWindow(uint8_t(length), flag);
    // A marker text: if it is still there afterwards, the refused click did not touch the status.
    window->statusPanel(1)->setText(QStringLiteral("earlier"));

    int statements = 0;
    sqlite3 *handle = sqliteHandle(m_fixture.pluginConnection(Engine::Sqlite));
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, countStatement, &statements);
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    // The trace holds the address of a local counter, so it is taken off before the counter goes
    // out of scope.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);

    QCOMPARE(statements, 0);
    // Nor was a connection of the window's own made.
    QCOMPARE(window->queryWorker(), nullptr);
    QCOMPARE(m_application.texts(), QStringList{QStringLiteral("该用户无此权限！")});
    // A refusal is told apart from a failed query by its flags, 0x30 here against 0x10 in
    // failureAtEachStep.
    QCOMPARE(m_application.boxes.first().flags, 0x30u);
    QCOMPARE(window->statusPanel(1)->text(), QStringLiteral("earlier"));
    QVERIFY(!window->Queryhead()->Active());

    // The same window with the right runs its statements, on the connection of its worker.
    window->setGrant(grant(1, 'Y'));
    // This first permitted query creates the worker and its connection. The trace can be set only
    // after that, so it is the second query that is counted.
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    QVERIFY(window->queryWorker());
    onWorkerConnection(window.get(), [&](sqlite3 *worker) {
        sqlite3_trace_v2(worker, SQLITE_TRACE_STMT, countStatement, &statements);
    });
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    onWorkerConnection(window.get(), [](sqlite3 *worker) { sqlite3_trace_v2(worker, 0, nullptr, nullptr); });
    // Shows that the counter works at all; without this, the zero above could come from a trace
    // that sees nothing.
    QVERIFY(statements >= 1);
}

void TestAnalysisWindowQuery::failureAtEachStep_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("leftOver");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("resultOpen");
    QTest::addColumn<int>("viewsLeft");
    // SQLite runs the analysis as one statement; the view's steps are the Transact-SQL
    // engine's.
    QTest::newRow("opening the result") << SQLITE_READ << QStringLiteral("goods") << false
                                        << QStringLiteral("查询失败") << false << 0;
}

// Each step of the query refused by the engine in turn: the error box, the button enabled
// again, the status and the result as the failing step left them, and no view left behind
// unless its removal is what was refused.
void TestAnalysisWindowQuery::failureAtEachStep()
{
    QFETCH(int, action);
    QFETCH(QString, table);
    QFETCH(bool, leftOver);
    QFETCH(QString, status);
    QFETCH(bool, resultOpen);
    QFETCH(int, viewsLeft);
    useEngine(int(Engine::Sqlite));
    auto window = openWindow();
    // This query also creates the worker's connection, without which the refusal below would have
    // nothing to be set on.
    window->TBtnQueryClick(); // an earlier result, open
    QVERIFY(window->waitForQuery());
    QVERIFY(window->Queryhead()->Active());

    if (leftOver) {
        TQuery make;
        make.setDatabaseName(PluginDatabaseName());
        for (const QString &name : nextViewNames(QTime::currentTime(), 3)) {
            make.SQL().clear();
            make.SQL() << make.Dialect().createView(name, QStringLiteral("select 1 as x"));
            make.ExecSQL();
        }
    }
    const int viewsBefore = m_fixture.temporaryViews(Engine::Sqlite).size();

    // SQLite keeps the address of this local, so it has to stay alive until the authorizer is
    // removed after the query.
    Refusal refusal{action, table};
    // SQLite asks the authorizer while it compiles a statement, so it is in place before the
    // click.
    onWorkerConnection(window.get(), [&](sqlite3 *worker) { sqlite3_set_authorizer(worker, refuse, &refusal); });
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    onWorkerConnection(window.get(), [](sqlite3 *worker) { sqlite3_set_authorizer(worker, nullptr, nullptr); });

    QCOMPARE(m_application.boxes.size(), 1);
    QVERIFY2(m_application.boxes.first().text.startsWith(QStringLiteral("操作失败！")),
             qPrintable(m_application.boxes.first().text));
    // Something has to follow the fixed prefix, so that the user learns the reason and not just
    // that the query failed.
    QVERIFY(m_application.boxes.first().text.size() > QStringLiteral("操作失败！").size());
    QCOMPARE(m_application.boxes.first().flags, 0x10u);
    // The button must work again after a failure, or the user could not repeat the query in this
    // window.
    QVERIFY(window->TBtnQuery()->isEnabled());
    QCOMPARE(window->statusPanel(1)->text(), status);
    QCOMPARE(window->Queryhead()->Active(), resultOpen);
    QCOMPARE(m_fixture.temporaryViews(Engine::Sqlite).size() - (leftOver ? viewsBefore - 1 : 0), viewsLeft);

    // Removes whatever views are left, so that the next row starts its count from none.
    for (const QString &name : m_fixture.temporaryViews(Engine::Sqlite))
        DropViewIfExists(PluginDatabaseName(), name);
}

// The shared rows have to supply the engine and duringQuery columns fetched below.
void TestAnalysisWindowQuery::connectionLost_data() { addConnectionLostRows(); }

// The server ends the connections of the plug-in, as a restart does. After an earlier query
// the next one shows its rows and no box; a query under way fails with one box that says the
// connection was lost, and the query after it runs.
void TestAnalysisWindowQuery::connectionLost()
{
    QFETCH(int, engine);
    QFETCH(bool, duringQuery);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    const testsupport::PostgresTarget target = testsupport::postgresTarget(Engine(engine));
    const QStringList receipts{G001, G002, G003, G004, G005, Hostile};
    auto window = openWindow();
    // Gives the worker an open connection; without it there would be nothing for the server to
    // end.
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    QCOMPARE(rowsOf(*window->Queryhead()), receipts);

    if (!duringQuery) {
        // Here the connection is idle when it ends. The window has to notice this on the next
        // click and connect again without telling the user.
        testsupport::terminateBackendsOn(target, m_fixture.postgresDatabase());
        window->TBtnQueryClick();
        QVERIFY(window->waitForQuery());
        QCOMPARE(m_application.texts(), QStringList{});
        QCOMPARE(window->statusPanel(1)->text(), found(6));
        QCOMPARE(rowsOf(*window->Queryhead()), receipts);
        return;
    }
    // Both flags are written by the holder thread and read by this one, hence atomic.
    std::atomic<bool> locked{false};
    std::atomic<bool> ended{false};
    // Makes the loss fall inside a running query: this thread locks the table, waits until the
    // window's statement is stuck on the lock, and then ends that statement's connection.
    std::thread holder([&] {
        // Qt allows a database connection to be used only in the thread that made it, so it is
        // opened, used and removed here. The random part keeps the name unique.
        const QString name = QStringLiteral("lock_holder_") + QUuid::createUuid().toString(QUuid::Id128);
        {
            // The inner block destroys this object before removeDatabase, which must not be called
            // while the connection is still in use.
            QSqlDatabase db = testsupport::openPostgresFixture(name, m_fixture.postgresDatabase());
            QSqlQuery(db).exec(QStringLiteral("begin"));
            // This mode conflicts even with the lock of a plain select, so the window's query has
            // to wait on goods.
            QSqlQuery(db).exec(QStringLiteral("lock table goods in access exclusive mode"));
            // Set only after the lock statement, so that the click below does not overtake it and
            // finish undisturbed.
            locked = true;
            // Zero means that no waiting connection was found. Then ended stays false and the
            // check after the join fails.
            if (const int waiting = testsupport::backendWaitingOn(target, m_fixture.postgresDatabase(),
                                                                  QStringLiteral("Lock"))) {
                testsupport::terminatePostgresBackend(target, waiting);
                ended = true;
            }
            // Releases the table, which the last query of this test has to read.
            QSqlQuery(db).exec(QStringLiteral("rollback"));
        }
        QSqlDatabase::removeDatabase(name);
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    // Joined before ended is checked, since the query may finish before the holder has set it. A
    // thread object destroyed without a join would also end the program.
    holder.join();
    QVERIFY(ended);
    // The part in parentheses is the server's own reason, so the comparison expects its messages
    // in English.
    QCOMPARE(m_application.texts(),
             QStringList{QStringLiteral("操作失败！The connection to the database was lost while the statement ran "
                                        "(FATAL: terminating connection due to administrator command); the next "
                                        "statement connects again")});
    QCOMPARE(window->statusPanel(1)->text(), QStringLiteral("查询失败"));
    QVERIFY(window->TBtnQuery()->isEnabled());

    // Drops the expected box, so that the check after the next query sees only what that query
    // reports.
    m_application.boxes.clear();
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    QCOMPARE(m_application.texts(), QStringList{});
    QCOMPARE(rowsOf(*window->Queryhead()), receipts);
}

// Each code has one bad character between S and 1: a NUL, or 0xDC00, the second half of a
// surrogate pair with no first half before it.
void TestAnalysisWindowQuery::unstorableSupplierCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("NUL") << QStringLiteral("S") + QChar(0) + QStringLiteral("1")
                         << "holds a NUL character, which cannot be passed to the database";
    QTest::newRow("half a surrogate pair")
        << QStringLiteral("S") + QChar(0xdc00) + QStringLiteral("1")
        << "holds a broken character (half of a UTF-16 surrogate pair), which cannot be passed to the database";
}

// A supplier code that cannot be passed to the database, typed and then queried: one box,
// the query's, which says what is wrong with the code.
void TestAnalysisWindowQuery::unstorableSupplierCode()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    useEngine(int(Engine::Sqlite));
    auto window = openWindow();
    child<QLineEdit>(window.get(), "EditCust")->setText(code);
    // Typing the code must not raise a box yet; the single box counted below is then surely the
    // query's.
    QCOMPARE(m_application.texts(), QStringList{});
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    QCOMPARE(m_application.boxes.size(), 1);
    QVERIFY2(m_application.boxes.first().text.startsWith(QStringLiteral("操作失败！")),
             qPrintable(m_application.boxes.first().text));
    // Only the start and the end are fixed, which leaves room for the message to name the value in
    // between.
    QVERIFY2(m_application.boxes.first().text.endsWith(message), qPrintable(m_application.boxes.first().text));
    QCOMPARE(window->statusPanel(1)->text(), QStringLiteral("查询失败"));
}

QTEST_MAIN(TestAnalysisWindowQuery)
#include "tst_analysiswindowquery.moc"
