// tervalo-report with the window's analysis choices as options: grouped with subtotals,
// beside an earlier period, with ABC classes. The options on their own, and the program run
// as a scheduler runs it against the query fixture, its output read back and set against
// the window's result for the same choices.
#include "ReportProcess.h"
#include "FormsFixture.h"
#include "QueryFixture.h"
#include "ReportReaders.h"

#include "cli/ReportOptions.h"
#include "forms/AnalysisViews.h"
#include "forms/JhThSpFX.h"
#include "db/Decimal.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "report/GroupedRun.h"
#include "support/TestSupport.h"

#include <QDateEdit>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Brings a number's text to one form, so that amounts from the CSV, the JSON and the grid can be
// compared as strings. It is rescaled to four decimals and the zeros at the end are cut: "20.5000"
// gives "20.5" and "50.0000" gives "50". Empty text becomes "-", and text that is no number is
// kept behind a "?" so that it shows in a failed comparison.
QString number(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("-");
    bool ok = false;
    QString value = Decimal::fromVariant(text, &ok).rescaled(4).toString();
    if (!ok)
        return QStringLiteral("?") + text;
    // Zeros are cut only behind a decimal point; without this test "100" would shrink to "1".
    if (value.contains(u'.')) {
        while (value.endsWith(u'0'))
            value.chop(1);
        if (value.endsWith(u'.'))
            value.chop(1);
    }
    // A tiny negative amount can be left as "-0" after the cut, which has to equal "0".
    return value == QStringLiteral("-0") ? QStringLiteral("0") : value;
}

// A row of the window's grid as the report writes it: the texts of its shown columns, numbers
// exact without trailing zeros.
QStringList windowRows(const DBGridEh &grid)
{
    QStringList rows;
    const TQuery &data = *grid.DataSet();
    for (int row = 0; row < data.RecordCount(); ++row) {
        QStringList cells;
        for (const DBGridEh::Column &column : grid.Columns()) {
            if (!column.visible)
                continue;
            const TField *field = data.FieldByName(column.fieldName);
            const QVariant value = field->valueAt(row);
            const bool numeric = field->DataType() == TFieldType::BCD || field->DataType() == TFieldType::Float;
            // Null is told apart before formatting and gives the same "-" that number() makes of
            // an empty CSV cell. Doubles are written with four decimals first, so that a value
            // such as 0.30000000000000004 compares as 0.3.
            cells << (numeric ? (value.isNull() ? QStringLiteral("-")
                                                : number(value.typeId() == QMetaType::Double
                                                             ? QString::number(value.toDouble(), 'f', 4)
                                                             : Decimal::fromVariant(value).toString()))
                              : value.toString().trimmed());
        }
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

// Runs the program and the analysis window on the same fixture and the same days of March 2026, so
// the results of one can be set against the other. QTest finds the slots by name: a _data slot
// fills the rows for the slot it is named after, which runs once for each row.
class TestReportAnalysis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // QTest calls this after each row, so a message box recorded in one row does not fail the
    // next.
    void cleanup() { m_application.boxes.clear(); }
    void options_data();
    void options();
    void refused_data();
    void refused();
    void sameAsTheWindow_data();
    void sameAsTheWindow();
    void groupedJson_data();
    void severalSuppliersAndDepartments_data();
    void severalSuppliersAndDepartments();
    void groupedJson();
    void workbookAndPrintout();

private:
    QByteArray runReport(Engine engine, const QStringList &arguments, QString *errors = nullptr);
    QString aliasOf(Engine engine) const
    {
        return QStringLiteral("Query") + testsupport::engineName(engine).remove(u' ');
    }

    QueryFixture m_fixture;
    RecordingApplication m_application;
    QTemporaryDir m_dir;
};

void TestReportAnalysis::initTestCase()
{
    // The window's choices are the user's settings; here a folder of the test's own.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    // Has to follow setPath(): before it, this would remove the choices stored in the user's own
    // settings.
    resetAnalysisChoices();
    setApplication(&m_application);
    for (Engine engine : testsupport::allEngines())
        if (m_fixture.prepare(engine))
            m_fixture.use(engine);
    // The loop leaves the last prepared engine in use, so one is set here whatever was available.
    m_fixture.use(Engine::Sqlite);
}

// Runs the program for March 2026 with arguments added at the end and returns its output, or "exit
// N: " and the errors when it failed. A caller that parses the result can therefore show the
// reason in its failure message. errors, when given, is filled for successful runs too.
QByteArray TestReportAnalysis::runReport(Engine engine, const QStringList &arguments, QString *errors)
{
    const ReportRun run = ::runReport(QStringList{QStringLiteral("--alias"), aliasOf(engine), QStringLiteral("--from"),
                                                  QStringLiteral("2026-03-01"), QStringLiteral("--to"),
                                                  QStringLiteral("2026-03-31")}
                                          + arguments,
                                      reportEnvironment(testsupport::serverPassword(engine)));
    if (errors)
        *errors = run.errors;
    return reportOutput(run);
}

void TestReportAnalysis::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *name, QStringList arguments, const char *expected) {
        QTest::newRow(name) << arguments << QString::fromUtf8(expected);
    };
    row("nothing asked for", {}, "");
    row("supplier", {"--group", "supplier"}, "分组:按供应商");
    row("category at a level", {"--group", "category:2"}, "分组:按品类第2级");
    // The kind is read in any case, and without a level it means level 1.
    row("department at the top", {"--group", "Department"}, "分组:按部门第1级");
    row("a year before", {"--compare", "year"}, "对比:上年同期 2025-03-01 至 2025-03-31");
    // March has 31 days, so the period before it is the 31 days that end on 28 February: three in
    // January and 28 in February.
    row("the days before", {"--compare", "preceding"}, "对比:上一期 2026-01-29 至 2026-02-28");
    row("a chosen period", {"--compare", "2026-02-01..2026-03-10"}, "对比:指定期间 2026-02-01 至 2026-03-10");
    row("classes with limits", {"--abc", "qty3", "--abc-limits", "70,90"}, "ABC:按合计数量(A 70% B 90%)");
    // Without --abc-limits the limits are 80 and 95.
    row("all three", {"--group", "supplier", "--compare", "year", "--abc", "iamt3"},
        "分组:按供应商    对比:上年同期 2025-03-01 至 2025-03-31    ABC:按合计进价金额(A 80% B 95%)");
}

void TestReportAnalysis::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const ParsedArguments parsed = parseReportArguments(
        QStringList{"tervalo-report", "--alias", "A", "--from", "2026-03-01", "--to", "2026-03-31", "--format", "csv"}
            + arguments,
        QDate(2026, 4, 1));
    // Compared before the outcome, so a refusal fails with its message rather than with a bare
    // number.
    QCOMPARE(parsed.text, QString());
    QCOMPARE(int(parsed.outcome), int(ParsedArguments::Outcome::Run));
    // The line names the resolved days of the comparison, so it checks the dates worked out as
    // well as the options read.
    QCOMPARE(describeAnalysisChoices(parsed.options.choices, parsed.options.firstDay, parsed.options.lastDay), expected);
}

void TestReportAnalysis::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown grouping") << QStringList{"--group", "city"} << "--group: \"city\"";
    QTest::newRow("level 0") << QStringList{"--group", "category:0"} << "--group: \"0\" is no level";
    QTest::newRow("level of suppliers") << QStringList{"--group", "supplier:2"} << "--group: \"supplier:2\"";
    QTest::newRow("a period backwards") << QStringList{"--compare", "2026-03-10..2026-02-01"} << "ends before it begins";
    QTest::newRow("no period") << QStringList{"--compare", "lastyear"} << "--compare: \"lastyear\"";
    QTest::newRow("classes of the margin") << QStringList{"--abc", "cha"} << "--abc: \"cha\"";
    QTest::newRow("limits the wrong way") << QStringList{"--abc", "iamt3", "--abc-limits", "90,80"} << "--abc-limits";
    QTest::newRow("limits alone") << QStringList{"--abc-limits", "80,95"} << "--abc-limits needs --abc";
    QTest::newRow("with the detail") << QStringList{"--detail", "G001", "--group", "supplier"} << "not for --detail";
}

void TestReportAnalysis::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const ParsedArguments parsed = parseReportArguments(
        QStringList{"tervalo-report", "--alias", "A", "--from", "2026-03-01", "--to", "2026-03-31", "--format", "csv"}
            + arguments,
        QDate(2026, 4, 1));
    QCOMPARE(int(parsed.outcome), int(ParsedArguments::Outcome::Error));
    QVERIFY2(parsed.text.contains(message), qPrintable(parsed.text));
}

// Pairs options of the program with the menu entries that make the same choices in the window.
// firstTitles is a fixed expectation beside the comparison with the grid: it pins the first
// columns, and so would notice both sides changing alike. The row kind, 行类别, leads the grouped
// results but not the comparison per category.
void TestReportAnalysis::sameAsTheWindow_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("action"); // the window's menu entries, ";"-separated
    QTest::addColumn<QString>("firstTitles");
    for (Engine engine : {Engine::Sqlite, Engine::PostgreSql, Engine::PostgreSqlReader, Engine::TransactSql}) {
        const QString name = testsupport::engineName(engine);
        QTest::newRow(qPrintable(name + QStringLiteral(": supplier groups")))
            << int(engine) << QStringList{"--group", "supplier"} << QStringLiteral("actGroupSupplier")
            << QStringLiteral("行类别,分组编码,分组名称,商品编码");
        QTest::newRow(qPrintable(name + QStringLiteral(": department groups with classes")))
            << int(engine) << QStringList{"--group", "department:2", "--abc", "iamt3"}
            << QStringLiteral("actGroupDepartment2;actAbciamt3") << QStringLiteral("行类别,分组编码,分组名称,商品编码");
        QTest::newRow(qPrintable(name + QStringLiteral(": the preceding days per category")))
            << int(engine) << QStringList{"--compare", "preceding", "--group", "category:1"}
            << QStringLiteral("actComparePreceding;actGroupCategory1") << QStringLiteral("分组编码,分组名称,本期|数量");
        QTest::newRow(qPrintable(name + QStringLiteral(": a year before per goods, classed by quantity")))
            << int(engine) << QStringList{"--compare", "year", "--abc", "qty3"}
            << QStringLiteral("actCompareYearBefore;actAbcqty3") << QStringLiteral("商品编码,条码,商品名称");
    }
}

// The CSV of the program holds the rows the window's grid shows for the same choices.
void TestReportAnalysis::sameAsTheWindow()
{
    QFETCH(int, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QString, action);
    QFETCH(QString, firstTitles);
    if (!testsupport::engineAvailable(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    // The program is told its source by --alias. The window is given none, so the engine is
    // switched before the window is created.
    m_fixture.use(Engine(engine));

    const QByteArray csv = runReport(Engine(engine), arguments + QStringList{"--format", "csv"});
    const QList<QStringList> records = csvRecords(csv);
    QVERIFY2(records.size() > 1, csv.constData());
    QVERIFY2(records.first().join(u',').startsWith(firstTitles), qPrintable(records.first().join(u',')));

    // Clears what an earlier row's window may have stored; it has to happen before the window is
    // created, which starts from the stored choices.
    resetAnalysisChoices();
    TfrmJhThSpFX window;
    TGrantCtrl grant{};
    // A flag is a length byte and a character, so 1 and 'Y' grant the query.
    grant.QueryFlag[0] = 1;
    grant.QueryFlag[1] = 'Y';
    window.setGrant(grant);
    window.findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2026, 3, 1));
    window.findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(QDate(2026, 3, 31));
    for (const QString &entry : action.split(u';')) {
        // No menu is opened on a screen, so the signal is sent by hand for the window to prepare
        // its entries. Whatever query that or the entry before it started must end before the
        // entry is looked up by its object name.
        Q_EMIT window.pmnuAnalysis()->aboutToShow();
        QVERIFY(window.waitForQuery());
        QAction *item = window.pmnuAnalysis()->findChild<QAction *>(entry);
        QVERIFY2(item, qPrintable(entry));
        item->trigger();
    }
    window.TBtnQueryClick();
    QVERIFY(window.waitForQuery());
    // The recording application keeps the message boxes, so a warning fails the row with its text.
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    const DBGridEh &grid = *window.DBGrid1();

    // The program's columns are those the grid shows, with the row kind ahead of a grouped
    // result's; the optional columns it keeps hidden are in neither.
    const bool grouped = window.analysisViews()->shownView() == AnalysisViews::View::Grouped;
    std::vector<DBGridEh::Column> shown;
    for (const DBGridEh::Column &column : grid.Columns())
        if (column.visible)
            shown.push_back(column);
    QStringList titles;
    for (const DBGridEh::Column &column : shown)
        titles << column.title;
    // The row kind's title has no grid column and is left out here; its values are checked row by
    // row below.
    QCOMPARE(records.first().mid(grouped ? 1 : 0), titles);

    QStringList fromCsv;
    // Record 0 holds the titles, so record r belongs to data row r - 1.
    for (qsizetype r = 1; r < records.size(); ++r) {
        QStringList cells;
        const QStringList &record = records.at(r);
        const TQuery &data = *grid.DataSet();
        // c counts the cells of the record and i the grid's shown columns. In a grouped result c
        // starts at 1 while i starts at 0, which steps over the row kind.
        for (qsizetype c = grouped ? 1 : 0, i = 0; c < record.size(); ++c, ++i) {
            const TField *field = data.FieldByName(shown.at(size_t(i)).fieldName);
            const bool numeric = field->DataType() == TFieldType::BCD || field->DataType() == TFieldType::Float;
            // The field's type decides the form, as in windowRows(), so a code made of digits
            // stays text and keeps its zeros.
            cells << (numeric ? number(record.at(c)) : record.at(c).trimmed());
        }
        fromCsv << cells.join(u'|');
        if (grouped)
            QCOMPARE(record.first(), QString(rowKindAt(data, int(r - 1))));
    }
    // Comparing the whole lists also finds a row that one side has too many or in another place.
    QCOMPARE(fromCsv, windowRows(grid));
}

void TestReportAnalysis::groupedJson_data()
{
    QTest::addColumn<int>("engine");
    for (Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << int(engine);
}

void TestReportAnalysis::severalSuppliersAndDepartments_data() { groupedJson_data(); }

// Documents of S1 or S2 in the departments 0101 or 012: R2 and R5 of the fixture.
void TestReportAnalysis::severalSuppliersAndDepartments()
{
    QFETCH(int, engine);
    if (!testsupport::engineAvailable(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    const QByteArray json =
        runReport(Engine(engine), {"--supplier", "S1,S2", "--dept", "0101,012", "--format", "json"});
    QJsonParseError error{};
    // A failed run returns its error text, which is no JSON, so the check of error shows it.
    const QJsonObject root = QJsonDocument::fromJson(json, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, json.constData());
    const QJsonObject criteria = root.value(QStringLiteral("criteria")).toObject();
    QCOMPARE(criteria.value(QStringLiteral("supplier")).toString(), QStringLiteral("S1,S2"));
    QCOMPARE(criteria.value(QStringLiteral("supplierName")).toString(), QStringLiteral("甲、乙"));
    QCOMPARE(criteria.value(QStringLiteral("department")).toString(), QStringLiteral("0101,012"));
    QCOMPARE(criteria.value(QStringLiteral("departmentText")).toString(), QStringLiteral("0101-水果、012-干货"));
    QStringList rows;
    // The amount has to be a JSON string: toString() of a JSON number is empty, and number() would
    // make "-" of it. Codes may be padded with blanks, so they are trimmed.
    for (const QJsonValue &row : root.value(QStringLiteral("rows")).toArray())
        rows << row.toObject().value(QStringLiteral("incode")).toString().trimmed() + u' '
                + number(row.toObject().value(QStringLiteral("iamt3")).toString());
    QCOMPARE(rows, (QStringList{"G001 50", "G003 8", "G005 20.5"}));

    // A department among several that the tree does not have is refused, as one alone is.
    QString errors;
    // The returned text is ignored; the message has to name the one unknown code, 09, and not the
    // whole list.
    runReport(Engine(engine), {"--dept", "01,09", "--format", "json"}, &errors);
    QVERIFY2(errors.contains(QStringLiteral("no department has the code \"09\"")), qPrintable(errors));
}

// The JSON says how the result was made, marks each row's kind and sums the goods rows
// alone, as the window's footer does.
void TestReportAnalysis::groupedJson()
{
    QFETCH(int, engine);
    if (!testsupport::engineAvailable(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    const QByteArray json = runReport(Engine(engine), {"--group", "supplier", "--abc", "iamt3", "--format", "json"});
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(json, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, json.constData());
    const QJsonObject analysis = root.value(QStringLiteral("analysis")).toObject();
    QCOMPARE(analysis.value(QStringLiteral("grouping")).toObject().value(QStringLiteral("by")).toString(),
             QStringLiteral("supplier"));
    QCOMPARE(analysis.value(QStringLiteral("abc")).toObject().value(QStringLiteral("measure")).toString(),
             QStringLiteral("iamt3"));
    // The key has to be there and hold null: a missing key would give an undefined value, for
    // which isNull() is false.
    QVERIFY(analysis.value(QStringLiteral("comparison")).isNull());
    QCOMPARE(analysis.value(QStringLiteral("line")).toString(),
             QStringLiteral("分组:按供应商    ABC:按合计进价金额(A 80% B 95%)"));
    QStringList kinds, classes;
    for (const QJsonValue &row : root.value(QStringLiteral("rows")).toArray()) {
        kinds << row.toObject().value(QStringLiteral("rowkind")).toString();
        classes << row.toObject().value(QStringLiteral("abc")).toString();
    }
    // Three supplier groups with one, three and four goods (G), each closed by its subtotal (S),
    // then the total (T): 12 rows.
    QCOMPARE(kinds.join(QString()), QStringLiteral("GSGGGSGGGGST"));
    // Goods rows alone have a class; the empty strings fall on the S and T rows above.
    QCOMPARE(classes, (QStringList{"C", "", "A", "C", "B", "", "A", "C", "B", "C", "", ""}));
    // Adding the three subtotals and the total as well would give 550.8, three times this.
    QCOMPARE(number(root.value(QStringLiteral("sums")).toObject().value(QStringLiteral("iamt3")).toString()),
             QStringLiteral("183.6"));
    QCOMPARE(root.value(QStringLiteral("rowCount")).toInt(), 12);
}

// The workbook groups the rows as the window's export does, and the printout says how the
// result was made under the title line.
void TestReportAnalysis::workbookAndPrintout()
{
    const QString book = m_dir.filePath(QStringLiteral("grouped.xlsx"));
    QString errors;
    // With --output the result goes to the file and standard output stays empty; a failed run
    // would give "exit N: " here.
    QCOMPARE(runReport(Engine::Sqlite, {"--group", "category", "--format", "xlsx", "--output", book}, &errors),
             QByteArray());
    const XlsxSheet sheet = readXlsxSheet(book);
    QVERIFY2(sheet.valid, qPrintable(errors));
    QCOMPARE(sheet.cells.value(QStringLiteral("A3")).text, QStringLiteral("分组:按品类第1级"));
    // Rows from 6: 01 with three goods and its subtotal, 02 with two, 9' with one, the total.
    QStringList levels;
    // The last row is the footer and is left out, so rows 6 to 15 are read. Goods have level 2, a
    // subtotal 1 and the grand total 0: 222 1, 22 1, 2 1, 0.
    for (int row = 6; row < sheet.lastRow; ++row)
        levels << QString::number(sheet.rows.value(row).outlineLevel);
    QCOMPARE(levels.join(QString()), QStringLiteral("2221221210"));
    QCOMPARE(sheet.cells.value(QStringLiteral("O9")).formula, QStringLiteral("SUBTOTAL(9,O6:O8)"));
    // The quantities are added up alike (H qty1, K qty2, N qty3), in the subtotals, the grand
    // total and the footer, which equals the grand total.
    for (const char *column : {"H", "K", "N"}) {
        const QString c = QString::fromLatin1(column);
        QCOMPARE(sheet.cells.value(c + u'9').formula, QStringLiteral("SUBTOTAL(9,%1:%2)").arg(c + u'6', c + u'8'));
        // The ranges take in the subtotals above them without counting anything twice, because
        // SUBTOTAL skips cells that hold a SUBTOTAL themselves. The total in row 15 covers rows 6
        // to 14, and the footer in row 16 covers the total too and still comes to the same.
        QCOMPARE(sheet.cells.value(c + QStringLiteral("15")).formula,
                 QStringLiteral("SUBTOTAL(9,%1:%2)").arg(c + u'6', c + QStringLiteral("14")));
        QCOMPARE(sheet.cells.value(c + QStringLiteral("16")).formula,
                 QStringLiteral("SUBTOTAL(9,%1:%2)").arg(c + u'6', c + QStringLiteral("15")));
        QCOMPARE(sheet.cells.value(c + QStringLiteral("16")).text, sheet.cells.value(c + QStringLiteral("15")).text);
        QVERIFY(sheet.cells.value(c + u'6').formula.isEmpty());
    }
    // The third quantity is the first less the second. QCOMPARE allows doubles a small relative
    // difference.
    QCOMPARE(sheet.cells.value(QStringLiteral("N16")).text.toDouble(),
             sheet.cells.value(QStringLiteral("H16")).text.toDouble() - sheet.cells.value(QStringLiteral("K16")).text.toDouble());

    const QString pdf = m_dir.filePath(QStringLiteral("compared.pdf"));
    QCOMPARE(runReport(Engine::Sqlite, {"--compare", "2026-02-01..2026-03-10", "--format", "pdf", "--output", pdf}),
             QByteArray());
    const QString text = pdfPages(pdf).join(u'\f');
    QVERIFY2(text.contains(QStringLiteral("对比:指定期间 2026-02-01 至 2026-03-10")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("上期")));
    QVERIFY(text.contains(QStringLiteral("增减%")));
}

QTEST_MAIN(TestReportAnalysis)
#include "tst_reportanalysis.moc"
