/*
 * Builds a shop's data from a size, a seed and a day, and writes it through one open connection.
 * The entry point opens a transaction and hands over to fill, which creates the tables, then
 * writes the fixed rows, suppliers, goods and at last the documents. Suppliers and goods stay in
 * memory because the documents draw from them. One DemoRandom runs through goods and documents, so
 * adding, dropping or reordering a draw changes the rows made after it. Rows go out through
 * BatchInserter, and failures climb as exceptions to the one place that rolls back.
 */
#include "host/DemoDatabase.h"

#include "host/DemoCatalogue.h"
#include "host/DemoRandom.h"
#include "host/HostSchema.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// toStdString gives UTF-8, which generate in DemoSetup.cpp turns back with fromUtf8. The exception
// is what leads to the rollback in generateDemoDatabase, so callers need no clean-up of their own.
[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw std::runtime_error((what + QStringLiteral(": ") + error.text()).toStdString());
}

// Whether the database is a SQL Server, reached through ODBC.
bool transactSql(const QSqlDatabase &db) { return db.driverName() == u"QODBC"; }

void exec(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    // SQL Server opens a scrollable statement as a server cursor, which takes queries only.
    query.setForwardOnly(true);
    if (!query.exec(statement))
        fail(statement, query.lastError());
}

// Multi-row inserts through one prepared statement per batch size: a million rows take
// thousands of statements instead of a million round trips.
class BatchInserter {
public:
    // Batch size times column count is the number of parameters in one statement, and SQL Server
    // takes at most 2100. The widest use below, receipt lines with 200 rows of 10 columns, makes
    // 2000; an eleventh column needs a smaller batch.
    BatchInserter(QSqlDatabase &db, const QString &table, const QStringList &columns, int rowsPerBatch)
        : m_db(db), m_table(table), m_columns(columns), m_rowsPerBatch(rowsPerBatch), m_full(db)
    {
        m_full.setForwardOnly(true);
        m_pending.reserve(columns.size() * rowsPerBatch);
    }
    // Rows still pending are dropped here, not written, so flush has to follow the last add unless
    // the rows fill whole batches.
    ~BatchInserter() = default;
    BatchInserter(const BatchInserter &) = delete;
    BatchInserter &operator=(const BatchInserter &) = delete;

    void add(std::initializer_list<QVariant> row)
    {
        // Checked in debug builds only. A missing value would shift those behind it into the wrong
        // columns, as run binds by position alone.
        Q_ASSERT(int(row.size()) == m_columns.size());
        for (const QVariant &value : row)
            m_pending.append(value);
        if (++m_rows == m_rowsPerBatch) {
            // Prepared at the first full batch and then reused; a table with fewer rows than a
            // batch prepares just the shorter statement in flush.
            if (!m_fullPrepared) {
                prepare(m_full, m_rowsPerBatch);
                m_fullPrepared = true;
            }
            run(m_full);
        }
    }

    void flush()
    {
        // Of 450 rows at 200 a batch, 50 are left here and get a statement of their own size. With
        // nothing left there is nothing to send, since a values list can't be empty.
        if (m_rows == 0)
            return;
        QSqlQuery rest(m_db);
        rest.setForwardOnly(true);
        prepare(rest, m_rows);
        run(rest);
    }

    // Counts the rows the database has accepted, so it is complete only after flush.
    int count() const { return m_total; }

private:
    // Two columns and three rows give "(?,?),(?,?),(?,?)" after values. Table and column names go
    // into the text unquoted, so they must be plain identifiers.
    void prepare(QSqlQuery &query, int rows)
    {
        const QString one = QLatin1Char('(') + QStringList(QList<QString>(m_columns.size(), QStringLiteral("?"))).join(',')
            + QLatin1Char(')');
        QString text = QStringLiteral("insert into ") + m_table + QStringLiteral(" (") + m_columns.join(',')
            + QStringLiteral(") values ");
        text.reserve(text.size() + rows * (one.size() + 1));
        for (int i = 0; i < rows; ++i) {
            if (i)
                text += QLatin1Char(',');
            text += one;
        }
        if (!query.prepare(text))
            fail(QStringLiteral("insert into ") + m_table, query.lastError());
    }

    void run(QSqlQuery &query)
    {
        // Values lie row after row in column order, like the question marks: with 10 columns,
        // value 23 is column 3 of row 2, all counted from 0.
        for (int i = 0; i < m_pending.size(); ++i)
            query.bindValue(i, m_pending.at(i));
        if (!query.exec())
            fail(QStringLiteral("insert into ") + m_table, query.lastError());
        m_total += m_rows;
        m_rows = 0;
        m_pending.clear();
    }

    QSqlDatabase &m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerBatch;
    QSqlQuery m_full;
    bool m_fullPrepared = false;
    QVariantList m_pending;
    int m_rows = 0;
    int m_total = 0;
};

// One product, as the goods table and the document lines both use it. Prices are whole cents for
// one unit, be it a piece, a box or a kilogram.
struct Goods {
    QString incode;
    QString barcode;
    QString fname;
    QString specs;
    QString unit;
    QString stype;
    QString department;
    QStringList extraBarcodes;
    int64_t purchaseCents; // per unit
    int64_t retailCents;
    bool byWeight;
    bool boxed;
};

// Expects exactly twelve digits: "200000000001" becomes "2000000000015".
QString ean13(const QString &twelveDigits) { return twelveDigits + QString::number(ean13CheckDigit(twelveDigits)); }

// Pads the cents to two digits, so 1205 gives "12.05" and not "12.5". Amounts must not be
// negative, as the remainder would bring a sign of its own.
QString money(int64_t cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// Quantities are kept in tenths, so that goods sold by weight can have one decimal.
QString quantity(int64_t tenths)
{
    // 30 gives "3" and 25 gives "2.5".
    if (tenths % 10 == 0)
        return QString::number(tenths / 10);
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

// The product is in tenths of a cent, and adding 5 before the division rounds halves up: 25 tenths
// at 333 cents make 8325, which becomes 833 cents.
int64_t amount(int64_t tenths, int64_t unitCents) { return (tenths * unitCents + 5) / 10; }

std::vector<Goods> makeGoods(DemoRandom &random, int count)
{
    const QList<demo::GoodsKind> &kinds = demo::goodsKinds();
    std::vector<Goods> goods;
    goods.reserve(size_t(count));
    int extraSerial = 0;
    // With 12 kinds and 300 goods, goods 0 to 24 would take the first kind and 25 the second. The
    // product is formed in 64 bits so that a large count can't overflow it.
    for (int i = 0; i < count; ++i) {
        // Codes run in blocks per category, as a shop numbers its assortment.
        const demo::GoodsKind &kind = kinds.at(int(int64_t(i) * kinds.size() / count));
        Goods item;
        item.incode = QString::number(100001 + i);
        // Drawn even for goods whose name ends up without a brand, because the maker part of the
        // barcode needs it.
        const int brand = int(random.between(0, demo::brands().size() - 1));
        // Maker and item parts of the barcode; distinct for every goods below 31 million.
        const int maker = 20000 + brand * 311 + i / 100000;
        // Brand 2 and i = 5 give maker 20622 and item 00005, so "692062200005" and the check digit
        // 6. The maker part must keep to five digits, which it does for up to 257 brands while i /
        // 100000 stays below 311.
        item.barcode = ean13(QStringLiteral("69%1%2").arg(maker, 5, 10, QLatin1Char('0')).arg(i % 100000, 5, 10, QLatin1Char('0')));
        const QString word = kind.words.at(int(random.between(0, kind.words.size() - 1)));
        const QString variant = kind.byWeight ? QString() : demo::variants().at(int(random.between(0, demo::variants().size() - 1)));
        // Goods of a weighed kind carry a brand in about 40 cases of 100, the others always. Only
        // weighed kinds use up a draw here.
        const bool branded = !kind.byWeight || random.percent(40);
        item.fname = (branded ? demo::brands().at(brand) : QString()) + variant + word;
        item.specs = kind.specs.at(int(random.between(0, kind.specs.size() - 1)));
        item.unit = kind.units.at(int(random.between(0, kind.units.size() - 1)));
        item.boxed = item.unit == QStringLiteral("箱");
        if (item.boxed)
            item.specs += random.percent(50) ? QStringLiteral("*12") : QStringLiteral("*24");
        item.stype = kind.category;
        item.department = kind.department;
        // The unit decides too: goods of a weighed kind that got another unit are counted in whole
        // units.
        item.byWeight = kind.byWeight && item.unit == QStringLiteral("千克");
        // The retail price follows from this one: 350 cents at 130 percent are 455, rounded to
        // 460.
        item.purchaseCents = random.between(kind.minPriceCents, kind.maxPriceCents);
        if (item.boxed)
            item.purchaseCents *= 12;
        // Retail prices end in a whole ten cents.
        item.retailCents = (item.purchaseCents * random.between(112, 145) / 100 + 5) / 10 * 10;
        if (random.percent(10)) {
            const int extras = int(random.between(1, 2));
            // The serial runs on across the goods, so extra codes don't repeat, and their leading
            // 20 keeps them apart from the 69 of the main barcodes.
            for (int e = 0; e < extras; ++e)
                item.extraBarcodes << ean13(QStringLiteral("20%1").arg(++extraSerial, 10, 10, QLatin1Char('0')));
        }
        goods.push_back(std::move(item));
    }
    return goods;
}

void insertFixedTables(QSqlDatabase &db, DemoSummary &summary)
{
    {
        // A batch of one row is sent by add itself, so no flush follows. The same holds for the
        // three colours below in their batch of three; a fourth would need a flush.
        BatchInserter important(db, QStringLiteral("Important"),
                                {"shopno", "p1", "p2", "SPFlag", "PLFlag", "DHFlag", "LogSaveMonth", "ShopMode", "DJNum",
                                 "CheckBarCode", "IsLxKc", "PrintRpt", "PrtRptMode", "Iprecision", "Rprecision",
                                 "Mprecision", "Nprecision", "SysType", "p3"},
                                1);
        important.add({QStringLiteral("0001"), QStringLiteral("演示门店"), 1, QStringLiteral("Y"), QStringLiteral("N"),
                       QStringLiteral("N"), 6, QStringLiteral("1"), 4, QStringLiteral("Y"), QStringLiteral("n"), 1, 0, 2,
                       2, 2, 0, QStringLiteral("1"), QStringLiteral("222")});
    }
    {
        // Colours in the Windows layout 0x00BBGGRR; "TDBGrid" is left to the built-in default.
        BatchInserter colours(db, QStringLiteral("syscolor"), {"tsender", "tColor"}, 3);
        colours.add({QStringLiteral("TDBGridEh"), 0x00E8F8FF});
        colours.add({QStringLiteral("TTreeView"), 0x00F0FFF0});
        colours.add({QStringLiteral("TListBoxColor"), 0x00FFF4E8});
    }
    {
        BatchInserter ssort(db, QStringLiteral("ssort"), {"stype", "sdesc"}, 50);
        for (const demo::Category &category : demo::categories())
            ssort.add({category.code, category.name});
        ssort.flush();
        summary.categories = ssort.count();
    }
    {
        BatchInserter dept(db, QStringLiteral("dept"), {"code", "describ", "dtype", "dclass"}, 50);
        for (const demo::Department &department : demo::departments())
            dept.add({department.code, department.name, QStringLiteral("1"), department.level});
        dept.flush();
        summary.departments = dept.count();
    }
}

// Each supplier serves one top-level department.
std::vector<QString> insertSuppliers(QSqlDatabase &db, int count, QHash<QString, std::vector<QString>> &byTop)
{
    // Suppliers take the four departments in turn, and i / 4 moves on through the trades: i = 5 is
    // code "006" in department "02" with trade 1, if the list has more than one.
    static const QString tops[] = {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("04")};
    BatchInserter customer(db, QStringLiteral("customer"), {"custno", "custname"}, 100);
    std::vector<QString> codes;
    // One width for all codes makes them sort as text in numeric order: 30 suppliers give "001" to
    // "030", 1000 give "0001" to "1000".
    const int width = std::max(3, int(QString::number(count).size()));
    for (int i = 0; i < count; ++i) {
        const QString &top = tops[i % 4];
        const QStringList trades = demo::supplierTrades(top);
        const QString code = QStringLiteral("%1").arg(i + 1, width, 10, QLatin1Char('0'));
        const QString name = demo::supplierCities().at((i * 5) % demo::supplierCities().size())
            + demo::supplierWords().at(i % demo::supplierWords().size()) + trades.at((i / 4) % trades.size())
            + QStringLiteral("有限公司");
        customer.add({code, name});
        codes.push_back(code);
        // Filed under the two-character code that insertDocuments looks up with
        // department.left(2).
        byTop[top].push_back(code);
    }
    customer.flush();
    return codes;
}

struct DocumentPlan {
    int lines;
    int dayOffset; // days before today
};

// Line counts first, then days, sorted so that document numbers rise with the date. The
// newest document is always today's and always counts (its status is not "0").
std::vector<DocumentPlan> planDocuments(DemoRandom &random, int totalLines, int minLines, int maxLines, int days)
{
    std::vector<DocumentPlan> plan;
    // Document numbers have six digits: past a million documents they take more lines each.
    minLines = std::max(minLines, totalLines / 900000 + 1);
    // Each document but the last takes at least minLines, which is more than totalLines / 900000,
    // so the plan stays within 900000 documents. With limits 1 and 4, 3000000 lines raise the
    // minimum to 4 and make 750000 documents.
    maxLines = std::max(maxLines, minLines);
    for (int left = totalLines; left > 0;) {
        // The last document takes what is left, even below minLines: with 20 lines, draws of 12
        // and 10 make documents of 12 and 8.
        const int lines = int(std::min<int64_t>(left, random.between(minLines, maxLines)));
        plan.push_back({lines, int(random.between(0, days - 1))});
        left -= lines;
    }
    // Oldest first. Documents of one day compare equal but differ in their lines, and std::sort
    // may order them differently in another standard library; the stable sort keeps the rows the
    // same everywhere.
    std::stable_sort(plan.begin(), plan.end(),
                     [](const DocumentPlan &a, const DocumentPlan &b) { return a.dayOffset > b.dayOffset; });
    // Zero is the smallest offset, so setting it after the sort keeps the order. A total of zero
    // lines gives an empty plan with no last element.
    if (!plan.empty())
        plan.back().dayOffset = 0;
    return plan;
}

// Needs at least one goods item; suppliers may be empty. Return lines are written without giftqty,
// so the column list and the two add calls at the end must change together.
void insertDocuments(QSqlDatabase &db, DemoRandom &random, const std::vector<Goods> &goods,
                     const std::vector<QString> &suppliers, const QHash<QString, std::vector<QString>> &suppliersByTop,
                     const QDate &today, int days, int lineCount, bool returns, DemoSummary &summary)
{
    const QString prefix = returns ? QStringLiteral("TH") : QStringLiteral("JH");
    const QString headerTable = returns ? QStringLiteral("spTuiHuo") : QStringLiteral("sptoxs");
    const QString lineTable = returns ? QStringLiteral("spTuiHuoitem") : QStringLiteral("sptoxsitem");
    QStringList lineColumns = {"orderno", "incode", "barcode", "fname", "specs", "unit", "qty"};
    if (!returns)
        lineColumns << "giftqty";
    lineColumns << "iamt" << "ramt";

    QHash<QString, std::vector<int>> goodsByDepartment;
    for (int i = 0; i < int(goods.size()); ++i)
        goodsByDepartment[goods[size_t(i)].department].push_back(i);

    // The two inserters fill at their own pace, so lines can reach the database before their
    // header. A foreign key between them, checked at each statement, would refuse such lines.
    BatchInserter headers(db, headerTable, {"orderno", "sdate", "stat", "grpno", "custno"}, 200);
    BatchInserter lines(db, lineTable, lineColumns, 200);

    const std::vector<DocumentPlan> plan = returns ? planDocuments(random, lineCount, 1, 4, days)
                                                   : planDocuments(random, lineCount, 3, 15, days);
    // A null of a type: ODBC sends an untyped one as binary, which a SQL Server may refuse
    // to convert to a number.
    const QVariant null{QMetaType::fromType<QString>()};
    for (size_t d = 0; d < plan.size(); ++d) {
        const DocumentPlan &document = plan[d];
        const QDate day = today.addDays(-document.dayOffset);
        // The serial runs through the whole plan instead of restarting each day, so it is unique
        // among receipts or among returns; the prefix keeps the two apart.
        const QString orderno = prefix + day.toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral("%1").arg(d + 1, 6, 10, QLatin1Char('0'));
        // The department is drawn through a goods item, so busy departments get more documents.
        const QString department = goods[size_t(random.between(0, int64_t(goods.size()) - 1))].department;
        // With fewer than four suppliers some top-level departments have none, and their documents
        // draw from the whole list. With no suppliers at all custno stays empty and is stored as
        // null.
        const auto served = suppliersByTop.constFind(department.left(2));
        const std::vector<QString> &candidates = served != suppliersByTop.constEnd() ? *served : suppliers;
        const QString custno = candidates.empty() ? QString() : candidates[size_t(random.between(0, int64_t(candidates.size()) - 1))];
        const bool newest = d + 1 == plan.size();
        // About 4 in 100 documents get "0". The newest makes no draw, as && stops before it.
        const QString stat = !newest && random.percent(4) ? QStringLiteral("0") : QStringLiteral("1");
        headers.add({orderno, day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"), stat, department,
                     custno.isEmpty() ? null : QVariant(custno)});

        // Can't be empty, since the department was taken from one of the goods.
        const std::vector<int> &pool = goodsByDepartment[department];
        for (int l = 0; l < document.lines; ++l) {
            const Goods &item = goods[size_t(pool[size_t(random.between(0, int64_t(pool.size()) - 1))])];
            // Receipts bring 5 to 80 kilograms, 1 to 20 boxes, or 6 to 120 other units in steps of
            // six; returns are smaller.
            int64_t tenths;
            if (item.byWeight)
                tenths = returns ? random.between(5, 50) : random.between(50, 800);
            else if (item.boxed)
                tenths = 10 * (returns ? random.between(1, 3) : random.between(1, 20));
            else
                tenths = 10 * (returns ? random.between(1, 12) : 6 * random.between(1, 20));
            const QString barcode = !item.extraBarcodes.isEmpty() && random.percent(5)
                ? item.extraBarcodes.at(int(random.between(0, item.extraBarcodes.size() - 1)))
                : item.barcode;
            // The two amounts draw separately, so a line may have one and lack the other.
            const QVariant iamt = random.percent(1) ? null : QVariant(money(amount(tenths, item.purchaseCents)));
            const QVariant ramt = random.percent(1) ? null : QVariant(money(amount(tenths, item.retailCents)));
            if (returns) {
                lines.add({orderno, item.incode, barcode, item.fname, item.specs, item.unit, quantity(tenths), iamt, ramt});
            } else {
                QVariant gift = QStringLiteral("0");
                // 0 to 6 leaves the gift null, 7 to 14 gives whole units unless the goods are
                // weighed, and the rest stays "0". The limit is a tenth of the quantity but at
                // least 1: 120 units are 1200 tenths and allow 12, 6 units allow 1.
                const int64_t roll = random.between(0, 99);
                if (roll < 7)
                    gift = null;
                else if (roll < 15 && !item.byWeight)
                    gift = quantity(10 * random.between(1, std::max<int64_t>(1, tenths / 100)));
                lines.add({orderno, item.incode, barcode, item.fname, item.specs, item.unit, quantity(tenths), gift, iamt,
                           ramt});
            }
        }
    }
    headers.flush();
    lines.flush();
    if (returns) {
        summary.returns = headers.count();
        summary.returnLines = lines.count();
    } else {
        summary.receipts = headers.count();
        summary.receiptLines = lines.count();
    }
}

// Tables come before rows, and suppliers and goods before the documents that draw from them. At
// least one goods item is made whatever size says, because insertDocuments indexes into the list
// without a check.
void fill(QSqlDatabase &db, const DemoSize &size, const QDate &today, DemoSummary &summary)
{
    for (const QString &statement :
         hostSchemaStatements(transactSql(db) ? HostSchemaDialect::TransactSql : HostSchemaDialect::Standard))
        exec(db, statement);

    DemoRandom random(size.seed);
    insertFixedTables(db, summary);

    QHash<QString, std::vector<QString>> suppliersByTop;
    const std::vector<QString> suppliers = insertSuppliers(db, std::max(0, size.suppliers), suppliersByTop);
    summary.suppliers = int(suppliers.size());

    const std::vector<Goods> goods = makeGoods(random, std::max(1, size.goods));
    {
        BatchInserter rows(db, QStringLiteral("goods"), {"incode", "barcode", "fname", "specs", "unit", "stype"}, 200);
        BatchInserter extra(db, QStringLiteral("barincode"), {"barcode", "incode"}, 200);
        for (const Goods &item : goods) {
            rows.add({item.incode, item.barcode, item.fname, item.specs, item.unit, item.stype});
            for (const QString &barcode : item.extraBarcodes)
                extra.add({barcode, item.incode});
        }
        rows.flush();
        extra.flush();
        summary.goods = rows.count();
        summary.extraBarcodes = extra.count();
    }

    const int days = std::max(1, size.days);
    const int totalLines = std::max(0, size.documentLines);
    // Formed in 64 bits, as an int would overflow from about 21 million lines at 100 percent. The
    // defaults split 20000 lines into 2000 for returns and 18000 for receipts.
    const int returnLines = int(int64_t(totalLines) * std::clamp(size.returnPercent, 0, 100) / 100);
    insertDocuments(db, random, goods, suppliers, suppliersByTop, today, days, totalLines - returnLines, false, summary);
    insertDocuments(db, random, goods, suppliers, suppliersByTop, today, days, returnLines, true, summary);
}

} // namespace

// Digits weigh 1 and 3 in turn from the left, and the check digit fills the sum up to a multiple
// of ten. "200000000001" sums to 2 + 3 = 5 and gets 5; for a sum that is already a multiple, the
// last % 10 turns 10 into 0.
int ean13CheckDigit(const QString &twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12 && i < twelveDigits.size(); ++i)
        sum += twelveDigits.at(i).digitValue() * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

DemoSummary generateDemoDatabase(QSqlDatabase &db, const DemoSize &size, const QDate &today)
{
    DemoSummary summary;
    if (!db.transaction())
        fail(QStringLiteral("begin"), db.lastError());
    try {
        fill(db, size, today, summary);
        if (!db.commit())
            fail(QStringLiteral("commit"), db.lastError());
    } catch (...) {
        // Creating tables belongs to the transaction on SQLite, PostgreSQL and SQL Server alike,
        // so they vanish too. The server set-ups in DemoSetup.cpp rely on this when they take a
        // goods table as proof of complete data.
        db.rollback();
        throw;
    }
    // Statistics for the planner; the data is complete without them.
    if (!transactSql(db))
        QSqlQuery(db).exec(QStringLiteral("analyze"));
    return summary;
}
