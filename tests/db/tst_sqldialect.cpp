/*
 * Checks the SQL that SqlDialect renders, as text for Transact-SQL and by running it on SQLite,
 * PostgreSQL and Transact-SQL. initTestCase builds a small database for each engine at hand, lists
 * them as ODBC data sources and opens one TDatabase for each, which the tests then share. A data
 * row names its engine, engine() picks the connection, and TQuery reaches it through the database
 * name. Rows whose server has no connection end early in TERVALO_ENGINE_OR_SKIP, while SQLite is
 * always expected to be there.
 */
#include "db/SqlDialect.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "support/TestFixtures.h"

#include <QSqlDatabase>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>

// QtTest calls the slots on one object, so what initTestCase stores in the members stays for all
// later tests. A test that changes a database has to leave table t with its single row for the
// others.
class TestSqlDialect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void transactSqlTexts_data();
    void transactSqlTexts();
    void hostileConstantsRoundTrip_data();
    void hostileConstantsRoundTrip();
    void expressionPieces_data();
    void expressionPieces();
    void temporaryViews_data();
    void temporaryViews();
    void tableExistsQuery_data();
    void tableExistsQuery();
    void likeFoldsEveryLetter_data();
    void likeFoldsEveryLetter();
    void sqliteLikeWithEscape_data();
    void sqliteLikeWithEscape();

private:
    // The database the row is about; null (and the test skipped or failed) without PostgreSQL.
    TDatabase *engine();
    // Runs a query on the named database and returns one field as display texts, one for each row.
    // A null arrives as an empty text.
    QStringList values(const QString &databaseName, const QString &sql, const QString &field);

    // Holds the SQLite file and the ODBC ini file, and deletes both when destroyed. It is declared
    // before the connections, so it outlives them.
    QTemporaryDir m_dir;
    QString m_sqliteFile;
    QString m_pgName;
    QString m_tdsName;
    std::unique_ptr<TDatabase> m_sqlite;
    // This one and m_tsql stay null when their server is not available; engine() hands that null
    // on.
    std::unique_ptr<TDatabase> m_postgres;
    std::unique_ptr<TDatabase> m_tsql;
};

// The order matters: the databases are created and filled through fixture connections, then the
// ini file names them, and only then does a TDatabase connect by such a name. A failed check here
// keeps the tests from running at all.
void TestSqlDialect::initTestCase()
{
    m_sqliteFile = m_dir.filePath(QStringLiteral("dialect.db"));
    {
        // The inner block ends the life of db before removeDatabase. Qt warns that a connection is
        // still in use when a handle to it is left at that point.
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("fixture"), m_sqliteFile);
        testsupport::execScript(db, QStringLiteral("create table t (a integer); insert into t values (1)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    QList<QPair<QString, QStringList>> sources{testsupport::sqliteSource(QStringLiteral("DialectLite"), m_sqliteFile)};
    if (testsupport::postgresAvailable()) {
        m_pgName = testsupport::createPostgresDatabase(QStringLiteral("dialect"));
        // A server that still lets the backslash escape: the connection must not depend on it.
        QSqlDatabase admin = testsupport::openPostgresFixture(QStringLiteral("pgadmin"), QStringLiteral("postgres"));
        // The setting is stored with the database and takes effect for sessions opened after it,
        // so it has to come before the connections below. With it off, PostgreSQL reads a
        // backslash in a plain '...' constant as an escape, which the backslash rows of
        // hostileConstantsRoundTrip then put to the test.
        QVERIFY(QSqlQuery(admin).exec(
            QStringLiteral("alter database %1 set standard_conforming_strings = off").arg(m_pgName)));
        admin.close();
        // Assigning an empty handle releases the connection, as the end of a block does elsewhere,
        // so that removeDatabase finds no user left.
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("pgadmin"));
        QSqlDatabase db = testsupport::openPostgresFixture(QStringLiteral("pgfixture"), m_pgName);
        testsupport::execScript(db, QStringLiteral("create table t (a integer); insert into t values (1)"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("pgfixture"));
        sources << testsupport::postgresSource(QStringLiteral("DialectPg"), m_pgName);
    }
    if (testsupport::tdsAvailable()) {
        m_tdsName = testsupport::createTdsDatabase(QStringLiteral("dialect"));
        {
            QSqlDatabase db = testsupport::openTdsFixture(QStringLiteral("tdsfixture"), m_tdsName);
            testsupport::execScript(db, QStringLiteral("create table t (a integer); insert into t values (1)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tdsfixture"));
        sources << testsupport::tdsSource(QStringLiteral("DialectTds"), m_tdsName);
    }
    // Written once, after the list is complete: SQLite is always in it, the servers only when they
    // are available.
    testsupport::writeOdbcIni(m_dir.path(), sources);
    if (testsupport::tdsAvailable()) {
        m_tsql = std::make_unique<TDatabase>();
        m_tsql->AliasName = m_tsql->DatabaseName = QStringLiteral("DialectTds");
        // The password has to be in Params before setConnected. The other two connections are
        // opened with no parameters of their own.
        m_tsql->Params.insert(QStringLiteral("Password"), testsupport::tdsPassword());
        m_tsql->setConnected(true);
    }
    m_sqlite = std::make_unique<TDatabase>();
    m_sqlite->AliasName = m_sqlite->DatabaseName = QStringLiteral("DialectLite");
    m_sqlite->setConnected(true);
    if (testsupport::postgresAvailable()) {
        m_postgres = std::make_unique<TDatabase>();
        m_postgres->AliasName = m_postgres->DatabaseName = QStringLiteral("DialectPg");
        m_postgres->setConnected(true);
    }
}

// Ends the connections while m_dir still exists, so the SQLite file is no longer held by them when
// the directory goes. Resetting a pointer that was never set does nothing.
void TestSqlDialect::cleanupTestCase()
{
    m_sqlite.reset();
    m_postgres.reset();
    m_tsql.reset();
}

// Reads the engineName column of the current row, so each test that calls it needs that column in
// its data. A name other than "sqlite" or "tsql" counts as PostgreSQL.
TDatabase *TestSqlDialect::engine()
{
    QFETCH(QString, engineName);
    if (engineName == u"sqlite")
        return m_sqlite.get();
    if (engineName == u"tsql")
        return m_tsql.get();
    return m_postgres.get();
}

QStringList TestSqlDialect::values(const QString &databaseName, const QString &sql, const QString &field)
{
    // A fresh query for each call, reaching the shared connection through the database name;
    // nothing of an earlier statement is carried over.
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << sql;
    query.Open();
    QStringList result;
    for (int row = 0; row < query.RecordCount(); ++row)
        result << query.FieldByName(field)->displayTextAt(row);
    return result;
}

// A macro, because skipping or failing has to return from the test function itself. It leaves
// database and dialect declared in the caller's scope, so it fits once in a function and has to
// come before their first use. The second QFETCH sits in the inner block and does not clash with
// names of the test. QFAIL is reached when the server checks pass but no connection was made.
#define TERVALO_ENGINE_OR_SKIP()                                                                   \
    TDatabase *database = engine();                                                                \
    if (!database) {                                                                               \
        QFETCH(QString, engineName);                                                               \
        if (engineName == u"tsql")                                                                 \
            TERVALO_REQUIRE_TDS();                                                                 \
        TERVALO_REQUIRE_POSTGRES();                                                                \
        QFAIL("no server connection");                                                             \
    }                                                                                              \
    const SqlDialect &dialect = database->dialect()

// The dialect is created without a database, so these rows run with no server at hand. The texts
// are rendered while the table is built; the test itself only compares.
void TestSqlDialect::transactSqlTexts_data()
{
    QTest::addColumn<QString>("rendered");
    QTest::addColumn<QString>("expected");
    const auto tsql = SqlDialect::create(SqlDialect::Kind::TransactSql);
    // The constant is delimited by double quotes: an inner double quote is doubled and the
    // apostrophe stays as it is. This holds only while QUOTED_IDENTIFIER is off, since otherwise
    // the server takes "..." for a name; the row "on connecting" checks that statement.
    QTest::newRow("string constant") << tsql->stringConstant(QStringLiteral("say \"hi\" it's")) << "\"say \"\"hi\"\" it's\"";
    // The date without separators is read as year, month, day whatever date order the session
    // uses; 2024-03-09 could be taken for the third of September.
    QTest::newRow("date-time constant") << tsql->dateTimeConstant(QDateTime(QDate(2024, 3, 9), QTime(7, 5, 4)))
                                        << "'20240309 07:05:04'";
    QTest::newRow("create view") << tsql->createView(QStringLiteral("TempView143005"), QStringLiteral("select 1"))
                                 << " Create View TempView143005 As select 1";
    QTest::newRow("drop view") << tsql->dropViewIfExists(QStringLiteral("TempView143005"))
                               << "if exists(select name from sysobjects where type=\"V\" and name=\"TempView143005\") "
                                  "drop view TempView143005 ";
    QTest::newRow("table exists") << tsql->tableExistsQuery(QStringLiteral("syscolor"))
                                  << "select name from sysobjects where type=\"U\" and name=\"syscolor\"";
    // ifExists returns an optional. Should it be empty, value_or gives an empty text and the row
    // fails in the comparison, not by reading a missing value.
    QTest::newRow("if exists") << tsql->ifExists(QStringLiteral("select 1"), QStringLiteral("select 2"),
                                                 QStringLiteral("select 3")).value_or(QString())
                               << "if exists(select 1)  select 2 else  select 3 ";
    QTest::newRow("isnull") << tsql->isNull(QStringLiteral("a.qty"), QStringLiteral("0")) << "isnull(a.qty,0)";
    QTest::newRow("isnull with an empty text")
        << tsql->isNull(QStringLiteral("p3"), tsql->stringConstant(QString())) << "isnull(p3,\"\")";
    QTest::newRow("decimal zero") << tsql->decimalZero() << "convert(decimal(19,4),0)";
    QTest::newRow("text length") << tsql->textLength(QStringLiteral("code")) << "len(code)";
    QTest::newRow("on connecting") << tsql->connectStatements().join(u';') << "SET QUOTED_IDENTIFIER OFF";
    // One object serves all the rows below and is changed between them. Each row takes its text at
    // once, so a later change does not reach back.
    DataSourceInfo waits;
    QTest::newRow("lock wait, the default 10 s") << tsql->sessionStatements(waits).join(u';') << "SET LOCK_TIMEOUT 10000";
    // The data source counts in seconds, the statement in milliseconds: 3 becomes 3000.
    waits.lockTimeout = 3;
    QTest::newRow("lock wait of the data source") << tsql->sessionStatements(waits).join(u';') << "SET LOCK_TIMEOUT 3000";
    // The server's 0 would not wait at all.
    waits.lockTimeout = 0;
    // -1 tells the server to wait without limit, which is what 0 means in the data source.
    QTest::newRow("no lock wait limit") << tsql->sessionStatements(waits).join(u';') << "SET LOCK_TIMEOUT -1";
    // Back from 0 to 3, because the message of the next row quotes the limit in seconds.
    waits.lockTimeout = 3;
    // The native code 1222 marks an ended lock wait. The server's text is replaced by one that
    // names the limit and the setting behind it.
    QTest::newRow("lock wait ended")
        << tsql->errorText(QSqlError(QStringLiteral("QODBC: Unable to execute statement"),
                                     QStringLiteral("[FreeTDS][SQL Server]Lock request time out period exceeded."),
                                     QSqlError::StatementError, QStringLiteral("1222")),
                           waits)
        << "The data is locked by another session and did not come free within 3 s (LockTimeout of the data "
           "source); try again when that session is done";
    // For another code, here 208, the database's part of the error is passed on unchanged and the
    // driver's part is left out.
    QTest::newRow("other errors as the server says them")
        << tsql->errorText(QSqlError(QStringLiteral("QODBC: Unable to execute statement"),
                                     QStringLiteral("[FreeTDS][SQL Server]Invalid object name 'nosuch'."),
                                     QSqlError::StatementError, QStringLiteral("208")),
                           waits)
        << "[FreeTDS][SQL Server]Invalid object name 'nosuch'.";
    QTest::newRow("like") << tsql->likeOperator() << "like";
}

// Compares the exact text, so leading, doubled and trailing blanks in the expected column count
// too.
void TestSqlDialect::transactSqlTexts()
{
    QFETCH(QString, rendered);
    QFETCH(QString, expected);
    QCOMPARE(rendered, expected);
}

// Texts with characters that mean something in SQL or to a driver: quotes of both kinds,
// backslashes, comment marks, parameter marks, wildcards, a line break. The last one is empty and
// has to come back empty.
void TestSqlDialect::hostileConstantsRoundTrip_data()
{
    QTest::addColumn<QString>("engineName");
    QTest::addColumn<QString>("value");
    const QStringList hostile{QStringLiteral("it's"),
                              QStringLiteral("say \"hi\""),
                              QStringLiteral("back\\slash\\' or 1=1 --"),
                              QStringLiteral("ends with a backslash\\"),
                              QStringLiteral("'; drop table t; --"),
                              QStringLiteral("/* comment */ :param ?"),
                              QStringLiteral("''\"\"''"),
                              QStringLiteral("商品实收 100%_"),
                              QStringLiteral("two\nlines"),
                              QString()};
    for (const QString &engineName : {QStringLiteral("sqlite"), QStringLiteral("postgres"), QStringLiteral("tsql")}) {
        // Rows are named by engine and position, so "tsql 3" is the text that ends with a
        // backslash.
        for (int i = 0; i < hostile.size(); ++i)
            QTest::addRow("%s %d", qPrintable(engineName), i) << engineName << hostile[i];
    }
}

void TestSqlDialect::hostileConstantsRoundTrip()
{
    QFETCH(QString, value);
    TERVALO_ENGINE_OR_SKIP();
    TQuery query;
    query.setDatabaseName(database->DatabaseName);
    // The constant stands in the middle of the statement. If it ended too early or too late, the
    // rest would no longer parse or give the columns v and n. The count always yields one row, and
    // its value 1 shows that t still has its record.
    query.SQL() << QStringLiteral("select ") + dialect.stringConstant(value) + QStringLiteral(" as v, count(*) as n from t");
    query.Open();
    QCOMPARE(query.RecordCount(), 1);
    QCOMPARE(query.FieldByName(QStringLiteral("v"))->AsString(), value);
    QCOMPARE(query.FieldByName(QStringLiteral("n"))->AsInteger(), 1);
}

// The expected value does not depend on the engine: whatever each dialect renders, the results
// have to agree.
void TestSqlDialect::expressionPieces_data()
{
    QTest::addColumn<QString>("engineName");
    QTest::addColumn<QString>("piece"); // which piece to render
    QTest::addColumn<QString>("expected");
    for (const QString &engineName : {QStringLiteral("sqlite"), QStringLiteral("postgres"), QStringLiteral("tsql")}) {
        const QByteArray e = engineName.toUtf8();
        QTest::addRow("%s date-time", e.constData()) << engineName << "datetime" << "2024-12-31 23:59:58";
        QTest::addRow("%s isnull", e.constData()) << engineName << "isnull" << "0";
        // The piece measured is "abc" with two trailing blanks. Transact-SQL's len() leaves
        // trailing blanks out, so the other engines have to give 3 as well, not 5.
        QTest::addRow("%s text length", e.constData()) << engineName << "length" << "3";
        QTest::addRow("%s like ignores case", e.constData()) << engineName << "like" << "1";
    }
}

void TestSqlDialect::expressionPieces()
{
    QFETCH(QString, piece);
    QFETCH(QString, expected);
    TERVALO_ENGINE_OR_SKIP();
    QString expression;
    if (piece == u"datetime") {
        expression = dialect.dateTimeConstant(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)));
        // Transact-SQL's constant is a text that converts where it meets a date-time.
        if (dialect.kind() == SqlDialect::Kind::TransactSql)
            expression = QStringLiteral("convert(datetime,") + expression + u')';
    }
    else if (piece == u"isnull")
        expression = dialect.isNull(QStringLiteral("NULL"), dialect.decimalZero());
    else if (piece == u"length")
        expression = dialect.textLength(dialect.stringConstant(QStringLiteral("abc  ")));
    else
        expression = QStringLiteral("case when 'ABC' ") + dialect.likeOperator() + QStringLiteral(" 'a%' then 1 else 0 end");
    // The piece is run as a select of its own, so it has to be a complete expression without any
    // table.
    QStringList result = values(database->DatabaseName, QStringLiteral("select ") + expression + QStringLiteral(" as x"),
                                QStringLiteral("x"));
    // Comes before the list is indexed: on a failure QCOMPARE returns, and result[0] is never read
    // from an empty list.
    QCOMPARE(result.size(), 1);
    if (piece == u"isnull") // 0, 0.0 or 0.0000 as the engine keeps it: the value counts
        result[0] = Decimal::parse(result[0])->rescaled(0).toString();
    QCOMPARE(result.first(), expected);
}

void TestSqlDialect::temporaryViews_data()
{
    QTest::addColumn<QString>("engineName");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
    QTest::newRow("tsql") << "tsql";
}

// Runs a view through its whole life: drop with none there, create, read, look from a second
// connection, drop twice, read again. The statements go through separate TQuery objects, so these
// have to share one connection, or a view private to it would not be found.
void TestSqlDialect::temporaryViews()
{
    TERVALO_ENGINE_OR_SKIP();
    const QString view = QStringLiteral("TempView120000x1");
    const auto exec = [&](const QString &sql) {
        TQuery query;
        query.setDatabaseName(database->DatabaseName);
        query.SQL() << sql;
        query.ExecSQL();
    };
    exec(dialect.dropViewIfExists(view));
    exec(dialect.createView(view, QStringLiteral("select a from t where a = 1")));
    QCOMPARE(values(database->DatabaseName, QStringLiteral("select a from ") + view, QStringLiteral("a")), QStringList{"1"});
    // Private to the connection: another one does not see it.
    if (database == m_postgres.get()) {
        // A second session on the same database, opened beside the shared one. The select has to
        // fail there although the view exists in the first session at that moment.
        QSqlDatabase other = testsupport::openPostgresFixture(QStringLiteral("other"), m_pgName);
        QVERIFY(!QSqlQuery(other).exec(QStringLiteral("select a from ") + view));
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }
    // On Transact-SQL it is an object of the database, which every connection sees.
    if (database == m_tsql.get()) {
        {
            // The opposite check: the view has to be readable from the second session. The block
            // ends the handle before removeDatabase.
            QSqlDatabase other = testsupport::openTdsFixture(QStringLiteral("other"), m_tdsName);
            QVERIFY(testsupport::fixtureQuery(other).exec(QStringLiteral("select a from ") + view));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }
    exec(dialect.dropViewIfExists(view));
    // The view is already gone here, so this drop has to pass without an error.
    exec(dialect.dropViewIfExists(view));
    // A drop that did nothing would also pass quietly, so only a failing select proves that the
    // view has gone.
    TQuery gone;
    gone.setDatabaseName(database->DatabaseName);
    gone.SQL() << QStringLiteral("select a from ") + view;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, gone.Open());
}

// Covers SQLite and PostgreSQL only; for Transact-SQL the text of the query is compared in
// transactSqlTexts. The word "probe" is a placeholder that the test makes unique for each row.
void TestSqlDialect::tableExistsQuery_data()
{
    QTest::addColumn<QString>("engineName");
    QTest::addColumn<QString>("script"); // makes an object of the name asked for, or none
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    for (const QString &engineName : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QByteArray e = engineName.toUtf8();
        QTest::addRow("%s nothing", e.constData()) << engineName << QString() << "probe" << false;
        QTest::addRow("%s ordinary table", e.constData())
            << engineName << "create table probe (a integer)" << "probe" << true;
        QTest::addRow("%s name in another case", e.constData())
            << engineName << "create table probe (a integer)" << "PROBE" << true;
        // Only tables count: a view of that name must not be reported, and neither must the
        // materialized view further down.
        QTest::addRow("%s view", e.constData()) << engineName << "create view probe as select a from t" << "probe" << false;
        QTest::addRow("%s other table only", e.constData())
            << engineName << "create table probes (a integer)" << "probe" << false;
        // The name holds both kinds of quote, so the query has to quote it properly to run at all;
        // finding nothing is then the right answer.
        QTest::addRow("%s quote in the name", e.constData()) << engineName << QString() << "it's \"x\"" << false;
    }
    // PostgreSQL keeps a partitioned table as a kind of its own, apart from ordinary tables, and
    // it has to be found all the same.
    QTest::newRow("postgres partitioned table")
        << "postgres"
        << "create table probe (a integer) partition by range (a);"
           "create table probe_low partition of probe for values from (0) to (10)"
        << "probe" << true;
    QTest::newRow("postgres materialized view")
        << "postgres" << "create materialized view probe as select a from t" << "probe" << false;
    // The table exists, but its bare name does not reach it from the connection, so it counts as
    // absent.
    QTest::newRow("postgres schema off the search path")
        << "postgres" << "create schema elsewhere; create table elsewhere.probe (a integer)" << "probe" << false;
}

void TestSqlDialect::tableExistsQuery()
{
    QFETCH(QString, script);
    QFETCH(QString, name);
    QFETCH(bool, found);
    TERVALO_ENGINE_OR_SKIP();
    // Each row's objects have names of their own, made by the host through a connection of
    // its own.
    static int serial = 0;
    const QRegularExpression probe(QStringLiteral("(probe)"), QRegularExpression::CaseInsensitiveOption);
    // The \1 keeps the matched letters as they were written, so a difference in case survives:
    // with serial 3, "probe" becomes "probe_3" and "PROBE" becomes "PROBE_3". Likewise "probes"
    // turns into "probe_3s" and stays a different name.
    const QString suffix = QStringLiteral("\\1_%1").arg(++serial);
    script.replace(probe, suffix);
    name.replace(probe, suffix);
    if (!script.isEmpty()) {
        // Anything but SQLite goes to PostgreSQL here, so a row for a third engine would need a
        // branch of its own.
        const bool sqlite = database == m_sqlite.get();
        QSqlDatabase db = sqlite ? testsupport::openSqliteFixture(QStringLiteral("host"), m_sqliteFile)
                                 : testsupport::openPostgresFixture(QStringLiteral("host"), m_pgName);
        testsupport::execScript(db, script);
        db.close();
        // Drops the handle so that the name "host" can be removed and used again by the next row.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("host"));
    }
    TQuery query;
    query.setDatabaseName(database->DatabaseName);
    query.SQL() << dialect.tableExistsQuery(name);
    query.Open();
    const int rows = query.RecordCount();
    QCOMPARE(rows > 0, found);
    // A statement here can test for none of its own tables: the caller asks first.
    QVERIFY(!dialect.ifExists(dialect.tableExistsQuery(name), QStringLiteral("select 1"), QStringLiteral("select 2")));
}

// Each case runs on both engines with the same expected result, so a difference between their own
// LIKE rules shows up as a failure.
void TestSqlDialect::likeFoldsEveryLetter_data()
{
    QTest::addColumn<QString>("engineName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected"); // 1, 0, or empty for NULL
    struct Case {
        const char *name;
        const char *text;
        const char *pattern;
        const char *expected;
    };
    // The emoji takes two UTF-16 units yet has to match a single "_". In the last case the text
    // contains no "c", so a matcher that tried every way of sharing the letters among the "%" runs
    // would take far too long; it has to answer 0 quickly.
    const Case cases[] = {
        {"full-width letters", "ＵＨＴ纯牛奶", "%ｕｈｔ%", "1"},
        {"full-width the other way", "ｕｈｔ纯牛奶", "ＵＨＴ%", "1"},
        {"accented Latin", "ÄPFEL", "äpfel", "1"},
        {"Cyrillic", "ПРИВЕТ мир", "привет%", "1"},
        {"ASCII", "Milk", "mILK", "1"},
        {"one character for _", "纯_奶", "纯牛奶", "0"},
        {"_ is one character", "纯牛奶", "纯_奶", "1"},
        {"_ is one character beyond the first plane", "a😀b", "a_b", "1"},
        {"% over nothing", "奶", "%奶%", "1"},
        {"no match", "ＵＨＴ", "%uht%x", "0"},
        {"trailing text", "ＵＨＴ纯", "ＵＨＴ", "0"},
        {"backslash is a character", "a\\b", "a\\b", "1"},
        {"many runs", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%a%a%a%a%a%a%a%a%a%a%a%a%c", "0"},
    };
    for (const QString &engineName : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QByteArray e = engineName.toUtf8();
        for (const Case &c : cases)
            QTest::addRow("%s %s", e.constData(), c.name) << engineName << QString::fromUtf8(c.text)
                                                          << QString::fromUtf8(c.pattern) << QString::fromUtf8(c.expected);
        // A null QString, unlike an empty one, makes the test write a bare NULL in place of a
        // constant.
        QTest::addRow("%s null text", e.constData()) << engineName << QString() << "%" << "";
    }
}

// Both engines find the same rows for a LIKE with letters beyond ASCII.
void TestSqlDialect::likeFoldsEveryLetter()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    TERVALO_ENGINE_OR_SKIP();
    const QString value = text.isNull() ? QStringLiteral("NULL") : dialect.stringConstant(text);
    const QString test = dialect.likeCondition(value, dialect.stringConstant(pattern));
    // Asks for the condition and for its negation. If it is NULL, neither branch applies and the
    // case yields NULL, shown as an empty text, so NULL and 0 stay apart.
    QStringList result = values(database->DatabaseName,
                                QStringLiteral("select case when ") + test + QStringLiteral(" then 1 when not (") + test
                                    + QStringLiteral(") then 0 end as x, lower(") + value + QStringLiteral(") as l, upper(")
                                    + value + QStringLiteral(") as u"),
                                QStringLiteral("x"));
    QCOMPARE(result, QStringList{expected});
    // The case functions fold as LIKE does.
    QCOMPARE(values(database->DatabaseName, QStringLiteral("select lower(") + value + QStringLiteral(") as l"), QStringLiteral("l")),
             QStringList{text.toLower()});
    // The expected text comes from QString's own case mapping, so the engine has to agree with Qt
    // beyond ASCII too. For the null row both sides are empty.
    QCOMPARE(values(database->DatabaseName, QStringLiteral("select upper(") + value + QStringLiteral(") as u"), QStringLiteral("u")),
             QStringList{text.toUpper()});
}

void TestSqlDialect::sqliteLikeWithEscape_data()
{
    QTest::addColumn<QString>("test");
    QTest::addColumn<QString>("expected");
    // The C++ literal doubles each backslash; SQLite sees '100\%' with '\' as the escape, so the
    // percent sign stands for itself. In the next row '1000' therefore does not match.
    QTest::newRow("escaped percent") << "'100%' like '100\\%' escape '\\'" << "1";
    QTest::newRow("escaped percent is no wildcard") << "'1000' like '100\\%' escape '\\'" << "0";
    QTest::newRow("escaped underscore") << "'a_b' like 'A!_B' escape '!'" << "1";
    // The escape only takes away a wildcard's meaning. A letter after it still matches its other
    // case, here full-width.
    QTest::newRow("escaped letter folds") << "'Ａb' like '!ａB' escape '!'" << "1";
    QTest::newRow("null escape") << "'a' like 'a' escape null" << "";
}

void TestSqlDialect::sqliteLikeWithEscape()
{
    QFETCH(QString, test);
    QFETCH(QString, expected);
    QCOMPARE(values(m_sqlite->DatabaseName, QStringLiteral("select ") + test + QStringLiteral(" as x"), QStringLiteral("x")),
             QStringList{expected});
    // An escape of more than one character has to be refused with an error, not cut to its first
    // character or answered with NULL.
    TQuery query;
    query.setDatabaseName(m_sqlite->DatabaseName);
    query.SQL() << QStringLiteral("select 'a' like 'a' escape 'ab' as x");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.Open());
}

// Creates a QCoreApplication, which Qt's SQL drivers need for their plugins, but nothing
// graphical.
QTEST_GUILESS_MAIN(TestSqlDialect)
#include "tst_sqldialect.moc"
