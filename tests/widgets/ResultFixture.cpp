/*
 * Builds a result whose figures all follow from the row number, so a test can compute the cells
 * and sums it expects. The constructor fills the SQLite file through a direct connection, closes
 * it and then connects the plug-in database to the same file. ResultGrid reads through the plug-in
 * database's name, so a ResultFixture must exist before a ResultGrid is made and should outlive
 * it.
 */
#include "ResultFixture.h"

#include "host/HostSchema.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "app/PluginContext.h"
#include "support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

ResultFixture::ResultFixture(int rows, const QString &alias)
{
    // The alias names both the file and the data source. As unixODBC keeps what it read of
    // odbc.ini for the process, a second fixture in the same program needs a different alias.
    const QString file = m_dir.filePath(alias + QStringLiteral(".db"));
    {
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("printfixture"), file);
        QSqlQuery q(db);
        QStringList statements = hostSchemaStatements();
        statements << QStringLiteral("insert into Important (shopno, Mprecision, Nprecision) values ('01', 2, 0)")
                   << QStringLiteral("insert into dept (code, describ, dtype, dclass) values ('01', '百货部', '0', 1)")
                   << QStringLiteral("create table result (incode varchar(13), barcode varchar(30), fname varchar(30),"
                                     " specs varchar(12), unit varchar(6), qty1 numeric(19,4), iamt1 numeric(19,4),"
                                     " ramt1 numeric(19,4), qty2 numeric(19,4), iamt2 numeric(19,4), ramt2 numeric(19,4),"
                                     " qty3 numeric(19,4), iamt3 numeric(19,4), ramt3 numeric(19,4))");
        // The schema statements come first, since the inserts after them need its tables. A
        // failure ends the program: a QVERIFY would only return from the function it stands in,
        // and the test would go on with a half-built fixture.
        for (const QString &statement : statements)
            if (!q.exec(statement))
                qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        db.transaction();
        q.prepare(QStringLiteral("insert into result values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (int i = 1; i <= rows; ++i) {
            // Cycles through 1, 2, 0 and never exceeds i, so the third group, first minus second,
            // is never negative. Row 5 has 5, 6.25, 7.50, then 2, 2.50, 3.00, then 3, 3.75, 4.50.
            const int returned = i % 3;
            q.addBindValue(incode(i));
            q.addBindValue(QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')));
            q.addBindValue(fname(i));
            q.addBindValue(QStringLiteral("500g"));
            q.addBindValue(QStringLiteral("袋"));
            q.addBindValue(i);
            q.addBindValue(iamt1(i).toString());
            q.addBindValue(ramt1(i).toString());
            q.addBindValue(returned);
            // Plain doubles do here, because small multiples of 1.25 and 1.5 are exact in binary.
            q.addBindValue(returned * 1.25);
            q.addBindValue(returned * 1.5);
            q.addBindValue(i - returned);
            q.addBindValue((i - returned) * 1.25);
            q.addBindValue((i - returned) * 1.5);
            if (!q.exec())
                qFatal("insert: %s", qPrintable(q.lastError().text()));
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("printfixture"));
    m_database = testsupport::connectPluginDatabase(m_dir.path(), alias, file);
}

ResultFixture::~ResultFixture()
{
    // Unregistered first, so that the plug-in is never left with a pointer to a destroyed
    // database.
    setPluginDatabaseForTests(nullptr);
    m_database.reset();
}

QString ResultFixture::resultStatement()
{
    // The order by incode returns the rows in the order of their numbers, because incode() pads
    // them to five digits; this holds up to row 99999.
    return QStringLiteral("select incode, barcode, fname, specs, unit, qty1, iamt1, ramt1, qty2, iamt2, ramt2,"
                          " qty3, iamt3, ramt3 from result order by incode");
}

QString ResultFixture::incode(int row) { return QStringLiteral("G%1").arg(row, 5, 10, QLatin1Char('0')); }
QString ResultFixture::fname(int row) { return QStringLiteral("商品%1").arg(row, 5, 10, QLatin1Char('0')); }
// The row is widened to Mantissa before multiplying, and the second argument is the number of
// decimals: row 5 gives 625 with 2 decimals, 6.25, and ramt1 gives 75 with 1 decimal, 7.5.
Decimal ResultFixture::iamt1(int row) { return Decimal(Decimal::Mantissa(row) * 125, 2); }
Decimal ResultFixture::ramt1(int row) { return Decimal(Decimal::Mantissa(row) * 15, 1); }
// Uses 1 + 2 + ... + n = n(n + 1) / 2. The product of two neighbouring numbers is even, so the
// integer division loses nothing. A count of 4 gives 10 * 125 = 1250, which is 12.50; a count of 0
// gives zero.
Decimal ResultFixture::iamt1Sum(int count) { return Decimal(Decimal::Mantissa(count) * (count + 1) / 2 * 125, 2); }
Decimal ResultFixture::ramt1Sum(int count) { return Decimal(Decimal::Mantissa(count) * (count + 1) / 2 * 15, 1); }

void ResultFixture::declareFields(TQuery &query)
{
    for (const char *name : {"incode", "barcode", "fname", "specs", "unit"})
        query.addField(QStringLiteral("Queryhead") + QLatin1String(name), QLatin1String(name), TFieldType::FixedChar, 30);
    for (const char *name : {"qty1", "iamt1", "ramt1", "qty2", "iamt2", "ramt2", "qty3", "iamt3", "ramt3"}) {
        TField *field = query.addField(QStringLiteral("Queryhead") + QLatin1String(name), QLatin1String(name),
                                       TFieldType::BCD, 32);
        // Names beginning with q are the quantities, shown without decimals; the amounts get two.
        field->setDisplayFormat(name[0] == 'q' ? QStringLiteral("0") : QStringLiteral("0.00"));
    }
    // cha is not selected by resultStatement(); the OnCalcFields handler below fills it for a row
    // as ramt3 minus iamt3, in doubles. Row 5 gives 4.50 - 3.75 = 0.75.
    TField *cha = query.addField(QStringLiteral("Queryheadcha"), QStringLiteral("cha"), TFieldType::Float, 0, true);
    cha->setDisplayFormat(QStringLiteral("0.00"));
    query.OnCalcFields = [](TQuery &q) {
        q.FieldByName(QStringLiteral("cha"))
            ->setValue(q.FieldByName(QStringLiteral("ramt3"))->AsFloat() - q.FieldByName(QStringLiteral("iamt3"))->AsFloat());
    };
}

// The bar in a title parts the upper level from the lower, and neighbours with the same upper text
// share one top cell. Amounts and the margin have a sum footer, quantities have none.
std::vector<DBGridEh::Column> ResultFixture::columns()
{
    using F = DBGridEh::FooterValueType;
    return {
        {QStringLiteral("incode"), QStringLiteral("商品编码"), 77, F::None},
        {QStringLiteral("barcode"), QStringLiteral("条码"), 85, F::None},
        {QStringLiteral("fname"), QStringLiteral("商品名称"), 173, F::None},
        {QStringLiteral("specs"), QStringLiteral("规格"), 46, F::None},
        {QStringLiteral("unit"), QStringLiteral("单位"), 37, F::None},
        {QStringLiteral("qty1"), QStringLiteral("进货|数量"), 50, F::None},
        {QStringLiteral("iamt1"), QStringLiteral("进货|进价金额"), 80, F::Sum},
        {QStringLiteral("ramt1"), QStringLiteral("进货|售价金额"), 80, F::Sum},
        {QStringLiteral("qty2"), QStringLiteral("退货|数量"), 50, F::None},
        {QStringLiteral("iamt2"), QStringLiteral("退货|进价金额"), 80, F::Sum},
        {QStringLiteral("ramt2"), QStringLiteral("退货|退货金额"), 80, F::Sum},
        {QStringLiteral("qty3"), QStringLiteral("合计|数量"), 50, F::None},
        {QStringLiteral("iamt3"), QStringLiteral("合计|进价金额"), 80, F::Sum},
        {QStringLiteral("ramt3"), QStringLiteral("合计|售价金额"), 80, F::Sum},
        {QStringLiteral("cha"), QStringLiteral("合计|进销差价"), -1, F::Sum},
    };
}

ResultGrid::ResultGrid(const QString &filter) : query(std::make_unique<TQuery>()), grid(std::make_unique<DBGridEh>())
{
    query->setDatabaseName(PluginDatabaseName());
    query->SQL() << ResultFixture::resultStatement();
    ResultFixture::declareFields(*query);
    grid->setColumns(ResultFixture::columns());
    // The grid is attached while the query is still closed, so it is already in place when Open()
    // brings the rows.
    grid->setDataSet(query.get());
    grid->resize(1000, 600);
    query->Open();
    if (!filter.isEmpty()) {
        query->setFilter(filter);
        query->setFiltered(true);
    }
}

ResultGrid::~ResultGrid()
{
    // The grid holds a plain pointer to the query, so it goes first. The destructor is defined
    // here because the header only forward-declares TQuery, and unique_ptr needs the complete type
    // to delete it.
    grid.reset();
    query.reset();
}
