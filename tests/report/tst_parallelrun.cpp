// The analysis split over several connections: a fixture of three weeks whose documents fall
// on both sides of every part's bounds, run in parts and in one statement on every engine,
// with the rows of both and those worked out here from the raw lines; the bounds of the
// parts; a cancel and a failure that must reach every part; the parts spread over the
// PostgreSQL server and its hot standby.
#include "QueryRows.h"

#include "db/Decimal.h"
#include "db/EDatabaseError.h"
#include "db/QueryCancellation.h"
#include "db/StatementCanceller.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "app/Startup.h"
#include "report/AnalysisRun.h"
#include "report/AnalysisStatements.h"
#include "report/GroupedRun.h"
#include "report/ParallelRun.h"
#include "report/ResultColumns.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using testsupport::Engine;

// Lets an optional department be a QTest data column; an empty optional means no restriction by
// department.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// One item of a document with the document's head repeated in it. receipt decides the tables it
// goes to: sptoxs and sptoxsitem when true, spTuiHuo and spTuiHuoitem when false.
struct Line {
    QString orderno;
    QDateTime sdate;
    QString stat;
    QString grpno;
    bool receipt;
    QString incode;
    // giftqty stays zero for returns, whose item table is filled without such a column.
    Decimal qty, giftqty, iamt, ramt;
};

// The tests count days from FirstDay, 0 to Days - 1; fixtureLines also makes documents for the day
// before and the day after, which a correct range leaves out.
constexpr int Days = 21; // 2026-03-01 to 2026-03-21

const QDate FirstDay{2026, 3, 1};

QString decimalConstant(const Decimal &value) { return value.toString(); }

// Documents at midnight, in the day and a second before the next midnight; a few not
// counted (stat 0, a goods without its row); departments 01, 0101 and 02.
std::vector<Line> fixtureLines()
{
    // The seed is fixed because the lines are generated anew on each call: once to fill the
    // database, again to work out the expected rows. Both must be the same lines, so nothing
    // random from outside may enter here.
    QRandomGenerator random(20260301);
    std::vector<Line> lines;
    const QTime times[] = {QTime(0, 0), QTime(9, 30, 15), QTime(23, 59, 59)};
    const char *departments[] = {"01", "0101", "02"};
    int document = 0;
    // 23 days of four documents each give the numbers 1 to 92. Days -1 and 21 lie outside the
    // widest range the tests ask for.
    for (int day = -1; day <= Days; ++day) {
        for (int i = 0; i < 4; ++i) {
            // Three receipts, then one return a day, so a return's running number is a multiple of
            // four: R00001, R00002, R00003, T00004.
            const bool receipt = i < 3;
            const QString orderno = QStringLiteral("%1%2").arg(receipt ? u'R' : u'T').arg(++document, 5, 10, QLatin1Char('0'));
            // Adding 4 keeps the index from going negative on day -1. The department below uses
            // the same index, so midnight goes with 01, 09:30:15 with 0101 and 23:59:59 with 02,
            // and the return shares the time and department of the day's first receipt.
            const QDateTime when(FirstDay.addDays(day), times[(day + 4 + i) % 3], Qt::UTC);
            // Documents 17, 34, 51, 68 and 85 get stat 0 and must not be counted.
            const QString stat = document % 17 == 0 ? QStringLiteral("0") : QStringLiteral("1");
            const QString dept = QString::fromLatin1(departments[(day + 4 + i) % 3]);
            const int count = 1 + int(random.bounded(4));
            for (int k = 0; k < count; ++k) {
                // Goods are drawn freely, so one document may hold the same goods twice. A draw of
                // 8 becomes GX, for which fixtureStatements writes no goods row.
                const int goods = int(random.bounded(9));
                // The random draws stand inside braces, which C++ evaluates from left to right;
                // with ordinary call parentheses their order, and so the data, could differ
                // between compilers. A receipt draws one number more than a return, for giftqty.
                Line line{orderno, when, stat, dept, receipt,
                          goods == 8 ? QStringLiteral("GX") : QStringLiteral("G%1").arg(goods, 2, 10, QLatin1Char('0')),
                          Decimal(Decimal::Mantissa(random.bounded(1, 90000)), 4),
                          receipt ? Decimal(Decimal::Mantissa(random.bounded(0, 3)), 0) : Decimal(),
                          Decimal(Decimal::Mantissa(random.bounded(1, 9000000)), 4),
                          Decimal(Decimal::Mantissa(random.bounded(1, 9000000)), 4)};
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// Documents alternate between two suppliers.
QString supplierOf(const QString &orderno)
{
    // Goes by the last digit: R00001 is S1's, R00002 is S2's. Since the numbers of returns are
    // multiples of four, every return belongs to S2 and S1 has receipts only.
    return orderno.right(1).toInt() % 2 ? QStringLiteral("S1") : QStringLiteral("S2");
}

QString dateText(Engine engine, const QDateTime &value)
{
    // SQL Server reads a date without separators the same way under any language setting, while
    // the form with hyphens may have its day and month swapped for a datetime.
    if (engine == Engine::TransactSql)
        return value.toString(QStringLiteral("yyyyMMdd HH:mm:ss"));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QStringList fixtureStatements(Engine engine)
{
    QStringList statements = testsupport::hostSchema(engine);
    QStringList goods;
    // Eight rows, G00 to G07. GX is left out on purpose, so its lines find no goods row and must
    // not reach the result.
    for (int g = 0; g < 8; ++g)
        goods << QStringLiteral("('G%1','69%1','商品%1','','个','01')").arg(g, 2, 10, QLatin1Char('0'));
    // These inserts name no columns, so the values have to keep the column order of the tables
    // made by testsupport::hostSchema.
    statements << QStringLiteral("insert into goods values ") + goods.join(u',')
               << QStringLiteral("insert into customer values ('S1','甲'),('S2','乙')")
               << QStringLiteral("insert into dept values ('01','生鲜','A',1),('0101','蔬菜','A',2),('02','食品','A',1)");
    QStringList receipts, returns, receiptLines, returnLines;
    QString last;
    for (const Line &line : fixtureLines()) {
        // The lines of a document follow one another in fixtureLines, so a change of number marks
        // a new head. If documents were interleaved, a head would be written twice.
        if (line.orderno != last) {
            (line.receipt ? receipts : returns)
                << QStringLiteral("('%1','%2','%3','%4','%5')")
                       .arg(line.orderno, dateText(engine, line.sdate), line.stat, line.grpno,
                            supplierOf(line.orderno));
            last = line.orderno;
        }
        if (line.receipt)
            receiptLines << QStringLiteral("('%1','%2','','','','',%3,%4,%5,%6)")
                                .arg(line.orderno, line.incode, decimalConstant(line.qty), decimalConstant(line.giftqty),
                                     decimalConstant(line.iamt), decimalConstant(line.ramt));
        else
            returnLines << QStringLiteral("('%1','%2','','','','',%3,%4,%5)")
                               .arg(line.orderno, line.incode, decimalConstant(line.qty), decimalConstant(line.iamt),
                                    decimalConstant(line.ramt));
    }
    // One insert carries all rows of a table. SQL Server accepts at most 1000 rows in such a list;
    // 69 receipts of one to four lines stay below that, but a much longer fixture would not.
    statements << QStringLiteral("insert into sptoxs values ") + receipts.join(u',')
               << QStringLiteral("insert into spTuiHuo values ") + returns.join(u',')
               << QStringLiteral("insert into sptoxsitem values ") + receiptLines.join(u',')
               << QStringLiteral("insert into spTuiHuoitem values ") + returnLines.join(u',');
    return statements;
}

AnalysisCriteria criteriaOf(bool purchases, bool returns, int firstDay, int lastDay,
                            const std::optional<QString> &department)
{
    // Both bounds are midnights. Offsets 0 and 20 give 1 March 00:00 to 21 March 00:00, so of the
    // last day only documents stamped exactly at midnight are inside.
    AnalysisCriteria criteria;
    criteria.purchases = purchases;
    criteria.returns = returns;
    criteria.firstDay = QDateTime(FirstDay.addDays(firstDay), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(FirstDay.addDays(lastDay), QTime(0, 0), Qt::UTC);
    if (department)
        criteria.departmentCodes = QStringList{*department};
    return criteria;
}

// "incode qty1 ... ramt3" per goods in code order, summed here from the raw lines.
QStringList expectedRows(const AnalysisCriteria &criteria)
{
    // The map keeps the codes sorted, which gives the code order of the rows. Slots 0 to 2 hold
    // quantity, iamt and ramt of receipts, slots 3 to 5 those of returns. A goods without a
    // counted line gets no entry and so no row.
    QMap<QString, std::array<Decimal, 6>> sums;
    for (const Line &line : fixtureLines()) {
        // Both bounds are inclusive: a document at 00:00:00 on the last day counts, one at
        // 09:30:15 that day does not.
        if (line.stat == u"0" || line.incode == u"GX" || line.sdate < criteria.firstDay || line.sdate > criteria.lastDay)
            continue;
        if ((line.receipt && !criteria.purchases) || (!line.receipt && !criteria.returns))
            continue;
        // A department takes in those below it by prefix: 01 also matches 0101, but not 02. Only
        // the first code is looked at, which is enough as criteriaOf sets at most one.
        if (!criteria.departmentCodes.isEmpty() && !line.grpno.startsWith(criteria.departmentCodes.first()))
            continue;
        auto &s = sums[line.incode];
        const int side = line.receipt ? 0 : 3;
        // Gifts count as quantity, not as an amount.
        s[size_t(side)] += line.qty + line.giftqty;
        s[size_t(side + 1)] += line.iamt;
        s[size_t(side + 2)] += line.ramt;
    }
    QStringList rows;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        const auto &s = it.value();
        QStringList row{it.key()};
        for (int i = 0; i < 6; ++i)
            row << testsupport::decimalText(QVariant::fromValue(s[size_t(i)]));
        // The last three figures are receipts minus returns, and negative when more came back than
        // went in.
        for (int i = 0; i < 3; ++i)
            row << testsupport::decimalText(QVariant::fromValue(s[size_t(i)] - s[size_t(i + 3)]));
        rows << row.join(u' ');
    }
    return rows;
}

// Every field of every row, texts and exact values, in the result's order.
QStringList fullRows(const TQuery &result)
{
    QStringList rows;
    for (int row = 0; row < result.RecordCount(); ++row) {
        QStringList values;
        for (int f = 0; f < result.FieldCount(); ++f) {
            const QVariant value = result.valueAt(row, f);
            // Decimal's own text keeps the scale, so two results that agree in value but not in
            // decimals are told apart. A null and an empty text both come out empty here.
            values << (value.metaType() == QMetaType::fromType<Decimal>() ? value.value<Decimal>().toString()
                                                                          : value.toString());
        }
        rows << values.join(u'|');
    }
    return rows;
}

// A statement that runs until it is cancelled.
QString endlessStatement(Engine engine)
{
    // SQLite is kept busy counting up to four thousand million rows, PostgreSQL sleeps for a
    // minute. Both outlast the 15 seconds the tests allow, so a statement that was merely waited
    // for shows up in the elapsed time.
    if (engine == Engine::Sqlite)
        return QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c where x < 4000000000) "
                              "select count(*) from c");
    return QStringLiteral("select pg_sleep(60)");
}

void addEngineRows()
{
    // SQL Server is not in this list: its analysis is not split, which transactSqlStaysWhole
    // checks.
    QTest::addColumn<Engine>("engine");
    for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql, Engine::PostgreSqlReplica, Engine::PostgreSqlReader})
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << engine;
}

} // namespace

// The tests take their connections from databaseFor, which makes each one on first use and keeps
// it for the later tests. Whatever a test sets on such a database has to be undone before it
// returns. Split results are held against two others: those of a single statement and those summed
// up from the fixture's lines.
class TestParallelRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void partsGiveTheRowsOfOneStatement_data();
    void partsGiveTheRowsOfOneStatement();
    void goodsPartsHoldEveryCodeOnce_data();
    void goodsPartsHoldEveryCodeOnce();
    void groupsGiveTheRowsOfOneStatement_data();
    void groupsGiveTheRowsOfOneStatement();
    void transactSqlStaysWhole();
    void smallRangesStayWhole_data() { addEngineRows(); }
    void smallRangesStayWhole();
    void cancelReachesEveryPart_data() { addEngineRows(); }
    void cancelReachesEveryPart();
    void failureOfOnePartEndsAll_data() { addEngineRows(); }
    void failureOfOnePartEndsAll();
    void defaultParts_data();
    void defaultParts();
    void mergeOfPartsInAnyOrder_data();
    void mergeOfPartsInAnyOrder();
    void mergeOfManyRowsOnSeveralThreads();
    void mergeByGroupAndGoods();
    void spreadOverServerAndStandby();
    void cleanupTestCase();

private:
    // Every alias of every engine made so far, in one odbc.ini: a connection may be made at
    // any time.
    QList<QPair<QString, QStringList>> sources() const;
    // The fixture on that engine, and a database per setting (Parallel=N, "" for none).
    TDatabase &databaseFor(Engine engine, const QString &setting);
    // Declared first and therefore destroyed last: the fixtures and the databases, which use files
    // under this directory, go before it.
    QTemporaryDir m_dir;
    std::map<Engine, std::unique_ptr<testsupport::EngineDatabase>> m_fixtures;
    // Keyed by alias, that is engine plus setting, so one fixture serves several databases that
    // differ only in their entries in odbc.ini.
    std::map<QString, std::unique_ptr<TDatabase>> m_databases;
};

TDatabase &TestParallelRun::databaseFor(Engine engine, const QString &setting)
{
    // The tag drops spaces and hyphens from the engine's name. sources() builds its aliases by the
    // same rule; if one is changed without the other, the alias looked up here is missing from the
    // file.
    const QString engineTag = testsupport::engineName(engine).remove(u' ').remove(u'-');
    const QString alias = QStringLiteral("Par") + engineTag + setting;
    auto found = m_databases.find(alias);
    if (found != m_databases.end())
        return *found->second;
    // A reference into the map: the lookup creates an empty slot, which is filled through it. It
    // must be filled before sources() runs below, as that dereferences every fixture in the map.
    std::unique_ptr<testsupport::EngineDatabase> &fixture = m_fixtures[engine];
    if (!fixture) {
        fixture = std::make_unique<testsupport::EngineDatabase>(engine, m_dir.path(), QStringLiteral("par") + engineTag.toLower());
        fixture->exec(fixtureStatements(engine));
    }
    // The file is written before connecting, because the alias is looked up there. It is written
    // whole, now including the engine just added.
    testsupport::writeOdbcIni(m_dir.path(), sources());
    auto database = std::make_unique<TDatabase>();
    ConnectDatabase(database.get(), alias, testsupport::serverPassword(engine));
    return *m_databases.emplace(alias, std::move(database)).first->second;
}

QList<QPair<QString, QStringList>> TestParallelRun::sources() const
{
    QList<QPair<QString, QStringList>> sources;
    // Each engine gets five aliases: no suffix, 1, 3, 7 and Auto. databaseFor can only serve these
    // settings; a new one must be added here first.
    for (const auto &[made, database] : m_fixtures)
        for (const QString &each : {QStringLiteral(""), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("7"),
                                    QStringLiteral("Auto")}) {
            // The alias without a suffix keeps the built-in defaults. The numbered ones set the
            // minimum of documents to zero, since the small fixture might otherwise be run whole
            // whatever Parallel says.
            auto source = database->source(QStringLiteral("Par") + testsupport::engineName(made).remove(u' ').remove(u'-') + each);
            // Auto: no Parallel entry, but any range large enough.
            if (each == u"Auto")
                source.second << QStringLiteral("ParallelMinDocuments=0");
            else if (!each.isEmpty())
                source.second << QStringLiteral("Parallel=") + each << QStringLiteral("ParallelMinDocuments=0");
            sources << source;
        }
    return sources;
}

// Closes the databases while the fixtures they read from still exist.
void TestParallelRun::cleanupTestCase() { m_databases.clear(); }

void TestParallelRun::partsGiveTheRowsOfOneStatement_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("parallel");
    QTest::addColumn<bool>("purchases");
    QTest::addColumn<bool>("returns");
    QTest::addColumn<int>("firstDay");
    QTest::addColumn<int>("lastDay");
    QTest::addColumn<std::optional<QString>>("department");
    for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql, Engine::PostgreSqlReplica, Engine::PostgreSqlReader}) {
        const QByteArray name = testsupport::engineName(engine).toUtf8();
        QTest::newRow(name + ": receipts in 3") << engine << "3" << true << false << 0 << Days - 1 << std::optional<QString>();
        QTest::newRow(name + ": both in 7") << engine << "7" << true << true << 0 << Days - 1 << std::optional<QString>();
        // Days 2 to 15 start and end inside the fixture, so documents on both sides of the range
        // have to be left out.
        QTest::newRow(name + ": returns in 3") << engine << "3" << false << true << 2 << 15 << std::optional<QString>();
        QTest::newRow(name + ": department 01, both in 7")
            << engine << "7" << true << true << 1 << 19 << std::optional<QString>(QStringLiteral("01"));
        // More parts asked for than there are days: 5 - 4 + 1 = 2 days, so two parts are expected
        // instead of seven.
        QTest::newRow(name + ": two days in 7") << engine << "7" << true << true << 4 << 5 << std::optional<QString>();
    }
}

void TestParallelRun::partsGiveTheRowsOfOneStatement()
{
    QFETCH(Engine, engine);
    QFETCH(QString, parallel);
    QFETCH(bool, purchases);
    QFETCH(bool, returns);
    QFETCH(int, firstDay);
    QFETCH(int, lastDay);
    QFETCH(std::optional<QString>, department);
    TERVALO_REQUIRE_ENGINE(engine);
    const AnalysisCriteria criteria = criteriaOf(purchases, returns, firstDay, lastDay, department);
    // Both databases read the same fixture and differ only in their Parallel entry, so any
    // difference in the rows comes from the splitting.
    TDatabase &inParts = databaseFor(engine, parallel);
    TDatabase &whole = databaseFor(engine, QStringLiteral("1"));

    // The parts follow one another from the first midnight to the last one, included.
    const QList<AnalysisCriteria> parts = analysisRangeParts(inParts.DatabaseName, criteria);
    // A part is at least one day long, hence the smaller of the two numbers: 21 days in 7 give 7
    // parts, two days in 7 give 2.
    QCOMPARE(parts.size(), std::min(parallel.toInt(), lastDay - firstDay + 1));
    QCOMPARE(parts.first().firstDay, criteria.firstDay);
    QCOMPARE(parts.last().lastDay, criteria.lastDay);
    QVERIFY(!parts.last().lastDayExcluded);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        // Every part but the last leaves out its end, which is the next part's start. A document
        // at exactly that midnight is then counted once, in the later part; with both bounds
        // inclusive it would be counted twice.
        QVERIFY(parts[i].lastDayExcluded);
        QCOMPARE(parts[i].lastDay, parts[i + 1].firstDay);
        QVERIFY(parts[i].firstDay < parts[i].lastDay);
    }
    QCOMPARE(analysisRangeParts(whole.DatabaseName, criteria).size(), 1);

    TQuery split;
    declareAnalysisFields(split, QStringLiteral("Queryhead"));
    QVERIFY(runAnalysisInParts(inParts.DatabaseName, criteria, split));
    TQuery single;
    declareAnalysisFields(single, QStringLiteral("Queryhead"));
    runAnalysisQuery(whole.DatabaseName, criteria, single);

    // Comparing the two runs with each other would not reveal a mistake they share, so each is
    // first held against the sums of the raw lines. The full comparison after that adds texts,
    // scales and row order.
    QCOMPARE(rowsOf(split), expectedRows(criteria));
    QCOMPARE(rowsOf(single), expectedRows(criteria));
    QCOMPARE(fullRows(split), fullRows(single));
    // Two empty results would also be equal; this makes sure that rows were compared at all.
    QVERIFY(split.RecordCount() > 0);
}

void TestParallelRun::goodsPartsHoldEveryCodeOnce_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("parallel");
    QTest::addColumn<bool>("purchases");
    QTest::addColumn<bool>("returns");
    for (const Engine engine : {Engine::PostgreSql, Engine::PostgreSqlReplica, Engine::PostgreSqlReader}) {
        const QByteArray name = testsupport::engineName(engine).toUtf8();
        // The fixture's goods table has eight codes, so 3 and 7 can both be met in full.
        QTest::newRow(name + ": both in 3") << engine << "3" << true << true;
        QTest::newRow(name + ": receipts in 7") << engine << "7" << true << false;
        QTest::newRow(name + ": returns without an entry") << engine << "Auto" << false << true;
    }
}

// PostgreSQL splits by goods: each part has every day and the goods between two cuts of the
// codes, and each part's statement returns the rows of its goods alone.
void TestParallelRun::goodsPartsHoldEveryCodeOnce()
{
    QFETCH(Engine, engine);
    QFETCH(QString, parallel);
    QFETCH(bool, purchases);
    QFETCH(bool, returns);
    TERVALO_REQUIRE_ENGINE(engine);
    const AnalysisCriteria criteria = criteriaOf(purchases, returns, 0, Days - 1, std::nullopt);
    TDatabase &database = databaseFor(engine, parallel);
    const QList<AnalysisCriteria> parts = analysisParts(database.DatabaseName, criteria);
    // Eight goods: as many parts as asked for, or without an entry as many as the cores, at most the default.
    const int asked = parallel == u"Auto" ? std::min(QThread::idealThreadCount(), DefaultGoodsParts) : parallel.toInt();
    // A part holds at least one code of the goods table, so eight is the limit. With Auto on a
    // machine of four cores, four parts are expected, or DefaultGoodsParts if that is smaller.
    QCOMPARE(parts.size(), std::min(asked, 8));
    // An empty bound means no bound. The first part is open below and the last above, so codes
    // that are not in the goods table, such as GX, still belong to a part.
    QVERIFY(parts.first().goodsFrom.isEmpty());
    QVERIFY(parts.last().goodsBefore.isEmpty());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QCOMPARE(parts[i].firstDay, criteria.firstDay);
        QCOMPARE(parts[i].lastDay, criteria.lastDay);
        QCOMPARE(parts[i].lastDayExcluded, criteria.lastDayExcluded);
        if (i + 1 < parts.size()) {
            QCOMPARE(parts[i].goodsBefore, parts[i + 1].goodsFrom);
            // The cuts are compared as UTF-8 bytes, not in a language's sort order, and a strict
            // rise rules out a part without any codes.
            QVERIFY(parts[i].goodsFrom.toUtf8() < parts[i].goodsBefore.toUtf8());
        }
    }
    // Each code of the lines, the one without a goods row too, in exactly one part.
    const auto holds = [](const AnalysisCriteria &part, const QString &code) {
        // The same half-open rule as for days: the lower cut belongs to the part, the upper one to
        // the next.
        const QByteArray bytes = code.toUtf8();
        return (part.goodsFrom.isEmpty() || part.goodsFrom.toUtf8() <= bytes)
            && (part.goodsBefore.isEmpty() || bytes < part.goodsBefore.toUtf8());
    };
    for (const char *code : {"G00", "G01", "G02", "G03", "G04", "G05", "G06", "G07", "GX"})
        QCOMPARE(std::count_if(parts.begin(), parts.end(), [&](const AnalysisCriteria &part) { return holds(part, code); }), 1);

    TQuery model;
    declareAnalysisFields(model, QStringLiteral("Queryhead"));
    // Runs the callback once per part and returns the parts' results unmerged, in the order of
    // parts, so each can be examined alone. model supplies the declared fields.
    const auto rows = runRangeParts(database.DatabaseName, parts, model,
                                    [](const QString &partDatabase, const AnalysisCriteria &part, TQuery &partRows) {
                                        const AnalysisStatements statements = buildAnalysisStatements(
                                            TDatabase::find(partDatabase)->dialect(), part, newAnalysisViewName());
                                        openResultStatement(partDatabase, statements.resultLines,
                                                            statements.resultParams, partRows);
                                    });
    QStringList all;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringList own = rowsOf(*rows[size_t(i)]);
        // The first word of a row is its goods code, which must lie between the cuts of the part
        // that returned it.
        for (const QString &row : own)
            QVERIFY2(holds(parts[i], row.section(u' ', 0, 0)), qPrintable(row));
        all << own;
    }
    // The parts' rows are simply strung together, without adding anything up. They equal the
    // expected rows only if no goods is divided between parts and the parts follow in code order.
    QCOMPARE(all, expectedRows(criteria));

    TQuery split;
    declareAnalysisFields(split, QStringLiteral("Queryhead"));
    QVERIFY(runAnalysisInParts(database.DatabaseName, criteria, split));
    TQuery single;
    declareAnalysisFields(single, QStringLiteral("Queryhead"));
    runAnalysisQuery(databaseFor(engine, QStringLiteral("1")).DatabaseName, criteria, single);
    QCOMPARE(fullRows(split), fullRows(single));
}

void TestParallelRun::groupsGiveTheRowsOfOneStatement_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("level");
    for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql, Engine::PostgreSqlReplica, Engine::PostgreSqlReader}) {
        const QByteArray name = testsupport::engineName(engine).toUtf8();
        QTest::newRow(name + ": supplier") << engine << int(GroupKind::Supplier) << 1;
        QTest::newRow(name + ": department 1") << engine << int(GroupKind::Department) << 1;
        QTest::newRow(name + ": department 2") << engine << int(GroupKind::Department) << 2;
        QTest::newRow(name + ": category 2") << engine << int(GroupKind::Category) << 2;
    }
}

void TestParallelRun::groupsGiveTheRowsOfOneStatement()
{
    QFETCH(Engine, engine);
    QFETCH(int, kind);
    QFETCH(int, level);
    TERVALO_REQUIRE_ENGINE(engine);
    const Grouping grouping{GroupKind(kind), level};
    const AnalysisCriteria criteria = criteriaOf(true, true, 0, Days - 1, std::nullopt);
    TQuery split;
    declareGroupedFields(split, QStringLiteral("Queryhead"));
    runGroupedQuery(databaseFor(engine, QStringLiteral("7")).DatabaseName, criteria, grouping, split);
    TQuery single;
    declareGroupedFields(single, QStringLiteral("Queryhead"));
    runGroupedQuery(databaseFor(engine, QStringLiteral("1")).DatabaseName, criteria, grouping, single);
    // Goods rows, subtotals and the grand total must all agree, in order as well. Summing per part
    // must not leave a group with several subtotal rows.
    QCOMPARE(fullRows(split), fullRows(single));

    // The groups' sums alone, from the parts, are the subtotal rows and the grand total.
    TQuery totals;
    declareGroupedFields(totals, QStringLiteral("Queryhead"));
    runGroupTotalsQuery(databaseFor(engine, QStringLiteral("7")).DatabaseName, criteria, grouping, totals);
    QStringList subtotals;
    // The totals query should return what is left of the full result when its goods rows are taken
    // out, in the same order.
    const QStringList singleRows = fullRows(single);
    for (int row = 0; row < single.RecordCount(); ++row)
        if (rowKindAt(single, row) != QChar(GoodsRowKind))
            subtotals << singleRows[row];
    QCOMPARE(fullRows(totals), subtotals);

    // The grand total is the plain result's, summed here from the raw lines.
    QVERIFY(split.RecordCount() > 2);
    const int last = split.RecordCount() - 1;
    QCOMPARE(rowKindAt(split, last), QChar(TotalRowKind));
    // Nine measures: quantity, iamt and ramt for receipts, returns and the difference. In each
    // expected row they are the words 1 to 9, word 0 being the code.
    std::array<Decimal, 9> total{};
    for (const QString &row : expectedRows(criteria)) {
        const QStringList values = row.split(u' ');
        for (int m = 0; m < 9; ++m)
            total[size_t(m)] += *Decimal::parse(values[m + 1]);
    }
    // Relies on analysisMeasureFields listing the fields in the order in which expectedRows writes
    // its figures. The grouping plays no part here: every kind and level must end in the same
    // grand total.
    const QStringList measures = analysisMeasureFields();
    for (int m = 0; m < 9; ++m)
        QCOMPARE(testsupport::decimalText(split.FieldByName(measures[m])->valueAt(last)),
                 testsupport::decimalText(QVariant::fromValue(total[size_t(m)])));
}

void TestParallelRun::transactSqlStaysWhole()
{
    TERVALO_REQUIRE_ENGINE(Engine::TransactSql);
    // Its statements make a view of the database; they are run as they stand.
    TDatabase &database = databaseFor(Engine::TransactSql, QStringLiteral("7"));
    // The alias asks for seven parts and sets no minimum of documents, yet one part must come
    // back.
    const AnalysisCriteria criteria = criteriaOf(true, true, 0, Days - 1, std::nullopt);
    QCOMPARE(analysisRangeParts(database.DatabaseName, criteria).size(), 1);
    TQuery result;
    declareAnalysisFields(result, QStringLiteral("Queryhead"));
    runAnalysisQuery(database.DatabaseName, criteria, result);
    QCOMPARE(rowsOf(result), expectedRows(criteria));
}

void TestParallelRun::smallRangesStayWhole()
{
    QFETCH(Engine, engine);
    TERVALO_REQUIRE_ENGINE(engine);
    // The range that other tests split into seven parts; here the missing entries alone keep it in
    // one.
    const AnalysisCriteria criteria = criteriaOf(true, true, 0, Days - 1, std::nullopt);
    // Without a setting: fewer documents than one statement needs to be slower than parts.
    QCOMPARE(analysisRangeParts(databaseFor(engine, QString()).DatabaseName, criteria).size(), 1);
    // One day of documents has nothing to split.
    const QString many = databaseFor(engine, QStringLiteral("7")).DatabaseName;
    QCOMPARE(analysisRangeParts(many, criteriaOf(true, true, 3, 3, std::nullopt)).size(), 1);
    // A first day after the last is no range at all.
    QCOMPARE(analysisRangeParts(many, criteriaOf(true, true, 5, 2, std::nullopt)).size(), 1);
}

void TestParallelRun::cancelReachesEveryPart()
{
    QFETCH(Engine, engine);
    TERVALO_REQUIRE_ENGINE(engine);
    TDatabase &database = databaseFor(engine, QStringLiteral("7"));
    // The canceller and the cancellation live on this function's stack, while the database stays
    // in m_databases for later tests.
    StatementCanceller canceller(database);
    QueryCancellation cancellation(canceller);
    database.setCancellation(&cancellation);
    // Declared after the cancellation and so run before it is destroyed, on every way out of the
    // test, a failed check included. Without it the database would keep a pointer to an object
    // that is gone.
    const auto detach = qScopeGuard([&] { database.setCancellation(nullptr); });

    const QList<AnalysisCriteria> parts = analysisRangeParts(database.DatabaseName, criteriaOf(true, true, 0, Days - 1, std::nullopt));
    QCOMPARE(parts.size(), 7);
    // Atomic because the callbacks count it up on several threads while the cancelling thread
    // reads it.
    std::atomic<int> started{0};
    std::thread canceller_([&] {
        QElapsedTimer waiting;
        waiting.start();
        // Waits until all seven parts have reported, but 20 seconds at most, so this thread ends
        // and can be joined even if a part never starts.
        while (started < parts.size() && waiting.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A part reports just before Open(), so a little more time is given for the statements to
        // reach the engine; the request is meant to meet running statements, not ones about to
        // start.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancellation.request();
    });
    QElapsedTimer clock;
    clock.start();
    bool cancelled = false;
    try {
        runRangeParts(database.DatabaseName, parts, TQuery(), [&](const QString &partDatabase, const AnalysisCriteria &, TQuery &rows) {
            rows.setDatabaseName(partDatabase);
            rows.SQL() << endlessStatement(engine);
            // Counted before Open(), which does not return until the statement ends.
            ++started;
            rows.Open();
        });
    } catch (const EQueryCancelled &) {
        cancelled = true;
    }
    // Joined before the first check: a failing QVERIFY returns from the function, and destroying a
    // thread that is still joinable ends the whole program.
    canceller_.join();
    QVERIFY(cancelled);
    QCOMPARE(started.load(), 7);
    // Every part's statement was stopped on the server, not waited for.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
}

void TestParallelRun::failureOfOnePartEndsAll()
{
    QFETCH(Engine, engine);
    TERVALO_REQUIRE_ENGINE(engine);
    TDatabase &database = databaseFor(engine, QStringLiteral("3"));
    const QList<AnalysisCriteria> parts = analysisRangeParts(database.DatabaseName, criteriaOf(true, false, 0, Days - 1, std::nullopt));
    // The callback below looks at parts[1] and waits for two others, so exactly three parts are
    // needed.
    QCOMPARE(parts.size(), 3);
    std::atomic<int> started{0};
    QElapsedTimer clock;
    clock.start();
    QString message;
    try {
        runRangeParts(database.DatabaseName, parts, TQuery(), [&](const QString &partDatabase, const AnalysisCriteria &part, TQuery &rows) {
            rows.setDatabaseName(partDatabase);
            // The middle part is the one to fail. It waits until the other two have reported and
            // gives them 100 ms more, so the error strikes while their endless statements run.
            // This requires all three parts to run at the same time.
            if (part.firstDay == parts[1].firstDay) {
                // Once the others run.
                while (started < 2)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                rows.SQL() << QStringLiteral("select nosuchcolumn from goods");
            } else {
                ++started;
                rows.SQL() << endlessStatement(engine);
            }
            rows.Open();
        });
    } catch (const EQueryCancelled &) {
        // The other two parts have to be stopped for the test to end, but the caller must receive
        // the error that caused it, not the cancel that followed from it.
        QFAIL("the failure came out as a cancel");
    } catch (const EDatabaseError &error) {
        message = error.message();
    }
    // The unknown column's name in the message proves that the error is that of the middle part.
    QVERIFY2(message.contains(QStringLiteral("nosuchcolumn")), qPrintable(message));
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
}

void TestParallelRun::spreadOverServerAndStandby()
{
    TERVALO_REQUIRE_POSTGRES_AT(testsupport::PostgresTarget::Replica);
    // The fixture's database on the server, replayed on the standby.
    TDatabase &single = databaseFor(Engine::PostgreSqlReplica, QStringLiteral("1"));
    // databaseFor has just made this entry, so it holds a fixture.
    const auto &fixture = m_fixtures[Engine::PostgreSqlReplica];
    auto server = fixture->source(QStringLiteral("x"));
    // Both servers in one data source, the standby first.
    QStringList entries;
    // Everything but the server and port is kept, so the new source opens the same database with
    // the same options.
    for (const QString &entry : std::as_const(server.second))
        if (!entry.startsWith(QStringLiteral("Servername="), Qt::CaseInsensitive)
            && !entry.startsWith(QStringLiteral("Port="), Qt::CaseInsensitive))
            entries << entry;
    const QString host = testsupport::postgresHost();
    // Server names and ports are matched by position, so both lists need two entries. The host is
    // the same twice; the ports tell the standby, first, from the server.
    entries << QStringLiteral("Servername=%1,%1").arg(host)
            << QStringLiteral("Port=%1,%2")
                   .arg(testsupport::postgresPort(testsupport::PostgresTarget::Replica))
                   .arg(testsupport::postgresPort(testsupport::PostgresTarget::Primary))
            << QStringLiteral("Parallel=4") << QStringLiteral("ParallelMinDocuments=0") << QStringLiteral("Spread=Yes");
    // The whole file is replaced, so the aliases made earlier are written again with the new one;
    // connections to them may still be opened later.
    testsupport::writeOdbcIni(m_dir.path(), sources() << qMakePair(QStringLiteral("ParSpread"), entries));
    TDatabase spread;
    ConnectDatabase(&spread, QStringLiteral("ParSpread"), testsupport::serverPassword(Engine::PostgreSql));

    const AnalysisCriteria criteria = criteriaOf(true, true, 0, Days - 1, std::nullopt);
    const QList<AnalysisCriteria> parts = analysisRangeParts(spread.DatabaseName, criteria);
    QCOMPARE(parts.size(), 4);
    // The first and third part on the standby, the second and fourth on the server.
    std::mutex mutex;
    // A multiset, as the answers repeat: what matters is how many parts ran on each server, while
    // the order in which they finish is open.
    std::multiset<QString> where;
    runRangeParts(spread.DatabaseName, parts, TQuery(), [&](const QString &partDatabase, const AnalysisCriteria &, TQuery &rows) {
        rows.setDatabaseName(partDatabase);
        // PostgreSQL answers true on a standby, which replays the server's log all the time, and
        // false on the server itself.
        rows.SQL() << QStringLiteral("select pg_is_in_recovery() as standby");
        rows.Open();
        // Locked only once the rows are there, so the lock guards the shared set without making
        // the statements wait for one another.
        std::lock_guard lock(mutex);
        where.insert(rows.valueAt(0, 0).toString());
    });
    QCOMPARE(where.count(QStringLiteral("true")), size_t(2));
    QCOMPARE(where.count(QStringLiteral("false")), size_t(2));

    TQuery spreadRows;
    // The real analysis over both servers has to match the one made on the standby alone.
    declareAnalysisFields(spreadRows, QStringLiteral("Queryhead"));
    runAnalysisQuery(spread.DatabaseName, criteria, spreadRows);
    TQuery singleRows;
    declareAnalysisFields(singleRows, QStringLiteral("Queryhead"));
    runAnalysisQuery(single.DatabaseName, criteria, singleRows);
    QCOMPARE(rowsOf(spreadRows), expectedRows(criteria));
    QCOMPARE(fullRows(spreadRows), fullRows(singleRows));
}

void TestParallelRun::defaultParts_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("splits");
    // splits tells whether the range is divided by days without a Parallel entry. PostgreSQL is
    // expected to keep it whole here; its division by goods is checked in
    // goodsPartsHoldEveryCodeOnce.
    QTest::newRow("SQLite") << Engine::Sqlite << true;
    QTest::newRow("PostgreSQL") << Engine::PostgreSql << false;
}

void TestParallelRun::defaultParts()
{
    QFETCH(Engine, engine);
    QFETCH(bool, splits);
    TERVALO_REQUIRE_ENGINE(engine);
    const QString name = databaseFor(engine, QStringLiteral("Auto")).DatabaseName;
    const AnalysisCriteria criteria = criteriaOf(true, true, 0, Days - 1, std::nullopt);
    // Bounded by the cores, the days with documents and eight parts per document and goods.
    std::set<QString> documents;
    // Sets, because a document appears once per line and a day once per document. In this fixture
    // 77 documents on 21 days are counted.
    std::set<QDate> days;
    for (const Line &line : fixtureLines())
        if (line.stat != u"0" && line.sdate >= criteria.firstDay && line.sdate <= criteria.lastDay) {
            documents.insert(line.orderno);
            days.insert(line.sdate.date());
        }
    const int goods = 8;
    // With eight goods the last term equals the number of documents, 77 * 8 / 8 = 77. On a machine
    // with eight cores the bound is therefore min(8, 21, 77) = 8.
    const int bound = std::min({QThread::idealThreadCount(), int(days.size()), int(documents.size()) * 8 / goods});
    const qsizetype parts = analysisRangeParts(name, criteria).size();
    // On a single core the bound falls below two, and SQLite too must stay with one statement.
    if (!splits || bound < 2) {
        QCOMPARE(parts, 1);
    } else {
        // Only a range is checked, as the exact number depends on the machine.
        QVERIFY2(parts >= 2 && parts <= bound, qPrintable(QStringLiteral("%1 parts, at most %2").arg(parts).arg(bound)));
    }
    TQuery result;
    declareAnalysisFields(result, QStringLiteral("Queryhead"));
    runAnalysisQuery(name, criteria, result);
    QCOMPARE(rowsOf(result), expectedRows(criteria));
}

void TestParallelRun::mergeOfPartsInAnyOrder_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("merged");
    // "code value" per row; a value "-" is null.
    QTest::newRow("in order") << QStringList{"A 1.5", "C 2"} << QStringList{"B 0.25", "C 0.125"}
                              << QStringList{"A 1.5000", "B 0.2500", "C 2.1250"};
    QTest::newRow("a part out of order") << QStringList{"C 2", "A 1.5"} << QStringList{"B 0.25", "C 0.125"}
                                         << QStringList{"A 1.5000", "B 0.2500", "C 2.1250"};
    // Null plus null stays null and does not turn into zero; a goods found in one part only keeps
    // its value.
    QTest::newRow("nulls and a goods of one part") << QStringList{"A -", "B 3"} << QStringList{"A -", "D -1"}
                                                   << QStringList{"A -", "B 3.0000", "D -1.0000"};
    // Latin-1 beyond ASCII sorts after Z by its code point, not before A as a signed byte.
    QTest::newRow("Latin-1 codes") << QStringList{"Z 1", "\u00e9 2"} << QStringList{"A 1", "\u00e9 1"}
                                   << QStringList{"A 1.0000", "Z 1.0000", "\u00e9 3.0000"};
    QTest::newRow("codes beyond Latin-1") << QStringList{"A 1", "\u5546 2"} << QStringList{"\u00e9 1", "\u5546 1"}
                                          << QStringList{"A 1.0000", "\u00e9 1.0000", "\u5546 3.0000"};
    // No code is shared, as when the parts are divided by goods: the rows are only put one after
    // the other.
    QTest::newRow("parts of their own goods") << QStringList{"A 1", "B 2"} << QStringList{"C 3", "D 4"}
                                              << QStringList{"A 1.0000", "B 2.0000", "C 3.0000", "D 4.0000"};
}

void TestParallelRun::mergeOfPartsInAnyOrder()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, merged);
    std::vector<std::unique_ptr<TQuery>> parts;
    for (const QStringList &rows : {first, second}) {
        auto part = std::make_unique<TQuery>();
        part->addField(QString(), QStringLiteral("incode"), TFieldType::FixedChar, 13);
        part->addField(QString(), QStringLiteral("qty1"), TFieldType::BCD, 32);
        std::vector<QVariantList> values;
        for (const QString &row : rows) {
            const QStringList cells = row.split(u' ');
            // Splitting at the blank means that a code in these tables cannot contain one.
            values.push_back({cells[0], cells[1] == u"-" ? QVariant() : QVariant::fromValue(*Decimal::parse(cells[1]))});
        }
        part->openRows(values);
        parts.push_back(std::move(part));
    }
    // QString's order is that of the code points here: known as such, the merge compares
    // Latin-1 codes as bytes; not known, as texts. Both give the same rows.
    for (const bool codePoints : {false, true}) {
        TQuery result;
        // The flag is the caller's promise that the comparison function follows the code points.
        // It may change how the merge compares, not what it returns.
        const TextOrder order{[](const QString &a, const QString &b) { return a < b; }, codePoints};
        mergeRangeParts(parts, {QStringLiteral("incode")}, {QStringLiteral("qty1")}, order, result);
        QStringList rows;
        for (int row = 0; row < result.RecordCount(); ++row) {
            const QVariant value = result.valueAt(row, 1);
            // Brought to four decimals, so the expected texts do not depend on the scale a sum
            // happens to have.
            rows << result.valueAt(row, 0).toString() + u' '
                    + (value.isNull() ? QStringLiteral("-") : value.value<Decimal>().rescaled(4).toString());
        }
        QCOMPARE(rows, merged);
    }
}

// Many rows of several parts are merged in runs of codes, each on a thread of its own: the runs'
// edges must neither lose nor split a goods that several parts have.
void TestParallelRun::mergeOfManyRowsOnSeveralThreads()
{
    // The four parts have 90007, 45004, 30003 and 22502 rows, 187516 together. The first part has
    // every code, so 90007 rows must remain.
    constexpr int Codes = 90007; // cuts at codes some parts lack
    std::map<QString, Decimal> expected;
    std::vector<std::unique_ptr<TQuery>> parts;
    for (int p = 0; p < 4; ++p) {
        auto part = std::make_unique<TQuery>();
        part->addField(QString(), QStringLiteral("incode"), TFieldType::String, 13);
        part->addField(QString(), QStringLiteral("qty1"), TFieldType::BCD, 32);
        std::vector<QVariantList> values;
        // Part p has every (p + 1)th code: code 0 in all four, others in one to three.
        for (int i = 0; i < Codes; i += p + 1) {
            // Filled with zeros to six digits, so the order as text equals the order of the
            // numbers, and each part is sorted from the start.
            const QString code = QStringLiteral("G%1").arg(i, 6, 10, QChar(u'0'));
            // Adding p makes the parts' values for one code differ, so a row that is lost or taken
            // twice shows in the sum. Code 12 is in every part: 3.00 + 3.01 + 3.02 + 3.03 = 12.06.
            const Decimal value(qint64(i % 1000) * 25 + p, 2);
            values.push_back({code, QVariant::fromValue(value)});
            expected[code] += value;
        }
        part->openRows(values);
        parts.push_back(std::move(part));
    }
    TQuery result;
    mergeRangeParts(parts, {QStringLiteral("incode")}, {QStringLiteral("qty1")},
                    TextOrder{[](const QString &a, const QString &b) { return a < b; }, true}, result);
    // Checked first, so the loop below does not ask for a row beyond the result.
    QCOMPARE(result.RecordCount(), int(expected.size()));
    int row = 0;
    // The map is sorted by the same QString order that the merge was given, so both can be walked
    // in step.
    for (const auto &[code, sum] : expected) {
        if (result.valueAt(row, 0).toString() != code || result.valueAt(row, 1).value<Decimal>() != sum)
            QFAIL(qPrintable(QStringLiteral("row %1: %2 %3, expected %4 %5")
                                 .arg(row)
                                 .arg(result.valueAt(row, 0).toString(), result.valueAt(row, 1).value<Decimal>().toString(),
                                      code, sum.toString())));
        ++row;
    }
}

// Two keys compare one after the other: "A"+"BC" and "AB"+"C" are different rows, and the
// second key orders the rows of one group.
void TestParallelRun::mergeByGroupAndGoods()
{
    // The quantities are powers of two, so each sum tells which rows went into it: 9 is 1 + 8 for
    // "A B2", 36 is 4 + 32 for "AB C". Joined without a boundary, "A BC" and "AB C" would fall
    // together.
    const QList<QStringList> partsRows{{"A B2 1", "A C0 2", "AB C 4"}, {"A B2 8", "A BC 16", "AB C 32", "B A 64"}};
    std::vector<std::unique_ptr<TQuery>> parts;
    for (const QStringList &rows : partsRows) {
        auto part = std::make_unique<TQuery>();
        part->addField(QString(), QStringLiteral("groupcode"), TFieldType::String, 10);
        part->addField(QString(), QStringLiteral("incode"), TFieldType::String, 13);
        part->addField(QString(), QStringLiteral("qty1"), TFieldType::BCD, 32);
        std::vector<QVariantList> values;
        for (const QString &row : rows) {
            const QStringList cells = row.split(u' ');
            values.push_back({cells[0], cells[1], QVariant::fromValue(*Decimal::parse(cells[2]))});
        }
        part->openRows(values);
        parts.push_back(std::move(part));
    }
    // Run once with each way of comparing, since the boundary between the two keys has to hold in
    // both.
    for (const bool codePoints : {false, true}) {
        TQuery result;
        mergeRangeParts(parts, {QStringLiteral("groupcode"), QStringLiteral("incode")}, {QStringLiteral("qty1")},
                        TextOrder{[](const QString &a, const QString &b) { return a < b; }, codePoints}, result);
        QStringList rows;
        for (int row = 0; row < result.RecordCount(); ++row)
            rows << result.valueAt(row, 0).toString() + u' ' + result.valueAt(row, 1).toString() + u' '
                    + result.valueAt(row, 2).value<Decimal>().toString();
        // Within group A the second key decides: B2 comes before BC because the digit 2 sorts
        // before the letter C, and C0 follows both.
        QCOMPARE(rows, (QStringList{"A B2 9", "A BC 16", "A C0 2", "AB C 36", "B A 64"}));
    }
}

// A QCoreApplication is enough, as nothing here opens a window.
QTEST_GUILESS_MAIN(TestParallelRun)
#include "tst_parallelrun.moc"
