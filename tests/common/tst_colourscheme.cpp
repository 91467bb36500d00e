/*
 * Checks which background colours the colour scheme gives the grids, trees and list boxes of a
 * form, and which views it must leave alone. A test fills a fresh database with a script, makes it
 * the plug-in's database, applies the scheme to a form and compares the painted colours with those
 * expected for the stored rows. Two further tests look at the SQL itself, one as text and one as
 * it runs. The database has to be in place before the scheme is applied or the window shown, since
 * that is when the colours are read. Fixture, connection and recorded message boxes are shared
 * members, set up and torn down around each data row.
 */
#include "common/ColourScheme.h"
#include "forms/TemplateFX.h"
#include "db/EDatabaseError.h"
#include "db/SqlDialect.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "app/Startup.h"
#include "support/TestSupport.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QSqlDatabase>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The default for a kind without a stored colour. Packed with red in the lowest byte it is 200 +
// 214 * 256 + 240 * 65536 = 15783624, the number that the statement tests below expect.
const QColor LightBlue(200, 214, 240);

// The colour the view's background is painted in.
QColor baseOf(const QAbstractItemView *view) { return view->viewport()->palette().color(QPalette::Base); }

// One control of each kind the scheme paints, two of the kinds twice, and controls whose
// views belong to another control or hold no data.
class SchemeForm : public QWidget {
public:
    // The layouts and the combo box take ownership of the widgets, so the raw pointers stay valid
    // for as long as the form lives. The colours of the foreign views are recorded last, once they
    // all exist and before a scheme can have touched them.
    SchemeForm()
    {
        auto *layout = new QVBoxLayout(this);
        auto *panel = new QWidget;
        auto *inner = new QVBoxLayout(panel);
        grid = new QTableView;
        gridEh = new DBGridEh;
        secondGridEh = new DBGridEh;
        tree = new QTreeView;
        list = new QListWidget;
        secondList = new QListWidget;
        // As the window's code lists: a style sheet gives the viewport a palette of its own.
        secondList->setStyleSheet(QStringLiteral("QListWidget::item { height: 12px; }"));
        stringGrid = new QTableWidget(2, 2);
        combo = new QComboBox;
        comboView = new QTreeView;
        combo->setView(comboView);
        date = new QDateEdit;
        // Must precede calendarWidget(), which returns null while the calendar popup is off; the
        // search through the calendar's children below would then go through a null pointer.
        date->setCalendarPopup(true);
        calendar = date->calendarWidget();
        layout->addWidget(grid);
        layout->addWidget(gridEh);
        layout->addWidget(panel); // nested, as a panel of the filter area holds its list boxes
        inner->addWidget(secondGridEh);
        inner->addWidget(list);
        inner->addWidget(secondList);
        inner->addWidget(tree);
        layout->addWidget(stringGrid);
        layout->addWidget(combo);
        layout->addWidget(date);
        // These would be caught by a careless search by type: the combo box's view is a QTreeView
        // like the real tree, and QTableWidget derives from QTableView like the plain grid.
        foreignViews << comboView << stringGrid;
        // The calendar shows its days in an item view of its own, which belongs to the calendar
        // and must keep its colour.
        for (QAbstractItemView *view : calendar->findChildren<QAbstractItemView *>())
            foreignViews << view;
        for (QAbstractItemView *view : foreignViews)
            foreignBefore << baseOf(view);
    }
    QTableView *grid;
    DBGridEh *gridEh;
    DBGridEh *secondGridEh;
    QTreeView *tree;
    QListWidget *list;
    QListWidget *secondList;
    QTableWidget *stringGrid;
    QComboBox *combo;
    QTreeView *comboView;
    QDateEdit *date;
    QCalendarWidget *calendar;
    // Runs parallel to foreignBefore: the view at index i had the colour at index i before the
    // scheme was applied. Anything added to one list needs its partner in the other.
    QList<QAbstractItemView *> foreignViews;
    QList<QColor> foreignBefore;
};

// An analysis window with a grid of each kind, shown as the host shows one.
class GridWindow : public TfrmTemplateFX {
public:
    // Applies no colours itself. Whatever the test sees on these two controls comes from showing
    // the window, and the pane has to be inside the client area by then to be part of it.
    GridWindow()
    {
        auto *pane = new QWidget;
        auto *layout = new QVBoxLayout(pane);
        gridEh = new DBGridEh;
        list = new QListWidget;
        layout->addWidget(gridEh);
        layout->addWidget(list);
        clientArea()->layout()->addWidget(pane);
    }
    DBGridEh *gridEh;
    QListWidget *list;
};

} // namespace

// Qt Test calls init and cleanup around each data row, not just around each function, so a row
// never sees the database or the message boxes of the row before.
class TestColourScheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void paintsEachKindWithItsKey_data();
    void paintsEachKindWithItsKey();
    void postgresCatalogueDecidesTheDefault_data();
    void postgresCatalogueDecidesTheDefault();
    void failedReadLeavesEveryColour_data();
    void failedReadLeavesEveryColour();
    void changedColourShowsAtTheNextShowing_data();
    void changedColourShowsAtTheNextShowing();
    void transactSqlStatementTestsForTheTable_data();
    void transactSqlStatementTestsForTheTable();
    void statementsOnEachEngine_data();
    void statementsOnEachEngine();

private:
    // The plug-in database on a new database of the engine prepared by script.
    void useEngine(testsupport::Engine engine, const QString &script);
    void useSqlite(const QString &script) { useEngine(testsupport::Engine::Sqlite, script); }
    void setColour(const QString &script);
    void checkScheme(const SchemeForm &form, const QColor &grid, const QColor &gridEh, const QColor &tree,
                     const QColor &list);

    // Declared before the fixture and the connection because members are destroyed in reverse
    // order: the connection goes first, then the fixture, then the directory handed to it.
    QTemporaryDir m_dir;
    RecordingApplication m_application;
    std::unique_ptr<testsupport::EngineDatabase> m_fixture;
    std::unique_ptr<TDatabase> m_database;
    // Counts up over the whole run and is shared by the three alias prefixes, so no two data rows
    // use the same alias.
    int m_serial = 0;
};

void TestColourScheme::init()
{
    // The recording application lives as long as the test object, so boxes of an earlier row would
    // otherwise fail the checks that none was shown.
    m_application.boxes.clear();
    setApplication(&m_application);
}

void TestColourScheme::cleanup()
{
    // The order matters: the plug-in lets go of the connection before it is destroyed, and the
    // connection goes before the fixture it is open on.
    setPluginDatabaseForTests(nullptr);
    m_database.reset();
    m_fixture.reset();
    setApplication(nullptr);
}

// The script is cut at every semicolon and empty pieces are dropped. An empty script therefore
// creates dept alone and a trailing semicolon does no harm, but a semicolon inside a literal would
// split a statement in two.
void TestColourScheme::useEngine(testsupport::Engine engine, const QString &script)
{
    const QString alias = QStringLiteral("Colours%1").arg(++m_serial);
    m_fixture = std::make_unique<testsupport::EngineDatabase>(engine, m_dir.path(), alias);
    // Some table always, so that the file is a database even without syscolor.
    m_fixture->exec((QStringLiteral("create table dept (code varchar(12));") + script).split(u';', Qt::SkipEmptyParts));
    m_database = testsupport::connectPluginDatabase(*m_fixture, alias);
}

// Changes the stored colours behind the plug-in's back, as the host does.
void TestColourScheme::setColour(const QString &script) { m_fixture->exec(script.split(u';', Qt::SkipEmptyParts)); }

// Takes one expected colour for each kind of control. A failing QCOMPARE returns from this helper
// only, so the calling test carries on, though it is still reported as failed.
void TestColourScheme::checkScheme(const SchemeForm &form, const QColor &grid, const QColor &gridEh,
                                   const QColor &tree, const QColor &list)
{
    QCOMPARE(baseOf(form.grid), grid);
    // DBGridEh is asked for its own colour properties, body and footer, while the other views are
    // judged by the palette of their viewport.
    QCOMPARE(form.gridEh->Color(), gridEh);
    QCOMPARE(form.gridEh->FooterColor(), gridEh);
    QCOMPARE(form.secondGridEh->Color(), gridEh);
    QCOMPARE(form.secondGridEh->FooterColor(), gridEh);
    QCOMPARE(baseOf(form.tree), tree);
    QCOMPARE(baseOf(form.list), list);
    // The list with the style sheet is the harder case: its viewport no longer simply follows the
    // palette of the list, so a colour set on the list alone might not arrive here.
    QCOMPARE(baseOf(form.secondList), list);
    for (int i = 0; i < form.foreignViews.size(); ++i)
        QCOMPARE(baseOf(form.foreignViews[i]), form.foreignBefore[i]);
}

void TestColourScheme::paintsEachKindWithItsKey_data()
{
    QTest::addColumn<testsupport::Engine>("engine");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QColor>("grid");
    QTest::addColumn<QColor>("gridEh");
    QTest::addColumn<QColor>("tree");
    QTest::addColumn<QColor>("list");

    // Ends in a semicolon so that inserts can be appended directly; used alone, the empty piece
    // after it is dropped by the split in useEngine.
    const QString table = QStringLiteral("create table syscolor (tsender varchar(30) not null, tColor integer);");
    // The same rows on every engine.
    const auto add = [](const char *name, const QString &script, const QColor &grid, const QColor &gridEh,
                        const QColor &tree, const QColor &list) {
        // Turns every case below into one row per engine. The engine's name goes in front, which
        // keeps the row names distinct and shows which engine failed.
        for (const testsupport::Engine engine : testsupport::allEngines())
            QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": ") + QLatin1String(name)))
                << engine << script << grid << gridEh << tree << list;
    };
    // A missing table and an empty one must look the same to the user: every kind gets the
    // default, and neither counts as an error.
    add("no colour table", QString(), LightBlue, LightBlue, LightBlue, LightBlue);
    add("empty colour table", table, LightBlue, LightBlue, LightBlue, LightBlue);
    // The default is chosen for each kind separately. 65280 is 0x00FF00, so the list boxes turn
    // pure green while the three kinds without a row stay light blue.
    add("a row for the list boxes only", table + QStringLiteral("insert into syscolor values ('TListBoxColor', 65280)"),
        LightBlue, LightBlue, LightBlue, QColor(0, 255, 0));
    // The plain grid must stay light blue here: its key TDBGrid is only the beginning of the
    // stored TDBGridEh.
    add("255 for the data grids", table + QStringLiteral("insert into syscolor values ('TDBGridEh', 255)"), LightBlue,
        QColor(255, 0, 0), LightBlue, LightBlue);
    // 0x00BBGGRR: the lowest byte is red.
    add("each kind its own key",
        table
            + QStringLiteral("insert into syscolor values ('TDBGrid', 1193046);"        // 0x123456
                             "insert into syscolor values ('TDBGridEh', 16711680);"     // blue
                             "insert into syscolor values ('TTreeView', 8421504);"      // grey
                             "insert into syscolor values ('TListBoxColor', 65535)"),   // yellow
        QColor(0x56, 0x34, 0x12), QColor(0, 0, 255), QColor(128, 128, 128), QColor(255, 255, 0));
    // TListBox is a shortened TListBoxColor and TDBGridEhX a lengthened TDBGridEh. A lookup by
    // prefix or pattern would paint something red, so all four kinds staying light blue shows that
    // the comparison is exact.
    add("keys are matched whole",
        table + QStringLiteral("insert into syscolor values ('TListBox', 255);"
                               "insert into syscolor values ('TDBGridEhX', 255)"),
        LightBlue, LightBlue, LightBlue, LightBlue);
    // The row exists but holds null. Read as a plain integer that would become 0, which is black,
    // so null has to be treated like a missing row.
    add("a colour never set", table + QStringLiteral("insert into syscolor values ('TTreeView', null)"), LightBlue,
        LightBlue, LightBlue, LightBlue);
    // The host keeps its colours in a table; a view of that name is not the host's table.
    add("a view of that name", QStringLiteral("create view syscolor as select 'TDBGridEh' as tsender, 255 as tColor"),
        LightBlue, LightBlue, LightBlue, LightBlue);
}

void TestColourScheme::paintsEachKindWithItsKey()
{
    QFETCH(testsupport::Engine, engine);
    QFETCH(QString, script);
    QFETCH(QColor, grid);
    QFETCH(QColor, gridEh);
    QFETCH(QColor, tree);
    QFETCH(QColor, list);
    TERVALO_REQUIRE_ENGINE(engine);
    useEngine(engine, script);
    // Created after the database is in place and destroyed at the end of this function, before
    // cleanup takes the connection away.
    SchemeForm form;
    form.show(); // polished, as a form is when its show handler runs
    ApplyColourScheme(&form);
    checkScheme(form, grid, gridEh, tree, list);
}

// Has no columns for the plain grid and the tree, because no script here stores a colour for them;
// the test expects the default for both throughout.
void TestColourScheme::postgresCatalogueDecidesTheDefault_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QColor>("gridEh");
    QTest::addColumn<QColor>("list");
    QTest::newRow("no colour table") << QString() << LightBlue << LightBlue;
    QTest::newRow("stored colours")
        << QStringLiteral("create table syscolor (tsender varchar(30) not null, tColor integer);"
                          "insert into syscolor values ('TDBGridEh', 255);"
                          "insert into syscolor values ('TListBoxColor', 16711680)")
        << QColor(255, 0, 0) << QColor(0, 0, 255);
    // PostgreSQL's catalogue records a partitioned table under another relation kind than an
    // ordinary one, so a lookup for ordinary tables alone would miss it and fall back to light
    // blue. The rows land in two different partitions and are both read through the parent.
    QTest::newRow("a partitioned table")
        << QStringLiteral("create table syscolor (tsender varchar(30) not null, tColor integer)"
                          " partition by list (tsender);"
                          "create table syscolor_grids partition of syscolor for values in ('TDBGridEh');"
                          "create table syscolor_rest partition of syscolor default;"
                          "insert into syscolor values ('TDBGridEh', 255);"
                          "insert into syscolor values ('TListBoxColor', 16711680)")
        << QColor(255, 0, 0) << QColor(0, 0, 255);
    // Selecting from this view would work and give 255, which is red. Only the relation kind in
    // the catalogue tells it from a table, so light blue shows that the kind was looked at.
    QTest::newRow("a view of that name")
        << QStringLiteral("create view syscolor as select 'TDBGridEh'::varchar(30) as tsender, 255 as tColor")
        << LightBlue << LightBlue;
}

// Builds the connection by hand instead of through useEngine: a database is created and filled
// over a separate connection, then entered as an ODBC source and opened by its alias, as the
// plug-in opens one.
void TestColourScheme::postgresCatalogueDecidesTheDefault()
{
    TERVALO_REQUIRE_POSTGRES();
    QFETCH(QString, script);
    QFETCH(QColor, gridEh);
    QFETCH(QColor, list);
    const QString name = testsupport::createPostgresDatabase(QStringLiteral("colours"));
    {
        // Lives in a block of its own because removeDatabase needs every QSqdDatabase copy of the
        // connection gone; otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = testsupport::openPostgresFixture(QStringLiteral("fixture"), name);
        testsupport::execScript(db, script);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    const QString alias = QStringLiteral("PgColours%1").arg(++m_serial);
    // Has to come before ConnectDatabase, which is given nothing but the alias and finds the
    // server and database through this entry.
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::postgresSource(alias, name)});
    m_database = std::make_unique<TDatabase>();
    ConnectDatabase(m_database.get(), alias, QString());
    // Gives the plug-in a plain pointer; m_database keeps the ownership until cleanup withdraws
    // the pointer and destroys the object.
    setPluginDatabaseForTests(m_database.get());

    // Never shown, unlike the form in the test of all engines, so the scheme also has to work on
    // controls that have not been polished yet.
    SchemeForm form;
    ApplyColourScheme(&form);
    checkScheme(form, LightBlue, gridEh, LightBlue, list);
}

// Each script replaces the good table by one whose read fails. In the last, the formula takes abs
// of -9223372036854775808, which has no 64-bit counterpart, so SQLite reports an integer overflow
// for the TListBoxColor row alone. Setting schema_version makes connections read the edited
// definition again instead of using the one they hold.
void TestColourScheme::failedReadLeavesEveryColour_data()
{
    QTest::addColumn<QString>("broken");
    QTest::newRow("no tColor column")
        << QStringLiteral("drop table syscolor;"
                          "create table syscolor (tsender varchar(30) not null, colour integer);"
                          "insert into syscolor values ('TDBGridEh', 255)");
    // Here the column the rows are selected by is missing, so the statement fails even though the
    // table is empty.
    QTest::newRow("no tsender column")
        << QStringLiteral("drop table syscolor;"
                          "create table syscolor (sender varchar(30) not null, tColor integer)");
    // The first three keys read fine; the fourth row cannot be computed, so the failure
    // comes after colours have been read for the other kinds. The engine computes the
    // column on every write as well, so the failing formula is put into the stored table
    // definition only once the rows are in.
    QTest::newRow("the last key fails")
        << QStringLiteral("drop table syscolor;"
                          "create table syscolor (tsender varchar(30) not null, stored integer,"
                          " tColor integer generated always as (stored) virtual);"
                          "insert into syscolor (tsender, stored) values ('TDBGrid', 255);"
                          "insert into syscolor (tsender, stored) values ('TDBGridEh', 255);"
                          "insert into syscolor (tsender, stored) values ('TTreeView', 255);"
                          "insert into syscolor (tsender, stored) values ('TListBoxColor', 255);"
                          "pragma writable_schema = on;"
                          "update sqlite_master set sql = replace(sql, 'as (stored)', 'as (case when tsender ="
                          " ''TListBoxColor'' then abs(-9223372036854775807 - 1) else stored end)')"
                          " where name = 'syscolor';"
                          "pragma writable_schema = off;"
                          "pragma schema_version = 1000");
}

void TestColourScheme::failedReadLeavesEveryColour()
{
    QFETCH(QString, broken);
    // All four kinds start out green, which is neither the light blue default nor the red that 255
    // in the broken tables would give. Falling back to defaults and painting only the kinds read
    // before the failure would therefore both show up.
    useSqlite(QStringLiteral("create table syscolor (tsender varchar(30) not null, tColor integer);"
                             "insert into syscolor values ('TDBGrid', 65280);"
                             "insert into syscolor values ('TDBGridEh', 65280);"
                             "insert into syscolor values ('TTreeView', 65280);"
                             "insert into syscolor values ('TListBoxColor', 65280)"));
    SchemeForm form;
    ApplyColourScheme(&form);
    const QColor green(0, 255, 0);
    checkScheme(form, green, green, green, green);

    setColour(broken);
    // The failure has to reach the caller as an exception. Since the form is still green
    // afterwards, all colours must be read before the first control is painted.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ApplyColourScheme(&form));
    checkScheme(form, green, green, green, green);
    // Applying the scheme throws but shows no message itself; telling the user is left to whoever
    // catches the exception.
    QVERIFY(m_application.boxes.isEmpty());
}

void TestColourScheme::changedColourShowsAtTheNextShowing_data()
{
    QTest::addColumn<testsupport::Engine>("engine");
    for (const testsupport::Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << engine;
}

// Goes through the window's own show handling and never calls ApplyColourScheme, so it fails if
// showing a window stops applying the scheme.
void TestColourScheme::changedColourShowsAtTheNextShowing()
{
    QFETCH(testsupport::Engine, engine);
    TERVALO_REQUIRE_ENGINE(engine);
    useEngine(engine, QStringLiteral("create table syscolor (tsender varchar(30) not null, tColor integer);"
                             "insert into syscolor values ('TDBGridEh', 255)"));
    GridWindow window;
    window.show();
    QCOMPARE(window.gridEh->Color(), QColor(255, 0, 0));
    QCOMPARE(window.gridEh->FooterColor(), QColor(255, 0, 0));
    QCOMPARE(baseOf(window.list), LightBlue);

    // Covers both ways a stored colour can change: an existing row gets a new value, and a key
    // that had no row, and so showed the default, gets one.
    setColour(QStringLiteral("update syscolor set tColor = 16711680 where tsender = 'TDBGridEh';"
                             "insert into syscolor values ('TListBoxColor', 65280)"));
    // Still the colours of the last showing until the window is shown again.
    QCOMPARE(window.gridEh->Color(), QColor(255, 0, 0));
    // Needed because show() on a window that is already visible sends no show event, and the
    // colours would not be read again.
    window.hide();
    window.show();
    QCOMPARE(window.gridEh->Color(), QColor(0, 0, 255));
    QCOMPARE(window.gridEh->FooterColor(), QColor(0, 0, 255));
    QCOMPARE(baseOf(window.list), QColor(0, 255, 0));
    QVERIFY(m_application.boxes.isEmpty());
}

void TestColourScheme::transactSqlStatementTestsForTheTable_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("TDBGrid") << "TDBGrid";
    QTest::newRow("TDBGridEh") << "TDBGridEh";
    QTest::newRow("TTreeView") << "TTreeView";
    QTest::newRow("TListBoxColor") << "TListBoxColor";
}

// Compares text only and needs no server, so the Transact-SQL form is checked even where that
// engine is not available.
void TestColourScheme::transactSqlStatementTestsForTheTable()
{
    QFETCH(QString, key);
    const auto tsql = SqlDialect::create(SqlDialect::Kind::TransactSql);
    bool asked = false;
    // The callback would answer that the table exists. It must not be called at all, because this
    // statement carries its own test for the table in the if exists part.
    const QString statement = colourStatement(*tsql, key, [&asked](const QString &) {
        asked = true;
        return true;
    });
    // Compared character for character, including the double spaces and the space at the end. The
    // number in the else branch is the light blue default, so the server itself supplies it when
    // the table is missing.
    QCOMPARE(statement, QStringLiteral("if exists(select name from sysobjects where type=\"U\" and name=\"syscolor\")  select "
                                       "tColor from syscolor where tsender=\"%1\" else  select 15783624 as tColor ")
                            .arg(key));
    QVERIFY(!asked);
}

void TestColourScheme::statementsOnEachEngine_data()
{
    QTest::addColumn<testsupport::Engine>("engine");
    for (const testsupport::Engine engine :
         {testsupport::Engine::Sqlite, testsupport::Engine::PostgreSql, testsupport::Engine::TransactSql})
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << engine;
}

// The statements as they run, the table made by the host behind the plug-in's back. Only the
// engines that compile a statement once every table it names exists ask the catalogue first.
void TestColourScheme::statementsOnEachEngine()
{
    QFETCH(testsupport::Engine, engine);
    TERVALO_REQUIRE_ENGINE(engine);
    // The queries below open the database by this alias, so it is kept here, whereas useEngine
    // keeps its alias to itself.
    const QString alias = QStringLiteral("Statements%1").arg(++m_serial);
    m_fixture = std::make_unique<testsupport::EngineDatabase>(engine, m_dir.path(), alias);
    m_fixture->exec({QStringLiteral("create table t (a integer)")});
    m_database = testsupport::connectPluginDatabase(*m_fixture, alias);
    // A reference into the connection object, valid only while m_database is neither reset nor
    // replaced.
    const SqlDialect &dialect = m_database->dialect();
    const bool asksFirst = engine != testsupport::Engine::TransactSql;

    int asked = 0;
    // Runs the catalogue query it is handed and takes any row at all as proof that the table
    // exists. The count shows how often colourStatement asked.
    const auto tableExists = [&](const QString &catalogueQuery) {
        ++asked;
        TQuery query;
        query.setDatabaseName(alias);
        query.SQL() << catalogueQuery;
        query.Open();
        return !query.IsEmpty();
    };
    // Building the statement may already run a catalogue query through tableExists; only then is
    // the statement itself opened. The result holds one text per row, so no row and a row with the
    // default can be told apart.
    const auto colours = [&](const QString &key) {
        TQuery query;
        query.setDatabaseName(alias);
        query.SQL() << colourStatement(dialect, key, tableExists);
        query.Open();
        QStringList result;
        for (int row = 0; row < query.RecordCount(); ++row)
            result << query.FieldByName(QStringLiteral("tColor"))->displayTextAt(row);
        return result;
    };
    // Without the table: one row with the default.
    QCOMPARE(colours(QStringLiteral("TDBGrid")), QStringList{"15783624"});
    QCOMPARE(asked, asksFirst ? 1 : 0);

    // The doubled quote in the last insert is SQL escaping: the stored key is TList'Box"Color,
    // with one quote of each kind, so the statement must quote keys correctly whichever delimiter
    // the dialect uses.
    setColour(QStringLiteral("create table syscolor (tsender varchar(30), tColor integer);"
                             "insert into syscolor values ('TDBGridEh', 255);"
                             "insert into syscolor values ('TList''Box\"Color', 4210752)"));
    QCOMPARE(colours(QStringLiteral("TDBGridEh")), QStringList{"255"});
    QCOMPARE(colours(QStringLiteral("TList'Box\"Color")), QStringList{"4210752"});
    // With the table present, a key without a row gives no row at all. The default in the
    // statement covers only a missing table, so the code reading the result has to supply it in
    // this case.
    QCOMPARE(colours(QStringLiteral("TTreeView")), QStringList{});
    // One question from before the table existed plus one for each of the three keys makes 4. The
    // answer is not remembered between calls, which is how a table created later gets noticed.
    QCOMPARE(asked, asksFirst ? 4 : 0);
}

QTEST_MAIN(TestColourScheme)
#include "tst_colourscheme.moc"
