/*
 * Runs the four grid services (locate, filter, column setup, select) against a canned library and
 * checks what they do to a real query and grid. The environment variable CANNED_ANSWER scripts the
 * library's reply, and a CannedRecord inside the library notes what it was passed. A test that
 * reads the record must call holdCanned before the service, since the services unload the library
 * after use. Message boxes go to a recording application object, so their texts can be compared
 * instead of being shown.
 */
#include "common/GridServices.h"
#include "os/DynamicLibrary.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "support/TestSupport.h"
#include "support/CannedGridLibrary.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <functional>

namespace {

enum class Action { Locate, Filter, Columns, Select };

// TERVALO_BIN_DIR wins over the directory of the test program. The fallback is computed on each
// call and needs the application object, so this is called from the tests and not from static
// initialisers.
QString binFile(const QString &name)
{
    return qEnvironmentVariable("TERVALO_BIN_DIR", QCoreApplication::applicationDirPath()) + QLatin1Char('/') + name;
}

const QString CannedLibrary = QStringLiteral("libtervalo_canned_grid_library.so");
const QString CannedWithoutExports = QStringLiteral("libtervalo_canned_grid_library_noexports.so");

bool isLoaded(const QString &path)
{
    // RTLD_NOLOAD gives a handle only if the library is already resident, so asking does not load
    // it. A handle obtained this way still adds a reference, which dlclose gives back; otherwise
    // the check itself would keep the library in memory.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// A null answer removes the variable, which is not the same as setting it to an empty text.
void setAnswer(const char *answer)
{
    if (answer)
        qputenv("CANNED_ANSWER", answer);
    else
        qunsetenv("CANNED_ANSWER");
}

} // namespace

// Needed to carry Action in the test data columns. It has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestGridServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void callFollowsTheLoadingContract();
    void exceptionInTheLibraryShowsNothing();
    void libraryIsUnloadedAfterEachUse_data();
    void libraryIsUnloadedAfterEachUse();
    void failuresShowTheirMessageOnce_data();
    void failuresShowTheirMessageOnce();
    void nothingIsLoadedWhenTheConditionFails();
    void locateAnswers_data();
    void locateAnswers();
    void filterAnswersAndFooters_data();
    void filterAnswersAndFooters();
    void leavingTheFilterDialogKeepsTheFilterAndShowsIt();
    void refusedFilterKeepsTheOneInForce();
    void selectPassesCountedTextsAndReturnsTheRest_data();
    void selectPassesCountedTextsAndReturnsTheRest();

private:
    void openGrid(const QString &where = QString());
    void run(Action action);
    CannedRecord *holdCanned();

    QTemporaryDir m_dir;
    RecordingApplication m_application;
    std::unique_ptr<TDatabase> m_database;
    std::unique_ptr<TQuery> m_query;
    std::unique_ptr<DBGridEh> m_grid;
    // An extra reference to the canned library, taken by holdCanned and released in cleanup. While
    // it is held the library stays resident, so tests of unloading must not take it.
    DynamicLibrary m_held;
    QString m_selected;
};

void TestGridServices::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("tools.db"));
    {
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("fixture"), file);
        // The rows are chosen so that each way of matching A001 stops elsewhere: a0019 matches as
        // a prefix if case is ignored, A0015 as a prefix with case, and A001 itself comes last.
        // One name holds a bar, the separator used in answers. The amounts add up to 113.75.
        testsupport::execScript(db, QStringLiteral(
            "create table goods (seq integer, incode char(13), fname varchar(30), iamt1 numeric(12,2))\n;\n"
            "insert into goods values (1, 'B002', 'pear', 1.00)\n;\n"
            "insert into goods values (2, 'a0019', 'apple', 2.25)\n;\n"
            "insert into goods values (3, 'A0015', 'a|b', 10.50)\n;\n"
            "insert into goods values (4, 'A001', 'plum', 100.00)"));
        db.close();
    }
    // Done after the inner block, because Qt warns that a connection is still in use while a
    // QSqlDatabase copy of it exists.
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    m_database = testsupport::connectPluginDatabase(m_dir.path(), QStringLiteral("GridTools"), file);
    QVERIFY(QFileInfo::exists(binFile(CannedLibrary)));
}

void TestGridServices::init()
{
    m_application.boxes.clear();
    setApplication(&m_application);
    setGridLibraryForTests(binFile(CannedLibrary));
    // Environment variables outlast a test, so an answer or a throw request from the previous one
    // is removed here.
    qunsetenv("CANNED_ANSWER");
    qunsetenv("CANNED_THROW");
    openGrid();
}

void TestGridServices::cleanup()
{
    // The grid goes before the query it displays, and the held library is released so that the
    // next test starts without it resident.
    m_grid.reset();
    m_query.reset();
    m_held.unload();
    setGridLibraryForTests(QString());
    setApplication(nullptr);
}

void TestGridServices::openGrid(const QString &where)
{
    // The old grid still points at the old query, which the next line destroys.
    m_grid.reset();
    m_query = std::make_unique<TQuery>();
    m_query->setDatabaseName(PluginDatabaseName());
    // The condition is pasted in as it stands, so it must begin with a space. Ordering by seq
    // fixes the row numbers the tests rely on: B002 is 0, a0019 is 1, A0015 is 2 and A001 is 3.
    m_query->SQL() << QStringLiteral("select incode, fname, iamt1 from goods") + where + QStringLiteral(" order by seq");
    m_query->addField(QStringLiteral("Queryincode"), QStringLiteral("incode"), TFieldType::FixedChar, 13);
    m_query->addField(QStringLiteral("Queryfname"), QStringLiteral("fname"), TFieldType::String, 30);
    m_query->addField(QStringLiteral("Queryiamt1"), QStringLiteral("iamt1"), TFieldType::BCD)
        ->setDisplayFormat(QStringLiteral("0.00"));
    m_query->Open();
    m_grid = std::make_unique<DBGridEh>();
    // The amount column is the third, hence footerText(2) in the tests, and the only one given a
    // footer sum.
    m_grid->setColumns({{QStringLiteral("incode"), QStringLiteral("商品编码")},
                        {QStringLiteral("fname"), QStringLiteral("商品名称")},
                        {QStringLiteral("iamt1"), QStringLiteral("进货|进价金额"), 80, DBGridEh::FooterValueType::Sum}});
    m_grid->setDataSet(m_query.get());
    m_query->First();
}

// Select alone yields a value, which is kept in m_selected for the caller to check.
void TestGridServices::run(Action action)
{
    switch (action) {
    case Action::Locate: LocateInGrid(m_grid.get()); break;
    case Action::Filter: FilterGrid(m_grid.get()); break;
    case Action::Columns: SetupGridColumns(m_grid.get()); break;
    case Action::Select:
        m_selected = SelectFromGrid(QStringLiteral("customer order by custno "), QStringLiteral("custno|custname"),
                                    QStringLiteral("供应商编码|供应商名称"));
        break;
    }
}

// Loads the library once more on the test's behalf, so that the service's own unload does not
// discard the record between the call and the checks. The record is reset to its defaults, so
// counts start at zero for this test. Returns null if the library or the symbol is not found,
// which callers must check.
CannedRecord *TestGridServices::holdCanned()
{
    if (!m_held.loadFile(binFile(CannedLibrary)))
        return nullptr;
    auto *record = static_cast<CannedRecord *>(m_held.symbol("cannedRecord"));
    if (record)
        *record = CannedRecord();
    return record;
}

void TestGridServices::callFollowsTheLoadingContract()
{
    CannedRecord *record = holdCanned();
    QVERIFY(record);
    // The canned SetOldApplication replaces the answer: only a copy taken before it counts.
    setAnswer("x|incode|A001|1|0");
    LocateInGrid(m_grid.get());
    QCOMPARE(record->calls, 1);
    QCOMPARE(record->lastExport, int(CannedRecord::Locate));
    QCOMPARE(record->application, static_cast<TApplication *>(&m_application));
    QCOMPARE(record->grid, static_cast<void *>(m_grid.get()));
    // One restore, made when one call had already been counted, shows that the old application
    // object is put back after the export has run and not before.
    QCOMPARE(record->restores, 1);
    QCOMPARE(record->callsAtRestore, 1);
    QCOMPARE(m_query->RecNo(), 3);
    QVERIFY(m_application.boxes.isEmpty());
}

void TestGridServices::exceptionInTheLibraryShowsNothing()
{
    CannedRecord *record = holdCanned();
    QVERIFY(record);
    qputenv("CANNED_THROW", "1");
    setAnswer("x|incode|A001|1|0");
    LocateInGrid(m_grid.get());
    FilterGrid(m_grid.get());
    // Both calls reached the library and threw, so neither was followed by a restore. The row and
    // the filter are as before, and the exception does not leave the service.
    QCOMPARE(record->calls, 2);
    QCOMPARE(record->restores, 0);
    QCOMPARE(m_query->RecNo(), 0);
    QVERIFY(!m_query->Filtered());
    QVERIFY(m_application.boxes.isEmpty());
    QVERIFY(SelectFromGrid(QStringLiteral("customer"), QStringLiteral("custno"), QStringLiteral("c")).isEmpty());
}

void TestGridServices::libraryIsUnloadedAfterEachUse_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("library");
    QTest::newRow("locate") << Action::Locate << CannedLibrary;
    QTest::newRow("filter") << Action::Filter << CannedLibrary;
    QTest::newRow("columns") << Action::Columns << CannedLibrary;
    QTest::newRow("select") << Action::Select << CannedLibrary;
    // Here the library loads but the lookup fails, so this row covers the unload on the error
    // path.
    QTest::newRow("export missing") << Action::Locate << CannedWithoutExports;
}

void TestGridServices::libraryIsUnloadedAfterEachUse()
{
    QFETCH(Action, action);
    QFETCH(QString, library);
    setGridLibraryForTests(binFile(library));
    // The answer is written for locate. What the other services make of it is not checked here,
    // only whether the library stays resident.
    setAnswer("x|incode|A001|0|1");
    // Without this check a library left over from an earlier test would make the final result
    // meaningless.
    QVERIFY(!isLoaded(binFile(library)));
    run(action);
    QVERIFY(!isLoaded(binFile(library)));
}

void TestGridServices::failuresShowTheirMessageOnce_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("absent");
    QTest::addColumn<QString>("message");
    const QString notFound = QStringLiteral("DLL文件打开失败，请查找！");
    const QString noExport = QStringLiteral("函数连接错误！");
    QTest::newRow("locate, absent") << Action::Locate << true << notFound;
    QTest::newRow("filter, absent") << Action::Filter << true << notFound;
    QTest::newRow("columns, absent") << Action::Columns << true << notFound;
    QTest::newRow("select, absent") << Action::Select << true << notFound;
    QTest::newRow("locate, export missing") << Action::Locate << false << noExport;
    QTest::newRow("filter, export missing") << Action::Filter << false << noExport;
    QTest::newRow("columns, export missing") << Action::Columns << false << noExport;
    QTest::newRow("select, export missing") << Action::Select << false << noExport;
}

void TestGridServices::failuresShowTheirMessageOnce()
{
    QFETCH(Action, action);
    QFETCH(bool, absent);
    QFETCH(QString, message);
    // The directory is not created, so the load itself fails; the other library loads and fails at
    // the export.
    setGridLibraryForTests(absent ? m_dir.filePath(QStringLiteral("nowhere/libPelmora.so")) : binFile(CannedWithoutExports));
    // Moving off the first row lets the later check tell a cursor left alone at 1 from one put
    // back to 0.
    m_query->Next();
    // A marker that must be gone afterwards: a failed selection returns an empty text.
    m_selected = QStringLiteral("unchanged");
    run(action);
    QCOMPARE(m_application.texts(), QStringList{message});
    QCOMPARE(m_application.boxes.front().caption, QStringLiteral("管理系统"));
    QCOMPARE(m_application.boxes.front().flags, 0x10u);
    QCOMPARE(m_query->RecNo(), 1);
    QVERIFY(!m_query->Filtered());
    QCOMPARE(m_query->RecordCount(), 4);
    if (action == Action::Select)
        QVERIFY(m_selected.isEmpty());
}

void TestGridServices::nothingIsLoadedWhenTheConditionFails()
{
    // With the library absent any attempt to load it would show a box.
    setGridLibraryForTests(m_dir.filePath(QStringLiteral("nowhere/libPelmora.so")));
    // With the query closed, none of the three services gets as far as loading.
    m_query->Close();
    FilterGrid(m_grid.get());
    SetupGridColumns(m_grid.get());
    LocateInGrid(m_grid.get());
    QVERIFY(m_application.boxes.isEmpty());

    openGrid(QStringLiteral(" where incode = 'none'"));
    QCOMPARE(m_query->RecordCount(), 0);
    // Locating needs at least one row, so an open but empty result also ends before the load.
    LocateInGrid(m_grid.get());
    QVERIFY(m_application.boxes.isEmpty());
    // An open empty result still has a filter and columns to set.
    FilterGrid(m_grid.get());
    SetupGridColumns(m_grid.get());
    // One box each from the filter and the columns; the locate above added none.
    QCOMPARE(m_application.boxes.size(), 2);
}

// An answer is split at its bars: a leading part that is not used for the search, the field, the
// value and two flags. A first flag of 1 makes case count, and a second flag of 1 accepts a match
// at the start of the value.
void TestGridServices::locateAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("message");
    const QString none;
    const QString notFound = QStringLiteral("没有找到相应的数据行！");
    const QString badType = QStringLiteral("数据类型不一致！");
    // Rows: B002, a0019, A0015, A001.
    QTest::newRow("partial, any case") << QByteArray("x|incode|A001|0|1") << 1 << none;
    QTest::newRow("exact, case-sensitive") << QByteArray("x|incode|A001|1|0") << 3 << none;
    // With no fifth part the 1 counts for both flags: case matters and a prefix is enough. a0019
    // is passed over and A0015 in row 2 is the first match.
    QTest::newRow("fourth field serves both flags") << QByteArray("x|incode|A001|1") << 2 << none;
    QTest::newRow("exact, any case") << QByteArray("x|incode|a001|0|0") << 3 << none;
    // The value is missing, so the last part stands in for it and the search is for the text
    // incode, which no row holds.
    QTest::newRow("value repeats the field name") << QByteArray("x|incode") << 0 << notFound;
    QTest::newRow("not found") << QByteArray("x|fname|grape|0|1") << 0 << notFound;
    QTest::newRow("unknown field") << QByteArray("x|nosuch|A|0|0") << 0 << badType;
    QTest::newRow("value of another type") << QByteArray("x|iamt1|abc|0|0") << 0 << badType;
    // An answer of one character or none leaves the row alone and shows no message, unlike a
    // search that fails.
    QTest::newRow("one character") << QByteArray("x") << 0 << none;
    QTest::newRow("empty") << QByteArray() << 0 << none;
}

void TestGridServices::locateAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, row);
    QFETCH(QString, message);
    // The empty data row is run with the variable unset.
    setAnswer(answer.isEmpty() ? nullptr : answer.constData());
    LocateInGrid(m_grid.get());
    QCOMPARE(m_query->RecNo(), row);
    QCOMPARE(m_application.texts(), message.isEmpty() ? QStringList() : QStringList{message});
}

void TestGridServices::filterAnswersAndFooters_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<bool>("refused");
    // The pattern respects case: A0015 and A001 match, a0019 does not, and 10.50 + 100.00 gives
    // 110.50.
    QTest::newRow("prefix") << QByteArray("x|incode = 'A*'") << 2 << "110.50" << false;
    // Only the first bar separates; the rest of the answer is the expression, bars included.
    QTest::newRow("bar inside the expression") << QByteArray("x|fname = 'a|b'") << 1 << "10.50" << false;
    // 2.25 and 10.50 lie in the range, which gives 12.75.
    QTest::newRow("range") << QByteArray("x|iamt1 > 2 and iamt1 < 50") << 2 << "12.75" << false;
    QTest::newRow("empty expression shows every row") << QByteArray("F|") << 4 << "113.75" << false;
    // No filter is in force before these refused ones, so the four rows and the full sum remain.
    QTest::newRow("malformed") << QByteArray("x|incode = ") << 4 << "113.75" << true;
    QTest::newRow("unknown field") << QByteArray("x|nosuch = 1") << 4 << "113.75" << true;
    QTest::newRow("uncomparable value") << QByteArray("x|iamt1 = 'abc'") << 4 << "113.75" << true;
}

void TestGridServices::filterAnswersAndFooters()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, count);
    QFETCH(QString, footer);
    QFETCH(bool, refused);
    // The sum before filtering, so that a changed footer is known to come from the filter.
    QCOMPARE(m_grid->footerText(2), QStringLiteral("113.75"));
    setAnswer(answer.constData());
    FilterGrid(m_grid.get());
    QCOMPARE(m_query->RecordCount(), count);
    QCOMPARE(m_grid->model()->rowCount(), count);
    QCOMPARE(m_grid->footerText(2), footer);
    QCOMPARE(m_application.texts(), refused ? QStringList{QStringLiteral("错误的过滤条件!")} : QStringList());
}

void TestGridServices::leavingTheFilterDialogKeepsTheFilterAndShowsIt()
{
    CannedRecord *record = holdCanned();
    QVERIFY(record);
    setAnswer("x|incode = 'A*'");
    FilterGrid(m_grid.get());
    // No filter was in force when the dialog was first called, so it was handed an empty text.
    QCOMPARE(QByteArray(record->filterProperty), QByteArray());
    // A one-character answer stands for leaving the dialog. It must not be taken as an empty
    // expression, which would show every row.
    setAnswer("x");
    FilterGrid(m_grid.get());
    QCOMPARE(QString::fromUtf8(record->filterProperty), QStringLiteral("incode = 'A*'"));
    QVERIFY(m_query->Filtered());
    QCOMPARE(m_query->RecordCount(), 2);
    QCOMPARE(m_grid->footerText(2), QStringLiteral("110.50"));
}

void TestGridServices::refusedFilterKeepsTheOneInForce()
{
    CannedRecord *record = holdCanned();
    QVERIFY(record);
    setAnswer("x|incode = 'A*'");
    FilterGrid(m_grid.get());
    // The trailing and leaves the expression incomplete, so it is refused although its first half
    // is the filter in force.
    setAnswer("x|incode = 'A*' and");
    FilterGrid(m_grid.get());
    QCOMPARE(m_application.texts(), QStringList{QStringLiteral("错误的过滤条件!")});
    QVERIFY(m_query->Filtered());
    QCOMPARE(m_query->RecordCount(), 2);
    QCOMPARE(m_grid->footerText(2), QStringLiteral("110.50"));
    // The dialog is shown the filter that is really in force, not the refused text.
    setAnswer("x");
    FilterGrid(m_grid.get());
    QCOMPARE(QString::fromUtf8(record->filterProperty), QStringLiteral("incode = 'A*'"));
}

void TestGridServices::selectPassesCountedTextsAndReturnsTheRest_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result");
    QTest::newRow("code") << QByteArray("x|001") << "001";
    // The text is cut at the first bar and the remainder is returned whole, so a caller may get
    // further bars.
    QTest::newRow("bar kept") << QByteArray("x|001|more") << "001|more";
    QTest::newRow("one character") << QByteArray("x") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestGridServices::selectPassesCountedTextsAndReturnsTheRest()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);
    CannedRecord *record = holdCanned();
    QVERIFY(record);
    setAnswer(answer.isEmpty() ? nullptr : answer.constData());
    run(Action::Select);
    QCOMPARE(m_selected, result);
    QCOMPARE(record->application, static_cast<TApplication *>(&m_application));
    QCOMPARE(QByteArray(record->table), QByteArray("customer order by custno "));
    QCOMPARE(QByteArray(record->fields), QByteArray("custno|custname"));
    QCOMPARE(QString::fromUtf8(record->captions), QStringLiteral("供应商编码|供应商名称"));
    // Lengths count the whole text, trailing space included: customer order by custno with its
    // final space has 25 characters.
    QCOMPARE(record->lengths[0], 25);
    // The captions are counted in UTF-8 bytes, not characters: ten Chinese characters of three
    // bytes and one bar make 31, where the string has 11 characters.
    QCOMPARE(record->lengths[2], int32_t(QStringLiteral("供应商编码|供应商名称").toUtf8().size()));
    QCOMPARE(record->zero, 0);
    QCOMPARE(record->restores, 1);
    QVERIFY(m_application.boxes.isEmpty());
}

QTEST_MAIN(TestGridServices)
#include "tst_gridservices.moc"
