// The cross table through tervalo-report and through the window: the CSV's layout written
// out by hand for the query fixture on every engine, the window's grid for the same choice,
// the workbook's SUM formulas, and the goods detail behind a cell.
#include "ReportProcess.h"
#include "FormsFixture.h"
#include "QueryFixture.h"
#include "ReportReaders.h"

#include "cli/ReportOptions.h"
#include "forms/AnalysisViews.h"
#include "forms/GoodsDetail.h"
#include "forms/JhThSpFX.h"
#include "report/ReportVariant.h"
#include "db/DataSetSums.h"
#include "db/Decimal.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "report/PivotRun.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QScrollBar>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An exact number without trailing zeros; an empty cell stays empty.
QString number(const QString &text)
{
    if (text.isEmpty())
        return QString();
    bool ok = false;
    const Decimal value = Decimal::fromVariant(text, &ok);
    return ok ? testsupport::decimalText(QVariant::fromValue(value)) : QStringLiteral("?") + text;
}

// The CSV as lines, the numbers of the cells (from the third on) without trailing zeros.
QStringList csvLines(const QByteArray &csv)
{
    QStringList lines;
    for (QStringList record : csvRecords(csv)) {
        if (!lines.isEmpty())
            for (qsizetype c = 2; c < record.size(); ++c)
                record[c] = number(record[c]);
        lines << record.join(u',');
    }
    return lines;
}

// The grid's rows in the same form.
QStringList gridLines(const DBGridEh &grid)
{
    QStringList titles;
    for (const DBGridEh::Column &column : grid.Columns())
        titles << column.title;
    QStringList lines{titles.join(u',')};
    const TQuery &data = *grid.DataSet();
    for (int row = 0; row < data.RecordCount(); ++row) {
        QStringList cells;
        for (const DBGridEh::Column &column : grid.Columns()) {
            const TField *field = data.FieldByName(column.fieldName);
            const QVariant value = field->valueAt(row);
            cells << (field->DataType() == TFieldType::BCD
                          ? (value.isNull() ? QString() : testsupport::decimalText(value))
                          : value.toString().trimmed());
        }
        lines << cells.join(u',');
    }
    return lines;
}

QString csvText(const QString &text)
{
    return text.contains(u'"') ? u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"' : text;
}

} // namespace

class TestReportPivot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup() { m_application.boxes.clear(); }
    void refused_data();
    void refused();
    void csvLayout_data();
    void csvLayout();
    void sameAsTheWindow_data();
    void sameAsTheWindow();
    void workbookSumsByFormula();
    void cellOpensItsDetail();
    void relativeDaysMoveWithToday_data();
    void relativeDaysMoveWithToday();
    void variantRunsAsItsOptions();
    void variantStore();
    void windowVariantRunsFromTheCommand();

private:
    QByteArray runReport(Engine engine, const QStringList &arguments, QString *errors = nullptr, bool withDays = true,
                         int *exitCode = nullptr);
    QString aliasOf(Engine engine) const
    {
        return QStringLiteral("Query") + testsupport::engineName(engine).remove(u' ');
    }
    // A window on March whose next query shows the cross table of axes and measure.
    std::unique_ptr<TfrmJhThSpFX> pivotWindow(const QString &axes, const QString &measure);

    QueryFixture m_fixture;
    RecordingApplication m_application;
    QTemporaryDir m_dir;
};

void TestReportPivot::initTestCase()
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    resetAnalysisChoices();
    setApplication(&m_application);
    for (Engine engine : testsupport::allEngines())
        if (m_fixture.prepare(engine))
            m_fixture.use(engine);
    m_fixture.use(Engine::Sqlite);
}

QByteArray TestReportPivot::runReport(Engine engine, const QStringList &arguments, QString *errors, bool withDays,
                                      int *exitCode)
{
    QStringList head{QStringLiteral("--alias"), aliasOf(engine)};
    if (withDays)
        head << QStringLiteral("--from") << QStringLiteral("2026-03-01") << QStringLiteral("--to") << QStringLiteral("2026-03-31");
    // The user's settings, where the variants are, are the test's.
    const ReportRun run = ::runReport(head + arguments, reportEnvironment(testsupport::serverPassword(engine),
                                                                          m_dir.filePath(QStringLiteral("settings"))));
    if (errors)
        *errors = run.errors;
    if (exitCode)
        *exitCode = run.exitCode;
    return reportOutput(run);
}

std::unique_ptr<TfrmJhThSpFX> TestReportPivot::pivotWindow(const QString &axes, const QString &measure)
{
    resetAnalysisChoices();
    auto window = std::make_unique<TfrmJhThSpFX>();
    window->setGrant(testsupport::grant('Y', 'Y'));
    // Shown first: showing proposes today as the days.
    window->resize(1100, 520);
    window->show();
    window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2026, 3, 1));
    window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(QDate(2026, 3, 31));
    window->findChild<QCheckBox *>(QStringLiteral("chkBoxTH"))->setChecked(true);
    AnalysisChoices choices;
    choices.pivot = true;
    parsePivotRows(axes.section(u',', 0, 0), choices.pivotShape);
    parsePivotColumns(axes.section(u',', 1, 1), choices.pivotShape);
    choices.pivotShape.measure = measure;
    window->applyAnalysisChoices(choices);
    return window;
}

void TestReportPivot::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no column key") << QStringList{"--pivot", "goods"} << "--pivot: \"goods\" is not ROWS,COLUMNS";
    QTest::newRow("a period as rows") << QStringList{"--pivot", "day,goods"} << "--pivot: \"day,goods\"";
    QTest::newRow("an unknown column") << QStringList{"--pivot", "goods,hour"} << "\"hour\" is no column key";
    QTest::newRow("an unknown measure") << QStringList{"--pivot", "goods,day", "--measure", "price"} << "--measure: \"price\"";
    QTest::newRow("a measure alone") << QStringList{"--measure", "qty3"} << "--measure needs --pivot";
    QTest::newRow("with groups") << QStringList{"--pivot", "goods,day", "--group", "supplier"} << "a view of its own";
    QTest::newRow("with the detail") << QStringList{"--pivot", "goods,day", "--detail", "G001"} << "not for --detail";
}

void TestReportPivot::refused()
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

void TestReportPivot::csvLayout_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines");
    const QString hostile = csvText(QueryFixture::HostileSupplier);
    // By hand from the fixture's March documents: receipts less returns, quantities with gifts.
    const QStringList supplierByDay{
        "编码,名称,2026-03-01,2026-03-05,2026-03-07,2026-03-10,2026-03-11,2026-03-12,2026-03-31,合计",
        hostile + ",丙,,,,,,3,,3",
        "S1,甲,13,-3,,4,,,,14",
        "S2,乙,,,-1,,2,,7,8",
        "合计,,13,-3,-1,4,2,3,7,25"};
    const QStringList goodsByKind{"编码,名称,进货,退货,合计",
                                  "G001,苹果,150,-20,130",
                                  "G002,\"Pear's \"\"x\"\"\",3,,3",
                                  "G003,香蕉,8,-2,6",
                                  "G004,,1,,1",
                                  "G005,50%_off,20.5,,20.5",
                                  "G006,只退,,0,0",
                                  csvText(QueryFixture::HostileGoods) + u',' + csvText(QStringLiteral("中'\"\\;-- x"))
                                      + ",1.1,,1.1",
                                  "合计,,183.6,-22,161.6"};
    for (Engine engine : testsupport::allEngines()) {
        const QString name = testsupport::engineName(engine);
        QTest::newRow(qPrintable(name + QStringLiteral(": supplier x day, net quantity")))
            << int(engine) << QStringList{"--pivot", "supplier,day", "--measure", "qty3"} << supplierByDay;
        QTest::newRow(qPrintable(name + QStringLiteral(": goods x kind, the default measure")))
            << int(engine) << QStringList{"--pivot", "goods,kind"} << goodsByKind;
    }
}

// The first row 编码,名称, the column keys and 合计; a row per row key; the totals last.
void TestReportPivot::csvLayout()
{
    QFETCH(int, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    if (!testsupport::engineAvailable(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    const QByteArray csv = runReport(Engine(engine), arguments + QStringList{"--kinds", "receipts,returns", "--format", "csv"});
    // Cells that need quoting are written quoted in the expected lines, as a CSV has them.
    QStringList got;
    const QList<QStringList> records = csvRecords(csv);
    for (qsizetype r = 0; r < records.size(); ++r) {
        QStringList cells;
        for (qsizetype c = 0; c < records[r].size(); ++c)
            cells << csvText(r > 0 && c >= 2 ? number(records[r][c]) : records[r][c]);
        got << cells.join(u',');
    }
    QCOMPARE(got, lines);
}

void TestReportPivot::sameAsTheWindow_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("axes");
    QTest::addColumn<QString>("measure");
    for (Engine engine : testsupport::allEngines()) {
        const QString name = testsupport::engineName(engine);
        QTest::newRow(qPrintable(name + QStringLiteral(": goods x day"))) << int(engine) << "goods,day" << "iamt3";
        QTest::newRow(qPrintable(name + QStringLiteral(": category:1 x dept:2, margin")))
            << int(engine) << "category:1,dept:2" << "cha";
    }
}

// The window's grid shows the rows and columns of the program's CSV, with the row titles
// frozen.
void TestReportPivot::sameAsTheWindow()
{
    QFETCH(int, engine);
    QFETCH(QString, axes);
    QFETCH(QString, measure);
    if (!testsupport::engineAvailable(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    m_fixture.use(Engine(engine));
    const QByteArray csv = runReport(Engine(engine), {"--pivot", axes, "--measure", measure, "--kinds",
                                                       "receipts,returns", "--format", "csv"});
    const std::unique_ptr<TfrmJhThSpFX> window = pivotWindow(axes, measure);
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    QCOMPARE(int(window->analysisViews()->shownView()), int(AnalysisViews::View::Pivot));
    QStringList fromCsv = csvLines(csv);
    QVERIFY2(fromCsv.size() > 2, csv.constData());
    QCOMPARE(fromCsv, gridLines(*window->DBGrid1()));
    QCOMPARE(window->DBGrid1()->frozenColumnCount(), 2);
    if (const QString folder = qEnvironmentVariable("TERVALO_SCREENSHOT_DIR"); !folder.isEmpty() && engine == 0) {
        QTest::qWait(50);
        window->DBGrid1()->horizontalScrollBar()->setValue(window->DBGrid1()->horizontalScrollBar()->maximum());
        QTest::qWait(50);
        window->grab().save(QDir(folder).filePath(QStringLiteral("pivot-%1.png").arg(QString(axes).replace(u',', u'-').replace(u':', u'_'))));
        QMenu *menu = window->pmnuAnalysis();
        menu->popup(window->mapToGlobal(QPoint(380, 36)));
        QTest::qWait(50);
        menu->grab().save(QDir(folder).filePath(QStringLiteral("analysis-menu.png")));
        QMenu *pivot = menu->findChild<QMenu *>(QStringLiteral("pmnuPivot"));
        pivot->popup(window->mapToGlobal(QPoint(560, 36)));
        QTest::qWait(50);
        pivot->grab().save(QDir(folder).filePath(QStringLiteral("pivot-menu.png")));
        pivot->hide();
        menu->hide();
    }
}

// Each row's total adds up its cells, the total row each column, as formulas whose cached
// results are the exact totals.
void TestReportPivot::workbookSumsByFormula()
{
    const QString book = m_dir.filePath(QStringLiteral("pivot.xlsx"));
    QString errors;
    QCOMPARE(runReport(Engine::Sqlite, {"--pivot", "supplier,kind", "--kinds", "receipts,returns", "--format", "xlsx",
                                        "--output", book},
                       &errors),
             QByteArray());
    const XlsxSheet sheet = readXlsxSheet(book);
    QVERIFY2(sheet.valid, qPrintable(errors));
    QCOMPARE(sheet.cells.value(QStringLiteral("A3")).text, QStringLiteral("透视表:行按供应商,列按单据类别,数值:合计进价金额"));
    QCOMPARE(sheet.cells.value(QStringLiteral("A4")).text, QStringLiteral("编码"));
    QCOMPARE(sheet.cells.value(QStringLiteral("E4")).text, QStringLiteral("合计"));
    // Rows 5 to 7: the suppliers; row 8 the totals.
    QCOMPARE(sheet.cells.value(QStringLiteral("E6")).formula, QStringLiteral("SUM(C6:D6)"));
    QCOMPARE(number(sheet.cells.value(QStringLiteral("E6")).text), QStringLiteral("86"));
    QCOMPARE(sheet.cells.value(QStringLiteral("A8")).text, QStringLiteral("合计"));
    QCOMPARE(sheet.cells.value(QStringLiteral("C8")).formula, QStringLiteral("SUM(C5:C7)"));
    QCOMPARE(sheet.cells.value(QStringLiteral("E8")).formula, QStringLiteral("SUM(E5:E7)"));
    QCOMPARE(number(sheet.cells.value(QStringLiteral("E8")).text), QStringLiteral("161.6"));
    QVERIFY(sheet.cells.value(QStringLiteral("C6")).formula.isEmpty());
}

// A double click on a cell of goods x day opens the goods' lines of that day alone, whose
// sums are the cell; the row's total takes every day.
void TestReportPivot::cellOpensItsDetail()
{
    m_fixture.use(Engine::Sqlite);
    const std::unique_ptr<TfrmJhThSpFX> window = pivotWindow(QStringLiteral("goods,day"), QStringLiteral("iamt3"));
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    const PivotTable &table = window->analysisViews()->pivotTable();
    int day = -1;
    for (size_t c = 0; c < table.columns.size(); ++c)
        if (table.columns[c].code == u"2026-03-05")
            day = int(c);
    QVERIFY(day >= 0);
    DBGridEh *grid = window->DBGrid1();
    const int dayColumn = grid->columnOfField(pivotCellField(day));
    // G001: 100 on the 1st, 50 on the 31st, 20 back on the 5th.
    TfrmGoodsDetail *detail = window->openPivotCellDetail(0, dayColumn);
    QVERIFY(detail);
    // A detail reads its lines on its own thread.
    QVERIFY(detail->waitForQuery());
    QCOMPARE(detail->qryDetail()->RecordCount(), 1);
    QCOMPARE(testsupport::decimalText(detail->DBGrid1()->sums()->sum(QStringLiteral("iamt3"))), QStringLiteral("-20"));
    QVERIFY2(detail->reportTitleLine().contains(QStringLiteral("日:2026-03-05")), qPrintable(detail->reportTitleLine()));
    TfrmGoodsDetail *whole = window->openPivotCellDetail(0, grid->columnOfField(QStringLiteral("total")));
    QVERIFY(whole && whole != detail);
    QVERIFY(whole->waitForQuery());
    QCOMPARE(whole->qryDetail()->RecordCount(), 3);
    QCOMPARE(testsupport::decimalText(whole->DBGrid1()->sums()->sum(QStringLiteral("iamt3"))), QStringLiteral("130"));
    // The total row has no goods.
    QVERIFY(!window->openPivotCellDetail(window->analysisViews()->qryPivot()->RecordCount() - 1, dayColumn));
    delete detail;
    delete whole;
}

void TestReportPivot::relativeDaysMoveWithToday_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::newRow("the day it was saved") << QDate(2026, 3, 10) << QDate(2026, 3, 4) << QDate(2026, 3, 8);
    QTest::newRow("ten days later") << QDate(2026, 3, 20) << QDate(2026, 3, 14) << QDate(2026, 3, 18);
    QTest::newRow("over the turn of the year") << QDate(2027, 1, 3) << QDate(2026, 12, 28) << QDate(2027, 1, 1);
}

// A variant saved with days relative to today gives the days relative to the day it runs.
void TestReportPivot::relativeDaysMoveWithToday()
{
    QFETCH(QDate, today);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    const QStringList program{QStringLiteral("tervalo-report")};
    const ParsedArguments saved = parseReportArguments(
        program + QStringList{"--save-variant", "上周至前天", "--from", "today-6", "--to", "today-2", "--kinds",
                              "receipts,returns", "--pivot", "supplier,day", "--measure", "qty3"},
        QDate(2026, 3, 10));
    QCOMPARE(int(saved.outcome), int(ParsedArguments::Outcome::Info));
    const ParsedArguments run = parseReportArguments(
        program + QStringList{"--variant", "上周至前天", "--alias", "A", "--format", "csv"}, today);
    QCOMPARE(run.text, QString());
    QCOMPARE(run.options.firstDay, first);
    QCOMPARE(run.options.lastDay, last);
    QCOMPARE(run.options.criteria.firstDay, QDateTime(first, QTime(0, 0), Qt::UTC));
    QVERIFY(run.options.criteria.purchases && run.options.criteria.returns);
    QVERIFY(run.options.choices.pivot);
    QCOMPARE(pivotRowsText(run.options.choices.pivotShape) + u',' + pivotColumnsText(run.options.choices.pivotShape),
             QStringLiteral("supplier,day"));
    QCOMPARE(run.options.choices.pivotShape.measure, QStringLiteral("qty3"));
    // An option beside the variant takes the place of the variant's own.
    const ParsedArguments beside = parseReportArguments(
        program + QStringList{"--variant", "上周至前天", "--alias", "A", "--format", "csv", "--to", "today", "--measure",
                              "iamt1"},
        today);
    QCOMPARE(beside.text, QString());
    QCOMPARE(beside.options.firstDay, first);
    QCOMPARE(beside.options.lastDay, today);
    QCOMPARE(beside.options.choices.pivotShape.measure, QStringLiteral("iamt1"));
}

// Saved by the program, a variant runs to the very bytes of its options given directly;
// an unknown one is refused by name with exit status 2.
void TestReportPivot::variantRunsAsItsOptions()
{
    const QStringList options{"--kinds", "receipts,returns", "--pivot", "goods,day", "--supplier", "S1"};
    QString errors;
    QCOMPARE(runReport(Engine::Sqlite, QStringList{"--save-variant", "S1 三月"} + options, &errors), QByteArray());
    QVERIFY2(variantNames().contains(QStringLiteral("S1 三月")), qPrintable(errors));
    const QByteArray direct = runReport(Engine::Sqlite, options + QStringList{"--format", "csv"});
    QVERIFY2(direct.startsWith("\xEF\xBB\xBF编码,名称,2026-03-01"), direct.constData());
    QCOMPARE(runReport(Engine::Sqlite, {"--variant", "S1 三月", "--format", "csv"}), direct);
    // With the one the test of relative days saved.
    QCOMPARE(QString::fromUtf8(runReport(Engine::Sqlite, {"--list-variants"}, nullptr, false)),
             QStringLiteral("S1 三月\n上周至前天\n"));

    int exit = 0;
    runReport(Engine::Sqlite, {"--variant", "没有的方案", "--format", "csv"}, &errors, false, &exit);
    QCOMPARE(exit, 2);
    QVERIFY2(errors.contains(QStringLiteral("no variant named \"没有的方案\"")), qPrintable(errors));
    QVERIFY(removeVariant(QStringLiteral("S1 三月")));
}

// Rename, default and removal, and the JSON file a variant travels in.
void TestReportPivot::variantStore()
{
    saveVariant(QStringLiteral("A"), {"--from", "today", "--to", "today"});
    setDefaultVariant(QStringLiteral("A"));
    QVERIFY(renameVariant(QStringLiteral("A"), QStringLiteral("B")));
    QCOMPARE(defaultVariant(), QStringLiteral("B"));
    QVERIFY(!renameVariant(QStringLiteral("A"), QStringLiteral("C")));
    QVERIFY(!isVariantName(QStringLiteral("a/b")));
    QVERIFY(!isVariantName(QStringLiteral(" ")));
    const QByteArray json = exportVariant(QStringLiteral("B"));
    QVERIFY(removeVariant(QStringLiteral("B")));
    QCOMPARE(defaultVariant(), QString());
    QString error;
    QCOMPARE(importVariant(json, &error), std::optional<QString>(QStringLiteral("B")));
    QCOMPARE(variantArguments(QStringLiteral("B")), std::optional<QStringList>({"--from", "today", "--to", "today"}));
    QVERIFY(!importVariant("{\"name\": \"x\"}", &error));
    QCOMPARE(error, QStringLiteral("不是报表方案文件"));
    QVERIFY(removeVariant(QStringLiteral("B")));
}

// A variant saved in the window gives the command the table the window shows.
void TestReportPivot::windowVariantRunsFromTheCommand()
{
    m_fixture.use(Engine::Sqlite);
    const std::unique_ptr<TfrmJhThSpFX> window = pivotWindow(QStringLiteral("supplier,week"), QStringLiteral("ramt3"));
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    QVERIFY(window->saveReportVariant(QStringLiteral("窗口的方案"), false));
    QVERIFY(!window->saveReportVariant(QStringLiteral("a/b"), false));
    const QByteArray csv = runReport(Engine::Sqlite, {"--variant", "窗口的方案", "--format", "csv"}, nullptr, false);
    QCOMPARE(csvLines(csv), gridLines(*window->DBGrid1()));
    // Saved relatively, the days are so many days before the day of saving.
    const QStringList relative = window->reportArguments(true, QDate(2026, 4, 10));
    QCOMPARE(relative.mid(0, 4), (QStringList{"--from", "today-40", "--to", "today-10"}));
    QVERIFY(removeVariant(QStringLiteral("窗口的方案")));
}

QTEST_MAIN(TestReportPivot)
#include "tst_reportpivot.moc"
