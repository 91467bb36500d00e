// The analysis result beyond one row per goods without a window: which view a run shows, the
// columns a report lays out for it, the look of its rows, the groups a user collapses, and the
// totals of a cross table, on every engine.
#include "QueryFixture.h"
#include "QueryRows.h"

#include "db/DataSetSums.h"
#include "db/EDatabaseError.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "report/AnalysisView.h"
#include "report/GroupedRun.h"
#include "report/OptionalColumns.h"
#include "report/ResultColumns.h"

#include <QTest>

#include <map>

namespace {

AnalysisCriteria march()
{
    AnalysisCriteria criteria;
    criteria.purchases = true;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0), Qt::UTC);
    return criteria;
}

AnalysisChoices bySupplier()
{
    AnalysisChoices choices;
    choices.grouping = GroupKind::Supplier;
    return choices;
}

QString fieldAt(const TQuery &data, const char *field, int row)
{
    return data.FieldByName(QLatin1String(field))->valueAt(row).toString().trimmed();
}

} // namespace

class TestAnalysisView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void groupedRows_data();
    void groupedRows();
    void layoutChangesOnlyWithTheView_data() { groupedRows_data(); }
    void layoutChangesOnlyWithTheView();
    void pivotTotals_data() { groupedRows_data(); }
    void pivotTotals();
    void comparisonWithoutAPeriodRunsNothing();

private:
    bool useEngine(int engine);

    QueryFixture m_fixture;
    std::unique_ptr<TQuery> m_plain;
    std::unique_ptr<DataSetSums> m_sums;
    std::unique_ptr<AnalysisView> m_view;
};

void TestAnalysisView::initTestCase()
{
    for (const Engine engine : testsupport::allEngines())
        QVERIFY(m_fixture.prepare(engine) || engine != Engine::Sqlite);
}

void TestAnalysisView::init()
{
    m_view.reset();
    m_sums = std::make_unique<DataSetSums>();
    m_plain = std::make_unique<TQuery>();
    m_plain->setObjectName(QStringLiteral("Queryhead"));
    declareAnalysisFields(*m_plain, m_plain->objectName());
    m_sums->setDataSet(m_plain.get());
    m_sums->setFields(analysisFooterFields());
    m_view = std::make_unique<AnalysisView>(m_plain.get(), m_sums.get());
}

bool TestAnalysisView::useEngine(int engine)
{
    if (!testsupport::engineAvailable(Engine(engine)))
        return false;
    m_fixture.use(Engine(engine));
    return true;
}

void TestAnalysisView::groupedRows_data()
{
    QTest::addColumn<int>("engine");
    for (const Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << int(engine);
}

// Each row looks as its kind says, and the groups collapse and expand as the grid asks them to;
// the row kinds and group codes are read from the dataset itself.
void TestAnalysisView::groupedRows()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    m_view->setChoices(bySupplier());
    m_view->run(m_fixture.databaseName(Engine(engine)), march());
    QCOMPARE(m_view->shownView(), AnalysisView::View::Grouped);
    const TQuery &data = *m_view->shownDataSet();
    QCOMPARE(&data, m_view->qryGrouped());
    QCOMPARE(m_view->shownSums()->dataSet(), &data);

    // Three suppliers: one goods of the hostile one, three of S1, four of S2, then the total.
    std::map<QString, int> members;
    int subtotals = 0;
    for (int row = 0; row < data.RecordCount(); ++row) {
        const QString kind = fieldAt(data, "rowkind", row);
        const ReportRowLook look = m_view->rowLook(row);
        if (kind == u"G") {
            ++members[fieldAt(data, "groupcode", row)];
            QVERIFY(!look.bold && !look.summary && !look.background);
            QCOMPARE(look.outlineLevel, 2);
        } else if (kind == u"S") {
            ++subtotals;
            QVERIFY(look.bold && look.summary && look.background);
            QCOMPARE(look.outlineLevel, 1);
        } else {
            QCOMPARE(kind, QStringLiteral("T"));
            QCOMPARE(row, data.RecordCount() - 1);
            QVERIFY(look.bold && look.summary && look.background);
            QCOMPARE(look.outlineLevel, 0);
            QVERIFY(*look.background != *m_view->rowLook(row - 1).background);
        }
    }
    QCOMPARE(subtotals, 3);
    QCOMPARE(members, (std::map<QString, int>{{QueryFixture::HostileSupplier, 1}, {"S1", 3}, {"S2", 4}}));

    const auto shownRows = [&] {
        int shown = 0;
        for (int row = 0; row < data.RecordCount(); ++row)
            shown += m_view->isRowShown(row) ? 1 : 0;
        return shown;
    };
    QCOMPARE(shownRows(), 12);
    int s1Subtotal = -1;
    for (int row = 0; row < data.RecordCount(); ++row)
        if (fieldAt(data, "rowkind", row) == u"S" && fieldAt(data, "groupcode", row) == u"S1")
            s1Subtotal = row;
    QVERIFY(!m_view->toggleAt(0)); // a goods row
    QVERIFY(m_view->toggleAt(s1Subtotal));
    QVERIFY(m_view->isGroupCollapsed(QStringLiteral("S1")));
    QCOMPARE(shownRows(), 9);
    QVERIFY(m_view->isRowShown(s1Subtotal));
    // The total expands every group while some are collapsed, and then collapses them all.
    QVERIFY(m_view->toggleAt(data.RecordCount() - 1));
    QCOMPARE(shownRows(), 12);
    QVERIFY(m_view->toggleAt(data.RecordCount() - 1));
    QCOMPARE(shownRows(), 4);
    // A new run starts with every group expanded.
    m_view->run(m_fixture.databaseName(Engine(engine)), march());
    QCOMPARE(shownRows(), 12);
    QVERIFY(!m_view->anyGroupCollapsed());

    // The report's columns: the grouped table's, with the quantities added up in the subtotals,
    // the optional ones hidden, and the ABC class only when asked for.
    const std::vector<ReportColumn> columns = m_view->shownReportColumns();
    QCOMPARE(columns.size(), groupedResultColumns().size() + optionalColumns(false).size());
    for (size_t c = 0; c < groupedResultColumns().size(); ++c) {
        const ResultColumn &column = groupedResultColumns()[c];
        QCOMPARE(columns[c].fieldName, column.field);
        QCOMPARE(columns[c].subtotalled, column.precision == ResultColumn::Precision::Quantity);
        QCOMPARE(columns[c].footer == ReportColumn::Footer::Sum, column.footerSum);
    }
    for (size_t c = groupedResultColumns().size(); c < columns.size(); ++c)
        QVERIFY(!columns[c].visible);
    QCOMPARE(m_view->sortGroups().kindField, QStringLiteral("rowkind"));
    QCOMPARE(m_view->frozenColumnCount(), 1);
}

// The handler tells a new layout when the view or its ABC column changes, and every cross table.
void TestAnalysisView::layoutChangesOnlyWithTheView()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    QList<bool> told;
    m_view->setShownHandler([&](bool changed) { told << changed; });
    const QString database = m_fixture.databaseName(Engine(engine));
    m_view->run(database, march());
    QCOMPARE(rowsOf(*m_view->shownDataSet()), (QStringList{G001, G002, G003, G004, G005, Hostile}));
    QCOMPARE(m_view->shownDataSet(), m_plain.get());
    QVERIFY(!m_view->hasRowLooks());
    m_view->setChoices(bySupplier());
    m_view->run(database, march());
    m_view->run(database, march());
    AnalysisChoices withAbc = bySupplier();
    withAbc.abc = true;
    m_view->setChoices(withAbc);
    m_view->run(database, march());
    QCOMPARE(m_view->shownReportColumns().back().fieldName, QStringLiteral("abc"));
    QVERIFY(m_view->abcCountText().startsWith(QStringLiteral("A类:")));
    AnalysisChoices pivot;
    pivot.pivot = true;
    QVERIFY(parsePivotRows(QStringLiteral("goods"), pivot.pivotShape));
    QVERIFY(parsePivotColumns(QStringLiteral("day"), pivot.pivotShape));
    m_view->setChoices(pivot);
    m_view->run(database, march());
    m_view->run(database, march());
    QCOMPARE(told, (QList<bool>{false, true, false, true, true, true}));
    QCOMPARE(m_view->shownView(), AnalysisView::View::Pivot);
    QCOMPARE(m_view->frozenColumnCount(), 2);
    // Closed, the other views' datasets answered earlier filters.
    QVERIFY(!m_view->qryGrouped()->Active());
    QVERIFY(!m_plain->Active());
}

// The cross table's cells that total others, named by field: the first and last day, the
// row totals, and the total row at the end.
void TestAnalysisView::pivotTotals()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    AnalysisChoices pivot;
    pivot.pivot = true;
    QVERIFY(parsePivotRows(QStringLiteral("goods"), pivot.pivotShape));
    QVERIFY(parsePivotColumns(QStringLiteral("day"), pivot.pivotShape));
    QVERIFY(!m_view->pivotTotals());
    m_view->setChoices(pivot);
    m_view->run(m_fixture.databaseName(Engine(engine)), march());
    const std::optional<AnalysisView::PivotTotals> totals = m_view->pivotTotals();
    QVERIFY(totals);
    const TQuery &data = *m_view->shownDataSet();
    const int days = int(m_view->pivotTable().columns.size());
    QVERIFY(days > 1);
    QCOMPARE(totals->firstField, QStringLiteral("c0"));
    QCOMPARE(totals->lastField, QStringLiteral("c%1").arg(days - 1));
    QCOMPARE(totals->totalField, QStringLiteral("total"));
    QCOMPARE(totals->totalRow, data.RecordCount() - 1);
    QCOMPARE(fieldAt(data, "rowkind", totals->totalRow), QStringLiteral("T"));
    // Six goods and the total row; only the total row stands out, and it sums nothing up in an outline.
    QCOMPARE(data.RecordCount(), 7);
    QVERIFY(m_view->rowLook(totals->totalRow).bold && !m_view->rowLook(totals->totalRow).summary);
    QVERIFY(!m_view->rowLook(0).bold);
    const std::vector<ReportColumn> columns = m_view->shownReportColumns();
    QCOMPARE(int(columns.size()), 2 + days + 1);
    QCOMPARE(columns.front().fieldName, QStringLiteral("rowcode"));
    QCOMPARE(columns.back().fieldName, QStringLiteral("total"));
}

// A comparison with a chosen period that is not set fails before any statement, and the
// plain result stays as it was.
void TestAnalysisView::comparisonWithoutAPeriodRunsNothing()
{
    AnalysisChoices choices;
    choices.comparison = ComparisonKind::Chosen;
    m_view->setChoices(choices);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, m_view->begin(march()));
    QCOMPARE(m_view->shownView(), AnalysisView::View::Plain);
}

QTEST_GUILESS_MAIN(TestAnalysisView)
#include "tst_analysisview.moc"
