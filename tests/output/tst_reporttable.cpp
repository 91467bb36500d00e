// The report table of a result and the writers that read it, without a widget: a plain
// SQLite result, its table made by the report layer, and the workbook, PDF, CSV and JSON
// read back with the tools a user's programs would use. The process has no QApplication.
#include "ReportReaders.h"
#include "support/TestFixtures.h"

#include "db/DataSetSums.h"
#include "db/Decimal.h"
#include "db/TDatabase.h"
#include "db/TField.h"
#include "db/TQuery.h"
#include "output/CsvWriter.h"
#include "output/PdfWriter.h"
#include "output/ReportPrintTexts.h"
#include "output/XlsxWriter.h"
#include "report/ReportTable.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Rows of the fixture; groups of GroupSize rows, each closed by a subtotal row below it.
constexpr int Groups = 40;
constexpr int GroupSize = 4;
// 40 * (4 + 1) = 200 rows, numbered 0 to 199; the last one is the subtotal of group 39.
constexpr int Rows = Groups * (GroupSize + 1);

// With groups of five, rows 0 to 3 are goods and row 4 their subtotal, rows 5 to 8 are goods and
// row 9 theirs, and so on.
bool isSubtotal(int row) { return row % (GroupSize + 1) == GroupSize; }
int groupOf(int row) { return row / (GroupSize + 1); }

// Row 4 gives 小计000 and row 5 gives G0005. The zero padding keeps codes of a kind equally long, so
// none is the beginning of another when the PDF text is searched for them.
QString codeOf(int row) { return isSubtotal(row) ? QStringLiteral("小计%1").arg(groupOf(row), 3, 10, QLatin1Char('0')) : QStringLiteral("G%1").arg(row, 4, 10, QLatin1Char('0')); }
// Amounts in cents: a goods row's own, a subtotal the sum of its group's.
qint64 centsOf(int row)
{
    // Row 0 has 125 cents, row 3 has 500. A subtotal adds the four rows above it, so row 4 has 125
    // + 250 + 375 + 500 = 1250. Those are goods rows, so the recursion stops after one step.
    if (!isSubtotal(row))
        return 125 * (row + 1);
    qint64 sum = 0;
    for (int r = row - GroupSize; r < row; ++r)
        sum += centsOf(r);
    return sum;
}
// A number of the data or of a file at the given decimals, to compare with an expected text.
QString fixed(const QVariant &value, const char *format = "0.00") { return Decimal::fromVariant(value).format(QLatin1String(format)); }
QString fixed(const QString &text, const char *format = "0.00")
{
    // Text that doesn't parse comes back with a prefix no expected amount has, so the comparison
    // fails and shows the text that was found.
    const std::optional<Decimal> number = Decimal::parse(text);
    return number ? number->format(QLatin1String(format)) : QStringLiteral("not a number: ") + text;
}

// Whole cents in, 1250 to "12.50" and 5 to "0.05", with no floating point on the way. For cents of
// zero or more only: a negative remainder would bring its own minus sign.
QString amountText(qint64 cents) { return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')); }

// Five columns are declared and four are shown, so the positions after the hidden one shift: qty
// is declared 2 but table column 1, amt is declared 3 but table column 2. The bar in a title parts
// its upper level from its lower one.
std::vector<ReportColumn> columns()
{
    using F = ReportColumn::Footer;
    ReportColumn hidden{QStringLiteral("note"), QStringLiteral("备注"), 60};
    hidden.visible = false;
    ReportColumn qty{QStringLiteral("qty"), QStringLiteral("进货|数量"), 50};
    // Added up in the subtotals but given no footer, unlike amt, so that the tests can tell the
    // two apart.
    qty.subtotalled = true;
    return {
        {QStringLiteral("code"), QStringLiteral("商品编码"), 80},
        hidden,
        qty,
        {QStringLiteral("amt"), QStringLiteral("进货|进价金额"), 90, F::Sum},
        {QStringLiteral("name"), QStringLiteral("商品名称"), 120},
    };
}

} // namespace

// The tests share one open query and its sums, and Qt Test runs them in the order declared here.
// Each makes its own table from the query, so a test that changes the query's state has to put it
// back before it ends.
class TestReportTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void tableShowsTheResultsColumnsRowsAndSums();
    void tableGoesStaleWithItsDataSet();
    void workbookKeepsTitlesOutlineAndFormulasRowByRow();
    void workbookWritesACrossTablesTotalsAsFormulas();
    void pdfHasEveryShownRowAndTheFooter();
    void csvAndJsonHaveEveryRowExactly();

private:
    // Makes a new table over the shared query as it stands at the call, filter included.
    ReportTable table() const;

    // Holds the SQLite file and the ODBC settings. As the first member it is destroyed last, after
    // the objects that use the database.
    QTemporaryDir m_dir;
    std::unique_ptr<TDatabase> m_database;
    std::unique_ptr<TQuery> m_query;
    std::unique_ptr<DataSetSums> m_sums;
};

void TestReportTable::initTestCase()
{
    QVERIFY(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    // A QApplication is a QGuiApplication too, so the check above would let it pass. Asking by
    // class name needs no widgets header.
    QVERIFY(!QCoreApplication::instance()->inherits("QApplication"));
    // A failure in this function keeps the tests from running, so a missing tool is reported once,
    // here.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "pdftotext (poppler-utils) is needed");
    const QString file = m_dir.filePath(QStringLiteral("table.db"));
    {
        // The inner block ends the lives of the query and the connection object before
        // removeDatabase, which would otherwise warn that the connection is still in use.
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("tablefixture"), file);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table result (pos integer, code varchar(13), note varchar(20),"
                                      " qty numeric(19,4), amt numeric(19,4), name varchar(30))")));
        // One transaction for the 200 inserts, rather than a commit for each.
        db.transaction();
        QVERIFY(q.prepare(QStringLiteral("insert into result values (?,?,?,?,?,?)")));
        for (int r = 0; r < Rows; ++r) {
            // Values are bound by position, in the order of the table's columns. pos takes the row
            // number, and the query sorts by it, so row r of the result is row r of the helpers
            // above.
            q.addBindValue(r);
            q.addBindValue(codeOf(r));
            q.addBindValue(QStringLiteral("n"));
            // Goods have quantity 1 and subtotals 4, which lets the filter "qty = 1" pick out the
            // goods rows.
            q.addBindValue(isSubtotal(r) ? GroupSize : 1);
            q.addBindValue(amountText(centsOf(r)));
            // A name a spreadsheet would take for a formula, on the first row.
            q.addBindValue(r == 0 ? QStringLiteral("=1+1") : QStringLiteral("商品%1").arg(r));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tablefixture"));
    // The data source has to be written before the connection is opened; its name is the AliasName
    // set below.
    testsupport::writeOdbcIni(m_dir.path(), {testsupport::sqliteSource(QStringLiteral("TableFixture"), file)});
    m_database = std::make_unique<TDatabase>();
    m_database->AliasName = QStringLiteral("TableFixture");
    m_database->DatabaseName = QStringLiteral("TableFixture");
    m_database->LoginPrompt = false;
    m_database->setConnected(true);

    m_query = std::make_unique<TQuery>();
    // The query finds its database by this name, which must match the DatabaseName above.
    m_query->setDatabaseName(QStringLiteral("TableFixture"));
    m_query->SQL() << QStringLiteral("select code, note, qty, amt, name from result order by pos");
    for (const char *name : {"code", "note", "name"})
        m_query->addField(QLatin1String(name), QLatin1String(name), TFieldType::FixedChar, 30);
    m_query->addField(QStringLiteral("qty"), QStringLiteral("qty"), TFieldType::BCD, 32)->setDisplayFormat(QStringLiteral("0"));
    // The footer's text goes through this format as well, so a total is shown with two decimals.
    m_query->addField(QStringLiteral("amt"), QStringLiteral("amt"), TFieldType::BCD, 32)->setDisplayFormat(QStringLiteral("0.00"));
    m_query->Open();
    m_sums = std::make_unique<DataSetSums>();
    m_sums->setDataSet(m_query.get());
    // Only amt is summed, over all rows of the data set, subtotals included.
    m_sums->setFields({QStringLiteral("amt")});
}

void TestReportTable::cleanupTestCase()
{
    // Taken down in the reverse of the order of creation: the sums hold a pointer to the query,
    // and the query works on the database.
    m_sums.reset();
    m_query.reset();
    m_database.reset();
}

ReportTable TestReportTable::table() const
{
    ReportTable t = reportTableOf(*m_query, m_sums.get(), columns(), [](int row) {
        ReportRowLook look;
        look.bold = isSubtotal(row);
        // Goods lie one outline level below their subtotal, so collapsing a group leaves its
        // subtotal in sight.
        look.outlineLevel = isSubtotal(row) ? 1 : 2;
        look.summary = isSubtotal(row);
        return look;
    });
    t.setTitle(QStringLiteral("商品实收报表"));
    // With the title these make three lines above the column titles, which the workbook test
    // counts on for its row numbers.
    t.setTitleLines({QStringLiteral("部门:全部"), QStringLiteral("按类别分组")});
    return t;
}

void TestReportTable::tableShowsTheResultsColumnsRowsAndSums()
{
    const ReportTable t = table();
    // The hidden column is left out; the others keep their declared places.
    QCOMPARE(t.columnCount(), 4);
    QCOMPARE(t.column(0).fieldName, QStringLiteral("code"));
    QCOMPARE(t.column(1).declared, 2);
    QCOMPARE(t.column(1).upper, QStringLiteral("进货"));
    QCOMPARE(t.column(1).lower, QStringLiteral("数量"));
    // The hidden note column has no place in the table.
    QCOMPARE(t.columnOfDeclared(1), -1);
    QCOMPARE(t.column(2).alignment, Qt::AlignRight);
    QCOMPARE(t.column(0).alignment, Qt::AlignLeft);
    QVERIFY(t.column(1).subtotalled && t.column(2).subtotalled && !t.column(0).subtotalled);
    const std::vector<ReportTitleGroup> groups = t.titleGroups();
    // 商品编码 alone, 进货 over the quantity and the amount, and 商品名称 alone.
    QCOMPARE(groups.size(), size_t(3));
    QCOMPARE(groups[1].first, 1);
    QCOMPARE(groups[1].count, 2);

    QCOMPARE(t.rowCount(), Rows);
    // The first goods row, the first subtotal and the last row, which is a subtotal too.
    for (int r : {0, GroupSize, Rows - 1}) {
        QCOMPARE(t.text(r, 0), codeOf(r));
        QCOMPARE(fixed(t.value(r, 2)), amountText(centsOf(r)));
        QCOMPARE(t.rowLook(r).summary, isSubtotal(r));
    }
    QCOMPARE(t.text(GroupSize * 250, 2), QString()); // beyond the rows
    // Goods come to 20000.00 and the subtotals repeat them, so the sum over all rows is 40000.00.
    qint64 total = 0;
    for (int r = 0; r < Rows; ++r)
        total += centsOf(r);
    QCOMPARE(fixed(t.footerValue(2)), amountText(total));
    QCOMPARE(t.footerText(2), amountText(total)); // through the field's display format
    QVERIFY(!t.footerValue(1).isValid());
    QCOMPARE(t.footerText(0), QString());
}

void TestReportTable::tableGoesStaleWithItsDataSet()
{
    const ReportTable t = table();
    QVERIFY(!t.isStale());
    m_query->setFilter(QStringLiteral("qty = 1"));
    m_query->setFiltered(true);
    // The fields' rows are others now: the table reads as empty rather than another state.
    QVERIFY(t.isStale());
    QCOMPARE(t.rowCount(), 0);
    QCOMPARE(t.text(0, 0), QString());
    QVERIFY(!t.footerValue(2).isValid());
    QTemporaryDir out;
    // A writer must refuse a stale table rather than write an empty report, and the check after it
    // wants no file left behind.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, writeTableXlsx(t, out.filePath(QStringLiteral("s.xlsx"))));
    QVERIFY(QDir(out.path()).isEmpty());

    // A table made now shows the filtered rows.
    const ReportTable filtered = table();
    // 40 * 4 = 160 goods rows are left. Row 4 of them is the fixture's row 5, as the first
    // subtotal has dropped out.
    QCOMPARE(filtered.rowCount(), Groups * GroupSize);
    QCOMPARE(filtered.text(GroupSize, 0), codeOf(GroupSize + 1));
    // The query is shared, and the tests after this one expect all 200 rows.
    m_query->setFiltered(false);
    QCOMPARE(table().rowCount(), Rows);
}

void TestReportTable::workbookKeepsTitlesOutlineAndFormulasRowByRow()
{
    ReportTable t = table();
    // The members of the second group out of sight, as a collapsed group is.
    t.setRowShown([](int row) { return groupOf(row) != 1 || isSubtotal(row); });
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("t.xlsx"));
    writeTableXlsx(t, file);
    const XlsxSheet sheet = readXlsxSheet(file);
    QVERIFY(sheet.valid);

    // Title and title lines over every column; the titles of two levels on rows 4 and 5.
    QCOMPARE(sheet.cells.value(QStringLiteral("A1")).text, QStringLiteral("商品实收报表"));
    QCOMPARE(sheet.cells.value(QStringLiteral("A3")).text, QStringLiteral("按类别分组"));
    QStringList merges = sheet.merges;
    // Sorted, so that the order in which the merges are stored doesn't matter. A title of one
    // level spans both title rows; 进货 spans its two columns on the upper row only.
    merges.sort();
    QCOMPARE(merges, (QStringList{QStringLiteral("A1:D1"), QStringLiteral("A2:D2"), QStringLiteral("A3:D3"),
                                  QStringLiteral("A4:A5"), QStringLiteral("B4:C4"), QStringLiteral("D4:D5")}));
    const QStringList titles{sheet.cells.value(QStringLiteral("A4")).text, sheet.cells.value(QStringLiteral("B4")).text,
                             sheet.cells.value(QStringLiteral("B5")).text, sheet.cells.value(QStringLiteral("C5")).text,
                             sheet.cells.value(QStringLiteral("D4")).text};
    QCOMPARE(titles, (QStringList{QStringLiteral("商品编码"), QStringLiteral("进货"), QStringLiteral("数量"),
                                  QStringLiteral("进价金额"), QStringLiteral("商品名称")}));

    // Three title lines and two rows of column titles come first. The data then fill rows 6 to 205
    // and the footer is row 206.
    const int first = 6; // the sheet's row of the table's first row
    QCOMPARE(sheet.lastRow, first + Rows);
    QCOMPARE(sheet.cells.value(cellRef(3, first)).text, QStringLiteral("=1+1")); // stored text, not a formula
    QVERIFY(sheet.cells.value(cellRef(3, first)).formula.isEmpty());
    for (int r = 0; r < Rows; ++r) {
        const int row = first + r;
        const XlsxRow look = sheet.rows.value(row);
        QCOMPARE(look.outlineLevel, isSubtotal(r) ? 1 : 2);
        QCOMPARE(look.hidden, groupOf(r) == 1 && !isSubtotal(r));
        // The collapsed mark belongs on the subtotal below the hidden rows: here table rows 5 to 8
        // are hidden and row 9 carries the mark.
        QCOMPARE(look.collapsed, groupOf(r) == 1 && isSubtotal(r));
        const XlsxCell amount = sheet.cells.value(cellRef(2, row));
        QVERIFY(amount.isNumber);
        QCOMPARE(fixed(amount.text), amountText(centsOf(r)));
        QCOMPARE(amount.bold, isSubtotal(r));
        // For r = 4 the sheet row is 10 and the formula SUBTOTAL(9,C6:C9), where 9 stands for a
        // sum. cellRef counts columns from 0 and rows from 1. For goods rows the text is built but
        // not used.
        const QString members = QStringLiteral("SUBTOTAL(9,%1:%2)").arg(cellRef(2, row - GroupSize), cellRef(2, row - 1));
        QCOMPARE(amount.formula, isSubtotal(r) ? members : QString());
        // A column added up in the subtotals only is added up there too.
        QCOMPARE(sheet.cells.value(cellRef(1, row)).formula,
                 isSubtotal(r) ? QStringLiteral("SUBTOTAL(9,%1:%2)").arg(cellRef(1, row - GroupSize), cellRef(1, row - 1))
                               : QString());
    }
    const int footer = first + Rows;
    QCOMPARE(sheet.cells.value(cellRef(2, footer)).formula,
             QStringLiteral("SUBTOTAL(9,%1:%2)").arg(cellRef(2, first), cellRef(2, footer - 1)));
    // Goods add up to 2000000 cents and quantity counts 160 rows. The amount is compared with
    // twice the goods, 40000.00, as the data set's sum has the subtotals in it; the quantity is
    // compared with the goods alone.
    qint64 goods = 0, quantity = 0;
    for (int r = 0; r < Rows; ++r)
        if (!isSubtotal(r)) {
            goods += centsOf(r);
            ++quantity;
        }
    QCOMPARE(fixed(sheet.cells.value(cellRef(1, footer)).text, "0"), QString::number(quantity));
    QCOMPARE(fixed(sheet.cells.value(cellRef(2, footer)).text), amountText(goods * 2));
}

void TestReportTable::workbookWritesACrossTablesTotalsAsFormulas()
{
    // qty and amt as a row's cells, the name column standing in for nothing: the total
    // column is amt itself, the last row the total row.
    ReportTable t = reportTableOf(*m_query, m_sums.get(), columns());
    t.setTitle(QStringLiteral("交叉表"));
    t.setSumFormulas(GridSumFormulas{2, 2, 3, Rows - 1});
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("x.xlsx"));
    writeTableXlsx(t, file);
    const XlsxSheet sheet = readXlsxSheet(file);
    QVERIFY(sheet.valid);
    // One title row and two rows of column titles, so the data start on row 4.
    const int first = 4;
    QCOMPARE(sheet.cells.value(cellRef(2, first)).formula, QStringLiteral("SUM(B4:B4)"));
    // The cell keeps the table's own value beside the formula, 1.25 for row 0.
    QCOMPARE(fixed(sheet.cells.value(cellRef(2, first)).text), amountText(centsOf(0)));
    // 4 + 200 - 1 = 203, so the total row's formulas run from row 4 to row 202 and leave out the
    // total row itself.
    const int last = first + Rows - 1;
    QCOMPARE(sheet.cells.value(cellRef(1, last)).formula, QStringLiteral("SUM(B4:B%1)").arg(last - 1));
    QCOMPARE(sheet.cells.value(cellRef(2, last)).formula, QStringLiteral("SUM(C4:C%1)").arg(last - 1));
    QCOMPARE(sheet.cells.value(cellRef(0, last)).text, codeOf(Rows - 1));
}

void TestReportTable::pdfHasEveryShownRowAndTheFooter()
{
    ReportTable t = table();
    t.setRowShown([](int row) { return groupOf(row) != 1 || isSubtotal(row); });
    PrintLayout layout;
    ApplyReportPrintSettings(layout);
    // A fixed time makes the printed line predictable, and its one-digit hour, minute and second
    // show that they are padded with zeros.
    setReportTexts(layout, t.title(), t.titleLines().value(0), QDateTime(QDate(2026, 12, 18), QTime(9, 5, 3)));
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("t.pdf"));
    const int pages = writeTablePdf(t, layout, file);
    const QStringList text = pdfPages(file);
    QCOMPARE(text.size(), pages);
    QVERIFY2(pages >= 2, "the fixture is meant to span pages");
    const QString all = text.join(QLatin1Char('\n'));
    // Each code must be followed by a space or a line end, so it counts only as a whole cell's
    // text. Rows 5 to 8, the hidden members of group 1, must not be found.
    for (int r = 0; r < Rows; ++r)
        QCOMPARE(all.contains(codeOf(r) + QLatin1Char(' ')) || all.contains(codeOf(r) + QLatin1Char('\n')),
                 groupOf(r) != 1 || isSubtotal(r));
    QVERIFY(text.first().contains(QStringLiteral("商品实收报表")));
    QVERIFY(text.last().contains(t.footerText(2)));
    // Both places take the same number: on the last page the page number equals the page count.
    QVERIFY(text.last().contains(QStringLiteral("第 %1 页 / 共 %1 页").arg(pages)));
    QVERIFY(text.first().contains(QStringLiteral("打印时间：2026-12-18 09:05:03")));
}

void TestReportTable::csvAndJsonHaveEveryRowExactly()
{
    const ReportTable t = table();
    QBuffer csv;
    QVERIFY(csv.open(QIODevice::WriteOnly));
    writeTableCsv(csv, t);
    const QList<QStringList> records = csvRecords(csv.data());
    // One record of column titles comes before the 200 rows, so table row r is record r + 1.
    QCOMPARE(records.size(), Rows + 1);
    QCOMPARE(records.first(), (QStringList{QStringLiteral("商品编码"), QStringLiteral("进货|数量"),
                                           QStringLiteral("进货|进价金额"), QStringLiteral("商品名称")}));
    // The leading apostrophe keeps a spreadsheet from running the name as a formula. The workbook
    // needs none, as its cell is stored as text.
    QCOMPARE(records.at(1).at(3), QStringLiteral("'=1+1"));
    for (int r = 0; r < Rows; ++r) {
        QCOMPARE(records.at(r + 1).at(0), codeOf(r));
        // The exact value at the data's scale, no thousands separator.
        QCOMPARE(fixed(records.at(r + 1).at(2)), amountText(centsOf(r)));
        QVERIFY(!records.at(r + 1).at(2).contains(QLatin1Char(',')));
    }

    const QJsonArray rows = tableJsonRows(t);
    QCOMPARE(rows.size(), Rows);
    QCOMPARE(rows.at(Rows - 1).toObject().value(QStringLiteral("code")).toString(), codeOf(Rows - 1));
    // Amounts are JSON strings, since a reader may take a JSON number as a double and lose exact
    // decimals.
    QVERIFY(rows.at(0).toObject().value(QStringLiteral("amt")).isString());
    const QJsonObject sums = tableJsonSums(t);
    // Only the column with a footer sum has an entry; qty, which is merely subtotalled, has none.
    QCOMPARE(sums.keys(), QStringList{QStringLiteral("amt")});
    qint64 total = 0;
    for (int r = 0; r < Rows; ++r)
        total += centsOf(r);
    QCOMPARE(fixed(sums.value(QStringLiteral("amt")).toString()), amountText(total));
    // Entry 1 is qty, as the hidden column is left out here too, and its title keeps both levels
    // joined by the bar.
    QCOMPARE(tableJsonColumns(t).at(1).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("进货|数量"));
}

// The macro picks the application class by the Qt modules the target is built with; initTestCase
// checks that it came out as a QGuiApplication without widgets.
QTEST_MAIN(TestReportTable)
#include "tst_reporttable.moc"
