// The cross table on the small fixture of receipts and returns, on every engine, against
// the same table worked out here by plain code from the raw rows of the host's tables.
#include "QueryFixture.h"

#include "db/Decimal.h"
#include "db/SqlDialect.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "report/PivotRun.h"
#include "report/PivotStatements.h"
#include "support/TestSupport.h"

#include <QTest>

#include <map>
#include <set>

namespace {

// Both describe overloads write their amounts through here, so the two sides of a comparison share
// one text form.
QString number(const Decimal &value) { return testsupport::decimalText(QVariant::fromValue(value)); }

// A value of a raw row: SQLite hands its numerics over as doubles.
Decimal decimalOf(const QVariant &value)
{
    // A null amount counts as zero, so adding the quantity and the gift quantity still works when
    // one of them was never filled in.
    if (value.isNull())
        return Decimal();
    // Converting each value before any adding keeps the sums out of floating point, where 0.1 +
    // 0.2 is not exactly 0.3.
    if (value.typeId() == QMetaType::Double)
        return Decimal::fromDouble(value.toDouble(), 4);
    return Decimal::fromVariant(value);
}

// Engines may hand a day back as a real date-time or as text; both end up as a QDateTime, so
// countedLines can compare and format them alike.
QDateTime dayTimeOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    // Nineteen characters reach exactly to the seconds, so "2026-03-05 08:30:00.000" is read
    // without its fraction. Text in another layout gives an invalid QDateTime.
    return QDateTime::fromString(value.toString().left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// One item line joined with the day, supplier and department of its document. The amounts stay as
// the tables hold them: a return is not negated here, measureOf applies the sign.
struct RawLine {
    int kind; // 1 receipt, 2 return
    QDateTime day;
    QString supplier, department, goods;
    Decimal qty, iamt, ramt; // the received quantity includes gifts
};

using Rows = std::vector<QVariantList>;

// Copies the result out by column position, so the rows outlive the local query. The columns
// argument must match the select list of the statement. No order is asked for, so callers must not
// rely on one.
Rows readTable(const QString &database, const QString &statement, int columns)
{
    TQuery query;
    query.setDatabaseName(database);
    query.SQL() << statement;
    query.Open();
    Rows rows;
    for (int r = 0; r < query.RecordCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < columns; ++c)
            row << query.valueAt(r, c);
        rows.push_back(row);
    }
    return rows;
}

// The lines that count under the criteria: a document that is not void, of a day between
// the two midnights, of a goods that the goods table has.
std::vector<RawLine> countedLines(const QString &database, const AnalysisCriteria &criteria)
{
    // Codes are trimmed both when stored and when looked up, since a fixed-width column may come
    // back padded with blanks and would then match nothing.
    std::set<QString> goods;
    for (const QVariantList &row : readTable(database, QStringLiteral("select incode from goods"), 1))
        goods.insert(row[0].toString().trimmed());
    std::vector<RawLine> lines;
    // Receipts and returns lie in separate pairs of tables with the same layout, so one loop body
    // serves both. A kind that the criteria leave out is not read at all.
    for (const int kind : {1, 2}) {
        if ((kind == 1 && !criteria.purchases) || (kind == 2 && !criteria.returns))
            continue;
        // The item table's name is the header table's name with "item" behind it, so this one
        // string selects both.
        const QString head = kind == 1 ? QStringLiteral("sptoxs") : QStringLiteral("spTuiHuo");
        std::map<QString, QVariantList> headers;
        for (const QVariantList &row :
             readTable(database, QStringLiteral("select orderno, sdate, stat, grpno, custno from ") + head, 5))
            headers[row[0].toString().trimmed()] = row;
        // For returns a constant 0 takes the place of the gift column. That keeps six columns in
        // the same positions for both kinds, and the sum of quantity and gift below needs no
        // special case.
        const QString gift = kind == 1 ? QStringLiteral("giftqty") : QStringLiteral("0");
        for (const QVariantList &row : readTable(
                 database, QStringLiteral("select orderno, incode, qty, %1, iamt, ramt from %2item").arg(gift, head), 6)) {
            // at() throws when an item line has no header, so the fixture must hold a document for
            // each of its item lines.
            const QVariantList &header = headers.at(row[0].toString().trimmed());
            const QDateTime day = dayTimeOf(header[1]);
            // Both bounds are inclusive: a document stamped exactly at lastDay counts, one a
            // second later does not. Status "0" marks the void document.
            if (header[2].toString().trimmed() == u"0" || day < criteria.firstDay || day > criteria.lastDay)
                continue;
            // A line whose goods code is not in the goods table is dropped, whatever its document
            // says.
            if (!goods.count(row[1].toString().trimmed()))
                continue;
            // The header positions follow the select above: 1 is the day, 3 the department, 4 the
            // supplier. The values must stand in the order of RawLine's fields, as the struct is
            // filled by position.
            lines.push_back({kind, day, header[4].toString().trimmed(), header[3].toString().trimmed(),
                             row[1].toString().trimmed(), decimalOf(row[2]) + decimalOf(row[3]), decimalOf(row[4]),
                             decimalOf(row[5])});
        }
    }
    return lines;
}

// The table as lines "row: key=value ... | total", the total row last as "合计: ...".
QStringList describe(const std::map<QString, std::map<QString, Decimal>> &cells)
{
    QStringList text;
    std::map<QString, Decimal> columnTotals;
    Decimal grand;
    for (const auto &[row, columns] : cells) {
        QString line = row + u':';
        Decimal total;
        for (const auto &[column, value] : columns) {
            line += u' ' + column + u'=' + number(value);
            total += value;
            columnTotals[column] += value;
        }
        text << line + QStringLiteral(" | ") + number(total);
        // The grand total is summed from the row totals, while the column totals are gathered cell
        // by cell in the loop above.
        grand += total;
    }
    QString last = QStringLiteral("合计:");
    for (const auto &[column, value] : columnTotals)
        last += u' ' + column + u'=' + number(value);
    text << last + QStringLiteral(" | ") + number(grand);
    return text;
}

// Writes the totals that the table itself carries instead of adding up its cells, so a wrong total
// in the table shows up in the comparison.
QStringList describe(const PivotTable &table)
{
    QStringList text;
    for (const PivotRow &row : table.rows) {
        QString line = row.code + u':';
        // An empty cell is left out, a cell holding zero is written as "=0". This keeps "no lines
        // here" apart from "lines that cancel out". Each row needs one cell slot per column.
        for (size_t c = 0; c < table.columns.size(); ++c)
            if (row.cells[c])
                line += u' ' + table.columns[c].code + u'=' + number(*row.cells[c]);
        text << line + QStringLiteral(" | ") + number(row.total);
    }
    QString last = QStringLiteral("合计:");
    for (size_t c = 0; c < table.columns.size(); ++c)
        last += u' ' + table.columns[c].code + u'=' + number(table.columnTotals[c]);
    text << last + QStringLiteral(" | ") + number(table.grandTotal);
    return text;
}

// What one line adds to its cell. A receipt of 5 pieces gives 5 for qty1, 0 for qty2 and 5 for
// qty3; a return of 5 gives 0, 5 and -5. The zero matters too: the caller still creates the cell,
// so the line's row and column appear in the expected table.
Decimal measureOf(const RawLine &line, const QString &measure)
{
    const bool received = line.kind == 1;
    const auto net = [&](const Decimal &value) { return received ? value : -value; };
    if (measure == u"qty1")
        return received ? line.qty : Decimal();
    if (measure == u"iamt1")
        return received ? line.iamt : Decimal();
    if (measure == u"qty2")
        return received ? Decimal() : line.qty;
    if (measure == u"iamt2")
        return received ? Decimal() : line.iamt;
    if (measure == u"qty3")
        return net(line.qty);
    if (measure == u"iamt3")
        return net(line.iamt);
    if (measure == u"ramt3")
        return net(line.ramt);
    // Both parts carry the sign of the kind. A return with ramt 12 and iamt 10 gives -12 - (-10) =
    // -2, taking back what the receipt had added.
    if (measure == u"cha")
        return net(line.ramt) - net(line.iamt);
    // qFatal ends the program, so no value is returned here. A measure used in the test data needs
    // its own branch above first.
    qFatal("measure not covered here");
}

// Receipts are switched on in either case; the parameter only decides whether returns join them.
AnalysisCriteria march(bool returns)
{
    AnalysisCriteria criteria;
    criteria.purchases = true;
    criteria.returns = returns;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0), Qt::UTC);
    return criteria;
}

} // namespace

Q_DECLARE_METATYPE(AnalysisCriteria)

class TestPivotQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void againstRawRows_data();
    void againstRawRows();
    void keyedByTables_data();
    void keyedByTables();
    void periodKeys_data();
    void periodKeys();
    void axesText_data();
    void axesText();
    void dataSetHasTheTotalRowLast();
    void tooManyColumnsAsksForCoarserOnes();

private:
    // Switches the shared fixture to the engine and returns true, or returns false and leaves the
    // fixture as it was when the engine is not available.
    bool useEngine(int engine);
    // Filled once per engine in initTestCase and then shared by the tests, so a test selects its
    // engine before it reads.
    QueryFixture m_fixture;
};

void TestPivotQuery::initTestCase()
{
    // prepare runs for each engine, and its failure is tolerated except for SQLite. SQLite must
    // therefore work on any machine, while tests on another engine check its availability through
    // useEngine.
    for (const Engine engine : testsupport::allEngines())
        QVERIFY(m_fixture.prepare(engine) || engine != Engine::Sqlite);
}

bool TestPivotQuery::useEngine(int engine)
{
    if (!testsupport::engineAvailable(Engine(engine)))
        return false;
    m_fixture.use(Engine(engine));
    return true;
}

void TestPivotQuery::againstRawRows_data()
{
    // The engine travels as an int and is cast back in the test, so the enum needs no metatype for
    // QFETCH.
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("axes");
    QTest::addColumn<QString>("measure");
    QTest::addColumn<bool>("returns");
    // The engine name goes into each row's name, so a failure tells which engine gave the wrong
    // table. The axes are written as "rows,columns", and QTest stores the plain literals as
    // QString.
    for (const Engine engine : testsupport::allEngines()) {
        const QString name = testsupport::engineName(engine);
        QTest::newRow(qPrintable(name + QStringLiteral(" goods x day, iamt3"))) << int(engine) << "goods,day" << "iamt3" << true;
        QTest::newRow(qPrintable(name + QStringLiteral(" supplier x day, qty3"))) << int(engine) << "supplier,day" << "qty3" << true;
        QTest::newRow(qPrintable(name + QStringLiteral(" supplier x day, receipts, iamt1"))) << int(engine) << "supplier,day" << "iamt1" << false;
        QTest::newRow(qPrintable(name + QStringLiteral(" goods x kind, cha"))) << int(engine) << "goods,kind" << "cha" << true;
        QTest::newRow(qPrintable(name + QStringLiteral(" goods x supplier, ramt3"))) << int(engine) << "goods,supplier" << "ramt3" << true;
        QTest::newRow(qPrintable(name + QStringLiteral(" supplier x month, qty2"))) << int(engine) << "supplier,month" << "qty2" << true;
    }
}

// Cell by cell, with the row totals, the column totals and the grand total.
void TestPivotQuery::againstRawRows()
{
    QFETCH(int, engine);
    QFETCH(QString, axes);
    QFETCH(QString, measure);
    QFETCH(bool, returns);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    const QString database = m_fixture.databaseName(Engine(engine));
    PivotShape shape;
    // The part before the comma is the row axis, the part after it the column axis; both are
    // parsed into the same shape.
    QVERIFY(parsePivotRows(axes.section(u',', 0, 0), shape));
    QVERIFY(parsePivotColumns(axes.section(u',', 1, 1), shape));
    shape.measure = measure;
    const AnalysisCriteria criteria = march(returns);

    std::map<QString, std::map<QString, Decimal>> expected;
    for (const RawLine &line : countedLines(database, criteria)) {
        // Only goods and supplier are told apart. Another row axis in the test data would be filed
        // under the supplier, so it needs its own case here first.
        const QString row = shape.rows == PivotRows::Goods ? line.goods : line.supplier;
        QString column;
        switch (shape.columns) {
        case PivotColumns::Day:
            column = line.day.toString(QStringLiteral("yyyy-MM-dd"));
            break;
        case PivotColumns::Month:
            column = line.day.toString(QStringLiteral("yyyy-MM"));
            break;
        case PivotColumns::Kind:
            column = QString::number(line.kind);
            break;
        // The remaining column axis in the test data is the supplier. Week, quarter and the
        // table-keyed axes would also land here and are covered by the other tests.
        default:
            column = line.supplier;
        }
        // The first line of a cell creates it at zero and the later ones add to it, so a cell
        // exists as soon as one line falls into it.
        expected[row][column] += measureOf(line, measure);
    }
    // Without this check, two empty tables would compare equal and the test would pass without
    // having tested anything.
    QVERIFY(expected.size() >= 3);
    const PivotTable table = runPivotQuery(database, criteria, shape, {2, 4});
    QCOMPARE(describe(table), describe(expected));
}

void TestPivotQuery::keyedByTables_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("axes");
    QTest::addColumn<QStringList>("rows");
    // By hand from the fixture: March, receipts and returns, iamt3. Department level 2 files
    // a document of a level 1 department under its own; the goods of category 03 and the
    // hostile one (category 9') stand under their own first level.
    for (const Engine engine : testsupport::allEngines()) {
        // Both cases cut the same lines differently, so they share the grand total 161.6.
        // Departments 01, 0101 and 012 of the second table, 78 + 70.5 + 8, make up the 156.5 under
        // department 01 in the first.
        const QString name = testsupport::engineName(engine);
        QTest::newRow(qPrintable(name + QStringLiteral(" category:1 x dept:1")))
            << int(engine) << "category:1,dept:1"
            << QStringList{QStringLiteral("01 食品类: 01=150.5 ") + QueryFixture::HostileDepartment + QStringLiteral("=3 | 153.5"),
                           QStringLiteral("02 日用类: 01=6 02=1 | 7"), QStringLiteral("03 : 02=0 | 0"),
                           QStringLiteral("9' : 02=1.1 | 1.1"),
                           QStringLiteral("合计: 01=156.5 02=2.1 ") + QueryFixture::HostileDepartment + QStringLiteral("=3 | 161.6")};
        QTest::newRow(qPrintable(name + QStringLiteral(" dept:2 x category:2")))
            << int(engine) << "dept:2,category:2"
            << QStringList{QStringLiteral("01 食品: 0101=80 0102=0 02=-2 | 78"),
                           QStringLiteral("0101 水果: 01=20.5 0101=50 | 70.5"), QStringLiteral("012 干货: 02=8 | 8"),
                           QStringLiteral("02 日用: 0201=1 03=0 ") + QueryFixture::HostileCategory + QStringLiteral("=1.1 | 2.1"),
                           QueryFixture::HostileDepartment + QStringLiteral(" 引号: 0102=3 | 3"),
                           QStringLiteral("合计: 01=20.5 0101=130 0102=3 02=6 0201=1 03=0 ") + QueryFixture::HostileCategory
                               + QStringLiteral("=1.1 | 161.6")};
    }
}

// Keys that are levels of the category structure and of the department tree, with their
// names from ssort and dept.
void TestPivotQuery::keyedByTables()
{
    QFETCH(int, engine);
    QFETCH(QString, axes);
    QFETCH(QStringList, rows);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    // The measure is not set, so the shape's default applies; the expected figures are iamt3.
    PivotShape shape;
    QVERIFY(parsePivotRows(axes.section(u',', 0, 0), shape));
    QVERIFY(parsePivotColumns(axes.section(u',', 1, 1), shape));
    const PivotTable table = runPivotQuery(m_fixture.databaseName(Engine(engine)), march(true), shape, {2, 4});
    QStringList text = describe(table);
    // describe writes codes only, so the name is put in behind each row code. The loop stops
    // before the last line, the total, which has no entry in table.rows. Columns are written with
    // "=", so code plus colon matches only at the head of the line.
    for (qsizetype r = 0; r + 1 < text.size(); ++r)
        text[r].replace(table.rows[size_t(r)].code + u':',
                        table.rows[size_t(r)].code + u' ' + table.rows[size_t(r)].name + u':');
    QCOMPARE(text, rows);
}

void TestPivotQuery::periodKeys_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QStringList>("keys"); // day, week, month, quarter, year
    // An ISO week belongs to the year of its Thursday. Monday 2024-12-30 has its Thursday on
    // 2025-01-02, hence 2025-W01 beside month 2024-12; Sunday 2021-01-03 has its on 2020-12-31,
    // hence 2020-W53 beside 2021-01.
    const struct {
        const char *name;
        QDateTime moment;
        QStringList keys;
    } cases[] = {
        {"a Monday that opens week 1 of the next year", QDateTime(QDate(2024, 12, 30), QTime(10, 5)),
         {"2024-12-30", "2025-W01", "2024-12", "2024-Q4", "2024"}},
        {"a Sunday that ends week 53 of the year before", QDateTime(QDate(2021, 1, 3), QTime(23, 59, 59)),
         {"2021-01-03", "2020-W53", "2021-01", "2021-Q1", "2021"}},
        {"a Thursday mid-year", QDateTime(QDate(2026, 12, 17), QTime(0, 0)),
         {"2026-12-17", "2026-W51", "2026-12", "2026-Q4", "2026"}},
        {"the first of April", QDateTime(QDate(2026, 4, 1), QTime(8, 0)),
         {"2026-04-01", "2026-W14", "2026-04", "2026-Q2", "2026"}},
    };
    for (const Engine engine : testsupport::allEngines())
        for (const auto &c : cases)
            QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": ") + QLatin1String(c.name)))
                << int(engine) << c.moment << c.keys;
}

// The period keys as each engine works them out from a day-and-time of its own type.
void TestPivotQuery::periodKeys()
{
    QFETCH(int, engine);
    QFETCH(QDateTime, moment);
    QFETCH(QStringList, keys);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TQuery query;
    query.setDatabaseName(m_fixture.databaseName(Engine(engine)));
    // The dialect belongs to the query's database, so the database name has to be set before this.
    const SqlDialect &dialect = query.Dialect();
    QString value = dialect.dateTimeConstant(moment);
    // In Transact-SQL a quoted constant is a character string; the conversion gives the period
    // functions a real datetime to work on.
    if (dialect.kind() == SqlDialect::Kind::TransactSql)
        value = QStringLiteral("convert(datetime,") + value + u')';
    QStringList columns;
    int i = 0;
    // The order must be that of the keys in the test data, since the results are compared by
    // position. The columns are named k0 to k4, one for each of the five values read below.
    for (const auto period : {SqlDialect::Period::Day, SqlDialect::Period::Week, SqlDialect::Period::Month,
                              SqlDialect::Period::Quarter, SqlDialect::Period::Year})
        columns << dialect.periodKey(value, period) + QStringLiteral(" as k") + QString::number(i++);
    query.SQL() << QStringLiteral("select ") + columns.join(u',');
    query.Open();
    QStringList got;
    for (int c = 0; c < 5; ++c)
        got << query.valueAt(0, c).toString().trimmed();
    QCOMPARE(got, keys);
}

void TestPivotQuery::axesText_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<bool>("valid");
    // The normal form of the axes: blanks gone, lower case, the level written out. It is left
    // empty for the invalid rows, where it is not compared.
    QTest::addColumn<QString>("written");
    QTest::newRow("goods by day") << "goods" << "day" << true << "goods,day";
    QTest::newRow("levels") << "category:2" << "dept:3" << true << "category:2,dept:3";
    QTest::newRow("level 1 by default") << "dept" << "category" << true << "dept:1,category:1";
    QTest::newRow("blanks and case") << " Supplier " << "KIND" << true << "supplier,kind";
    QTest::newRow("a period as rows") << "day" << "goods" << false << "";
    QTest::newRow("a level where none counts") << "supplier:2" << "week" << false << "";
    QTest::newRow("level zero") << "category:0" << "month" << false << "";
    QTest::newRow("no level after the colon") << "dept:" << "year" << false << "";
}

void TestPivotQuery::axesText()
{
    QFETCH(QString, rows);
    QFETCH(QString, columns);
    QFETCH(bool, valid);
    QFETCH(QString, written);
    PivotShape shape;
    // The columns are parsed only if the rows were accepted, so valid means that both parts were
    // read.
    const bool read = parsePivotRows(rows, shape) && parsePivotColumns(columns, shape);
    QCOMPARE(read, valid);
    if (valid)
        QCOMPARE(pivotRowsText(shape) + u',' + pivotColumnsText(shape), written);
}

// The dataset a grid shows: the row keys, then the total row; cells without lines empty.
void TestPivotQuery::dataSetHasTheTotalRowLast()
{
    // initTestCase insists on SQLite, so no availability check is needed here.
    m_fixture.use(Engine::Sqlite);
    PivotShape shape;
    shape.rows = PivotRows::Supplier;
    shape.columns = PivotColumns::Kind;
    const PivotTable table = runPivotQuery(m_fixture.databaseName(Engine::Sqlite), march(true), shape, {2, 4});
    TQuery dataSet;
    // The object names of the fields start with this name; the check below expects qryPivotc1 for
    // the field c1.
    dataSet.setObjectName(QStringLiteral("qryPivot"));
    openPivotDataSet(table, dataSet);
    QStringList rows;
    for (int r = 0; r < dataSet.RecordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < dataSet.FieldCount(); ++f) {
            const QVariant value = dataSet.valueAt(r, f);
            // A null cell becomes "-" to set it apart from zero: the hostile supplier has no
            // returns and shows "-", while those of S2 come to 0. Fields 0 to 2 are the row mark,
            // code and name; the amounts start at 3.
            cells << (value.isNull() ? QStringLiteral("-")
                      : f >= 3       ? testsupport::decimalText(value)
                                     : value.toString());
        }
        rows << cells.join(u' ');
    }
    // The outer parentheses keep the commas of the list from splitting the macro's arguments. The
    // total row has an empty name, hence its two blanks, and adds up as 3 + 108 + 72.6 = 183.6.
    QCOMPARE(rows, (QStringList{QStringLiteral("G ") + QueryFixture::HostileSupplier + QStringLiteral(" 丙 3 - 3"),
                                QStringLiteral("G S1 甲 108 -22 86"), QStringLiteral("G S2 乙 72.6 0 72.6"),
                                QStringLiteral("T 合计  183.6 -22 161.6")}));
    QCOMPARE(dataSet.FieldByName(QStringLiteral("c1"))->objectName(), QStringLiteral("qryPivotc1"));
    QCOMPARE(table.columns[0].title, QStringLiteral("进货"));
    QCOMPARE(table.columns[1].title, QStringLiteral("退货"));
}

void TestPivotQuery::tooManyColumnsAsksForCoarserOnes()
{
    // Builds the query result by hand, so the limit can be tested without a database holding that
    // many days.
    TQuery rows;
    rows.addField(QString(), QStringLiteral("rowcode"), TFieldType::String, 10);
    rows.addField(QString(), QStringLiteral("rowname"), TFieldType::String, 10);
    rows.addField(QString(), QStringLiteral("colcode"), TFieldType::String, 10);
    rows.addField(QString(), QStringLiteral("colname"), TFieldType::String, 10);
    rows.addField(QString(), QStringLiteral("value"), TFieldType::BCD, 32);
    std::vector<QVariantList> values;
    const QDate first(2025, 1, 1);
    // Counting from 0 up to and including the limit gives one key too many: with a limit of 400
    // that is 401 days, each a column of its own in the single row G001.
    for (int day = 0; day <= PivotColumnLimit; ++day) {
        const QString key = first.addDays(day).toString(Qt::ISODate);
        values.push_back({QStringLiteral("G001"), QStringLiteral("x"), key, key, QVariant::fromValue(Decimal::fromInteger(1))});
    }
    PivotShape shape;
    shape.columns = PivotColumns::Day;
    rows.openRows(values);
    // QFAIL leaves the test function, so the test goes on only if the error was thrown. The
    // message must name the limit and suggest grouping by month.
    try {
        pivotTableOf(shape, rows);
        QFAIL("no error past the limit");
    } catch (const EPivotTooWide &error) {
        QVERIFY2(error.message().contains(QStringLiteral("超过400列")), qPrintable(error.message()));
        QVERIFY(error.message().contains(QStringLiteral("按月")));
    }
    // One column fewer is exactly the limit, which must still be accepted. The dataset is opened
    // again to take in the shortened list.
    values.pop_back();
    rows.openRows(values);
    QCOMPARE(int(pivotTableOf(shape, rows).columns.size()), PivotColumnLimit);
}

// The guiless main runs without a window system. The moc include is needed because the Q_OBJECT
// class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestPivotQuery)
#include "tst_pivotquery.moc"
