// The query of the analysis window run against one small database, on SQLite, PostgreSQL and
// Transact-SQL with the same expected rows: every filter, hostile values, the query right,
// the clean-up of the temporary view and the failures injected at each step.
#include "QueryFixture.h"

#include "forms/AnalysisQuery.h"
#include "forms/JhThSpFX.h"
#include "platform/TreeCombo.h"
#include "platform/db/Decimal.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TDatabase.h"
#include "platform/db/TQuery.h"
#include "plugin/PluginContext.h"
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

#include <sqlite3.h>

#include <ctime>
#include <optional>

namespace {

// The defaults describe the plain March 2026 query of receipts only. An optional without a value
// leaves its check box unticked, while one holding an empty text or list ticks the box over an
// empty field. The window treats those two cases differently, so QString() and nullopt are not
// interchangeable here.
struct Filters {
    bool purchases = true;
    bool returns = false;
    QDate first{2026, 3, 1};
    QDate last{2026, 3, 31};
    QString department; // node text; empty keeps the root
    std::optional<QString> supplier;
    std::optional<QStringList> codes;
    std::optional<QString> category;
    std::optional<QString> name;
    std::optional<QStringList> barcodes;
};

} // namespace

// This has to stand at global scope and before the first addColumn<Filters>, so that the test
// table can carry the struct in a QVariant. That is why the unnamed namespace is closed and
// reopened around it.
Q_DECLARE_METATYPE(Filters)

namespace {

// Expected rows are a goods code followed by quantity, iamt and ramt of the receipts, then of the
// returns, then of receipts minus returns. For G001 over March, R1 gives 10 + 2 gifts and R2 gives
// 5, hence 17; the amounts are 100 + 50 = 150 and 150 + 70 = 220.
const QString G001 = QStringLiteral("G001 17 150 220 0 0 0 17 150 220");
// R1 brings quantity 1 with a null gift and a null iamt, both counted as 0, and ramt 5; R8 brings
// 3, 3 and 4. The sums are therefore 4, 3 and 9.
const QString G002 = QStringLiteral("G002 4 3 9 0 0 0 4 3 9");
const QString G003 = QStringLiteral("G003 4 8 12 0 0 0 4 8 12");
const QString G004 = QStringLiteral("G004 1 1 2 0 0 0 1 1 2");
const QString G005 = QStringLiteral("G005 2 20.5 30.25 0 0 0 2 20.5 30.25");
const QString Hostile = QStringLiteral("H'\"\\;-- 1 1.1 2.2 0 0 0 1 1.1 2.2"); // QueryFixture::HostileGoods
const QString NoRows = QStringLiteral("没有满足条件的记录");

QString found(int count) { return QStringLiteral("查询完成,共:%1记录").arg(count); }

// Engines return different numeric types and scales, so a value is brought to one spelling before
// it is compared: 20.5000 becomes 20.5 and 17.0000 becomes 17. Zeros are cut only behind a decimal
// point, otherwise 150 would shrink to 15. A negated zero is written as 0.
QString number(const QVariant &value)
{
    QString text = Decimal::fromVariant(value).rescaled(4).toString();
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// Rows stay in the order of the result, so comparing the list also checks the sorting. A closed
// result gives an empty list just like an open one without rows; tests that must tell them apart
// look at Active() or the status text. The code is trimmed so that padding of a column does not
// count as a difference.
QStringList rowsOf(const TQuery &result)
{
    QStringList rows;
    if (!result.Active())
        return rows;
    static const char *const columns[] = {"qty1", "iamt1", "ramt1", "qty2", "iamt2",
                                          "ramt2", "qty3", "iamt3", "ramt3"};
    for (int row = 0; row < result.RecordCount(); ++row) {
        QString text = result.FieldByName(QStringLiteral("incode"))->valueAt(row).toString().trimmed();
        for (const char *column : columns)
            text += u' ' + number(result.FieldByName(QLatin1String(column))->valueAt(row));
        rows << text;
    }
    return rows;
}

// QueryFlag is filled as a length byte followed by its text, and the remaining bytes of the record
// stay zero. Length and character are separate arguments so that a test can build contradictory
// records, such as length 0 with a 'Y' behind it.
TGrantCtrl grant(uint8_t length, char flag)
{
    TGrantCtrl record{};
    record.QueryFlag[0] = length;
    record.QueryFlag[1] = uint8_t(flag);
    return record;
}

// Looks the widget up by object name and type at any depth. A miss ends the whole run with the
// name printed, so callers use the pointer without checking it.
template <typename T> T *child(QWidget *window, const char *name)
{
    T *widget = window->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no %s in the window", name);
    return widget;
}

// Entries are put between double quotes without escaping what is inside. A code that itself holds
// a double quote therefore has three in its entry, and the query must still find the goods by the
// exact code.
void fillList(QListWidget *list, const QStringList &codes)
{
    list->clear();
    for (const QString &code : codes)
        list->addItem(u'"' + code + u'"');
}

// Dates and kinds are written on each call, but the other filters are only switched on, never off.
// Calling it a second time on a window is fine after the default filters, which tick none of them;
// a window that already has filters would keep them.
void apply(TfrmJhThSpFX *window, const Filters &filters)
{
    child<QCheckBox>(window, "chkBoxJH")->setChecked(filters.purchases);
    child<QCheckBox>(window, "chkBoxTH")->setChecked(filters.returns);
    child<QDateEdit>(window, "DateTimePicker1")->setDate(filters.first);
    child<QDateEdit>(window, "DateTimePicker2")->setDate(filters.last);
    if (!filters.department.isEmpty()) {
        auto *departments = child<TreeCombo>(window, "cmbGrpCode");
        departments->setText(filters.department);
        // Reading the text back shows that the combo took the node. A failing QCOMPARE records the
        // failure and leaves only this helper, so the calling test goes on with the remaining
        // filters not applied.
        QCOMPARE(departments->Text(), filters.department);
    }
    if (filters.supplier) {
        child<QLineEdit>(window, "EditCust")->setText(*filters.supplier);
        child<QCheckBox>(window, "CheckBox1")->setChecked(true);
    }
    if (filters.codes) {
        fillList(child<QListWidget>(window, "ListBox_Code"), *filters.codes);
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

// Gives the raw handle behind a Qt connection, for the trace and authorizer hooks that Qt does not
// offer. The QVariant stores the pointer itself, so constData() is a pointer to that pointer, and
// the type name is checked before the cast. The handle belongs to the connection and must not be
// closed or kept beyond it.
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        qFatal("not an SQLite connection");
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// Refuses one kind of action on the plug-in connection, the way a server refuses a right.
struct Refusal {
    int action = 0;
    QString table; // for reads: only this table
};

// SQLite calls this while it compiles a statement, once for each action the statement needs, and
// SQLITE_DENY makes the compilation fail with an error. The data pointer is the caller's Refusal,
// which must live until the authorizer is taken off again.
int refuse(void *data, int action, const char *first, const char *, const char *, const char *)
{
    const auto *refusal = static_cast<const Refusal *>(data);
    if (action != refusal->action)
        return SQLITE_OK;
    // For SQLITE_READ the first text is the table being read. An empty table name in the refusal
    // skips this test and refuses the action whatever it is aimed at.
    if (!refusal->table.isEmpty() && QString::fromUtf8(first).compare(refusal->table, Qt::CaseInsensitive) != 0)
        return SQLITE_OK;
    return SQLITE_DENY;
}

// Trace callback that adds one to the int handed over at registration. That int is a local of the
// test, so the trace must be removed before the test returns.
int countStatement(unsigned, void *counter, void *, void *)
{
    ++*static_cast<int *>(counter);
    return 0;
}

// Adds the same case three times, once per engine, with one expectation: a difference between
// dialects then shows as a failure of a single row. The order of the streamed values must match
// the columns engine, filters, rows and status that the calling data function declares.
void addEngineRows(const char *name, const Filters &filters, const QStringList &rows, const QString &status)
{
    QTest::newRow(qPrintable(QStringLiteral("SQLite: ") + QLatin1String(name)))
        << int(Engine::Sqlite) << filters << rows << status;
    QTest::newRow(qPrintable(QStringLiteral("PostgreSQL: ") + QLatin1String(name)))
        << int(Engine::PostgreSql) << filters << rows << status;
    QTest::newRow(qPrintable(QStringLiteral("T-SQL: ") + QLatin1String(name)))
        << int(Engine::TransactSql) << filters << rows << status;
}

// The names the next query of this process takes if it starts in the second of now or in
// one of the seconds after: after "TempView" and hhnnss the process's 16 digits stay and the
// counter of its queries goes up by one.
QStringList nextViewNames(const QTime &now, int seconds)
{
    // Asking for a name uses up one count, so the next query takes the probe's counter plus one.
    // No other view name may be requested between this call and the query under test, or the
    // prediction is off.
    const QString probe = newAnalysisViewName(now);
    // "TempView" has 8 characters and the time 6, so the process part starts at 14 and ends before
    // 30, where the counter begins.
    const QString process = probe.mid(14, 16);
    const QString next = QString::number(probe.mid(30).toLongLong() + 1);
    QStringList names;
    for (int second = 0; second < seconds; ++second)
        names << QStringLiteral("TempView") + now.addSecs(second).toString(QStringLiteral("hhmmss")) + process + next;
    return names;
}

} // namespace

// Qt Test calls a function once per row of its _data partner. The databases in m_fixture are
// filled once and shared by the whole run, while a test opens a window of its own. Tests must
// therefore leave tables and temporary views as they found them, because later rows count both.
class TestAnalysisQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void filters_data();
    void filters();
    void daysWhoseMidnightIsSkipped_data();
    void daysWhoseMidnightIsSkipped();
    void hostileValues_data();
    void hostileValues();
    void refusedRightSendsNothing_data();
    void refusedRightSendsNothing();
    void leftOverViewRemovedFirst_data();
    void leftOverViewRemovedFirst();
    void gridFilterNotCarried_data();
    void gridFilterNotCarried();
    void shapesAgree_data();
    void shapesAgree();
    void failureAtEachStep_data();
    void failureAtEachStep();

private:
    bool useEngine(int engine);
    // The default arguments are the one combination that grants the query right: a text of length
    // 1 holding 'Y'.
    std::unique_ptr<TfrmJhThSpFX> openWindow(uint8_t length = 1, char flag = 'Y');
    void engineColumn();

    QueryFixture m_fixture;
    RecordingApplication m_application;
};

// SQLite must be there, so its result is verified. The results for the two servers are dropped on
// purpose: prepare() returns false when a server is not available, and the rows of that engine are
// dealt with where they call useEngine(). The recording application is installed first so that
// message boxes end up in its list.
void TestAnalysisQuery::initTestCase()
{
    setApplication(&m_application);
    QVERIFY(m_fixture.prepare(Engine::Sqlite));
    m_fixture.prepare(Engine::PostgreSql);
    m_fixture.prepare(Engine::TransactSql);
}

// Runs after each data row. Tests compare the complete list of boxes, so one left from an earlier
// row would make the next row fail.
void TestAnalysisQuery::cleanup() { m_application.boxes.clear(); }

// Switches the plug-in to the engine's database. On false nothing has been switched and the
// previous engine is still in use, so a test must not go on to query. Tests tied to SQLite ignore
// the result, since initTestCase() already insisted on that engine.
bool TestAnalysisQuery::useEngine(int engine)
{
    if (!testsupport::engineAvailable(Engine(engine)))
        return false;
    m_fixture.use(Engine(engine));
    return true;
}

// Applying the default filters fixes the dates to March 2026, which makes the expected rows
// independent of the day the tests run. Further filters are laid on top by a second apply().
std::unique_ptr<TfrmJhThSpFX> TestAnalysisQuery::openWindow(uint8_t length, char flag)
{
    auto window = std::make_unique<TfrmJhThSpFX>();
    window->setGrant(grant(length, flag));
    apply(window.get(), Filters{}); // March 2026, receipts, no filter
    return window;
}

void TestAnalysisQuery::engineColumn()
{
    QTest::addColumn<int>("engine");
    QTest::newRow("SQLite") << int(Engine::Sqlite);
    QTest::newRow("PostgreSQL") << int(Engine::PostgreSql);
    QTest::newRow("T-SQL") << int(Engine::TransactSql);
}

// The expectations are worked out by hand from the rows in QueryFixture::fill(), so a change there
// has to be followed here. Several Filters objects are reused with one field overwritten, so each
// case depends on what the lines before it left set.
void TestAnalysisQuery::filters_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<Filters>("filters");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("status");

    const QStringList receipts{G001, G002, G003, G004, G005, Hostile};
    addEngineRows("receipts: gifts and nulls counted, stat 0, missing goods and other days left out", Filters{},
                  receipts, found(6));
    // With neither box ticked the query takes both kinds. G001 nets 17 - 2 = 15, 150 - 20 = 130
    // and 220 - 30 = 190. G006 was only returned, with a null iamt, so its receipts are 0 and its
    // nets are -1, 0 and -9.
    Filters neither;
    neither.purchases = false;
    addEngineRows("neither kind means both", neither,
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

    // The code in front of the dash is used as a prefix: R1 (01), R2 (0101) and R5 (012) stay, R6
    // (02) and R8 go. G002 loses the 3 pieces of R8 and keeps 1, 0 and 5 from R1.
    Filters department;
    department.department = QStringLiteral("01-食品");
    addEngineRows("department 01 takes 01, 0101 and 012, not 02", department,
                  {G001, QStringLiteral("G002 1 0 5 0 0 0 1 0 5"), G003, G005}, found(4));
    department.department = QStringLiteral("0101-水果");
    addEngineRows("department 0101 alone", department,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G005}, found(2));
    department.department = QStringLiteral("全部");
    addEngineRows("the root means every department", department, receipts, found(6));

    Filters supplier;
    // S2 supplied R2 and R6. G001 therefore counts only the 5 pieces of R2, and the goods of both
    // receipts make four rows.
    supplier.supplier = QStringLiteral("S2");
    addEngineRows("supplier", supplier, {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G004, G005, Hostile}, found(4));
    supplier.supplier = QString();
    addEngineRows("supplier ticked but empty", supplier, receipts, found(6));

    Filters codes;
    codes.codes = QStringList{QStringLiteral("G003"), QStringLiteral("G001")};
    addEngineRows("goods codes, rows by ascending code", codes, {G001, G003}, found(2));
    // Unlike an empty supplier or category, which puts no limit on the result, an empty list of
    // codes matches nothing.
    codes.codes = QStringList{};
    addEngineRows("ticked empty code list selects only aaa", codes, {}, NoRows);

    Filters category;
    category.category = QStringLiteral("01");
    addEngineRows("category prefix", category, {G001, G002, G005}, found(3));
    // The underscore stands for any one character and the text is matched as a prefix. 0101, 0102
    // and 0201 fit; G003 with 02 and G005 with 01 are too short.
    category.category = QStringLiteral("0_0");
    addEngineRows("category wildcard typed by the user", category, {G001, G002, G004}, found(3));
    category.category = QString();
    addEngineRows("category ticked but empty", category, receipts, found(6));

    Filters name;
    // A null name matches no pattern, not even one that accepts any text, so G004 drops out and
    // five of the six goods remain.
    name.name = QString();
    addEngineRows("empty name fragment: every goods with a name", name, {G001, G002, G003, G005, Hostile}, found(5));
    name.name = QStringLiteral("pEAR");
    addEngineRows("name ignores case", name, {G002}, found(1));
    name.name = QStringLiteral("%_o");
    addEngineRows("name wildcards typed by the user", name, {G005}, found(1));
    name.name = QStringLiteral("香");
    addEngineRows("Chinese name fragment", name, {G003}, found(1));

    Filters barcodes;
    // 777001 is a further barcode of G003, whose main barcode is 690003. The next case mixes it
    // with 6901, the main barcode of G001, so both sources must be searched in one query.
    barcodes.barcodes = QStringList{QStringLiteral("777001")};
    addEngineRows("barcode only in barincode", barcodes, {G003}, found(1));
    barcodes.barcodes = QStringList{QStringLiteral("6901"), QStringLiteral("777001")};
    addEngineRows("main and further barcodes", barcodes, {G001, G003}, found(2));

    Filters days;
    // The range ends at the midnight that starts the last day. R2 at 00:00 on 31 March is in and
    // R3 at 10:00 is out; had R3 counted, G001 would show 105 instead of 5.
    days.first = days.last = QDate(2026, 3, 31);
    addEngineRows("equal days: midnight of the last day in, later that day out", days,
                  {QStringLiteral("G001 5 50 70 0 0 0 5 50 70"), G005}, found(2));
    // Only R1 falls on this midnight. R7, one second earlier, would add 1000 to G001 and so cannot
    // slip in unnoticed.
    days.first = days.last = QDate(2026, 3, 1);
    addEngineRows("first day's midnight included", days,
                  {QStringLiteral("G001 12 100 150 0 0 0 12 100 150"), QStringLiteral("G002 1 0 5 0 0 0 1 0 5")},
                  found(2));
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

    auto window = openWindow();
    // Laid over the defaults set by openWindow(), so a filter the case does not name stays
    // unticked.
    apply(window.get(), filters);
    window->TBtnQueryClick();

    // Comparing the joined texts with an empty string, rather than counting boxes, prints the
    // message of an unexpected box in the test log.
    QCOMPARE(m_application.texts().join(u'\n'), QString());
    QCOMPARE(rowsOf(*window->Queryhead()), rows);
    QCOMPARE(window->statusPanel(1)->text(), status);
    QVERIFY(window->TBtnQuery()->isEnabled());
    QVERIFY(child<QCheckBox>(window.get(), "chkBoxJH")->isChecked()
            || child<QCheckBox>(window.get(), "chkBoxTH")->isChecked());
    // When the case ticks neither kind, the window is expected to tick both itself, so that the
    // boxes show what the result really covers.
    if (!filters.purchases && !filters.returns) {
        QVERIFY(child<QCheckBox>(window.get(), "chkBoxJH")->isChecked());
        QVERIFY(child<QCheckBox>(window.get(), "chkBoxTH")->isChecked());
    }
    // The view the query made for itself must be gone by now. This also fails if an earlier row
    // left one behind on the same connection.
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

    // From 1 to 8 March only R1 counts, which leaves 12 of G001 and 1 of G002. R5 on 10 March is
    // the next receipt and stays out.
    Filters days;
    days.last = QDate(2026, 3, 8);
    addEngineRows("as the last day", days,
                  {QStringLiteral("G001 12 100 150 0 0 0 12 100 150"), QStringLiteral("G002 1 0 5 0 0 0 1 0 5")},
                  found(2));
    // From 8 March on R1 is gone and R2, R5, R6 and R8 remain, so G001 falls to 5 and G002 to the
    // 3 of R8.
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

    // Changes the time zone of the whole process for this scope. The member initialisers run
    // before the constructor's body and so save the old value first. The destructor restores it
    // even when a failed check returns early, and "had" keeps an unset variable apart from an
    // empty one. tzset() makes the C library read the change.
    struct ClockZone {
        QByteArray saved = qgetenv("TZ");
        bool had = qEnvironmentVariableIsSet("TZ");
        ClockZone() { qputenv("TZ", "America/Havana"); tzset(); }
        ~ClockZone()
        {
            if (had)
                qputenv("TZ", saved);
            else
                qunsetenv("TZ");
            tzset();
        }
    } zone;
    // Proves that the zone took effect. Without it midnight would exist on that day and the rows
    // below would pass without testing anything. The window is opened only afterwards, so its
    // dates are handled in this zone.
    QVERIFY(!QDateTime(QDate(2026, 3, 8), QTime(0, 0)).isValid());

    auto window = openWindow();
    apply(window.get(), filters);
    window->TBtnQueryClick();

    QCOMPARE(m_application.texts().join(u'\n'), QString());
    QCOMPARE(rowsOf(*window->Queryhead()), rows);
    QCOMPARE(window->statusPanel(1)->text(), status);
}

// Quotes of both kinds, backslash, semicolon, comment marks and the classic injections are
// compared as text in every filter: they find exactly the row that holds them, or nothing.
void TestAnalysisQuery::hostileValues_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<Filters>("filters");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("status");

    // R8 is the receipt with the hostile department and supplier. It holds 3 pieces of G002, so
    // both filters must find this one row.
    const QString G002R8 = QStringLiteral("G002 3 3 4 0 0 0 3 3 4");
    Filters f;
    f.supplier = QueryFixture::HostileSupplier;
    addEngineRows("supplier holding quotes", f, {G002R8}, found(1));
    f = Filters{};
    f.department = QueryFixture::HostileDepartment + QStringLiteral("-引号");
    addEngineRows("department holding quotes", f, {G002R8}, found(1));
    f = Filters{};
    f.codes = QStringList{QueryFixture::HostileGoods};
    addEngineRows("goods code holding quotes", f, {Hostile}, found(1));
    f = Filters{};
    f.barcodes = QStringList{QueryFixture::HostileBarcode};
    addEngineRows("barcode holding quotes", f, {Hostile}, found(1));
    f = Filters{};
    // The fragment lies in the middle of the hostile goods' name. Its backslash matters because
    // PostgreSQL takes one as the escape character of LIKE unless told otherwise.
    f.name = QStringLiteral("'\"\\;--");
    addEngineRows("name holding quotes and a backslash", f, {Hostile}, found(1));
    f = Filters{};
    f.category = QueryFixture::HostileCategory;
    addEngineRows("category holding quotes and a backslash", f, {Hostile}, found(1));

    // Besides quotes and comments the list tries text that has a meaning further down: ":c0" looks
    // like a placeholder, "Q%" and "G00_" would match the hostile supplier and G001 to G006 if
    // equality were done with LIKE, and "\'" would match the quote in "Pear's" if the backslash
    // escaped it.
    const QStringList attacks{QStringLiteral("' or '1'='1"), QStringLiteral("\" or \"1\"=\"1"),
                              QStringLiteral("x'); drop table goods; --"), QStringLiteral("/* x */ --"),
                              QStringLiteral("食'\\品"), QStringLiteral("\\'"), QStringLiteral(":c0"),
                              QStringLiteral("Q%"), QStringLiteral("G00_")};
    for (int i = 0; i < attacks.size(); ++i) {
        const QString &attack = attacks[i];
        // Tags carry the index of the attack instead of its text, which keeps them unique and
        // readable in the log. No rows are expected from any of these.
        const auto row = [&](const char *filter, const Filters &filters) {
            addEngineRows(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(filter)).arg(i)), filters, {}, NoRows);
        };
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

    // Row counts of the fixture tables before the query; compared again at the end, they show
    // whether an injected statement deleted, added or dropped something.
    const QString before = m_fixture.fingerprint(Engine(engine));
    auto window = openWindow();
    apply(window.get(), filters);
    window->TBtnQueryClick();

    QCOMPARE(m_application.texts().join(u'\n'), QString());
    QCOMPARE(rowsOf(*window->Queryhead()), rows);
    QCOMPARE(window->statusPanel(1)->text(), status);
    QCOMPARE(m_fixture.fingerprint(Engine(engine)), before);
    // The per-goods values are bound; the statement text holds only placeholders.
    const QString statement = window->Queryhead()->statementText();
    // Empty values are skipped because any text contains the empty string. Values starting with a
    // colon are skipped because the statement may rightly hold a placeholder of the same spelling.
    for (const std::optional<QString> &value : {filters.name, filters.category})
        if (value && !value->isEmpty() && !value->startsWith(u':'))
            QVERIFY2(!statement.contains(*value), qPrintable(statement));
}

void TestAnalysisQuery::refusedRightSendsNothing_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<char>("flag");
    QTest::newRow("N") << 1 << 'N';
    QTest::newRow("lower case y") << 1 << 'y';
    // The byte behind the length still holds 'Y', so this row fails if the window looks at the
    // character alone. The next row has the right character but a length of 2.
    QTest::newRow("empty") << 0 << 'Y';
    QTest::newRow("longer text") << 2 << 'Y';
}

// Counted on the engine itself: the SQLite trace sees every statement that is run.
void TestAnalysisQuery::refusedRightSendsNothing()
{
    QFETCH(int, length);
    QFETCH(char, flag);
    useEngine(int(Engine::Sqlite));
    auto window = openWindow(uint8_t(length), flag);
    // A marker text, so that the check below can tell an untouched status panel from one that was
    // written again.
    window->statusPanel(1)->setText(QStringLiteral("earlier"));

    int statements = 0;
    sqlite3 *handle = sqliteHandle(m_fixture.pluginConnection(Engine::Sqlite));
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, countStatement, &statements);
    window->TBtnQueryClick();
    // The trace is removed before the first check, since a failing check returns at once and would
    // leave SQLite a pointer to a dead local.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);

    QCOMPARE(statements, 0);
    QCOMPARE(m_application.texts(), QStringList{QStringLiteral("该用户无此权限！")});
    QCOMPARE(m_application.boxes.first().flags, 0x30u);
    QCOMPARE(window->statusPanel(1)->text(), QStringLiteral("earlier"));
    QVERIFY(!window->Queryhead()->Active());

    // The same window with the right runs its statements.
    window->setGrant(grant(1, 'Y'));
    // The counter is still 0, as checked above, so it now counts the second click alone. This
    // shows that the earlier zero came from the refusal and not from a trace that does not work.
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, countStatement, &statements);
    window->TBtnQueryClick();
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    QVERIFY(statements >= 4);
}

void TestAnalysisQuery::leftOverViewRemovedFirst_data() { engineColumn(); }

// The view name is predictable from the process's last name and the clock: views of the
// next name for this second and the two after it are left behind, and the query that meets one
// removes it before creating its own.
void TestAnalysisQuery::leftOverViewRemovedFirst()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    auto window = openWindow();

    // Taken after the window is open and just before the click, because the names are only good
    // for the current second and the two after it. Three names give a slow server time to create
    // the views.
    const QStringList leftOvers = nextViewNames(QTime::currentTime(), 3);
    {
        TQuery make;
        make.setDatabaseName(PluginDatabaseName());
        for (const QString &name : leftOvers) {
            make.SQL().clear();
            // The view has none of the columns the query needs. If the query used it instead of
            // replacing it, the result could not be read.
            make.SQL() << make.Dialect().createView(name, QStringLiteral("select 1 as x"));
            make.ExecSQL();
        }
    }
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)).size(), 3);

    window->TBtnQueryClick();
    QCOMPARE(m_application.texts().join(u'\n'), QString());
    QCOMPARE(window->statusPanel(1)->text(), found(6));
    // Three were left behind and the query met exactly one of them. That one and the query's own
    // view are gone, so the two names of the other seconds remain.
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)).size(), 2);

    for (const QString &name : leftOvers)
        DropViewIfExists(name);
    DropViewIfExists(leftOvers.first()); // a name without a view is harmless
    QCOMPARE(m_fixture.temporaryViews(Engine(engine)), QStringList{});
}

void TestAnalysisQuery::gridFilterNotCarried_data() { engineColumn(); }

void TestAnalysisQuery::gridFilterNotCarried()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    auto window = openWindow();
    window->TBtnQueryClick();
    TQuery *result = window->Queryhead();
    result->setFilter(QStringLiteral("incode = 'G003'"));
    result->setFiltered(true);
    // Shows that RecordCount() follows the filter. The full row list after the second click
    // therefore proves that the filter is gone, not merely ignored by the count.
    QCOMPARE(result->RecordCount(), 1);

    window->TBtnQueryClick();
    QVERIFY(!result->Filtered());
    QCOMPARE(rowsOf(*result), (QStringList{G001, G002, G003, G004, G005, Hostile}));
}

// The per-goods shape that SQLite and PostgreSQL run gives the rows of the reference shape.
void TestAnalysisQuery::shapesAgree_data() { engineColumn(); }

// Builds the statements directly, without the window, and runs both shapes on the same criteria
// and engine. Two views and two results are made per case, and only the rows are compared, not the
// statements.
void TestAnalysisQuery::shapesAgree()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    QList<AnalysisCriteria> cases;
    // The two low bits choose the kinds: 1 is receipts, 2 is returns and 3 is both. With three
    // sets of filters for each, nine cases are compared.
    for (int kinds = 1; kinds <= 3; ++kinds) {
        AnalysisCriteria criteria;
        criteria.purchases = kinds & 1;
        criteria.returns = kinds & 2;
        // Starting in February takes in R7 as well, whose 1000 pieces are outside the range of the
        // window tests.
        criteria.firstDay = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
        criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0));
        cases << criteria;
        criteria.departmentCode = QStringLiteral("01");
        criteria.barcodes = QStringList{QStringLiteral("6901"), QStringLiteral("777001")};
        cases << criteria;
        // The same object is changed from case to case, so the department and barcodes must be
        // cleared here; otherwise the third case would combine them with the category and name.
        criteria.departmentCode.reset();
        criteria.barcodes.reset();
        criteria.category = QStringLiteral("0");
        criteria.nameFragment = QString();
        cases << criteria;
    }
    int serial = 0;
    for (const AnalysisCriteria &criteria : cases) {
        QStringList results[2];
        for (const AnalysisShape shape : {AnalysisShape::EngineDefault, AnalysisShape::Reference}) {
            // The serial number gives each of the 18 views a name of its own, so a view left by a
            // failed removal cannot be taken for the next one.
            const QString view = QStringLiteral("TempViewShape%1").arg(++serial);
            TQuery make;
            make.setDatabaseName(PluginDatabaseName());
            const AnalysisStatements statements = buildAnalysisStatements(make.Dialect(), criteria, view, shape);
            // The result statement reads from this view, so the view has to be created first and
            // dropped only after the rows have been collected. Both queries go to the plug-in's
            // database for that reason.
            make.SQL() << statements.viewStatement;
            make.ExecSQL();
            TQuery result;
            result.setDatabaseName(PluginDatabaseName());
            result.SQL() << statements.resultLines;
            for (const auto &[name, value] : statements.resultParams)
                result.setParam(name, value);
            result.Open();
            // The comparison serves as an index: false puts the engine's shape in slot 0, true
            // puts the reference in slot 1.
            results[shape == AnalysisShape::Reference] = rowsOf(result);
            DropViewIfExists(view);
        }
        // Two empty lists would agree as well, so each case must return at least one row to count
        // as a comparison.
        QVERIFY(!results[1].isEmpty());
        QCOMPARE(results[0], results[1]);
    }
}

void TestAnalysisQuery::failureAtEachStep_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("leftOver");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("resultOpen");
    QTest::addColumn<int>("viewsLeft");
    // The same action is refused in the first and the last row. With a left-over the query fails
    // before it starts, so the status stays at its running text and the earlier result stays open;
    // without one the removal is first needed at the end, when the new result and its count are
    // already shown.
    QTest::newRow("removing a left-over before the query") << SQLITE_DROP_TEMP_VIEW << QString() << true
                                                           << QStringLiteral("正在查询...") << true << 1;
    QTest::newRow("creating the view") << SQLITE_CREATE_TEMP_VIEW << QString() << false
                                       << QStringLiteral("正在查询...") << true << 0;
    // Creating the view still succeeds and the refusal strikes when the result reads goods. The
    // earlier result is closed by then, and the view must be removed although the query failed.
    QTest::newRow("opening the result") << SQLITE_READ << QStringLiteral("goods") << false
                                        << QStringLiteral("正在查询...") << false << 0;
    QTest::newRow("removing the view after the result") << SQLITE_DROP_TEMP_VIEW << QString() << false << found(6)
                                                        << true << 1;
}

// Each step of the query refused by the engine in turn: the error box, the button enabled
// again, the status and the result as the failing step left them, and no view left behind
// unless its removal is what was refused.
void TestAnalysisQuery::failureAtEachStep()
{
    QFETCH(int, action);
    QFETCH(QString, table);
    QFETCH(bool, leftOver);
    QFETCH(QString, status);
    QFETCH(bool, resultOpen);
    QFETCH(int, viewsLeft);
    useEngine(int(Engine::Sqlite));
    auto window = openWindow();
    // Gives the refused query something to lose: only with a result already open does resultOpen
    // tell whether the failing step closed it. It also uses up a view name, so the left-over names
    // must be computed after it.
    window->TBtnQueryClick(); // an earlier result, open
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

    Refusal refusal{action, table};
    sqlite3 *handle = sqliteHandle(m_fixture.pluginConnection(Engine::Sqlite));
    // Installed only now, so that the preparations above are not refused, and taken off right
    // after the click, because the checks and the clean-up below use the same connection.
    sqlite3_set_authorizer(handle, refuse, &refusal);
    window->TBtnQueryClick();
    sqlite3_set_authorizer(handle, nullptr, nullptr);

    QCOMPARE(m_application.boxes.size(), 1);
    QVERIFY2(m_application.boxes.first().text.startsWith(QStringLiteral("操作失败！")),
             qPrintable(m_application.boxes.first().text));
    // Something must follow the fixed words, so that the user sees a reason and not only that the
    // query failed.
    QVERIFY(m_application.boxes.first().text.size() > QStringLiteral("操作失败！").size());
    QCOMPARE(m_application.boxes.first().flags, 0x10u);
    QVERIFY(window->TBtnQuery()->isEnabled());
    QCOMPARE(window->statusPanel(1)->text(), status);
    QCOMPARE(window->Queryhead()->Active(), resultOpen);
    // With left-overs three views exist before and, the removal being refused, three after: 3 - (3
    // - 1) = 1. Without them the number of views is compared directly.
    QCOMPARE(m_fixture.temporaryViews(Engine::Sqlite).size() - (leftOver ? viewsBefore - 1 : 0), viewsLeft);

    // Removes what the refused steps left, now that dropping is allowed again, so that the next
    // row starts without temporary views.
    for (const QString &name : m_fixture.temporaryViews(Engine::Sqlite))
        DropViewIfExists(name);
}

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// below because a class with Q_OBJECT is defined in this source file itself.
QTEST_MAIN(TestAnalysisQuery)
#include "tst_analysisquery.moc"
