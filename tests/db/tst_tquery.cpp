/*
 * Exercises TQuery and its helpers against real databases: a small SQLite file reached over ODBC,
 * and PostgreSQL or Transact-SQL servers where a test asks for them. initTestCase builds the file,
 * writes the ODBC sources and opens one shared TDatabase, which has to happen before any query
 * runs because queries look their database up by name. A test then makes its own TQuery, sets
 * statement, fields and parameters, opens it and compares the rows, the signals or the
 * EDatabaseError raised. The statement helpers toPositional and withSingleQuotedConstants are
 * tested on plain text. Cleanup drops the shared connections while the directory holding the file
 * still exists.
 */
#include "db/SqlDialect.h"
#include "db/StatementParams.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "support/TestFixtures.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// The data tables below carry these types in their columns, so they pass through Qt's meta-type
// system between addColumn and QFETCH.
Q_DECLARE_METATYPE(TLocateOptions)
Q_DECLARE_METATYPE(SqlDialect::Kind)
Q_DECLARE_METATYPE(TFieldType)

namespace {

// Four goods lines: mixed case codes, a padded fixed-width tag, decimals kept by SQLite as
// reals, a row of NULLs and date-times as SQLite keeps them.
const char *const ItemScript = R"(
create table item (code varchar(10), name varchar(30), tag char(6), qty numeric(19,4), price real,
                   n integer, sdate timestamp);
insert into item values ('A1', 'Apple', 'ab    ', 10.5, 1.25, 1, '2024-01-01 00:00:00');
insert into item values ('a2', 'apricot', 'cd', 2, 2.5, 2, '2024-01-31 00:00:00');
insert into item values ('B1', 'Banana', NULL, NULL, NULL, NULL, NULL);
insert into item values ('B2', 'berry''s', 'x', -3.25, 0.1, 4, '2024-01-31 08:30:00')
)";

// Collects the displayed text of a field over the visible rows, in the order shown. It reads by
// row number and leaves the current record alone, so tests can call it between navigation steps.
// Display formats apply, and a NULL comes out as empty text, so a test that must tell the two
// apart asks valueAt instead.
QStringList column(TQuery &query, const QString &field)
{
    QStringList values;
    for (int row = 0; row < query.RecordCount(); ++row)
        values << query.FieldByName(field)->displayTextAt(row);
    return values;
}

// Two groups of goods with their subtotals and a grand total, as a grouped result lays
// them out; the names read bei, li, ping, shang, xiang in pinyin, an order that their code
// points do not have.
const char *const RankedRows =
    "select 'G1' as code, '香蕉' as name, 10.5 as amt, 3 as n, 'A' as grade, 'G' as rowkind"
    " union all select 'G2', '北京', 2, 1, 'B', 'G'"
    " union all select 'G3', '上海', 7.25, NULL, 'A', 'G'"
    " union all select 'S1', '小计', 19.75, 4, NULL, 'S'"
    " union all select 'G4', '苹果', 30, 2, 'B', 'G'"
    " union all select 'G5', '梨', NULL, 5, 'A', 'G'"
    " union all select 'S2', '小计', 30, 7, NULL, 'S'"
    " union all select 'T', '合计', 49.75, 11, NULL, 'T'";

// Has to run before Open, since persistent fields are matched to columns while opening. The first
// name is the field's object name, the second the column; filters, order keys and lookups use the
// second, as in "rowkind = 'G'". Declaring the types fixes how the union's untyped columns
// compare: amt as decimals, n as integers.
void declareRankedFields(TQuery &query)
{
    query.addField(QStringLiteral("rcode"), QStringLiteral("code"), TFieldType::String, 10);
    query.addField(QStringLiteral("rname"), QStringLiteral("name"), TFieldType::String, 10);
    query.addField(QStringLiteral("ramt"), QStringLiteral("amt"), TFieldType::BCD, 32);
    query.addField(QStringLiteral("rn"), QStringLiteral("n"), TFieldType::Integer);
    query.addField(QStringLiteral("rgrade"), QStringLiteral("grade"), TFieldType::FixedChar, 1);
    query.addField(QStringLiteral("rkind"), QStringLiteral("rowkind"), TFieldType::FixedChar, 1);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for its namesake, which then runs once per row, with init() before it each time. The
// non-slot members are shared by all tests, so a test that changed the shared connection would
// affect those after it.
class TestTQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void positionalStatements_data();
    void positionalStatements();
    void singleQuotedConstants_data();
    void singleQuotedConstants();
    void parameters_data();
    void parameters();
    void missingParameterRaises();

    void opensWithTypedFields();
    void resultOutlivesItsView();
    void textsKeepEveryCharacter();
    void persistentAndCalculatedFields();
    void fieldsOfAFixedScale();
    void calculatedValuesAfterOpening();
    void calculationStateLastsOneOpening();
    void missingPersistentFieldRaises();
    void navigation();
    void locate_data();
    void locate();
    void locateRejects_data();
    void locateRejects();
    void filter();
    void rowOrder_data();
    void rowOrder();
    void rowOrderKeepsTheCurrentRecordAndTheFilter();
    void errors_data();
    void errors();

    void sameValuesOnServers_data();
    void sameValuesOnServers();
    void exactDecimalsOnTransactSql();
    void postgresCastIsNoParameter();
    void postgresValuesReadDirectly_data();
    void postgresValuesReadDirectly();

    void manyParameters_data();
    void manyParameters();
    void unstorableTextIsRefused_data();
    void unstorableTextIsRefused();

private:
    // The caller owns the query, which comes back closed and bound to the shared SQLite
    // connection.
    std::unique_ptr<TQuery> newQuery(const QString &sql = QString());
    // The database the row's engine column names: the items file, or the same items on a
    // PostgreSQL database of their own (null, and the test skipped or failed, without the server).
    TDatabase *itemsOn(const QString &engineName);
    // Stays null until itemsOn first needs it, then serves the later tests, so the PostgreSQL
    // database is created and filled once per run.
    std::unique_ptr<TDatabase> m_postgres;
    // Holds the SQLite file and the ODBC settings, and is deleted with the test object.
    // cleanupTestCase closes the connections before that.
    QTemporaryDir m_dir;
    // Kept as a member because later tests write the ODBC settings again and list the SQLite
    // source beside their own.
    QString m_file;
    // The one SQLite connection. Temporary views live in it, which is why a view made by one query
    // can be read by another.
    std::unique_ptr<TDatabase> m_database;
};

// If this fails, Qt Test runs none of the tests. The fixture is written through a plain Qt
// connection and closed before TDatabase opens the same file.
void TestTQuery::initTestCase()
{
    m_file = m_dir.filePath(QStringLiteral("items.db"));
    {
        // The inner block ends the life of db before removeDatabase is called. Qt warns and leaves
        // queries unusable when a connection is removed while a QSqlDatabase still refers to it.
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("fixture"), m_file);
        testsupport::execScript(db, QString::fromUtf8(ItemScript));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    // The source has to be on disk before setConnected below asks for it by name.
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("ItemsDsn"), m_file)});
    m_database = std::make_unique<TDatabase>();
    m_database->AliasName = QStringLiteral("ItemsDsn");
    // This is the name that newQuery's "itemsdsn" is matched with.
    m_database->DatabaseName = QStringLiteral("ItemsDsn");
    m_database->setConnected(true);
}

// Runs after the last test, while m_dir still exists, so that no connection is left open on a file
// whose directory is being deleted.
void TestTQuery::cleanupTestCase()
{
    m_postgres.reset();
    m_database.reset();
}

// Returns a pointer the test object keeps owning. The name "sqlite" gives the shared connection
// and any other name means PostgreSQL. A caller must handle null before using the result; the
// tests do so with a require macro that skips or fails.
TDatabase *TestTQuery::itemsOn(const QString &engineName)
{
    if (engineName == u"sqlite")
        return m_database.get();
    // Tested before anything is created, so without a server nothing is left half made and the
    // caller gets null.
    if (!testsupport::postgresAvailable())
        return nullptr;
    // First use builds the database with the same script as SQLite, so the same statements find
    // the same four rows. Later calls fall through to the return.
    if (!m_postgres) {
        const QString name = testsupport::createPostgresDatabase(QStringLiteral("items"));
        {
            // Scoped like the SQLite fixture: the handle has to be gone before its connection name
            // is removed.
            QSqlDatabase db = testsupport::openPostgresFixture(QStringLiteral("pgfixture"), name);
            testsupport::execScript(db, QString::fromUtf8(ItemScript));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("pgfixture"));
        // Both sources are listed, so the settings still describe the SQLite file after this
        // write.
        testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("ItemsDsn"), m_file),
                                                 testsupport::postgresSource(QStringLiteral("ItemsOnPg"), name)});
        m_postgres = std::make_unique<TDatabase>();
        m_postgres->AliasName = m_postgres->DatabaseName = QStringLiteral("ItemsOnPg");
        m_postgres->setConnected(true);
    }
    return m_postgres.get();
}

// Runs before each test row. A failure here stops that row, so a lost shared connection shows up
// as such and not as a puzzling error further on.
void TestTQuery::init() { QVERIFY(m_database->Connected()); }

// Builds a query with at most one statement line. Fields, parameters, filter and order are left to
// the test, which sets most of them before Open.
std::unique_ptr<TQuery> TestTQuery::newQuery(const QString &sql)
{
    auto query = std::make_unique<TQuery>();
    // Datasets find their database by name, whatever its case.
    query->setDatabaseName(QStringLiteral("itemsdsn"));
    // An empty text adds no line at all, so the statement list stays empty. The "empty statement"
    // row of errors_data depends on that.
    if (!sql.isEmpty())
        query->SQL() << sql;
    return query;
}

// Each row gives a statement with named parameters, the text with question marks expected from it,
// and the names in the order of those marks. The names list is what ties a value to its position,
// so its length must equal the number of marks.
void TestTQuery::positionalStatements_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("two parameters") << "select * from t where a between :d1 and :d2"
                                    << "select * from t where a between ? and ?" << QStringList{"d1", "d2"};
    // A name used twice yields two marks and is listed twice: "a=:x or b=:x" becomes "a=? or b=?"
    // with x, x. Listing it once would leave the second mark without a value.
    QTest::newRow("repeated") << "where a=:x or b=:x" << "where a=? or b=?" << QStringList{"x", "x"};
    QTest::newRow("inside apostrophes") << "where a=':x' and b=:y" << "where a=':x' and b=?" << QStringList{"y"};
    QTest::newRow("inside double quotes") << "where a=\":x\" and b=:y" << "where a=\":x\" and b=?" << QStringList{"y"};
    // The doubled apostrophe does not end the literal. Were it taken as the end, ":x" would look
    // like a parameter and the marks would be off by one.
    QTest::newRow("doubled quote stays inside") << "where a='it''s :x' and b=:y" << "where a='it''s :x' and b=?"
                                                << QStringList{"y"};
    // A double colon is PostgreSQL's cast and is copied through, while the single colon of ":p"
    // directly before another cast is still a parameter.
    QTest::newRow("cast") << "select a::integer, :p::text" << "select a::integer, ?::text" << QStringList{"p"};
    // The comment ends at the line break, so ":not" is left as it is and ":yes" on the next line
    // counts.
    QTest::newRow("comment") << "select 1 -- :not\n, :yes" << "select 1 -- :not\n, ?" << QStringList{"yes"};
    QTest::newRow("time text") << "select '12:30:00'" << "select '12:30:00'" << QStringList{};
    // The closing bracket ends the name, and the trailing blank of the statement must survive.
    QTest::newRow("parenthesised") << "(b.sdate between :msdate and :medate) " << "(b.sdate between ? and ?) "
                                   << QStringList{"msdate", "medate"};
}

// Needs no database: toPositional works on the text alone.
void TestTQuery::positionalStatements()
{
    QFETCH(QString, statement);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    const PositionalStatement positional = toPositional(statement);
    QCOMPARE(positional.text, text);
    QCOMPARE(positional.names, names);
}

// Pairs of a statement with double-quoted constants and the text expected with single-quoted ones.
// The conversion has to track where it is in the statement, because a double quote within a
// literal, a bracketed name or a comment is not the start of a constant.
void TestTQuery::singleQuotedConstants_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("sent");
    QTest::newRow("plain") << R"(b.stat<>"0" and b.custno="S1")" << R"(b.stat<>'0' and b.custno='S1')";
    // Inside double quotes a doubled quote stands for one. In single quotes it needs no doubling,
    // so "A""B" becomes 'A"B'.
    QTest::newRow("doubled quote inside") << R"(x="A""B")" << R"(x='A"B')";
    // The reverse case: an apostrophe is plain inside double quotes but would end a single-quoted
    // literal, so O'Neil is written O''Neil.
    QTest::newRow("apostrophe inside") << R"(x="O'Neil")" << R"(x='O''Neil')";
    QTest::newRow("empty") << R"(isnull(p3,""))" << R"(isnull(p3,''))";
    // Both rules at once. The constant's value is H'"\;-- and it becomes 'H''"\;--': the
    // apostrophe is doubled, the doubled quote shrinks to one, and backslash, semicolon and dashes
    // are ordinary characters that do not end the literal.
    QTest::newRow("hostile") << R"(x="H'""\;--")" << R"(x='H''"\;--')";
    QTest::newRow("single-quoted stays") << R"(a between '20260301 00:00:00' and 'it''s "x"')"
                                         << R"(a between '20260301 00:00:00' and 'it''s "x"')";
    QTest::newRow("bracketed name stays") << R"(select [a"b] from t where c="d")" << R"(select [a"b] from t where c='d')";
    // The line comment stops at the line break, so "y" after it is converted while the texts in
    // both kinds of comment keep their quotes.
    QTest::newRow("comments stay") << "select 1 -- \"x\"\n, \"y\" /* \"z\" */" << "select 1 -- \"x\"\n, 'y' /* \"z\" */";
    // With no closing quote there is no constant to convert, so the text is returned unchanged,
    // including its apostrophe.
    QTest::newRow("unclosed stays") << R"(x="a'bc)" << R"(x="a'bc)";
}

// What a Transact-SQL connection sends for the statements' double-quoted constants.
void TestTQuery::singleQuotedConstants()
{
    QFETCH(QString, statement);
    QFETCH(QString, sent);
    // The helper and the Transact-SQL dialect must agree. The PostgreSQL dialect must leave the
    // statement as written, because double quotes enclose identifiers there.
    QCOMPARE(withSingleQuotedConstants(statement), sent);
    QCOMPARE(SqlDialect::create(SqlDialect::Kind::TransactSql)->sentText(statement), sent);
    QCOMPARE(SqlDialect::create(SqlDialect::Kind::PostgreSql)->sentText(statement), statement);
}

// Each row lists the codes a statement must return once its parameters are bound. The expected
// rows follow from the four lines of ItemScript.
void TestTQuery::parameters_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QStringList>("codes");

    QTest::newRow("text") << "select code from item where code = :code order by code"
                          << QVariantMap{{"code", "A1"}} << QStringList{"A1"};
    // The value is bound and not pasted into the text, so it is given with one apostrophe although
    // the script had to double it to store it.
    QTest::newRow("apostrophe is data")
        << "select code from item where name = :name" << QVariantMap{{"name", "berry's"}} << QStringList{"B2"};
    // Giving a value for n alone is enough to open, which shows that ':code' within the literal is
    // not taken for a parameter.
    QTest::newRow("colon name inside a literal")
        << "select code from item where name <> ':code' and n = :n" << QVariantMap{{"n", 2}} << QStringList{"a2"};
    QTest::newRow("names bind case-insensitively")
        << "select code from item where n = :N" << QVariantMap{{"n", 4}} << QStringList{"B2"};
    // Both ends are midnights and both count; later on the last day does not.
    QTest::newRow("date-time range")
        << "select code from item where sdate between :d1 and :d2 order by code"
        << QVariantMap{{"d1", QDateTime(QDate(2024, 1, 1), QTime(0, 0))}, {"d2", QDateTime(QDate(2024, 1, 31), QTime(0, 0))}}
        << QStringList{"A1", "a2"};
    // Decimal(-325, 2) is -325 with two decimal places, that is -3.25, the quantity of B2. SQLite
    // stores it as a real, so the bound decimal has to compare equal to that.
    QTest::newRow("decimal") << "select code from item where qty = :q"
                             << QVariantMap{{"q", QVariant::fromValue(Decimal(-325, 2))}} << QStringList{"B2"};
    // A value for a name the statement does not use must not stop the opening, unlike a name
    // without a value, which missingParameterRaises covers.
    QTest::newRow("unused value ignored") << "select code from item where code = :code"
                                          << QVariantMap{{"code", "a2"}, {"other", 1}} << QStringList{"a2"};
}

void TestTQuery::parameters()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, params);
    QFETCH(QStringList, codes);
    auto query = newQuery(sql);
    // All values are set before Open, which binds them.
    for (auto it = params.begin(); it != params.end(); ++it)
        query->setParam(it.key(), it.value());
    query->Open();
    QCOMPARE(column(*query, QStringLiteral("code")), codes);
}

// Opening must fail with a message that names the parameter, and leave the query closed.
void TestTQuery::missingParameterRaises()
{
    auto query = newQuery(QStringLiteral("select code from item where code = :code"));
    // The names come from the statement text and can be asked for before opening.
    QCOMPARE(query->ParamNames(), QStringList{QStringLiteral("code")});
    try {
        query->Open();
        // QFAIL records the failure and returns from the test, so the catch below sees what Open
        // raised and nothing else.
        QFAIL("opened without a parameter value");
    } catch (const EDatabaseError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("code")), qPrintable(error.message()));
    }
    QVERIFY(!query->Active());
}

// Opens without declared fields, so the fields and their types come from the result. Ordering by n
// fixes the rows as B1 (NULL), A1, a2, B2, which the row numbers below rely on.
void TestTQuery::opensWithTypedFields()
{
    auto query = newQuery(QStringLiteral("select code, tag, qty, price, n, sdate, qty * 2 as twice from item order by n"));
    // The spies are attached before Open, or the signals would be missed.
    QSignalSpy opened(query.get(), &TQuery::opened);
    QSignalSpy closed(query.get(), &TQuery::closed);
    query->Open();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(query->RecordCount(), 4);
    QCOMPARE(query->FieldCount(), 7);
    // Looked up in another case than the statement's "code": field names match whatever their
    // case.
    QCOMPARE(query->FieldByName(QStringLiteral("CODE"))->DataType(), TFieldType::String);
    QCOMPARE(query->FieldByName(QStringLiteral("n"))->DataType(), TFieldType::Integer);
    QCOMPARE(query->FieldByName(QStringLiteral("qty"))->DataType(), TFieldType::BCD);
    // SQLite gives a computed expression no declared type, yet qty * 2 has to arrive as a decimal
    // like qty itself.
    QCOMPARE(query->FieldByName(QStringLiteral("twice"))->DataType(), TFieldType::BCD);
    QCOMPARE(query->FieldByName(QStringLiteral("sdate"))->DataType(), TFieldType::DateTime);

    // NULLs sort first in SQLite: B1 is row 0.
    const TField *qty = query->FieldByName(QStringLiteral("qty"));
    QVERIFY(query->valueAt(0, qty->Index()).isNull());
    // Row 1 is A1 and row 3 is B2, so the doubled column must read -3.25 * 2 = -6.5 there. The
    // values are compared as decimals, which leaves the scale open.
    QCOMPARE(qty->valueAt(1).value<Decimal>(), *Decimal::parse(u"10.5"));
    QCOMPARE(qty->valueAt(3).value<Decimal>(), *Decimal::parse(u"-3.25"));
    QCOMPARE(query->FieldByName(QStringLiteral("twice"))->valueAt(3).value<Decimal>(), *Decimal::parse(u"-6.5"));
    QCOMPARE(query->FieldByName(QStringLiteral("sdate"))->valueAt(3).toDateTime(),
             QDateTime(QDate(2024, 1, 31), QTime(8, 30)));
    QCOMPARE(query->FieldByName(QStringLiteral("price"))->valueAt(2).value<Decimal>().toDouble(), 2.5);

    // AsString and AsInteger read the current record, whereas valueAt above took a row number.
    query->Last();
    QCOMPARE(query->FieldByName(QStringLiteral("code"))->AsString(), QStringLiteral("B2"));
    QCOMPARE(query->FieldByName(QStringLiteral("n"))->AsInteger(), 4);

    query->Close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!query->Active());
    QCOMPARE(query->RecordCount(), 0);
    // With no persistent fields declared, closing leaves none. persistentAndCalculatedFields shows
    // the other case, where declared fields remain.
    QCOMPARE(query->FieldCount(), 0);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query->valueAt(0, 0));
}

// The rows must be held by the query once it is open, so the view it read from can be dropped
// while they are still in use.
void TestTQuery::resultOutlivesItsView()
{
    // A temporary view on the read-only connection, as the analysis makes one per query.
    const SqlDialect &dialect = m_database->dialect();
    // All four queries run on the same connection. A temporary view belongs to the connection that
    // made it, so on another one the next query would not find it.
    auto view = newQuery(dialect.createView(QStringLiteral("TempView1"), QStringLiteral("select code, n from item where n > 1")));
    view->ExecSQL();
    auto query = newQuery(QStringLiteral("select code from TempView1 order by n"));
    query->Open();
    auto drop = newQuery(dialect.dropViewIfExists(QStringLiteral("TempView1")));
    drop->ExecSQL();
    drop->ExecSQL(); // harmless when the view is gone
    // Read after the drop. The view keeps n > 1, which leaves a2 (2) and B2 (4); B1 with its NULL
    // does not pass.
    QCOMPARE(column(*query, QStringLiteral("code")), (QStringList{"a2", "B2"}));
    auto again = newQuery(QStringLiteral("select code from TempView1"));
    // Opening a new query does go to the database, and there the view is gone.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, again->Open());
}

// Runs texts of different widths through one column, so an earlier row must stay right when a
// later one needs wider characters. The last text puts U+00FF, the highest one-byte code, beside
// U+20AC, which needs two.
void TestTQuery::textsKeepEveryCharacter()
{
    // One-byte texts first, then ones that need two bytes per character, then empty ones.
    const QStringList texts{QStringLiteral("abc"), QStringLiteral("Crème"), QStringLiteral(""),
                            QStringLiteral("商品实收"), QStringLiteral("x"), QStringLiteral("ÿ€")};
    // Makes one select per text, quoted by the dialect, and joins them with "union all"; a plain
    // union would sort the rows and remove duplicates.
    QStringList selects;
    for (const QString &text : texts)
        selects << QStringLiteral("select ") + m_database->dialect().stringConstant(text) + QStringLiteral(" as t");
    auto query = newQuery(selects.join(QStringLiteral(" union all ")));
    TField *t = query->addField(QStringLiteral("qt"), QStringLiteral("t"), TFieldType::String, 30);
    query->Open();
    QStringList read;
    for (int row = 0; row < query->RecordCount(); ++row)
        read << t->valueAt(row).toString();
    QCOMPARE(read, texts);
    // The search has to work on the wide text as well: the prefix finds the fourth text, which is
    // record 3 counted from zero.
    QVERIFY(query->Locate(QStringLiteral("t"), QStringLiteral("商品"), TLocateOption::loPartialKey));
    QCOMPARE(query->RecNo(), 3);
}

// A BCD field of a fixed scale holds every value at it, however the engine delivers it (a
// whole number, a double, a text of more decimals), rounded half away from zero; so does a
// calculated one. Without a scale a column takes the finest scale it is given.
void TestTQuery::fieldsOfAFixedScale()
{
    // The same values are delivered twice, as x and y, so that a field with a scale and one
    // without can be compared. Within a column the rows mix a whole number, reals, a text and a
    // NULL.
    auto query = newQuery(QStringLiteral(
        "select 1 as k, 7 as x, 7 as y union all select 2, 1.23456, 1.23456 union all select 3, 0.00005, 0.00005 "
        "union all select 4, -0.00005, -0.00005 union all select 5, '12.34565', '12.34565' union all "
        "select 6, null, null order by k"));
    query->addField(QStringLiteral("qx"), QStringLiteral("x"), TFieldType::BCD, 32)->setScale(4);
    // No setScale here: this is the field that takes its scale from the data.
    query->addField(QStringLiteral("qy"), QStringLiteral("y"), TFieldType::BCD, 32);
    query->addField(QStringLiteral("qz"), QStringLiteral("z"), TFieldType::BCD, 32, true)->setScale(2);
    // Runs for each row while opening. x is read as the field holds it, at four places, and z then
    // rounds that to two. AsBCD gives zero for the NULL of row 6, so z reads 0.00 there and not
    // null.
    query->OnCalcFields = [](TQuery &dataSet) {
        dataSet.FieldByName(QStringLiteral("z"))->setValue(QVariant::fromValue(dataSet.FieldByName(QStringLiteral("x"))->AsBCD()));
    };
    query->Open();
    // Prints the decimals with their scale, so 7.0000 and 7.00 count as different; comparing the
    // values alone would not show the scale.
    const auto texts = [&](const char *field) {
        QStringList values;
        for (int row = 0; row < query->RecordCount(); ++row) {
            const QVariant value = query->FieldByName(QLatin1String(field))->valueAt(row);
            values << (value.isNull() ? QStringLiteral("null") : value.value<Decimal>().toString());
        }
        return values;
    };
    // At four places 1.23456 becomes 1.2346 and 12.34565 becomes 12.3457. The halves 0.00005 and
    // -0.00005 go away from zero to 0.0001 and -0.0001.
    QCOMPARE(texts("x"), (QStringList{"7.0000", "1.2346", "0.0001", "-0.0001", "12.3457", "null"}));
    // Doubles at four places, and then the text's five for all.
    QCOMPARE(texts("y"), (QStringList{"7.00000", "1.23460", "0.00010", "-0.00010", "12.34565", "null"}));
    // 0.0001 and -0.0001 both round to zero at two places, and the negative one must not keep its
    // sign.
    QCOMPARE(texts("z"), (QStringList{"7.00", "1.23", "0.00", "0.00", "12.35", "0.00"}));
    // A dataset declared like it keeps the scale.
    TQuery copy;
    // Copies the declarations without opening anything. A scale of -1 means that none was set,
    // which must be carried over too.
    copy.declareFieldsLike(*query);
    QCOMPARE(copy.FieldByName(QStringLiteral("x"))->Scale(), 4);
    QCOMPARE(copy.FieldByName(QStringLiteral("y"))->Scale(), -1);
}

// Declares four fields, one of them calculated, over a statement with five columns in another
// order. Everything is repeated in a second round, because declared fields, their formats and the
// pointers to them must survive Close while the fields made from the result do not.
void TestTQuery::persistentAndCalculatedFields()
{
    auto query = newQuery(QStringLiteral("select n, name, tag, qty, code from item where code <> 'B1' order by n"));
    // Declared as "CODE" but selected as "code"; the match ignores case.
    TField *code = query->addField(QStringLiteral("Queryheadcode"), QStringLiteral("CODE"), TFieldType::FixedChar, 10);
    TField *tag = query->addField(QStringLiteral("Queryheadtag"), QStringLiteral("tag"), TFieldType::FixedChar, 6);
    TField *qty = query->addField(QStringLiteral("Queryheadqty"), QStringLiteral("qty"), TFieldType::BCD, 32);
    // The final argument marks the field as calculated. It has no column in the statement, so
    // opening must not look for one.
    TField *cha = query->addField(QStringLiteral("Queryheadcha"), QStringLiteral("cha"), TFieldType::Float, 0, true);
    qty->setDisplayFormat(QStringLiteral("0.00"));
    cha->setDisplayFormat(QStringLiteral("0.0"));
    int calculations = 0;
    // Called once for each fetched row, here three, since B1 is excluded. The counter is a local
    // captured by reference, so it must outlive the openings.
    query->OnCalcFields = [&](TQuery &dataSet) {
        ++calculations;
        const TField *q = dataSet.FieldByName(QStringLiteral("qty"));
        dataSet.FieldByName(QStringLiteral("cha"))->setValue(q->AsFloat() * 2 + 0.25);
    };

    for (int round = 0; round < 2; ++round) {
        calculations = 0;
        query->Open();
        // Counted per opening: the counter was set back just before, and calculated values are
        // worked out anew each time.
        QCOMPARE(calculations, 3);
        // Persistent fields first, in their order; the other columns after them.
        QCOMPARE(query->FieldCount(), 6);
        QCOMPARE(query->Fields(0), code);
        QCOMPARE(query->Fields(3), cha);
        QCOMPARE(query->Fields(4)->FieldName(), QStringLiteral("n"));
        // A field made for a result column has no object name, which tells it apart from a
        // declared one.
        QCOMPARE(query->Fields(4)->objectName(), QString());
        QCOMPARE(column(*query, QStringLiteral("code")), (QStringList{"A1", "a2", "B2"}));
        // Stored as "ab" with four blanks; a FixedChar field gives the text without the padding.
        QCOMPARE(tag->valueAt(0).toString(), QStringLiteral("ab"));
        QCOMPARE(column(*query, QStringLiteral("qty")), (QStringList{"10.50", "2.00", "-3.25"}));
        // The calculation gives 10.5 * 2 + 0.25 = 21.25, then 4.25 and -6.25. With the format
        // "0.0" these halves show as 21.3, 4.3 and -6.3, away from zero.
        QCOMPARE(column(*query, QStringLiteral("cha")), (QStringList{"21.3", "4.3", "-6.3"}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, cha->setValue(1.0)); // only while calculating
        query->Close();
        // Back to the four declared fields; "n" and "name" went with the result.
        QCOMPARE(query->FieldCount(), 4);
        QCOMPARE(query->FindField(QStringLiteral("n")), nullptr);
        QCOMPARE(qty->DisplayFormat(), QStringLiteral("0.00"));
    }
}

// A calculation finds its fields once per opening: the fields of the engine's columns are
// made anew by every opening, so what it found must not reach the next one.
void TestTQuery::calculationStateLastsOneOpening()
{
    // Only "cha" is declared, so "n" is a field that lasts for one opening. A pointer to it kept
    // by the calculation would dangle at the next.
    auto query = newQuery(QStringLiteral("select n, qty from item where code <> 'B1' order by n"));
    query->addField(QStringLiteral("Queryheadcha"), QStringLiteral("cha"), TFieldType::Float, 0, true);
    int made = 0;
    query->OnCalcFields = [&](TQuery &dataSet) {
        struct Fields {
            TField *source, *target;
        };
        // The maker runs for the first row of an opening and its result is reused for the others.
        // Here it looks up both fields by name once and not three times, which "made" counts.
        const Fields &fields = dataSet.calculationState<Fields>([&] {
            ++made;
            return Fields{dataSet.FieldByName(QStringLiteral("n")), dataSet.FieldByName(QStringLiteral("cha"))};
        });
        fields.target->setValue(fields.source->AsFloat() * 10);
    };
    query->Open();
    QCOMPARE(made, 1);
    QCOMPARE(column(*query, QStringLiteral("cha")), (QStringList{"10", "20", "40"}));
    query->Close();
    // Another statement: "n" is another column of another type now.
    query->SQL().clear();
    // The order goes by the selected alias "n", now the quantity: -3.25, 2, 10.5. Times ten this
    // gives -32.5, 20 and 105, which can only come out if the new field was looked up.
    query->SQL() << QStringLiteral("select qty as n from item where code <> 'B1' order by n");
    query->Open();
    QCOMPARE(made, 2);
    QCOMPARE(column(*query, QStringLiteral("cha")), (QStringList{"-32.5", "20", "105"}));
}

// Values that depend on every row (a rank) are set after opening, in the order the rows were
// fetched whatever the filter shows; the filter applies to them at once.
void TestTQuery::calculatedValuesAfterOpening()
{
    // SQLite compares texts by their bytes, so the capitals come before "a2": A1, B1, B2, a2. The
    // value lists below follow this order.
    auto query = newQuery(QStringLiteral("select code, n, price from item order by code"));
    query->addField(QStringLiteral("qcode"), QStringLiteral("code"), TFieldType::FixedChar, 10);
    query->addField(QStringLiteral("qrank"), QStringLiteral("rank"), TFieldType::FixedChar, 1, true);
    query->addField(QStringLiteral("qshare"), QStringLiteral("share"), TFieldType::Float, 0, true);
    // Refused while closed, as there are no rows yet to take the values.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query->setCalculatedValues(QStringLiteral("rank"), {}));
    query->Open();
    QCOMPARE(column(*query, QStringLiteral("code")), (QStringList{"A1", "B1", "B2", "a2"}));
    QCOMPARE(column(*query, QStringLiteral("rank")), (QStringList{"", "", "", ""}));
    query->setRecNo(2);

    QSignalSpy changed(query.get(), &TQuery::rowsChanged);
    // One value per fetched row. The null leaves B2 without a rank; it displays as empty text but
    // is still a null when asked.
    query->setCalculatedValues(QStringLiteral("rank"), {QStringLiteral("B"), QStringLiteral("A"), QVariant(), QStringLiteral("A")});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(column(*query, QStringLiteral("rank")), (QStringList{"B", "A", "", "A"}));
    QVERIFY(query->FieldByName(QStringLiteral("rank"))->valueAt(2).isNull());
    // Setting values must not move the current record.
    QCOMPARE(query->RecNo(), 2);

    // The filter sees the values at once; setting them again while filtered goes by the
    // rows as fetched, and the current row stays within what is shown.
    query->setFilter(QStringLiteral("rank = 'A'"));
    query->setFiltered(true);
    QCOMPARE(column(*query, QStringLiteral("code")), (QStringList{"B1", "a2"}));
    // Stands on a2, the second of the two visible rows, before the filter takes that row away.
    query->setRecNo(1);
    // Four values for four fetched rows, though two are shown. A1 is now the one row with rank
    // 'A', so the current record has to drop from 1 to 0.
    query->setCalculatedValues(QStringLiteral("rank"), {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("C")});
    QCOMPARE(column(*query, QStringLiteral("code")), (QStringList{"A1"}));
    QCOMPARE(query->RecNo(), 0);
    // No row passes the filter any more, and -1 is the record number of an empty view.
    query->setCalculatedValues(QStringLiteral("rank"), {QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("C")});
    QCOMPARE(query->RecordCount(), 0);
    QCOMPARE(query->RecNo(), -1);
    query->setFiltered(false);

    // A list of the wrong length, a field that is fetched, a value that does not convert:
    // each refused, and nothing changed.
    const QStringList before = column(*query, QStringLiteral("rank"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             query->setCalculatedValues(QStringLiteral("rank"), {QStringLiteral("A"), QStringLiteral("B")}));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query->setCalculatedValues(QStringLiteral("code"), {1, 2, 3, 4}));
    // Puts known values in place first, so that the refused call after it has something it could
    // spoil.
    query->setCalculatedValues(QStringLiteral("share"), {0.5, 0.25, QVariant(), 1.0});
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             query->setCalculatedValues(QStringLiteral("share"), {0.1, 0.2, QStringLiteral("x"), 0.3}));
    QCOMPARE(column(*query, QStringLiteral("rank")), before);
    // The refused list began with 0.1 and 0.2, which do convert. Row 0 still reading 0.5 shows
    // that the list is taken whole or not at all.
    QCOMPARE(query->FieldByName(QStringLiteral("share"))->valueAt(0).toDouble(), 0.5);
    QCOMPARE(query->FieldByName(QStringLiteral("share"))->valueAt(3).toDouble(), 1.0);

    // A new opening starts the calculated values afresh.
    query->Close();
    query->Open();
    QCOMPARE(column(*query, QStringLiteral("rank")), (QStringList{"", "", "", ""}));
}

// A declared field without a column in the result must stop the opening with a message naming the
// column. The declarations remain, so the same query opens once its statement supplies the column.
void TestTQuery::missingPersistentFieldRaises()
{
    auto query = newQuery(QStringLiteral("select code from item"));
    query->addField(QStringLiteral("Queryheadcode"), QStringLiteral("code"), TFieldType::String, 10);
    query->addField(QStringLiteral("Queryheadqty1"), QStringLiteral("qty1"), TFieldType::BCD, 32);
    try {
        query->Open();
        QFAIL("opened without the column qty1");
    } catch (const EDatabaseError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("qty1")), qPrintable(error.message()));
    }
    QVERIFY(!query->Active());
    QCOMPARE(query->FieldCount(), 2);
    // The alias gives the quantity the name the field asks for.
    query->SQL() = QStringList{QStringLiteral("select code, qty as qty1 from item")};
    query->Open();
    QCOMPARE(query->RecordCount(), 4);
}

// Bof and Eof are states and not positions: moving beyond an end sets the flag and keeps the
// record, and moving back clears it. The usual loop over Eof rests on this.
void TestTQuery::navigation()
{
    auto query = newQuery(QStringLiteral("select code from item order by n"));
    QSignalSpy moved(query.get(), &TQuery::currentChanged);
    query->Open();
    // The field follows the current record, so one pointer serves the whole walk.
    const TField *code = query->FieldByName(QStringLiteral("code"));
    QVERIFY(query->Bof());
    QVERIFY(!query->Eof());
    QCOMPARE(query->RecNo(), 0);
    QStringList seen;
    // Next on the last row sets Eof without moving, so the loop reads B2 once and ends with the
    // record number still 3.
    while (!query->Eof()) {
        seen << code->AsString();
        query->Next();
    }
    QCOMPARE(seen, (QStringList{"B1", "A1", "a2", "B2"}));
    QCOMPARE(query->RecNo(), 3);
    // From record 3 to 2, which also takes the query out of Eof.
    query->Prior();
    QVERIFY(!query->Eof());
    QCOMPARE(code->AsString(), QStringLiteral("a2"));
    query->First();
    query->Prior();
    QVERIFY(query->Bof());
    QCOMPARE(query->RecNo(), 0);
    // Last sets Eof at once, whereas stepping onto the last row with Next did not: otherwise the
    // loop above would have left out B2.
    query->Last();
    QVERIFY(query->Eof());
    QCOMPARE(code->AsString(), QStringLiteral("B2"));
    // The signal carries the new record number as its first argument.
    QCOMPARE(moved.last().at(0).toInt(), 3);

    auto empty = newQuery(QStringLiteral("select code from item where 1 = 0"));
    empty->Open();
    QVERIFY(empty->IsEmpty());
    QVERIFY(empty->Bof() && empty->Eof());
    QCOMPARE(empty->RecNo(), -1);
    // Reading the current record of an empty result gives a null and does not raise.
    QVERIFY(empty->FieldByName(QStringLiteral("code"))->IsNull());
}

// Each row searches the items in descending order of code: a2, B2, B1, A1. An empty "found" means
// that Locate must return false and leave the record where it was.
void TestTQuery::locate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<TLocateOptions>("options");
    QTest::addColumn<QString>("found"); // empty: not found, the record stays

    const TLocateOptions none;
    QTest::newRow("exact") << "code" << QVariant("a2") << none << "a2";
    QTest::newRow("exact is case-sensitive") << "code" << QVariant("A2") << none << "";
    QTest::newRow("case-insensitive") << "code" << QVariant("A2") << TLocateOptions(TLocateOption::loCaseInsensitive)
                                      << "a2";
    QTest::newRow("partial key") << "name" << QVariant("Ba") << TLocateOptions(TLocateOption::loPartialKey) << "B1";
    QTest::newRow("partial key is case-sensitive") << "name" << QVariant("AP")
                                                   << TLocateOptions(TLocateOption::loPartialKey) << "";
    // Both Apple (A1) and apricot (a2) begin with "AP" when case is ignored. The test starts on
    // A1, so finding a2 shows that the search begins at the first row and not at the current one.
    QTest::newRow("partial and case-insensitive")
        << "name" << QVariant("AP") << (TLocateOption::loPartialKey | TLocateOption::loCaseInsensitive) << "a2";
    QTest::newRow("whole value needed without partial") << "name" << QVariant("Ban") << none << "";
    // Compared as numbers: the text 2.0000 equals the stored 2 despite its other scale.
    QTest::newRow("decimal at another scale") << "qty" << QVariant("2.0000") << none << "a2";
    QTest::newRow("decimal from a double") << "qty" << QVariant(-3.25) << none << "B2";
    QTest::newRow("integer from text") << "n" << QVariant("4") << none << "B2";
    // A null value matches a null field, unlike the equals sign in SQL.
    QTest::newRow("null finds the null") << "qty" << QVariant() << none << "B1";
}

void TestTQuery::locate()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(TLocateOptions, options);
    QFETCH(QString, found);
    auto query = newQuery(QStringLiteral("select code, name, qty, n from item order by code desc"));
    query->Open();
    // Starting at the last record makes a wrong move visible: had the search failed and gone back
    // to the top, the record number would differ from "before".
    query->Last();
    const int before = query->RecNo();
    QCOMPARE(query->Locate(field, value, options), !found.isEmpty());
    if (found.isEmpty())
        QCOMPARE(query->RecNo(), before);
    else
        QCOMPARE(query->FieldByName(QStringLiteral("code"))->AsString(), found);
}

// Searches that cannot be carried out, as opposed to those that find nothing: they raise and do
// not return false.
void TestTQuery::locateRejects_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("unknown field") << "nosuch" << QVariant("x");
    QTest::newRow("text for an integer") << "n" << QVariant("four");
    // The decimal comma is not accepted, so this is not a number.
    QTest::newRow("text for a decimal") << "qty" << QVariant("1,5");
}

void TestTQuery::locateRejects()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    auto query = newQuery(QStringLiteral("select code, qty, n from item"));
    query->Open();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query->Locate(field, value, {}));
}

// Expected orders for the rows of RankedRows. With "grouped" false just the G rows are shown; with
// it true the subtotal rows move together with the goods that precede them.
void TestTQuery::rowOrder_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QStringList>("keys"); // field, "-" before it: descending
    QTest::addColumn<QStringList>("codes");
    // The goods alone.
    QTest::newRow("decimals, empty first") << false << QStringList{"amt"} << QStringList{"G5", "G2", "G3", "G1", "G4"};
    // Descending turns the whole order round, nulls included, so G5 without an amount goes from
    // first to last.
    QTest::newRow("decimals, largest first") << false << QStringList{"-amt"} << QStringList{"G4", "G1", "G3", "G2", "G5"};
    QTest::newRow("integers") << false << QStringList{"n"} << QStringList{"G3", "G2", "G4", "G1", "G5"};
    QTest::newRow("Chinese names by pinyin") << false << QStringList{"name"} << QStringList{"G2", "G5", "G4", "G3", "G1"};
    // G1, G3 and G5 share grade A, and G2 and G4 share B. The sort has to be stable to keep them
    // in that order.
    QTest::newRow("ties keep the result's order") << false << QStringList{"grade"} << QStringList{"G1", "G3", "G5", "G2", "G4"};
    QTest::newRow("a second key orders the ties") << false << QStringList{"grade", "-amt"}
                                                  << QStringList{"G1", "G3", "G5", "G4", "G2"};
    // A key that names no field is ignored, where Locate would raise, so "-n" alone decides here.
    QTest::newRow("a key of no field is passed over") << false << QStringList{"nosuch", "-n"}
                                                      << QStringList{"G5", "G1", "G4", "G2", "G3"};
    // Groups by their subtotals, goods within them, the total last.
    QTest::newRow("grouped, largest first") << true << QStringList{"-amt"}
                                            << QStringList{"G4", "G5", "S2", "G1", "G3", "G2", "S1", "T"};
    // Both subtotals have the same name, so the groups tie and keep their places; the pinyin order
    // acts inside each group.
    QTest::newRow("grouped, by name") << true << QStringList{"name"}
                                      << QStringList{"G2", "G3", "G1", "S1", "G5", "G4", "S2", "T"};
    QTest::newRow("grouped, by integers") << true << QStringList{"n"}
                                          << QStringList{"G3", "G2", "G1", "S1", "G4", "G5", "S2", "T"};
    // A table whose only other row is its total: the goods among themselves, the total last.
    QTest::newRow("goods and a total") << true << QStringList{"-amt"}
                                       << QStringList{"G4", "G1", "G3", "G2", "G5", "T"};
}

void TestTQuery::rowOrder()
{
    QFETCH(bool, grouped);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, codes);
    auto query = newQuery(QString::fromUtf8(RankedRows));
    declareRankedFields(*query);
    // Chooses the rows by filter. The list of six codes belongs to the "goods and a total" row,
    // which drops the subtotals; the other grouped rows expect all eight.
    if (!grouped) {
        query->setFilter(QStringLiteral("rowkind = 'G'"));
        query->setFiltered(true);
    } else if (codes.size() == 6) {
        query->setFilter(QStringLiteral("rowkind <> 'S'"));
        query->setFiltered(true);
    }
    std::vector<DataSetOrder::Key> order;
    // Splits "-amt" into the field "amt" and a descending flag; a key without the dash is
    // ascending.
    for (const QString &key : keys)
        order.push_back({key.startsWith(u'-') ? key.mid(1) : key, key.startsWith(u'-')});
    // Names the field that tells the kinds of row apart and the marks for goods and subtotals. The
    // total's mark T is neither, and it stays at the end. The order is set before Open and applies
    // to the rows as they arrive.
    query->setRowOrder(DataSetOrder(order, grouped ? DataSetOrder::Groups{QStringLiteral("rowkind"), u'G', u'S'}
                                                   : DataSetOrder::Groups{}));
    query->Open();
    QCOMPARE(column(*query, QStringLiteral("code")), codes);
    // Back to the result's order.
    query->setRowOrder(DataSetOrder());
    // An empty order shows the rows as fetched, beginning with G1, and must not change how many
    // are visible.
    QCOMPARE(column(*query, QStringLiteral("code")).first(), QStringLiteral("G1"));
    QCOMPARE(column(*query, QStringLiteral("code")).size(), codes.size());
}

// Order and filter work on the same fetched rows, so changing one must respect the other, and the
// record the user stands on is followed to its new place.
void TestTQuery::rowOrderKeepsTheCurrentRecordAndTheFilter()
{
    auto query = newQuery(QString::fromUtf8(RankedRows));
    declareRankedFields(*query);
    query->Open();
    query->setFilter(QStringLiteral("rowkind = 'G'"));
    query->setFiltered(true);
    // G3 is the third of the visible goods here and, by coincidence of the data, also the third by
    // amount.
    QVERIFY(query->Locate(QStringLiteral("code"), QStringLiteral("G3"), {}));
    QSignalSpy changed(query.get(), &TQuery::rowsChanged);
    // The flag true means descending. No groups are given, so the rows are sorted as one list.
    query->setRowOrder(DataSetOrder({{QStringLiteral("amt"), true}}, {}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(column(*query, QStringLiteral("code")), (QStringList{"G4", "G1", "G3", "G2", "G5"}));
    QCOMPARE(query->FieldByName(QStringLiteral("code"))->AsString(), QStringLiteral("G3"));
    QCOMPARE(query->RecNo(), 2);
    // A new filter is shown in the order; so is a new opening.
    query->setFilter(QStringLiteral("rowkind = 'G' and n >= 2"));
    QCOMPARE(column(*query, QStringLiteral("code")), (QStringList{"G4", "G1", "G5"}));
    query->Close();
    query->Open();
    QCOMPARE(column(*query, QStringLiteral("code")), (QStringList{"G4", "G1", "G5"}));
    // The same order again changes nothing.
    changed.clear();
    // The equal order is recognised, so views are not told to redraw for nothing.
    query->setRowOrder(DataSetOrder({{QStringLiteral("amt"), true}}, {}));
    QCOMPARE(changed.count(), 0);
}

// Setting the filter text and switching filtering on are separate steps, and they may be taken in
// either order, open or closed.
void TestTQuery::filter()
{
    auto query = newQuery(QStringLiteral("select code, n from item order by code"));
    query->Open();
    QSignalSpy changed(query.get(), &TQuery::rowsChanged);
    query->setFilter(QStringLiteral("n >= 2"));
    QCOMPARE(query->RecordCount(), 4); // not yet filtered
    query->setFiltered(true);
    QCOMPARE(changed.count(), 1);
    // B1 has no n, and a null does not satisfy "n >= 2".
    QCOMPARE(column(*query, QStringLiteral("code")), (QStringList{"B2", "a2"}));
    QCOMPARE(query->RecNo(), 0);
    // Locate looks at the visible rows only.
    QVERIFY(!query->Locate(QStringLiteral("code"), QStringLiteral("A1"), {}));
    QVERIFY(query->Locate(QStringLiteral("code"), QStringLiteral("a2"), {}));
    QCOMPARE(query->RecNo(), 1);

    // A filter that cannot be parsed or names an unknown field is refused, and the one in force
    // stays, with its text and its two rows.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query->setFilter(QStringLiteral("n >= (")));
    QCOMPARE(query->Filter(), QStringLiteral("n >= 2"));
    QCOMPARE(query->RecordCount(), 2);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query->setFilter(QStringLiteral("nosuch = 1")));
    QCOMPARE(query->RecordCount(), 2);

    query->setFiltered(false);
    QCOMPARE(query->RecordCount(), 4);
    // A filter set while closed applies at the next opening.
    query->Close();
    // Close kept the filter text, so switching it on is enough for the next opening to show two
    // rows.
    query->setFiltered(true);
    query->Open();
    QCOMPARE(query->RecordCount(), 2);
}

// Statements that must fail, and a part of the message expected. The first three carry SQLite's
// own wording through to the caller.
void TestTQuery::errors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("open"); // Open, or else ExecSQL
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("syntax") << "selec code from item" << true << "syntax error";
    QTest::newRow("unknown table") << "select * from nosuch" << true << "no such table";
    QTest::newRow("unknown column") << "select nosuch from item" << true << "no such column";
    // The statement itself is valid but returns no columns, so Open has nothing to read and
    // raises; ExecSQL is the call for it, as resultOutlivesItsView shows.
    QTest::newRow("no rows to open") << "drop view if exists nosuch" << true << "cursor";
    QTest::newRow("write on the read-only file") << "delete from item" << false << "readonly";
    // Raised before anything goes to the database, since there is no statement line.
    QTest::newRow("empty statement") << "" << false << "No SQL statement";
}

void TestTQuery::errors()
{
    QFETCH(QString, sql);
    QFETCH(bool, open);
    QFETCH(QString, messagePart);
    auto query = newQuery(sql);
    // Whichever of the two calls is made, falling through to QFAIL means that no error came.
    try {
        if (open)
            query->Open();
        else
            query->ExecSQL();
        QFAIL("no error raised");
    } catch (const EDatabaseError &error) {
        // Compared without regard to case, as the wording is partly the database's own.
        QVERIFY2(error.message().contains(messagePart, Qt::CaseInsensitive), qPrintable(error.message()));
    }
    QVERIFY(!query->Active());

    // No TDatabase has this name. Naming it is accepted, and the error comes when Open looks for
    // it.
    auto unknown = std::make_unique<TQuery>();
    unknown->setDatabaseName(QStringLiteral("SysDB"));
    unknown->SQL() << QStringLiteral("select 1");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, unknown->Open());
}

// Each expression is cast to a definite PostgreSQL type, with the field type and exact text
// expected back. The sizes are picked where a conversion would lose something.
void TestTQuery::postgresValuesReadDirectly_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<TFieldType>("type");
    QTest::addColumn<QString>("expected"); // "null" for a null
    // The column's scale of 4 fills up the decimals, so -12.34 reads -12.3400.
    QTest::newRow("numeric") << "cast(-12.34 as numeric(19,4))" << TFieldType::BCD << "-12.3400";
    QTest::newRow("numeric of 18 digits") << "cast(12345678901234.5678 as numeric(19,4))" << TFieldType::BCD
                                         << "12345678901234.5678";
    // Thirty digits are more than a 64-bit integer or a double can hold, so this value cannot take
    // a short cut through either.
    QTest::newRow("numeric of 30 digits") << "cast(12345678901234567890123456.7890 as numeric(34,4))"
                                         << TFieldType::BCD << "12345678901234567890123456.7890";
    QTest::newRow("numeric null") << "cast(null as numeric(19,4))" << TFieldType::BCD << "null";
    // One above the lowest 64-bit number. A double keeps 53 bits and would round it.
    QTest::newRow("bigint") << "cast(-9223372036854775807 as bigint)" << TFieldType::Integer << "-9223372036854775807";
    QTest::newRow("integer") << "cast(-42 as integer)" << TFieldType::Integer << "-42";
    QTest::newRow("smallint") << "cast(7 as smallint)" << TFieldType::Integer << "7";
    QTest::newRow("varchar keeps its blanks") << "cast(' 蔬菜 ' as varchar(10))" << TFieldType::String << " 蔬菜 ";
    QTest::newRow("char without its padding") << "cast('ab' as char(5))" << TFieldType::FixedChar << "ab";
    QTest::newRow("text of one byte a character") << "cast('abc' as text)" << TFieldType::String << "abc";
    // The middle character lies beyond U+FFFF and takes two UTF-16 units, so characters, units and
    // bytes all differ in number here.
    QTest::newRow("text beyond Latin-1") << "cast('é😀x' as text)" << TFieldType::String << "é😀x";
    // An empty text must stay distinct from a null, which would read "null" in this test.
    QTest::newRow("empty text") << "cast('' as text)" << TFieldType::String << "";
}

// Numbers and texts go from libpq's result into the columns without Qt's driver; what they
// read is what the server sent, at every row.
void TestTQuery::postgresValuesReadDirectly()
{
    QFETCH(QString, expression);
    QFETCH(TFieldType, type);
    QFETCH(QString, expected);
    TERVALO_REQUIRE_ENGINE(testsupport::Engine::PostgreSql);
    TDatabase *postgres = itemsOn(QStringLiteral("postgres"));
    QVERIFY(postgres);
    TQuery query;
    query.setDatabaseName(postgres->DatabaseName);
    // generate_series repeats the value over three rows and numbers them 1 to 3, so a slip in the
    // row offset would show in the second column.
    query.SQL() << QStringLiteral("select ") + expression + QStringLiteral(" as v, g as n from generate_series(1,3) g");
    query.Open();
    QCOMPARE(query.RecordCount(), 3);
    QCOMPARE(query.FieldByName(QStringLiteral("v"))->DataType(), type);
    for (int row = 0; row < 3; ++row) {
        const QVariant value = query.valueAt(row, 0);
        // Decimals are printed by their own toString, which keeps the trailing zeros; the other
        // types convert through QVariant.
        const QString text = value.isNull() ? QStringLiteral("null")
            : value.metaType() == QMetaType::fromType<Decimal>() ? value.value<Decimal>().toString()
                                                                 : value.toString();
        QCOMPARE(text, expected);
        QCOMPARE(query.valueAt(row, 1).toLongLong(), row + 1);
    }
}

void TestTQuery::sameValuesOnServers_data()
{
    QTest::addColumn<testsupport::Engine>("engine");
    QTest::addColumn<SqlDialect::Kind>("kind");
    QTest::newRow("PostgreSQL") << testsupport::Engine::PostgreSql << SqlDialect::Kind::PostgreSql;
    QTest::newRow("T-SQL") << testsupport::Engine::TransactSql << SqlDialect::Kind::TransactSql;
}

// Loads the same script on a server and runs one statement there and on SQLite. The rows, written
// out as text, must be identical, so that a report does not depend on the engine behind it.
void TestTQuery::sameValuesOnServers()
{
    QFETCH(testsupport::Engine, engine);
    QFETCH(SqlDialect::Kind, kind);
    TERVALO_REQUIRE_ENGINE(engine);
    const QString name = testsupport::createServerDatabase(engine, QStringLiteral("tquery"));
    {
        // The block ends the handle's life before the connection name is removed, as in
        // initTestCase.
        QSqlDatabase db = testsupport::openServerFixture(engine, QStringLiteral("fixture"), name);
        QString script = QString::fromUtf8(ItemScript);
        // Transact-SQL's timestamp is a row version, not a date.
        if (engine == testsupport::Engine::TransactSql)
            script.replace(QStringLiteral("sdate timestamp"), QStringLiteral("sdate datetime"));
        testsupport::execScript(db, script);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("ItemsDsn"), m_file),
                                             testsupport::serverSource(engine, QStringLiteral("ItemsPg"), name)});
    // Despite its name this is whichever server the data row asks for, Transact-SQL included, and
    // so is the source "ItemsPg".
    TDatabase postgres;
    postgres.AliasName = QStringLiteral("ItemsPg");
    postgres.DatabaseName = QStringLiteral("ItemsPg");
    postgres.Params.insert(QStringLiteral("Password"), testsupport::serverPassword(engine));
    postgres.setConnected(true);
    // The dialect is settled by the connection, so this can be asked once it is open.
    QCOMPARE(postgres.dialect().kind(), kind);

    // B1 has no date and falls out of the range, which leaves three rows on either side.
    const QString sql = QStringLiteral(
        "select code, name, tag, qty, n, sdate, qty * 3 as triple from item where sdate between :d1 and :d2 order by n");
    // Opens the statement on the named database and turns each row into one line of name=value
    // pairs.
    const auto run = [&](const QString &databaseName) {
        TQuery query;
        query.setDatabaseName(databaseName);
        query.SQL() << sql;
        // Being declared, "tag" comes before the other fields, which is why the line tested below
        // starts with tag and not with code.
        query.addField(QStringLiteral("qtag"), QStringLiteral("tag"), TFieldType::FixedChar, 6);
        query.setParam(QStringLiteral("d1"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        // Midnight of 1 February, so the range takes in B2 at 08:30 on 31 January.
        query.setParam(QStringLiteral("d2"), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
        query.Open();
        QStringList rows;
        for (int row = 0; row < query.RecordCount(); ++row) {
            QStringList values;
            for (int f = 0; f < query.FieldCount(); ++f) {
                const TField *field = query.Fields(f);
                QString text = field->displayTextAt(row);
                // Scales differ between engines (SQLite's reals); the values must not.
                if (field->DataType() == TFieldType::BCD)
                    text = field->valueAt(row).value<Decimal>().rescaled(4).toString();
                // Names are put in lower case, so a difference in how engines report them does not
                // count.
                values << field->FieldName().toLower() + u'=' + text;
            }
            rows << values.join(u' ');
        }
        return rows;
    };
    const QStringList onSqlite = run(QStringLiteral("ItemsDsn"));
    const QStringList onPostgres = run(QStringLiteral("ItemsPg"));
    // Guards the comparison: two empty lists would be equal as well.
    QCOMPARE(onSqlite.size(), 3);
    QCOMPARE(onPostgres, onSqlite);
    QVERIFY2(onPostgres.first().contains(QStringLiteral("tag=ab code=A1 name=Apple qty=10.5000")), qPrintable(onPostgres.first()));
    QVERIFY2(onPostgres.last().contains(QStringLiteral("sdate=2024-01-31 08:30:00")), qPrintable(onPostgres.last()));
}

// PostgreSQL's double-colon casts stand directly beside a parameter here, against the real server
// and not just in the text as in positionalStatements.
void TestTQuery::postgresCastIsNoParameter()
{
    TERVALO_REQUIRE_POSTGRES();
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("ItemsDsn"), m_file),
                                             testsupport::postgresSource(QStringLiteral("CastPg"), QStringLiteral("postgres"))});
    TDatabase postgres;
    postgres.AliasName = QStringLiteral("CastPg");
    postgres.DatabaseName = QStringLiteral("CastPg");
    postgres.setConnected(true);
    TQuery query;
    query.setDatabaseName(QStringLiteral("CastPg"));
    // The statement selects constants, so it needs no table of its own.
    query.SQL() << QStringLiteral("select :v::integer + 1 as x, '12345678901234567890.1234'::numeric(38,4) + 0.0001 as big,")
                << QStringLiteral(" 'a:b'::text as t, 'ab'::char(5) as c");
    // One name: neither the casts nor the colon within 'a:b' add another.
    QCOMPARE(query.ParamNames(), QStringList{QStringLiteral("v")});
    query.setParam(QStringLiteral("v"), 41);
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("x"))->AsInteger(), 42);
    QCOMPARE(query.FieldByName(QStringLiteral("big"))->DataType(), TFieldType::BCD);
    // Twenty-four digits with the last one raised by the server, from .1234 to .1235. A double on
    // the way would have lost it.
    QCOMPARE(query.FieldByName(QStringLiteral("big"))->AsBCD().toString(), QStringLiteral("12345678901234567890.1235"));
    QCOMPARE(query.FieldByName(QStringLiteral("t"))->AsString(), QStringLiteral("a:b"));
    QCOMPARE(query.FieldByName(QStringLiteral("c"))->DataType(), TFieldType::FixedChar);
    // char(5) pads to "ab" and three blanks, which the field removes.
    QCOMPARE(query.FieldByName(QStringLiteral("c"))->AsString(), QStringLiteral("ab"));
}

// Decimals beyond a double's 15 digits, bound and read back, and the quoted-identifier setting
// that makes double-quoted texts strings.
void TestTQuery::exactDecimalsOnTransactSql()
{
    // Stops here, skipped or failed, when the server is not available.
    TERVALO_REQUIRE_TDS();
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::tdsSource(QStringLiteral("ExactTds"), QStringLiteral("master"))});
    TDatabase server;
    server.AliasName = server.DatabaseName = QStringLiteral("ExactTds");
    server.Params.insert(QStringLiteral("Password"), testsupport::tdsPassword());
    server.setConnected(true);
    TQuery query;
    query.setDatabaseName(QStringLiteral("ExactTds"));
    // The sum has 19 digits, the full width of decimal(19,4), and changes in the last one. The
    // double-quoted constant contains an apostrophe, which has to come back as part of the text.
    query.SQL() << QStringLiteral("select cast(123456789012345.1234 as decimal(19,4)) + 0.0001 as big, ")
                << QStringLiteral(" cast(:v as decimal(19,4)) as bound, \"a'b\" as quoted, cast('ab' as char(5)) as c");
    // Eighteen digits sent as a parameter: the way in must be as exact as the way out.
    query.setParam(QStringLiteral("v"), QVariant::fromValue(*Decimal::parse(u"98765432109876.5432")));
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("big"))->DataType(), TFieldType::BCD);
    QCOMPARE(query.FieldByName(QStringLiteral("big"))->AsBCD().toString(), QStringLiteral("123456789012345.1235"));
    QCOMPARE(query.FieldByName(QStringLiteral("bound"))->AsBCD().toString(), QStringLiteral("98765432109876.5432"));
    QCOMPARE(query.FieldByName(QStringLiteral("quoted"))->AsString(), QStringLiteral("a'b"));
    QCOMPARE(query.FieldByName(QStringLiteral("c"))->DataType(), TFieldType::FixedChar);
    QCOMPARE(query.FieldByName(QStringLiteral("c"))->AsString(), QStringLiteral("ab"));
}

// The same load on both engines, by the names itemsOn understands.
void TestTQuery::manyParameters_data()
{
    QTest::addColumn<QString>("engineName");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
}

// Forty thousand values, each set twice and bound by a name in another case: every one
// reaches its own place. Binding them takes time in proportion to their number.
void TestTQuery::manyParameters()
{
    // With no server itemsOn returns null. The macro then skips or fails the test, and QFAIL
    // covers the case that it lets the test go on.
    QFETCH(QString, engineName);
    TDatabase *database = itemsOn(engineName);
    if (!database) {
        TERVALO_REQUIRE_POSTGRES();
        QFAIL("no PostgreSQL connection");
    }
    // More than a signed 16-bit number can count (32767), and below the 65535 parameters that
    // PostgreSQL's protocol allows.
    constexpr int Count = 40000;
    QStringList names;
    names.reserve(Count);
    for (int i = 0; i < Count; ++i)
        names << QStringLiteral(":p%1").arg(i);
    TQuery query;
    query.setDatabaseName(database->DatabaseName);
    query.SQL() << QStringLiteral("select n from item where n in (") + names.join(u',') + QStringLiteral(") order by n");
    // Neither round gives a value that occurs as n (1, 2 and 4): first -1, then 1000 and up. The
    // names are set as "P0" but stand as ":p0" in the statement.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < Count; ++i)
            query.setParam(QStringLiteral("P%1").arg(i), round == 0 ? -1 : 1000 + i);
    }
    // Sets two of the values again, one near the start and the very last, so the rows with 2 and 4
    // are found. That works only if the latest value counts and reaches the statement.
    query.setParam(QStringLiteral("p17"), 2);
    query.setParam(QStringLiteral("p39999"), 4);
    // Setting names in two cases must not add any: the list comes from the statement.
    QCOMPARE(query.ParamNames().size(), Count);
    query.Open();
    QCOMPARE(column(query, QStringLiteral("n")), (QStringList{"2", "4"}));
}

// Texts that a database could cut short or alter without a word. The rows expect a refusal with
// the full message, except the last for each engine, a valid text that must come back whole.
void TestTQuery::unstorableTextIsRefused_data()
{
    QTest::addColumn<QString>("engineName");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("inStatement"); // a constant of the statement, or a parameter
    QTest::addColumn<QString>("message");  // empty: the value comes back as it went
    const QString nul = QStringLiteral("The value of parameter 'v' holds a NUL character, which cannot be passed to the database");
    const QString broken = QStringLiteral("The value of parameter 'v' holds a broken character (half of a UTF-16 "
                                          "surrogate pair), which cannot be passed to the database");
    // A high and a low surrogate. In this order they form the one character U+1F600; alone or
    // reversed they are not valid UTF-16.
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    for (const QString &engineName : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        // addRow formats the name like printf and wants a plain char pointer, so the bytes are
        // kept in a variable for the length of the loop body.
        const QByteArray e = engineName.toUtf8();
        QTest::addRow("%s NUL", e.constData()) << engineName << QStringLiteral("ab") + QChar(0) + u'c' << false << nul;
        QTest::addRow("%s lone high surrogate", e.constData()) << engineName << QString(high) + u'b' << false << broken;
        QTest::addRow("%s lone low surrogate", e.constData()) << engineName << u'a' + QString(low) << false << broken;
        QTest::addRow("%s pair reversed", e.constData()) << engineName << QString(low) + high << false << broken;
        // Here the character is part of the statement text and no parameter is involved, so
        // another message is expected.
        QTest::addRow("%s NUL in the statement", e.constData())
            << engineName << QStringLiteral("x") + QChar(0) << true
            << QStringLiteral("The statement holds a NUL character, which cannot be passed to the database");
        // Both halves in the right order after a character of the basic plane: valid, so no error
        // may be raised.
        QTest::addRow("%s character beyond the first plane", e.constData())
            << engineName << QStringLiteral("商") + high + low << false << QString();
    }
}

void TestTQuery::unstorableTextIsRefused()
{
    QFETCH(QString, engineName);
    QFETCH(QString, value);
    QFETCH(bool, inStatement);
    QFETCH(QString, message);
    TDatabase *database = itemsOn(engineName);
    if (!database) {
        TERVALO_REQUIRE_POSTGRES();
        QFAIL("no PostgreSQL connection");
    }
    TQuery query;
    query.setDatabaseName(database->DatabaseName);
    // The same value takes one of two ways to the database: quoted into the statement by the
    // dialect, or bound as the parameter 'v' that the messages name.
    if (inStatement) {
        query.SQL() << QStringLiteral("select ") + database->dialect().stringConstant(value) + QStringLiteral(" as v");
    } else {
        query.SQL() << QStringLiteral("select cast(:v as varchar(20)) as v");
        query.setParam(QStringLiteral("v"), value);
    }
    try {
        query.Open();
    } catch (const EDatabaseError &error) {
        // The whole message is compared. For the valid text the expected message is empty, so an
        // error raised there fails at this line.
        QCOMPARE(error.message(), message);
        QVERIFY(!query.Active());
        // The refusal was the expected end; what follows is for a query that opened.
        return;
    }
    // Reached when Open raised nothing, which is right just for rows without a message.
    QVERIFY2(message.isEmpty(), "no error raised");
    QCOMPARE(query.FieldByName(QStringLiteral("v"))->AsString(), value);
}

// Supplies a main with a core application and no GUI, so no display is needed. The moc file is
// included after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestTQuery)
#include "tst_tquery.moc"
