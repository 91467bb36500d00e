// The real grid library, reached through the wrappers as the window reaches it, with its
// modal dialogs filled in and confirmed from a timer.
#include "common/GridServices.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "app/Startup.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs fill on the next modal dialog as soon as it is up; the dialog is the library's.
// The returned timer stops looking when it goes, so no later test's dialog is caught.
[[nodiscard]] std::unique_ptr<QTimer> whenModal(const QString &screenshot, std::function<void(QDialog *)> fill)
{
    // The timer polls instead of firing once, because the dialog does not exist yet when the test
    // arms it: the library call made afterwards blocks in the dialog's own event loop, and the
    // ticks arrive there. The caller has to keep the returned pointer in a variable, as dropping
    // it destroys the timer before the dialog opens.
    auto timer = std::make_unique<QTimer>();
    QTimer *raw = timer.get();
    // The lambda owns copies of fill and of the screenshot name, but fill itself mostly captures
    // the test's locals by reference. Those locals are declared before the timer, so they outlive
    // it.
    QObject::connect(raw, &QTimer::timeout, [raw, screenshot, fill] {
        // With no modal widget up, or one that is no QDialog, the tick does nothing and the next
        // one looks again 20 ms later.
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopping comes before fill, since fill may click, send keys or otherwise let events run,
        // and a second tick would then fill the same dialog again.
        raw->stop();
        fill(dialog);
        // Pictures are taken only when the environment names a folder and the test gave a name.
        // The grab follows fill, so it shows the values entered, even if fill has already closed
        // the dialog.
        const QString folder = qEnvironmentVariable("TERVALO_SCREENSHOTS");
        if (!folder.isEmpty() && !screenshot.isEmpty()) {
            QDir().mkpath(folder);
            dialog->grab().save(QDir(folder).filePath(screenshot + QStringLiteral(".png")));
        }
    });
    timer->start(20);
    return timer;
}

// Looks a widget up by type and object name together, so a widget of the right name but another
// class counts as missing. The warning names the widget and the dialog, and the result is then
// null.
template <typename T> T *child(QDialog *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qWarning("no %s in %s", name, qPrintable(dialog->objectName()));
    return widget;
}

// Picks an entry by its stored data, such as a field name or an operator, and not by the text
// shown, which may be a translated title. Unknown data gives index -1, which leaves the combo box
// with nothing selected.
void choose(QComboBox *combo, const QString &data)
{
    const int index = combo->findData(data);
    if (index < 0)
        qWarning("no %s in %s", qPrintable(data), qPrintable(combo->objectName()));
    combo->setCurrentIndex(index);
}

// Clicks a button by object name. If the button is missing the dialog is rejected instead, so that
// the blocked library call returns and the test can fail on its checks rather than hang.
void press(QDialog *dialog, const char *button)
{
    if (auto *b = child<QAbstractButton>(dialog, button))
        b->click();
    else
        dialog->reject();
}

QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// Drives the library's locate, filter, column setup and selection dialogs through the wrapper
// functions. One SQLite database and its connection serve the whole run, while init and cleanup
// give each test its own query and grid. A test arms whenModal, makes the blocking wrapper call,
// and then checks the result, the grid, the query and the recorded message boxes.
class TestPelmora : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void locateDialog_data();
    void locateDialog();
    void locateListsTheShownColumnsByTitle();
    void filterDialogBuildsAndShowsTheExpression();
    void filterDialogQuotesValues();
    void columnSetupChangesTheGridInPlace();
    void selectGridPicksTheFirstField();
    void selectGridLeftWithoutChoice();
    void selectGridKeysFromTheSearchMoveTheChoice_data();
    void selectGridKeysFromTheSearchMoveTheChoice();
    void selectGridOnServers_data();
    void selectGridOnServers();
    void selectGridRefusesStatementText_data();
    void selectGridRefusesStatementText();

private:
    // Holds the database file and the ODBC configuration. It is declared first and so destroyed
    // last, after the connection and the query that use those files.
    QTemporaryDir m_dir;
    // Message boxes end up in its boxes list instead of on the screen. The object is shared by the
    // tests, so init empties the list.
    RecordingApplication m_application;
    // Connected once in initTestCase. A test that disconnects it has to connect it again, because
    // the queries of later tests run on it.
    std::unique_ptr<TDatabase> m_database;
    std::unique_ptr<TQuery> m_query;
    // Declared after the query it shows, so that it is also destroyed before it.
    std::unique_ptr<DBGridEh> m_grid;
};

void TestPelmora::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("pelmora.db"));
    {
        // The handle lives in a block of its own: removeDatabase below expects that no
        // QSqlDatabase object still uses the connection.
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("fixture"), file);
        // The codes differ in case and share the beginning A001, which is what the locate and
        // filter tests tell apart. The amounts add up to 1.00 + 2.25 + 10.50 + 100.00 = 113.75,
        // the unfiltered footer sum. The customers go in out of code order, so that a sorted
        // result cannot come from insertion order.
        testsupport::execScript(db, QStringLiteral(
            "create table goods (seq integer, incode char(13), fname varchar(30), iamt1 numeric(12,2))\n;\n"
            "insert into goods values (1, 'B002', 'pear', 1.00)\n;\n"
            "insert into goods values (2, 'a0019', 'apple', 2.25)\n;\n"
            "insert into goods values (3, 'A0015', 'quince', 10.50)\n;\n"
            "insert into goods values (4, 'A001', 'plum', 100.00)\n;\n"
            "create table customer (custno char(6), custname varchar(40))\n;\n"
            "insert into customer values ('003', '东方食品')\n;\n"
            "insert into customer values ('001', '华联超市')\n;\n"
            "insert into customer values ('002', '南山果业')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    // This alias is used again in selectGridOnServers, which writes it into a new configuration so
    // that the same database can be reconnected.
    m_database = testsupport::connectPluginDatabase(m_dir.path(), QStringLiteral("PelmoraDialogs"), file);
    // The wrappers find the library by its bare name beside the running program.
    QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/libPelmora.so")));
}

// Builds the state that every test starts from: no recorded boxes, four rows in the order of seq,
// three columns, and the first row current.
void TestPelmora::init()
{
    m_application.boxes.clear();
    setApplication(&m_application);
    m_query = std::make_unique<TQuery>();
    m_query->setDatabaseName(PluginDatabaseName());
    // The order by seq fixes the row numbers the tests compare with: B002 is row 0, a0019 row 1,
    // A0015 row 2 and A001 row 3.
    m_query->SQL() << QStringLiteral("select incode, fname, iamt1 from goods order by seq");
    // The amount field is defined before Open, with two decimals for display. The footer checks
    // expect that form, as in 111.50.
    m_query->addField(QStringLiteral("Queryiamt1"), QStringLiteral("iamt1"), TFieldType::BCD)
        ->setDisplayFormat(QStringLiteral("0.00"));
    m_query->Open();
    m_grid = std::make_unique<DBGridEh>();
    // Tests address these columns by position: 0 is incode, 1 is fname and 2 is iamt1, the one
    // with a footer sum. The bar in the last title separates two title levels, and the locate
    // dialog is expected to show it as a dash.
    m_grid->setColumns({{QStringLiteral("incode"), QStringLiteral("商品编码"), 77},
                        {QStringLiteral("fname"), QStringLiteral("商品名称"), 120},
                        {QStringLiteral("iamt1"), QStringLiteral("进货|进价金额"), 80, DBGridEh::FooterValueType::Sum}});
    m_grid->setDataSet(m_query.get());
    m_grid->resize(420, 240);
    m_grid->show();
    m_query->First();
}

void TestPelmora::cleanup()
{
    // The grid goes first because it still refers to the query as its data set.
    m_grid.reset();
    m_query.reset();
    setApplication(nullptr);
}

void TestPelmora::locateDialog_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<int>("row");
    // Rows: B002, a0019, A0015, A001.
    QTest::newRow("partial, any case") << "A001" << false << true << 1;
    // With case respected a0019 no longer matches, and A0015 in row 2 is the first to contain the
    // value.
    QTest::newRow("partial, case-sensitive") << "A001" << true << true << 2;
    // A whole match rules out a0019 and A0015, which are longer than the value. That leaves A001
    // in row 3, found although the value is typed in lower case.
    QTest::newRow("whole, any case") << "a001" << false << false << 3;
}

void TestPelmora::locateDialog()
{
    QFETCH(QString, value);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, partial);
    QFETCH(int, row);
    // Both check boxes are set explicitly, so the outcome does not depend on the dialog's initial
    // state.
    const auto driver = whenModal(QStringLiteral("locate"), [&](QDialog *dialog) {
        choose(child<QComboBox>(dialog, "cboField"), QStringLiteral("incode"));
        child<QLineEdit>(dialog, "editValue")->setText(value);
        child<QCheckBox>(dialog, "chkCase")->setChecked(caseSensitive);
        child<QCheckBox>(dialog, "chkPartial")->setChecked(partial);
        press(dialog, "btnOK");
    });
    // Returns only after the dialog has closed, so the query's position can be checked straight
    // away. RecNo counts from zero here.
    LocateInGrid(m_grid.get());
    QCOMPARE(m_query->RecNo(), row);
    QVERIFY(m_application.boxes.isEmpty());
}

void TestPelmora::locateListsTheShownColumnsByTitle()
{
    // Hiding fname has to take it out of the field list, since the dialog offers just the columns
    // the user can see.
    m_grid->horizontalHeader()->setSectionHidden(1, true);
    QStringList titles;
    const auto driver = whenModal(QString(), [&](QDialog *dialog) {
        titles = comboTexts(child<QComboBox>(dialog, "cboField"));
        press(dialog, "btnCancel");
    });
    LocateInGrid(m_grid.get());
    // Two titles remain, in grid order, and the bar of the two-level title has become a dash
    // between spaces. Cancelling leaves the query on row 0, where init put it.
    QCOMPARE(titles, (QStringList{QStringLiteral("商品编码"), QStringLiteral("进货 - 进价金额")}));
    QCOMPARE(m_query->RecNo(), 0);
    QVERIFY(m_application.boxes.isEmpty());
}

void TestPelmora::filterDialogBuildsAndShowsTheExpression()
{
    QString built;
    // The second condition's operator is left alone, and the expected expression shows that it
    // starts as an equals sign. The expression is read before OK is pressed, so this also checks
    // that it follows the entries while the dialog is open.
    const auto driver = whenModal(QStringLiteral("filter"), [&](QDialog *dialog) {
        choose(child<QComboBox>(dialog, "cboField0"), QStringLiteral("incode"));
        choose(child<QComboBox>(dialog, "cboOperator0"), QStringLiteral("prefix"));
        child<QLineEdit>(dialog, "editValue0")->setText(QStringLiteral("A"));
        choose(child<QComboBox>(dialog, "cboJoin1"), QStringLiteral("or"));
        choose(child<QComboBox>(dialog, "cboField1"), QStringLiteral("fname"));
        child<QLineEdit>(dialog, "editValue1")->setText(QStringLiteral("pear"));
        built = child<QLineEdit>(dialog, "editExpression")->text();
        press(dialog, "btnOK");
    });
    FilterGrid(m_grid.get());
    // The prefix operator turns A into 'A*'. It matches A0015 and A001 but not the lower-case
    // a0019, and pear adds B002, which makes three rows with the sum 10.50 + 100.00 + 1.00 =
    // 111.50.
    QCOMPARE(built, QStringLiteral("incode = 'A*' or fname = 'pear'"));
    QCOMPARE(m_query->RecordCount(), 3);
    QCOMPARE(m_grid->footerText(2), QStringLiteral("111.50"));

    QString shown;
    // The first timer stopped itself when it found its dialog, so this one alone handles the
    // second. The filter applied before must be shown as the current one, and clearing it must
    // bring back all four rows and the full sum.
    const auto reopened = whenModal(QString(), [&](QDialog *dialog) {
        shown = child<QLineEdit>(dialog, "editCurrent")->text();
        press(dialog, "btnClear");
    });
    FilterGrid(m_grid.get());
    QCOMPARE(shown, built);
    QCOMPARE(m_query->RecordCount(), 4);
    QCOMPARE(m_grid->footerText(2), QStringLiteral("113.75"));
    QVERIFY(m_application.boxes.isEmpty());
}

void TestPelmora::filterDialogQuotesValues()
{
    QString built;
    const auto driver = whenModal(QString(), [&](QDialog *dialog) {
        choose(child<QComboBox>(dialog, "cboField0"), QStringLiteral("fname"));
        choose(child<QComboBox>(dialog, "cboOperator0"), QStringLiteral("<>"));
        // The value contains quotes and would read as a further condition if it were put into the
        // expression unchanged. Doubling each quote keeps it one literal.
        child<QLineEdit>(dialog, "editValue0")->setText(QStringLiteral("O'Neil' or 'a'='a"));
        choose(child<QComboBox>(dialog, "cboField1"), QStringLiteral("iamt1"));
        choose(child<QComboBox>(dialog, "cboOperator1"), QStringLiteral(">="));
        child<QLineEdit>(dialog, "editValue1")->setText(QStringLiteral("10"));
        built = child<QLineEdit>(dialog, "editExpression")->text();
        press(dialog, "btnOK");
    });
    FilterGrid(m_grid.get());
    // No join is chosen, so the conditions are combined with and. No name equals the odd text, so
    // the amount alone decides: 10.50 and 100.00 pass. Compared as text, 2.25 would pass '10' as
    // well and give three rows, so the count also proves a numeric comparison.
    QCOMPARE(built, QStringLiteral("fname <> 'O''Neil'' or ''a''=''a' and iamt1 >= '10'"));
    QCOMPARE(m_query->RecordCount(), 2);
    QVERIFY(m_application.boxes.isEmpty());
}

void TestPelmora::columnSetupChangesTheGridInPlace()
{
    int rows = 0;
    // Each table row stands for a grid column: cell 0 carries the visible check, cell 1 the title
    // and cell 2 the width. The cells are edited before the move, while row numbers still equal
    // the grid's column numbers.
    const auto driver = whenModal(QStringLiteral("columns"), [&](QDialog *dialog) {
        auto *table = child<QTableWidget>(dialog, "tblColumns");
        rows = table->rowCount();
        table->item(1, 0)->setCheckState(Qt::Unchecked);          // fname hidden
        table->item(0, 1)->setText(QStringLiteral("编码"));        // incode retitled
        table->item(0, 2)->setData(Qt::EditRole, 120);             // and widened
        // The Up button acts on the current row, so the row is made current first.
        table->setCurrentCell(2, 0);                               // iamt1 moved up
        press(dialog, "btnUp");
        press(dialog, "btnOK");
    });
    SetupGridColumns(m_grid.get());
    QCOMPARE(rows, 3);
    // The header keeps logical numbers when columns move, so iamt1 is still section 2 but now
    // stands at visual place 1, and the hidden fname has gone to place 2.
    QHeaderView *header = m_grid->horizontalHeader();
    QVERIFY(header->isSectionHidden(1));
    QVERIFY(!header->isSectionHidden(0));
    QCOMPARE(header->visualIndex(2), 1);
    QCOMPARE(header->visualIndex(1), 2);
    QCOMPARE(header->sectionSize(0), 120);
    QCOMPARE(m_grid->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("编码"));
    // The field name under UserRole has to survive the new title, because that name ties the
    // column to its data. The footer sum is likewise still found under logical column 2.
    QCOMPARE(m_grid->model()->headerData(0, Qt::Horizontal, Qt::UserRole).toString(), QStringLiteral("incode"));
    QCOMPARE(m_grid->footerText(2), QStringLiteral("113.75"));
}

void TestPelmora::selectGridPicksTheFirstField()
{
    QStringList captions;
    int rows = -1;
    int narrowed = -1;
    // The row count is taken before and after the search text is set, to show that the same model
    // narrows at once, without a button.
    const auto driver = whenModal(QStringLiteral("select"), [&](QDialog *dialog) {
        auto *view = child<QTableView>(dialog, "gridSelect");
        rows = view->model()->rowCount();
        for (int c = 0; c < view->model()->columnCount(); ++c)
            captions << view->model()->headerData(c, Qt::Horizontal).toString();
        child<QLineEdit>(dialog, "editSearch")->setText(QStringLiteral("南山"));
        narrowed = view->model()->rowCount();
        press(dialog, "btnOK");
    });
    // The first argument is a table with an optional sort order, the other two are field names and
    // captions separated by bars. The search matches custname in a single row, yet the result is
    // that row's custno, the first field listed.
    const QString code = SelectFromGrid(QStringLiteral("customer order by custno "), QStringLiteral("custno|custname"),
                                        QStringLiteral("供应商编码|供应商名称"));
    QCOMPARE(rows, 3);
    QCOMPARE(captions, (QStringList{QStringLiteral("供应商编码"), QStringLiteral("供应商名称")}));
    QCOMPARE(narrowed, 1);
    QCOMPARE(code, QStringLiteral("002"));
    QVERIFY(m_application.boxes.isEmpty());
}

void TestPelmora::selectGridLeftWithoutChoice()
{
    QString first;
    // The first cell is read before cancelling. It shows 001, which was inserted second, so the
    // sort order in the table text took effect even though nothing was chosen.
    const auto driver = whenModal(QString(), [&](QDialog *dialog) {
        auto *view = child<QTableView>(dialog, "gridSelect");
        first = view->model()->index(0, 0).data().toString().trimmed();
        press(dialog, "btnCancel");
    });
    QVERIFY(SelectFromGrid(QStringLiteral("customer order by custno "), QStringLiteral("custno|custname"),
                           QStringLiteral("供应商编码|供应商名称"))
                .isEmpty());
    QCOMPARE(first, QStringLiteral("001"));
}

void TestPelmora::selectGridKeysFromTheSearchMoveTheChoice_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("code");
    // The choice starts on 001, the first of three sorted rows, so two steps down reach 003.
    QTest::newRow("down twice") << QString() << QList<int>{Qt::Key_Down, Qt::Key_Down} << QStringLiteral("003");
    QTest::newRow("down and up") << QString() << QList<int>{Qt::Key_Down, Qt::Key_Up} << QStringLiteral("001");
    // All three rows fit on one page, so a page down ends on the last of them.
    QTest::newRow("page down") << QString() << QList<int>{Qt::Key_PageDown} << QStringLiteral("003");
    // The search leaves only customer 001, and pressing Down there must neither leave the row nor
    // lose the choice.
    QTest::newRow("past the last found row") << QStringLiteral("市") << QList<int>{Qt::Key_Down, Qt::Key_Down}
                                             << QStringLiteral("001");
}

void TestPelmora::selectGridKeysFromTheSearchMoveTheChoice()
{
    QFETCH(QString, search);
    QFETCH(QList<int>, keys);
    QFETCH(QString, code);
    QString typed;
    const auto driver = whenModal(QString(), [&](QDialog *dialog) {
        auto *edit = child<QLineEdit>(dialog, "editSearch");
        edit->setText(search);
        // The keys go to the search field, which keeps the focus, and the dialog has to pass them
        // on to the list. The text is noted before Return, which accepts the dialog, and must
        // still equal the search.
        for (int key : keys)
            QTest::keyClick(edit, Qt::Key(key));
        typed = edit->text();
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(SelectFromGrid(QStringLiteral("customer order by custno "), QStringLiteral("custno|custname"),
                            QStringLiteral("供应商编码|供应商名称")),
             code);
    QCOMPARE(typed, search);
}

void TestPelmora::selectGridOnServers_data()
{
    QTest::addColumn<testsupport::Engine>("engine");
    QTest::newRow("PostgreSQL") << testsupport::Engine::PostgreSql;
    QTest::newRow("T-SQL") << testsupport::Engine::TransactSql;
}

void TestPelmora::selectGridOnServers()
{
    QFETCH(testsupport::Engine, engine);
    // The requirement is checked before the first call that needs a server.
    TERVALO_REQUIRE_ENGINE(engine);
    const QString name = testsupport::createServerDatabase(engine, QStringLiteral("pelmora"));
    {
        // As in initTestCase, the handle's block ends before the connection is removed. The rows
        // are again inserted in reverse, so the order seen below comes from the sort.
        QSqlDatabase db = testsupport::openServerFixture(engine, QStringLiteral("pgfixture"), name);
        testsupport::execScript(db, QStringLiteral(
            "create table customer (custno char(6), custname varchar(40))\n;\n"
            "insert into customer values ('002', '南山果业')\n;\n"
            "insert into customer values ('001', '华联超市')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pgfixture"));
    // The SQLite source is listed beside the server's because m_database is connected again under
    // its alias before this test ends.
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("PelmoraDialogs"),
                                                                       m_dir.filePath(QStringLiteral("pelmora.db"))),
                                             testsupport::serverSource(engine, QStringLiteral("PelmoraPg"), name)});
    // Only the server's connection is open, as in a plug-in on that engine.
    m_database->setConnected(false);
    TDatabase server;
    ConnectDatabase(&server, QStringLiteral("PelmoraPg"), testsupport::serverPassword(engine));

    QStringList codes;
    // The cells are trimmed for the comparison because a char(6) column pads 001 with blanks.
    // Selecting row 1 makes the answer differ from the default first row.
    const auto driver = whenModal(QString(), [&](QDialog *dialog) {
        auto *view = child<QTableView>(dialog, "gridSelect");
        for (int r = 0; r < view->model()->rowCount(); ++r)
            codes << view->model()->index(r, 0).data().toString().trimmed();
        view->selectRow(1);
        press(dialog, "btnOK");
    });
    const QString code = SelectFromGrid(QStringLiteral("customer order by custno "), QStringLiteral("custno|custname"),
                                        QStringLiteral("供应商编码|供应商名称"));
    // Reconnecting comes before the comparisons: a failed QCOMPARE leaves the function at once,
    // and later tests would then find the shared connection closed.
    m_database->setConnected(true);
    QCOMPARE(codes, (QStringList{QStringLiteral("001"), QStringLiteral("002")}));
    // The padding of the fixed-width code is no part of it.
    QCOMPARE(code, QStringLiteral("002"));
    QVERIFY(m_application.boxes.isEmpty());
}

void TestPelmora::selectGridRefusesStatementText_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("fields");
    // A second statement follows the table name here. The other rows try a where clause, a field
    // that brings its own from clause and comment dashes, and an empty field list.
    QTest::newRow("statement after the table") << "customer; drop table customer" << "custno|custname";
    QTest::newRow("clause in the table text") << "customer where 1=1" << "custno";
    QTest::newRow("expression as a field") << "customer" << "custno|custname from customer --";
    QTest::newRow("no field") << "customer" << "";
}

void TestPelmora::selectGridRefusesStatementText()
{
    QFETCH(QString, table);
    QFETCH(QString, fields);
    bool opened = false;
    // This dialog is not expected. Should it open all the same, rejecting it lets the call return,
    // and the flag makes the test fail.
    const auto driver = whenModal(QString(), [&](QDialog *dialog) {
        opened = true;
        dialog->reject();
    });
    QVERIFY(SelectFromGrid(table, fields, QStringLiteral("a|b")).isEmpty());
    QVERIFY(!opened);
    // A refusal is reported in exactly one message box, with the usual prefix for a failed read.
    // The table must still exist afterwards, which shows that the appended drop statement did not
    // run.
    QCOMPARE(m_application.boxes.size(), 1);
    QVERIFY(m_application.boxes.front().text.startsWith(QStringLiteral("读取数据失败：")));
    QVERIFY(m_database->connection().tables().contains(QStringLiteral("customer")));
}

// Creates the QApplication before the test object, as the widgets and the polling timer need one.
QTEST_MAIN(TestPelmora)
#include "tst_pelmora.moc"
