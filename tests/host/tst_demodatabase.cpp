// The demo database generator on SQLite, the PostgreSQL test server and the Transact-SQL one: the tables the
// plug-in reads hold consistent, realistic rows, today's documents are there, and the
// same size and day always give the same rows.
#include "host/DemoDatabase.h"
#include "support/TestFixtures.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fixed day keeps the generated rows the same on every run and lets the statements below name
// their dates as literals.
const QDate Today(2026, 3, 5);

// The expected counts depend on these numbers: 60 goods, 8 customers and 1500 lines, split into
// 1350 of receipts and 150 of returns. The 30 days put the first one at 2026-02-04.
DemoSize smallSize()
{
    DemoSize size;
    size.goods = 60;
    size.documentLines = 1500;
    size.days = 30;
    size.suppliers = 8;
    return size;
}

// Returns -1 when the statement fails or gives no row. A count is not negative, so callers can
// tell this from a real result; the warning carries the database's message.
qint64 scalar(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next()) {
        qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        return -1;
    }
    return query.value(0).toLongLong();
}

// Every row of every table, in a stable order, as text.
QByteArray dump(QSqlDatabase &db)
{
    // A difference in a table that is not listed here would go unnoticed, so a table added to the
    // generator has to be added here too.
    static const QStringList tables = {"Important", "syscolor", "dept", "customer", "ssort", "goods",
                                       "barincode", "sptoxs", "sptoxsitem", "spTuiHuo", "spTuiHuoitem"};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &table : tables) {
        QSqlQuery query(db);
        // One failed query makes the whole result empty, and two such results would be equal.
        // sameInputSameRows therefore checks first that its reference is not empty.
        if (!query.exec(QStringLiteral("select * from ") + table))
            return {};
        // Row order is the order of insertion on SQLite; sort to be independent of it.
        QStringList rows;
        while (query.next()) {
            QStringList values;
            // toString gives an empty string for a null as well, so nulls get a mark of their own
            // to stay apart from empty text.
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.isNull(i) ? QStringLiteral("<null>") : query.value(i).toString());
            rows << values.join('|');
        }
        rows.sort();
        // The name goes in ahead of the rows, so rows that moved from one table to another change
        // the hash.
        hash.addData(table.toUtf8());
        hash.addData(rows.join('\n').toUtf8());
    }
    return hash.result().toHex();
}

} // namespace

class TestDemoDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void summaryMatchesTables_data();
    void summaryMatchesTables();
    void facts_data();
    void facts();
    void sameInputSameRows();
    void failureLeavesNothing();
    void enginesHoldTheSameData_data();
    void enginesHoldTheSameData();

private:
    QSqlDatabase &engine(const QString &name);
    // Holds the SQLite files. It is declared before the connections, so it is destroyed after them
    // and the folder is not removed while they still exist.
    QTemporaryDir m_dir;
    QSqlDatabase m_sqlite;
    // Stays a default-constructed, unopened connection when the server is not available, and so
    // does m_tsql. The tests that use either have a TERVALO_REQUIRE macro ahead of the first
    // access.
    QSqlDatabase m_postgres;
    QSqlDatabase m_tsql;
    // What the generator reported for SQLite; summaryMatchesTables compares it with the tables
    // themselves.
    DemoSummary m_sqliteSummary;
};

// Fills each database once for the whole class, since the tests that use these members only read
// from them. QtTest calls the _data functions after this one, so the summary is already there when
// summaryMatchesTables_data reads it. The same size and day go to all engines, otherwise
// enginesHoldTheSameData would have nothing to compare.
void TestDemoDatabase::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sqlite = testsupport::openSqliteFixture(QStringLiteral("demo_sqlite"), m_dir.filePath(QStringLiteral("demo.db")));
    m_sqliteSummary = generateDemoDatabase(m_sqlite, smallSize(), Today);
    if (testsupport::postgresAvailable()) {
        m_postgres = testsupport::openPostgresFixture(QStringLiteral("demo_postgres"),
                                                      testsupport::createPostgresDatabase(QStringLiteral("demo")));
        generateDemoDatabase(m_postgres, smallSize(), Today);
    }
    if (testsupport::tdsAvailable()) {
        m_tsql = testsupport::openTdsFixture(QStringLiteral("demo_tsql"), testsupport::createTdsDatabase(QStringLiteral("demo")));
        generateDemoDatabase(m_tsql, smallSize(), Today);
    }
}

// Closing a connection that was not opened does nothing, so the servers need no check here.
void TestDemoDatabase::cleanupTestCase()
{
    m_sqlite.close();
    m_postgres.close();
    m_tsql.close();
}

// Any name but "postgres" gives SQLite. Transact-SQL has no name here because the statements in
// facts use length, which that engine calls len; enginesHoldTheSameData translates its statements
// for it.
QSqlDatabase &TestDemoDatabase::engine(const QString &name)
{
    return name == QLatin1String("postgres") ? m_postgres : m_sqlite;
}

void TestDemoDatabase::summaryMatchesTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("expected");
    const DemoSummary &s = m_sqliteSummary;
    // The numbers of goods, customers and lines follow directly from smallSize and are written
    // out. The others are worked out by the generator, so their expected values come from its
    // summary.
    QTest::newRow("goods") << "goods" << 60;
    QTest::newRow("barincode") << "barincode" << s.extraBarcodes;
    QTest::newRow("customer") << "customer" << 8;
    QTest::newRow("ssort") << "ssort" << s.categories;
    QTest::newRow("dept") << "dept" << s.departments;
    QTest::newRow("sptoxs") << "sptoxs" << s.receipts;
    QTest::newRow("spTuiHuo") << "spTuiHuo" << s.returns;
    // Lines: what was asked for, split by the share of returns.
    QTest::newRow("sptoxsitem") << "sptoxsitem" << 1350;
    // One line in ten is a return: 150 of 1500, which leaves 1350 for sptoxsitem.
    QTest::newRow("spTuiHuoitem") << "spTuiHuoitem" << 150;
    QTest::newRow("Important") << "Important" << 1;
}

void TestDemoDatabase::summaryMatchesTables()
{
    QFETCH(QString, table);
    QFETCH(int, expected);
    // Without this an empty table would pass by agreeing with a summary that says zero.
    QVERIFY(expected > 0);
    QCOMPARE(scalar(m_sqlite, QStringLiteral("select count(*) from ") + table), qint64(expected));
}

// Each statement counts rows; "none" facts are invariants that must hold for every row,
// "some" facts are the variety the plug-in's features need to show something.
void TestDemoDatabase::facts_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("none");

    // The first and the last of the 30 days, both counted: 29 days before 5 March is 4 February.
    // The statements compare dates as text, which works because year, month and day stand in this
    // order with fixed widths, so text order is time order.
    const QString from = QStringLiteral("'2026-02-04 00:00:00'");
    const QString today = QStringLiteral("'2026-03-05 00:00:00'");
    // Label, statement and whether the count must be zero. Codes contain their parent as a prefix
    // of two digits fewer: 010203 needs 0102, and that needs 01. A department of level 3 must
    // therefore have a code of 2 * 3 = 6 digits. A comparison with null is not true in SQL, so a
    // line whose giftqty or iamt is null does not count as negative; the facts about unknown
    // values require such lines to exist.
    const QList<std::tuple<const char *, QString, bool>> facts = {
        {"lines of unknown goods",
         "select count(*) from sptoxsitem a where not exists (select 1 from goods g where g.incode = a.incode)", true},
        {"return lines of unknown goods",
         "select count(*) from spTuiHuoitem a where not exists (select 1 from goods g where g.incode = a.incode)", true},
        {"lines without a document",
         "select count(*) from sptoxsitem a where not exists (select 1 from sptoxs b where b.orderno = a.orderno)", true},
        {"documents without lines",
         "select count(*) from spTuiHuo b where not exists (select 1 from spTuiHuoitem a where a.orderno = b.orderno)", true},
        {"line master data differs from goods",
         "select count(*) from sptoxsitem a, goods g where a.incode = g.incode and (a.fname <> g.fname or a.unit <> g.unit "
         "or a.specs <> g.specs)", true},
        {"line barcode belongs to no goods",
         "select count(*) from sptoxsitem a where a.barcode not in (select barcode from goods union select barcode from "
         "barincode)", true},
        {"goods outside a leaf category",
         "select count(*) from goods g where length(g.stype) <> 6 or g.stype not in (select stype from ssort)", true},
        {"category without its parent",
         "select count(*) from ssort s where length(s.stype) > 2 and substr(s.stype, 1, length(s.stype) - 2) not in "
         "(select stype from ssort)", true},
        {"category codes off the 222 levels", "select count(*) from ssort where length(stype) not in (2, 4, 6)", true},
        {"department level not its code length", "select count(*) from dept where length(code) <> 2 * dclass", true},
        {"department without its parent",
         "select count(*) from dept d where d.dclass > 1 and substr(d.code, 1, length(d.code) - 2) not in (select code "
         "from dept)", true},
        {"document of an unknown department", "select count(*) from sptoxs where grpno not in (select code from dept)", true},
        {"document of an unknown supplier",
         "select count(*) from spTuiHuo where custno not in (select custno from customer)", true},
        {"barcode used twice",
         "select count(*) from (select barcode from (select barcode from goods union all select barcode from barincode) "
         "b group by barcode having count(*) > 1) d", true},
        {"document dated off midnight",
         "select count(*) from sptoxs where substr(cast(sdate as varchar(19)), 12, 8) <> '00:00:00'", true},
        {"document before the first day",
         "select count(*) from spTuiHuo where cast(sdate as varchar(19)) < " + from, true},
        {"document after today", "select count(*) from sptoxs where cast(sdate as varchar(19)) > " + today, true},
        {"negative quantity or amount",
         "select count(*) from sptoxsitem where qty <= 0 or giftqty < 0 or iamt < 0 or ramt < iamt", true},
        {"receipts of today that count",
         "select count(*) from sptoxs where cast(sdate as varchar(19)) = " + today + " and stat <> '0'", false},
        {"returns of today that count",
         "select count(*) from spTuiHuo where cast(sdate as varchar(19)) = " + today + " and stat <> '0'", false},
        {"receipts of the first day", "select count(*) from sptoxs where cast(sdate as varchar(19)) = " + from, false},
        {"documents that do not count", "select count(*) from sptoxs where stat = '0'", false},
        {"gift quantities", "select count(*) from sptoxsitem where giftqty > 0", false},
        {"unknown gift quantities", "select count(*) from sptoxsitem where giftqty is null", false},
        {"unknown purchase amounts", "select count(*) from sptoxsitem where iamt is null", false},
        {"lines scanned by a further barcode",
         "select count(*) from sptoxsitem a, barincode c where a.barcode = c.barcode and a.incode = c.incode", false},
        {"goods sold by weight with a fraction", "select count(*) from sptoxsitem where unit = '千克' and qty <> round(qty)",
         false},
        {"system parameters of the demo",
         "select count(*) from Important where p3 = '222' and Mprecision = 2 and Nprecision = 0", false},
        {"stored colours", "select count(*) from syscolor where tsender = 'TDBGridEh'", false},
    };
    // Both engines get the same statements, so these keep to SQL that SQLite and PostgreSQL share.
    // The engine's name in the label keeps the row names distinct.
    for (const QString &name : {QStringLiteral("sqlite"), QStringLiteral("postgres")})
        for (const auto &[label, statement, none] : facts)
            QTest::newRow(qPrintable(name + QStringLiteral(": ") + QLatin1String(label))) << name << statement << none;
}

void TestDemoDatabase::facts()
{
    QFETCH(QString, engine);
    QFETCH(QString, statement);
    QFETCH(bool, none);
    // Stands before the query because m_postgres is not open when there is no server.
    if (engine == QLatin1String("postgres"))
        TERVALO_REQUIRE_POSTGRES();
    // The fetched string hides the member function of the same name, hence the this->.
    const qint64 count = scalar(this->engine(engine), statement);
    // Catches the -1 of scalar and names the statement, which the bare comparison with 0 below
    // would not show.
    QVERIFY2(count >= 0, qPrintable(statement));
    if (none)
        QCOMPARE(count, 0);
    else
        QVERIFY2(count > 0, qPrintable(statement));
}

void TestDemoDatabase::sameInputSameRows()
{
    // Written to a file of its own, so the generator starts from an empty database as it did in
    // initTestCase.
    QSqlDatabase again = testsupport::openSqliteFixture(QStringLiteral("demo_again"), m_dir.filePath(QStringLiteral("again.db")));
    generateDemoDatabase(again, smallSize(), Today);
    QSqlDatabase otherDay = testsupport::openSqliteFixture(QStringLiteral("demo_other_day"), m_dir.filePath(QStringLiteral("other.db")));
    // Only the day differs here, by one, so a different dump shows that the day enters into the
    // rows.
    generateDemoDatabase(otherDay, smallSize(), Today.addDays(1));

    const QByteArray first = dump(m_sqlite);
    // An empty dump means a failed query, and two of them would agree without any row having been
    // compared.
    QVERIFY(!first.isEmpty());
    QCOMPARE(dump(again), first);
    QVERIFY(dump(otherDay) != first);
    // 2026-03-06 is the day passed for this database, so its documents must reach up to it. A
    // failed query gives -1 and fails here too.
    QCOMPARE(scalar(otherDay, QStringLiteral("select count(*) from sptoxs where sdate = '2026-03-06 00:00:00'")) > 0, true);
}

void TestDemoDatabase::failureLeavesNothing()
{
    QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("demo_failing"), m_dir.filePath(QStringLiteral("failing.db")));
    // A table in the way makes the schema fail part-way, after Important was created.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("create table goods (x integer)")));
    // The failure must reach the caller as an exception; a generator that returned normally would
    // fail the test at this line.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, generateDemoDatabase(db, smallSize(), Today));
    QSqlQuery probe(db);
    // sqlite_master lists indexes as well as tables, so either kind left behind is counted. Only
    // the table the test made itself is left out.
    QVERIFY(probe.exec(QStringLiteral("select count(*) from sqlite_master where name <> 'goods'")));
    QVERIFY(probe.next());
    QCOMPARE(probe.value(0).toInt(), 0);
}

void TestDemoDatabase::enginesHoldTheSameData_data()
{
    QTest::addColumn<testsupport::Engine>("engine");
    QTest::newRow("PostgreSQL") << testsupport::Engine::PostgreSql;
    QTest::newRow("T-SQL") << testsupport::Engine::TransactSql;
}

// Dates, nulls and amounts survive each engine's binding the same way.
void TestDemoDatabase::enginesHoldTheSameData()
{
    QFETCH(testsupport::Engine, engine);
    // Stands before the first use of the connection, which is not open without its server.
    TERVALO_REQUIRE_ENGINE(engine);
    QSqlDatabase &server = engine == testsupport::Engine::TransactSql ? m_tsql : m_postgres;
    // The same questions in Transact-SQL's words: its date text in the ISO form, len and
    // round with their second argument.
    const auto spoken = [engine](QString statement) {
        // PostgreSQL takes the statements as they are written for SQLite.
        if (engine != testsupport::Engine::TransactSql)
            return statement;
        statement.replace(QStringLiteral("cast(sdate as varchar(19))"), QStringLiteral("convert(varchar(19),sdate,120)"));
        statement.replace(QStringLiteral("length("), QStringLiteral("len("));
        // Allows one pair of parentheses inside the call. In round(sum(qty) * 10) it captures
        // "sum(qty) * 10", which gives round(sum(qty) * 10,0). A call nested more deeply would not
        // match and would stay unchanged.
        static const QRegularExpression round(QStringLiteral("round\\(([^()]*(\\([^()]*\\))?[^()]*)\\)"));
        statement.replace(round, QStringLiteral("round(\\1,0)"));
        return statement;
    };
    // Each statement boils a table down to one row. count(column) skips nulls, so beside count(*)
    // it shows whether nulls were kept. Sums are scaled and rounded so that the engines' different
    // number types do not show: a sum of 12.34 is compared as 1234.
    const QStringList signatures = {
        "select count(*), count(distinct sdate), min(cast(sdate as varchar(19))), max(cast(sdate as varchar(19))), "
        "sum(case when stat = '0' then 1 else 0 end) from sptoxs",
        "select count(*), count(iamt), count(ramt), count(giftqty), round(sum(qty) * 10), round(sum(iamt) * 100), "
        "round(sum(ramt) * 100), round(sum(giftqty)) from sptoxsitem",
        "select count(*), count(iamt), round(sum(qty) * 10), round(sum(iamt) * 100) from spTuiHuoitem",
        "select count(*), sum(length(fname)), min(fname), max(barcode) from goods",
    };
    // Taken as a copy because a column may be removed. SQLite then runs the shortened statement
    // too, so the columns of both results still line up.
    for (QString statement : signatures) {
        // The Chinese collation orders names by their reading, not by their code points: the
        // least name is another one there, so the names are compared whole below instead.
        if (engine == testsupport::Engine::TransactSql)
            statement.remove(QStringLiteral("min(fname), "));
        QSqlQuery sqlite(m_sqlite);
        // The variable holds the query of whichever server is under test, Transact-SQL included.
        QSqlQuery postgres = testsupport::fixtureQuery(server);
        QVERIFY2(sqlite.exec(statement) && sqlite.next(), qPrintable(sqlite.lastError().text()));
        QVERIFY2(postgres.exec(spoken(statement)) && postgres.next(),
                 qPrintable(spoken(statement) + u'\n' + postgres.lastError().text()));
        for (int i = 0; i < sqlite.record().count(); ++i) {
            const QString a = sqlite.value(i).toString();
            const QString b = postgres.value(i).toString();
            // Values that read as numbers on both sides are compared as doubles, where QCOMPARE
            // allows a tiny relative difference. Dates do not convert and are compared as text,
            // and so is a pair with a number on one side only.
            bool aNumber = false;
            bool bNumber = false;
            const double x = a.toDouble(&aNumber);
            const double y = b.toDouble(&bNumber);
            // 12.0 from one engine is 12 from the other.
            if (aNumber && bNumber)
                QCOMPARE(x, y);
            else
                QCOMPARE(a, b);
        }
    }
    // Reads the names without an order by and sorts them here, so the same ordering applies
    // whatever collation the server has.
    const auto names = [](QSqlDatabase &db) {
        QSqlQuery query = testsupport::fixtureQuery(db);
        QStringList list;
        if (query.exec(QStringLiteral("select fname from goods")))
            while (query.next())
                list << query.value(0).toString();
        list.sort();
        return list;
    };
    const QStringList onSqlite = names(m_sqlite);
    // A failed query gives an empty list, and two empty lists would count as equal.
    QVERIFY(!onSqlite.isEmpty());
    QCOMPARE(names(server), onSqlite);
}

// Creates a QCoreApplication only: the SQL drivers are plugins that need an application object,
// but no display is required.
QTEST_GUILESS_MAIN(TestDemoDatabase)
#include "tst_demodatabase.moc"
