// The analysis window beyond one row per goods, as a user reaches it through the tool
// button's menu: grouped with subtotal rows that collapse and expand, beside an earlier
// period, with ABC classes, drawn as a chart, printed and exported; the choices kept for the
// next window. On the query fixture, whose sums are known by hand, on every engine.
#include "QueryFixture.h"
#include "ReportReaders.h"
#include "FormsFixture.h"

#include "common/GridServices.h"
#include "forms/AnalysisChart.h"
#include "report/StoredChoices.h"
#include "forms/AnalysisViews.h"
#include "forms/JhThSpFX.h"
#include "db/Decimal.h"
#include "db/DataSetSums.h"
#include "db/DatabaseConnect.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "widgets/PrintDBGridEh.h"
#include "app/PluginContext.h"
#include "report/GroupedRun.h"
#include "report/OptionalColumns.h"
#include "report/ResultColumns.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

using testsupport::measureText;

// "kind|group|name|goods measures..." for a grouped result, "goods measures..." otherwise.
QStringList rowsOf(const TQuery &result)
{
    QStringList rows;
    if (!result.Active())
        return rows;
    const bool grouped = result.FindField(QStringLiteral("rowkind"));
    const bool perGroup = !result.FindField(QStringLiteral("incode"));
    for (int row = 0; row < result.RecordCount(); ++row) {
        QString text;
        if (grouped)
            text = rowKindAt(result, row) + u'|';
        if (grouped || perGroup)
            text += result.FieldByName(QStringLiteral("groupcode"))->valueAt(row).toString().trimmed() + u'|'
                    + result.FieldByName(QStringLiteral("groupname"))->valueAt(row).toString().trimmed();
        if (!perGroup)
            text += (grouped ? QStringLiteral("|") : QString())
                    + result.FieldByName(QStringLiteral("incode"))->valueAt(row).toString().trimmed();
        // The optional columns have tests of their own.
        const QStringList optional = optionalColumnFields(false) + optionalColumnFields(true);
        for (int f = 0; f < result.FieldCount(); ++f) {
            const TField *field = result.Fields(f);
            if (optional.contains(field->FieldName()))
                continue;
            if (field->DataType() == TFieldType::BCD && field->FieldName() != u"cha")
                text += u' ' + measureText(field->valueAt(row));
        }
        rows << text;
    }
    return rows;
}

QStringList rowsOfKind(const TQuery &result, QChar kind)
{
    QStringList rows;
    for (const QString &row : rowsOf(result))
        if (row.startsWith(kind + QStringLiteral("|")))
            rows << row;
    return rows;
}

using testsupport::grant;

template <typename T> T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

// Chooses an entry of the analysis menu as the user does: the menu opens (and its levels
// are read for the database as it is, on the window's worker), the entry is clicked.
void choose(TfrmJhThSpFX *window, const char *action)
{
    QMenu *menu = window->pmnuAnalysis();
    Q_EMIT menu->aboutToShow();
    QVERIFY(window->waitForQuery());
    child<QAction>(menu, action)->trigger();
    // An entry that changes the choices of an open result queries it again.
    QVERIFY(window->waitForQuery());
}

// A click first, as a user's double click begins: the first press of a window only makes it
// the active one.
void doubleClick(QAbstractItemView *view, const QModelIndex &index)
{
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// The first page of a PDF as an image, at 300 dots per inch.
QImage renderedPage(const QString &file, const QString &folder)
{
    const QString stem = QDir(folder).filePath(QStringLiteral("page"));
    QProcess process;
    process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"),
                                               QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                               QStringLiteral("-png"), QStringLiteral("-singlefile"), file, stem});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QImage(stem + QStringLiteral(".png"));
}

// The dark pixels inside a word's box on the page rendered at 300 dots per inch.
int inkIn(const QImage &page, const PdfWord &word)
{
    const double scale = 300.0 / 72.0;
    int dark = 0;
    for (int y = int(word.yMin * scale); y <= int(word.yMax * scale); ++y)
        for (int x = int(word.xMin * scale); x <= int(word.xMax * scale); ++x)
            if (page.valid(x, y) && qGray(page.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

QString pdfText(const QString &file) { return pdfPages(file).join(QStringLiteral("\f")); }

QString screenshots() { return qEnvironmentVariable("TERVALO_SCREENSHOTS"); }

} // namespace

Q_DECLARE_METATYPE(AnalysisChoices)

class TestAnalysisViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void nothingChosenLeavesTheWindowAsItWas();
    void groupings_data();
    void groupings();
    void groupsCollapseAndExpand_data();
    void groupsCollapseAndExpand();
    void largeSupplierGroupingComesFolded_data();
    void largeSupplierGroupingComesFolded();
    void comparisons_data();
    void comparisons();
    void chosenPeriodIsAskedFor();
    void abcClasses_data();
    void abcClasses();
    void abcColumnServesTheFilterTool();
    void choicesKeptForTheNextWindow();
    void printoutFollowsTheView_data();
    void printoutFollowsTheView();
    void workbookHasOutlineAndSubtotals_data();
    void workbookHasOutlineAndSubtotals();
    void workbookHasComparisonTitles();
    void optionalColumnsFromTheColumnSetup_data();
    void optionalColumnsFromTheColumnSetup();
    void chart_data();
    void chart();
    void chartBarOpensTheGoodsDetail();
    void sortingKeepsTheGroups_data();
    void sortingKeepsTheGroups();
    void chartGoesWithItsWindow();

private:
    bool useEngine(int engine);
    TfrmJhThSpFX *openWindow(char print = 'Y');
    void engineColumn();
    void query(TfrmJhThSpFX *window, const QDate &first = {2026, 3, 1}, const QDate &last = {2026, 3, 31});

    QTemporaryDir m_settings;
    QueryFixture m_fixture;
    RecordingApplication m_application;
    std::unique_ptr<QMainWindow> m_frame;
    QMdiArea *m_area = nullptr;
};

void TestAnalysisViews::initTestCase()
{
    // The user's settings go to a folder of the test's own.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    setApplication(&m_application);
    for (const Engine engine : testsupport::allEngines())
        QVERIFY(m_fixture.prepare(engine) || engine != Engine::Sqlite);
}

void TestAnalysisViews::init()
{
    resetAnalysisChoices();
    m_frame = std::make_unique<QMainWindow>();
    m_area = new QMdiArea;
    m_frame->setCentralWidget(m_area);
    m_frame->resize(1100, 700);
    m_frame->show();
}

void TestAnalysisViews::cleanup()
{
    m_application.boxes.clear();
    m_area->closeAllSubWindows();
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TestAnalysisViews::useEngine(int engine)
{
    if (!testsupport::engineAvailable(Engine(engine)))
        return false;
    m_fixture.use(Engine(engine));
    return true;
}

void TestAnalysisViews::engineColumn()
{
    QTest::addColumn<int>("engine");
    for (const Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << int(engine);
}

TfrmJhThSpFX *TestAnalysisViews::openWindow(char print)
{
    auto *window = new TfrmJhThSpFX;
    window->setGrant(grant('Y', print));
    QMdiSubWindow *subWindow = m_area->addSubWindow(window);
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    subWindow->showMaximized();
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

// Receipts of March 2026 unless other days are given.
void TestAnalysisViews::query(TfrmJhThSpFX *window, const QDate &first, const QDate &last)
{
    child<QDateEdit>(window, "DateTimePicker1")->setDate(first);
    child<QDateEdit>(window, "DateTimePicker2")->setDate(last);
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
}

void TestAnalysisViews::nothingChosenLeavesTheWindowAsItWas()
{
    if (!useEngine(int(Engine::Sqlite)))
        QSKIP("no SQLite");
    TfrmJhThSpFX *w = openWindow();
    // The new button comes after the window's own ones, which keep their places.
    const QList<QAction *> items = child<QToolBar>(w, "ToolBar1")->actions();
    QCOMPARE(items.last()->objectName(), QStringLiteral("tbtnAnalysis"));
    QVERIFY(w->tbtnAnalysis()->isVisible());
    QCOMPARE(w->tbtnAnalysis()->menu(), w->pmnuAnalysis());
    // The grid's context menu offers the same menu, after the rows' own entries.
    auto *gridMenu = child<QMenu>(w->DBGrid1(), "pmnuGrid");
    for (int opening = 0; opening < 2; ++opening) {
        Q_EMIT gridMenu->aboutToShow();
        const QList<QAction *> entries = gridMenu->actions();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.first(), w->pmnuDetail());
        QVERIFY(entries.at(1)->isSeparator());
        QCOMPARE(entries.last(), w->pmnuAnalysis()->menuAction());
    }

    query(w);
    QCOMPARE(w->DBGrid1()->DataSet(), w->Queryhead());
    // The optional columns stand after the others, hidden.
    QCOMPARE(w->DBGrid1()->Columns().size(), analysisResultColumns().size() + analysisOptionalColumns().size());
    for (size_t c = 0; c < w->DBGrid1()->Columns().size(); ++c)
        QCOMPARE(w->DBGrid1()->horizontalHeader()->isSectionHidden(int(c)), c >= analysisResultColumns().size());
    QCOMPARE(w->Queryhead()->FindField(QStringLiteral("abc")), nullptr);
    QCOMPARE(w->statusPanel(1)->text(), QStringLiteral("查询完成,共:6记录"));
    QVERIFY(!child<QLabel>(w, "StatusPanelAbc")->isVisible());
    QVERIFY(w->analysisTitleLine().isEmpty());
    QVERIFY(!w->DBGrid1()->rowLook(0).bold);
    QCOMPARE(w->DBGrid1()->footerText(w->DBGrid1()->columnOfField(QStringLiteral("iamt3"))), QStringLiteral("183.60"));
}

void TestAnalysisViews::groupings_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("subtotals");
    QTest::addColumn<int>("goodsRows");
    const QString total = QStringLiteral("T||合计| 29 183.6 275.45 0 0 0 29 183.6 275.45");
    struct Case {
        const char *name;
        const char *action;
        QStringList subtotals;
        int goodsRows;
    };
    const QList<Case> cases{
        {"supplier: a goods under two of them", "actGroupSupplier",
         {QStringLiteral("S|") + QueryFixture::HostileSupplier + QStringLiteral("|丙| 3 3 4 0 0 0 3 3 4"),
          QStringLiteral("S|S1|甲| 17 108 167 0 0 0 17 108 167"),
          QStringLiteral("S|S2|乙| 9 72.6 104.45 0 0 0 9 72.6 104.45"), total},
         8},
        {"department level 1: the sub-tree under its top", "actGroupDepartment1",
         {QStringLiteral("S|01|食品| 24 178.5 267.25 0 0 0 24 178.5 267.25"),
          QStringLiteral("S|02|日用| 2 2.1 4.2 0 0 0 2 2.1 4.2"),
          QStringLiteral("S|") + QueryFixture::HostileDepartment + QStringLiteral("|引号| 3 3 4 0 0 0 3 3 4"), total},
         7},
        {"category level 1 of the structure", "actGroupCategory1",
         {QStringLiteral("S|01|食品类| 23 173.5 259.25 0 0 0 23 173.5 259.25"),
          QStringLiteral("S|02|日用类| 5 9 14 0 0 0 5 9 14"), QStringLiteral("S|9'|| 1 1.1 2.2 0 0 0 1 1.1 2.2"), total},
         6},
    };
    for (const Case &c : cases)
        for (const Engine engine : testsupport::allEngines())
            QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": ") + QLatin1String(c.name)))
                << int(engine) << QString::fromLatin1(c.action) << c.subtotals << c.goodsRows;
}

// The subtotal rows hold the sums known by hand and the grid the report layer's rows; the
// grand total and the footer are the plain result's footer.
void TestAnalysisViews::groupings()
{
    QFETCH(int, engine);
    QFETCH(QString, action);
    QFETCH(QStringList, subtotals);
    QFETCH(int, goodsRows);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    TfrmJhThSpFX *w = openWindow();
    query(w);
    DBGridEh *grid = w->DBGrid1();
    const int iamt3 = grid->columnOfField(QStringLiteral("iamt3"));
    const QVariant plainFooter = grid->footerValue(iamt3);

    choose(w, action.toLatin1().constData());
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    TQuery *shown = grid->DataSet();
    QCOMPARE(shown, w->analysisViews()->qryGrouped());
    QVERIFY(!w->Queryhead()->Active());
    QCOMPARE(rowsOfKind(*shown, u'S') + rowsOfKind(*shown, u'T'), subtotals);
    QCOMPARE(rowsOf(*shown).last(), subtotals.last());
    QCOMPARE(rowsOfKind(*shown, u'G').size(), goodsRows);
    QCOMPARE(w->statusPanel(1)->text(), QStringLiteral("查询完成,共:%1记录").arg(goodsRows));

    // The same rows as the report layer gives for the window's criteria.
    TQuery reference;
    declareGroupedFields(reference, QStringLiteral("reference"));
    Grouping grouping{GroupKind::Supplier, 1};
    if (action.startsWith(u"actGroupDepartment"))
        grouping = {GroupKind::Department, 1};
    else if (action.startsWith(u"actGroupCategory"))
        grouping = {GroupKind::Category, 2};
    runGroupedQuery(PluginDatabaseName(), w->criteriaOfFilters(), grouping, reference);
    QCOMPARE(rowsOf(*shown), rowsOf(reference));

    QCOMPARE(grid->Columns().front().fieldName, QStringLiteral("groupcode"));
    QCOMPARE(measureText(grid->footerValue(grid->columnOfField(QStringLiteral("iamt3")))), measureText(plainFooter));
    for (int row = 0; row < shown->RecordCount(); ++row) {
        const DBGridEh::RowLook look = grid->rowLook(row);
        const QChar kind = rowKindAt(*shown, row);
        QCOMPARE(look.bold, kind != u'G');
        QCOMPARE(look.background.isValid(), kind != u'G');
        QCOMPARE(look.summary, kind != u'G');
        QCOMPARE(grid->model()->index(row, 0).data(Qt::FontRole).isValid(), kind != u'G');
    }
    QCOMPARE(shown->FieldByName(QStringLiteral("fname"))->valueAt(shown->RecordCount() - 2).toString().trimmed(),
             QStringLiteral("小计"));

    // Back to no grouping: the plain result again, with its own columns and footer.
    choose(w, "actGroupNone");
    QCOMPARE(grid->DataSet(), w->Queryhead());
    QCOMPARE(grid->Columns().front().fieldName, QStringLiteral("incode"));
    QVERIFY(!shown->Active());
    QCOMPARE(measureText(grid->footerValue(grid->columnOfField(QStringLiteral("iamt3")))), measureText(plainFooter));

    if (!screenshots().isEmpty() && engine == int(Engine::Sqlite) && action == u"actGroupSupplier") {
        choose(w, "actGroupSupplier");
        QDir().mkpath(screenshots());
        m_frame->grab().save(QDir(screenshots()).filePath(QStringLiteral("window-grouped.png")));
    }
}

void TestAnalysisViews::groupsCollapseAndExpand_data() { engineColumn(); }

// A double click on a subtotal row folds its goods away and back, in the frozen column
// too; a filter of the grid tools keeps a folded group folded; the grand total folds all.
void TestAnalysisViews::groupsCollapseAndExpand()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *w = openWindow();
    choose(w, "actGroupSupplier");
    query(w);
    DBGridEh *grid = w->DBGrid1();
    TQuery *grouped = grid->DataSet();
    // The rows in sight, by their first words; a row the frozen column shows otherwise than
    // the grid is marked.
    const auto shownRows = [&]() -> QStringList {
        QStringList rows;
        const QStringList all = rowsOf(*grouped);
        for (int row = 0; row < all.size(); ++row) {
            if (grid->isRowShown(row) == grid->frozenView()->isRowHidden(row))
                rows << QStringLiteral("frozen column differs at %1").arg(row);
            if (grid->isRowShown(row))
                rows << all.at(row).section(u' ', 0, 0);
        }
        return rows;
    };
    const QStringList all = shownRows();
    QCOMPARE(all.size(), 8 + 4);
    const int s1 = int(all.indexOf(QStringLiteral("S|S1|甲|")));
    QVERIFY(s1 > 0);

    doubleClick(grid, grid->model()->index(s1, 3));
    QVERIFY(w->analysisViews()->isGroupCollapsed(QStringLiteral("S1")));
    QStringList folded = all;
    folded.removeAll(QStringLiteral("G|S1|甲|G001"));
    folded.removeAll(QStringLiteral("G|S1|甲|G002"));
    folded.removeAll(QStringLiteral("G|S1|甲|G003"));
    QCOMPARE(shownRows(), folded);

    // Filtering reloads the rows; the folded group stays folded.
    grouped->setFilter(QStringLiteral("iamt3 > 1"));
    grouped->setFiltered(true);
    const QString hostile = QStringLiteral("|") + QueryFixture::HostileSupplier + QStringLiteral("|丙|");
    QCOMPARE(shownRows(), (QStringList{QStringLiteral("G") + hostile + QStringLiteral("G002"), QStringLiteral("S") + hostile,
                                       QStringLiteral("S|S1|甲|"), QStringLiteral("G|S2|乙|G001"),
                                       QStringLiteral("G|S2|乙|G005"), QStringLiteral("G|S2|乙|") + QueryFixture::HostileGoods,
                                       QStringLiteral("S|S2|乙|"), QStringLiteral("T||合计|")}));
    grouped->setFiltered(false);
    QCOMPARE(shownRows(), folded);

    // The frozen column takes the double click as well.
    const int s1Now = int(rowsOf(*grouped).indexOf(QStringLiteral("S|S1|甲| 17 108 167 0 0 0 17 108 167")));
    doubleClick(grid->frozenView(), grid->model()->index(s1Now, 0));
    QCOMPARE(shownRows(), all);

    // The context menu at a row of a group folds that group.
    auto *gridMenu = child<QMenu>(grid, "pmnuGrid");
    grid->setCurrentIndex(grid->model()->index(int(all.indexOf(QStringLiteral("G|S2|乙|G004"))), 3));
    Q_EMIT gridMenu->aboutToShow();
    QAction *fold = child<QAction>(gridMenu, "actFoldGroup");
    QCOMPARE(fold->text(), QStringLiteral("折叠本组"));
    fold->trigger();
    QVERIFY(w->analysisViews()->isGroupCollapsed(QStringLiteral("S2")));
    Q_EMIT gridMenu->aboutToShow();
    fold = child<QAction>(gridMenu, "actFoldGroup");
    QCOMPARE(fold->text(), QStringLiteral("展开本组"));
    fold->trigger();
    QCOMPARE(shownRows(), all);

    // A goods row folds nothing.
    QVERIFY(!w->analysisViews()->toggleAt(0));
    QCOMPARE(shownRows(), all);

    choose(w, "actCollapseAll");
    QCOMPARE(shownRows(), (QStringList{QStringLiteral("S|") + QueryFixture::HostileSupplier + QStringLiteral("|丙|"),
                                       QStringLiteral("S|S1|甲|"), QStringLiteral("S|S2|乙|"), QStringLiteral("T||合计|")}));
    // The footer still adds up every goods row.
    QCOMPARE(measureText(grid->footerValue(grid->columnOfField(QStringLiteral("iamt3")))), QStringLiteral("183.6"));
    choose(w, "actExpandAll");
    QCOMPARE(shownRows(), all);
    QVERIFY(w->analysisViews()->toggleAt(int(all.size()) - 1)); // the grand total: fold all
    QCOMPARE(shownRows().size(), 4);
    QVERIFY(w->analysisViews()->toggleAt(int(all.size()) - 1));
    QCOMPARE(shownRows(), all);

    // A new query starts unfolded.
    w->analysisViews()->setGroupCollapsed(QStringLiteral("S2"), true);
    query(w);
    QCOMPARE(shownRows(), all);
}

void TestAnalysisViews::largeSupplierGroupingComesFolded_data() { engineColumn(); }

// With FoldedGroupsFrom at one document, the supplier grouping shows the suppliers' subtotals
// and the grand total alone, with the full run's figures; a supplier unfolded gets exactly
// its goods rows of the full run before its subtotal, read on the worker; unfolding all gives
// the full run's rows.
void TestAnalysisViews::largeSupplierGroupingComesFolded()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    // The same data source with the entry, beside the fixture's in its odbc.ini.
    const QString alias = QStringLiteral("Query") + testsupport::engineName(Engine(engine)).remove(u' ');
    QFile ini(QString::fromLocal8Bit(qgetenv("ODBCINI")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString original = QString::fromUtf8(ini.readAll());
    ini.close();
    const qsizetype section = original.indexOf(u'[' + alias + u']');
    QVERIFY(section >= 0);
    const qsizetype sectionEnd = original.indexOf(QStringLiteral("\n\n"), section);
    const QString foldedAlias = alias + QStringLiteral("Folded");
    const QString entries = original.mid(section, sectionEnd - section).section(u'\n', 1);
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write((original + u'[' + foldedAlias + QStringLiteral("]\n") + entries
               + QStringLiteral("\nFoldedGroupsFrom=1\n\n"))
                  .toUtf8());
    ini.close();
    const auto restore = qScopeGuard([&] {
        if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ini.write(original.toUtf8());
        ini.close();
        m_fixture.use(Engine(engine));
    });
    TDatabase folded;
    ConnectDatabase(&folded, foldedAlias, testsupport::serverPassword(Engine(engine)));
    QCOMPARE(folded.dataSource().foldedGroupsFrom, 1);
    setPluginDatabaseForTests(&folded);

    TfrmJhThSpFX *w = openWindow();
    choose(w, "actGroupSupplier");
    query(w);
    DBGridEh *grid = w->DBGrid1();
    TQuery *grouped = grid->DataSet();
    QCOMPARE(grouped, w->analysisViews()->qryGrouped());
    QVERIFY(w->analysisViews()->view().isFolded());

    TQuery reference;
    declareGroupedFields(reference, QStringLiteral("reference"));
    runGroupedQuery(PluginDatabaseName(), w->criteriaOfFilters(), {GroupKind::Supplier, 1}, reference);
    const QStringList full = rowsOf(reference);
    QCOMPARE(full.size(), 8 + 4);
    const QStringList subtotals = rowsOfKind(reference, u'S') + rowsOfKind(reference, u'T');
    QCOMPARE(rowsOf(*grouped), subtotals);
    QCOMPARE(subtotals.last(), QStringLiteral("T||合计| 29 183.6 275.45 0 0 0 29 183.6 275.45"));
    // The footer holds the grand total, which no goods row shown would add up to.
    QCOMPARE(measureText(grid->footerValue(grid->columnOfField(QStringLiteral("iamt3")))), QStringLiteral("183.6"));
    QCOMPARE(w->statusPanel(1)->text(), QStringLiteral("查询完成,共:3组,已折叠,展开一组时读取其商品"));
    for (int row = 0; row < grouped->RecordCount(); ++row) {
        QVERIFY(grid->isRowShown(row));
        QCOMPARE(grid->rowLook(row).bold, true);
    }

    // The full run's rows of the groups read so far, in the full run's order.
    const auto readSoFar = [&](const QStringList &groups) {
        QStringList rows;
        for (const QString &row : full)
            if (!row.startsWith(QStringLiteral("G|")) || groups.contains(row.section(u'|', 1, 1)))
                rows << row;
        return rows;
    };
    const int s1 = int(rowsOf(*grouped).indexOf(QStringLiteral("S|S1|甲| 17 108 167 0 0 0 17 108 167")));
    QVERIFY(s1 >= 0);
    doubleClick(grid, grid->model()->index(s1, 3));
    QVERIFY(w->waitForQuery());
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    QCOMPARE(rowsOf(*grouped), readSoFar({QStringLiteral("S1")}));
    QCOMPARE(rowsOfKind(*grouped, u'G').size(), 3);
    for (int row = 0; row < grouped->RecordCount(); ++row)
        QVERIFY(grid->isRowShown(row));
    QVERIFY(!w->analysisViews()->isGroupCollapsed(QStringLiteral("S1")));
    QVERIFY(w->analysisViews()->isGroupCollapsed(QStringLiteral("S2")));

    // Folded again, its goods stay read and go out of sight; unfolded, they come back unread.
    const int s1Now = int(rowsOf(*grouped).indexOf(QStringLiteral("S|S1|甲| 17 108 167 0 0 0 17 108 167")));
    QVERIFY(w->analysisViews()->toggleAt(s1Now));
    QCOMPARE(grid->isRowShown(s1Now - 1), false);
    QVERIFY(w->analysisViews()->toggleAt(s1Now));
    QVERIFY(w->waitForQuery());
    QCOMPARE(rowsOf(*grouped), readSoFar({QStringLiteral("S1")}));
    QVERIFY(grid->isRowShown(s1Now - 1));

    // All unfolded: the full run's rows, the supplier with quotes in its code too.
    choose(w, "actExpandAll");
    QVERIFY(w->waitForQuery());
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    QCOMPARE(rowsOf(*grouped), full);
    for (int row = 0; row < grouped->RecordCount(); ++row)
        QVERIFY(grid->isRowShown(row));
    QCOMPARE(measureText(grid->footerValue(grid->columnOfField(QStringLiteral("iamt3")))), QStringLiteral("183.6"));

    // Queried anew it comes folded again; two suppliers unfolded at once: the second is
    // expanded while the first one's goods are read, and its goods are read next.
    query(w);
    QVERIFY(w->analysisViews()->view().isFolded());
    QCOMPARE(rowsOf(*grouped), subtotals);
    QStringList others;
    for (const QString &row : rowsOfKind(reference, u'S'))
        if (row.section(u'|', 1, 1) != QStringLiteral("S1"))
            others << row.section(u'|', 1, 1);
    QCOMPARE(others.size(), 2);
    w->analysisViews()->setGroupCollapsed(others.at(0), false);
    QVERIFY(w->queryRunning());
    w->analysisViews()->setGroupCollapsed(others.at(1), false);
    QTRY_COMPARE(rowsOf(*grouped), readSoFar(others));
    QVERIFY(w->waitForQuery());
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));

    // Without a window (tervalo-report) the same source gives every row.
    QVERIFY(groupingFolds(folded.DatabaseName, w->criteriaOfFilters(), {GroupKind::Supplier, 1}));
    TQuery plain;
    DataSetSums plainSums;
    AnalysisView report(&plain, &plainSums);
    AnalysisChoices bySupplier;
    bySupplier.grouping = GroupKind::Supplier;
    report.setChoices(bySupplier);
    report.run(folded.DatabaseName, w->criteriaOfFilters());
    QVERIFY(!report.isFolded());
    QCOMPARE(rowsOf(*report.qryGrouped()), full);
    // The window and its worker go before the database they were made for.
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestAnalysisViews::comparisons_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<AnalysisChoices>("choices");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QStringList>("rows");

    // 11 to 31 March beside 1 February to 10 March: G003 only in the earlier period, G004,
    // G005 and H only in the later; G002's earlier purchase value is zero.
    AnalysisChoices chosen;
    chosen.comparison = ComparisonKind::Chosen;
    chosen.chosenFirst = QDate(2026, 2, 1);
    chosen.chosenLast = QDate(2026, 3, 10);
    const QStringList perGoods{
        QStringLiteral("G001 5 50 70 1012 1100 1150 -1007 -1050 -1080 -99.51 -95.45 -93.91"),
        QStringLiteral("G002 3 3 4 1 0 5 2 3 -1 200.00 - -20.00"),
        QStringLiteral("G003 0 0 0 4 8 12 -4 -8 -12 -100.00 -100.00 -100.00"),
        QStringLiteral("G004 1 1 2 0 0 0 1 1 2 - - -"),
        QStringLiteral("G005 2 20.5 30.25 0 0 0 2 20.5 30.25 - - -"),
        QueryFixture::HostileGoods + QStringLiteral(" 1 1.1 2.2 0 0 0 1 1.1 2.2 - - -")};
    AnalysisChoices perSupplier = chosen;
    perSupplier.grouping = GroupKind::Supplier;
    const QStringList suppliers{
        QueryFixture::HostileSupplier + QStringLiteral("|丙 3 3 4 0 0 0 3 3 4 - - -"),
        QStringLiteral("S1|甲 0 0 0 1017 1108 1167 -1017 -1108 -1167 -100.00 -100.00 -100.00"),
        QStringLiteral("S2|乙 9 72.6 104.45 0 0 0 9 72.6 104.45 - - -")};
    // The five days before 6 to 10 March are 1 to 5 March.
    AnalysisChoices preceding;
    preceding.comparison = ComparisonKind::Preceding;
    const QStringList afterPreceding{
        QStringLiteral("G001 0 0 0 12 100 150 -12 -100 -150 -100.00 -100.00 -100.00"),
        QStringLiteral("G002 0 0 0 1 0 5 -1 0 -5 -100.00 - -100.00"),
        QStringLiteral("G003 4 8 12 0 0 0 4 8 12 - - -")};
    // A year before there was nothing: every earlier value zero, no change in percent.
    AnalysisChoices yearBefore;
    yearBefore.comparison = ComparisonKind::YearBefore;
    const QStringList afterNothing{
        QStringLiteral("G001 17 150 220 0 0 0 17 150 220 - - -"), QStringLiteral("G002 4 3 9 0 0 0 4 3 9 - - -"),
        QStringLiteral("G003 4 8 12 0 0 0 4 8 12 - - -"), QStringLiteral("G004 1 1 2 0 0 0 1 1 2 - - -"),
        QStringLiteral("G005 2 20.5 30.25 0 0 0 2 20.5 30.25 - - -"),
        QueryFixture::HostileGoods + QStringLiteral(" 1 1.1 2.2 0 0 0 1 1.1 2.2 - - -")};
    for (const Engine engine : testsupport::allEngines()) {
        const QString name = testsupport::engineName(engine);
        QTest::newRow(qPrintable(name + QStringLiteral(": chosen period, per goods")))
            << int(engine) << chosen << QDate(2026, 3, 11) << QDate(2026, 3, 31) << perGoods;
        QTest::newRow(qPrintable(name + QStringLiteral(": chosen period, per supplier")))
            << int(engine) << perSupplier << QDate(2026, 3, 11) << QDate(2026, 3, 31) << suppliers;
        QTest::newRow(qPrintable(name + QStringLiteral(": the preceding days")))
            << int(engine) << preceding << QDate(2026, 3, 6) << QDate(2026, 3, 10) << afterPreceding;
        QTest::newRow(qPrintable(name + QStringLiteral(": the same days a year before")))
            << int(engine) << yearBefore << QDate(2026, 3, 1) << QDate(2026, 3, 31) << afterNothing;
    }
}

void TestAnalysisViews::comparisons()
{
    QFETCH(int, engine);
    QFETCH(AnalysisChoices, choices);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QStringList, rows);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *w = openWindow();
    w->applyAnalysisChoices(choices);
    query(w, first, last);
    DBGridEh *grid = w->DBGrid1();
    const bool grouped = choices.grouping != GroupKind::None;
    QCOMPARE(grid->DataSet(), grouped ? w->analysisViews()->qryCompareGroups() : w->analysisViews()->qryCompare());
    QCOMPARE(rowsOf(*grid->DataSet()), rows);
    QCOMPARE(w->statusPanel(1)->text(), QStringLiteral("查询完成,共:%1记录").arg(rows.size()));

    QStringList titles;
    for (const DBGridEh::Column &column : grid->Columns())
        titles << column.title;
    for (const char *title : {"本期|进价金额", "上期|进价金额", "增减|进价金额", "增减%|进价金额"})
        QVERIFY2(titles.contains(QString::fromUtf8(title)), title);
    // The change in percent shows with two decimals, empty where the earlier value is zero.
    const int pct = grid->columnOfField(QStringLiteral("pctiamt3"));
    QVERIFY(pct >= 0);
    if (!grouped && choices.comparison == ComparisonKind::YearBefore)
        QCOMPARE(grid->model()->index(0, pct).data().toString(), QString());

    if (!screenshots().isEmpty() && engine == int(Engine::Sqlite) && choices.comparison == ComparisonKind::Chosen
        && !grouped) {
        QDir().mkpath(screenshots());
        m_frame->grab().save(QDir(screenshots()).filePath(QStringLiteral("window-compared.png")));
    }
}

// The period to compare with is asked for in the settings dialog, which refuses an end
// before the start; cancelling keeps the choice as it was.
void TestAnalysisViews::chosenPeriodIsAskedFor()
{
    if (!useEngine(int(Engine::Sqlite)))
        QSKIP("no SQLite");
    TfrmJhThSpFX *w = openWindow();
    query(w, QDate(2026, 3, 11));

    whenModalShows([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    choose(w, "actCompareChosen");
    QCOMPARE(w->analysisViews()->choices().comparison, ComparisonKind::None);
    QCOMPARE(w->DBGrid1()->DataSet(), w->Queryhead());

    QStringList boxes;
    whenModalShows([&](QWidget *modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("frmAnalysisSettings"));
        // Proposed: the same days a year before.
        QCOMPARE(child<QDateEdit>(modal, "dtpEarlierFirst")->date(), QDate(2025, 3, 11));
        child<QDateEdit>(modal, "dtpEarlierFirst")->setDate(QDate(2026, 3, 10));
        child<QDateEdit>(modal, "dtpEarlierLast")->setDate(QDate(2026, 2, 1));
        child<QAbstractButton>(modal, "OKBtn")->click();
        boxes = m_application.texts();
        QVERIFY(modal->isVisible());
        child<QDateEdit>(modal, "dtpEarlierFirst")->setDate(QDate(2026, 2, 1));
        child<QDateEdit>(modal, "dtpEarlierLast")->setDate(QDate(2026, 3, 10));
        child<QAbstractButton>(modal, "OKBtn")->click();
    });
    choose(w, "actCompareChosen");
    QCOMPARE(boxes, QStringList{QStringLiteral("对比期间的开始日期不能晚于结束日期！")});
    m_application.boxes.clear();
    QCOMPARE(w->analysisViews()->choices().comparison, ComparisonKind::Chosen);
    QCOMPARE(w->DBGrid1()->DataSet(), w->analysisViews()->qryCompare());
    QCOMPARE(rowsOf(*w->DBGrid1()->DataSet()).first(),
             QStringLiteral("G001 5 50 70 1012 1100 1150 -1007 -1050 -1080 -99.51 -95.45 -93.91"));
    QCOMPARE(w->analysisTitleLine(), QStringLiteral("对比:指定期间 2026-02-01 至 2026-03-10"));
}

void TestAnalysisViews::abcClasses_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("grouping");
    QTest::addColumn<QString>("measure");
    QTest::addColumn<int>("aPercent");
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QString>("count");
    // Receipts of March by purchase value: G001 150, G005 20.5, G003 8, G002 3, H 1.1,
    // G004 1 of 183.6. G001 starts at 0 %: A; G005 at 81.7 %: B; G003 at 92.9 %: B; the
    // rest from 97.2 % on: C.
    for (const Engine engine : testsupport::allEngines()) {
        const QString name = testsupport::engineName(engine);
        QTest::newRow(qPrintable(name + QStringLiteral(": purchase value, plain result")))
            << int(engine) << QString() << QStringLiteral("actAbciamt3") << 80
            << QStringList{"A", "C", "B", "C", "B", "C"} << QStringLiteral("A类:1  B类:2  C类:3");
        // With A up to 85 % G005 (starting at 81.7 %) is an A too.
        QTest::newRow(qPrintable(name + QStringLiteral(": the A class to 85 %")))
            << int(engine) << QString() << QStringLiteral("actAbciamt3") << 85
            << QStringList{"A", "C", "B", "C", "A", "C"} << QStringLiteral("A类:2  B类:1  C类:3");
        // By quantity: G001 17 of 29 (A), then G002, G003 with 4 each from 58.6 %: a tie,
        // both A; G005 2 from 86.2 % B; G004, H 1 each from 93.1 %: B both.
        QTest::newRow(qPrintable(name + QStringLiteral(": quantity, ties share a class")))
            << int(engine) << QString() << QStringLiteral("actAbcqty3") << 80
            << QStringList{"A", "A", "A", "B", "B", "B"} << QStringLiteral("A类:3  B类:3  C类:0");
        // Grouped by supplier the goods rows are classed, their subtotal rows are not:
        // G001 of S1 (100) A, G001 of S2 (50) from 54.5 % A, G005 20.5 from 81.7 % B, G003 8
        // from 92.9 % B, G002 of Q 3 from 97.2 % C, H 1.1, G004 1, G002 of S1 0: C.
        QTest::newRow(qPrintable(name + QStringLiteral(": goods rows of the supplier groups")))
            << int(engine) << QStringLiteral("actGroupSupplier") << QStringLiteral("actAbciamt3") << 80
            << QStringList{"C", "", "A", "C", "B", "", "A", "C", "B", "C", "", ""}
            << QStringLiteral("A类:2  B类:2  C类:4");
    }
}

void TestAnalysisViews::abcClasses()
{
    QFETCH(int, engine);
    QFETCH(QString, grouping);
    QFETCH(QString, measure);
    QFETCH(int, aPercent);
    QFETCH(QStringList, classes);
    QFETCH(QString, count);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *w = openWindow();
    if (!grouping.isEmpty())
        choose(w, grouping.toLatin1().constData());
    AnalysisChoices thresholds = w->analysisViews()->choices();
    thresholds.thresholds.aPercent = aPercent;
    w->applyAnalysisChoices(thresholds);
    query(w);
    choose(w, measure.toLatin1().constData());

    DBGridEh *grid = w->DBGrid1();
    const int abc = grid->columnOfField(QStringLiteral("abc"));
    QVERIFY(abc >= 0);
    QCOMPARE(grid->Columns().at(size_t(abc)).title, QStringLiteral("ABC分类"));
    QStringList shown;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        shown << grid->model()->index(row, abc).data().toString();
    QCOMPARE(shown, classes);
    auto *panel = child<QLabel>(w, "StatusPanelAbc");
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->text(), count);
    if (!screenshots().isEmpty() && engine == int(Engine::Sqlite) && grouping.isEmpty() && aPercent == 80
        && measure == u"actAbciamt3") {
        QDir().mkpath(screenshots());
        m_frame->grab().save(QDir(screenshots()).filePath(QStringLiteral("window-abc.png")));
    }

    // Classes off again: the column and the count go.
    choose(w, "actAbcNone");
    QCOMPARE(grid->columnOfField(QStringLiteral("abc")), -1);
    QVERIFY(!panel->isVisible());
}

// The filter dialog of the grid library offers the class column and filters by it.
void TestAnalysisViews::abcColumnServesTheFilterTool()
{
    if (!useEngine(int(Engine::Sqlite)))
        QSKIP("no SQLite");
    setGridLibraryForTests(QString());
    TfrmJhThSpFX *w = openWindow();
    choose(w, "actAbciamt3");
    query(w);
    whenModalShows([](QWidget *modal) {
        auto *field = child<QComboBox>(modal, "cboField0");
        const int abc = field->findData(QStringLiteral("abc"));
        QVERIFY(abc >= 0);
        field->setCurrentIndex(abc);
        child<QLineEdit>(modal, "editValue0")->setText(QStringLiteral("B"));
        child<QAbstractButton>(modal, "btnOK")->click();
    });
    w->TBtnFilterClick();
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    QCOMPARE(rowsOf(*w->Queryhead()),
             (QStringList{QStringLiteral("G003 4 8 12 0 0 0 4 8 12"), QStringLiteral("G005 2 20.5 30.25 0 0 0 2 20.5 30.25")}));
    QCOMPARE(w->DBGrid1()->footerText(w->DBGrid1()->columnOfField(QStringLiteral("iamt3"))), QStringLiteral("28.50"));
}

void TestAnalysisViews::choicesKeptForTheNextWindow()
{
    if (!useEngine(int(Engine::Sqlite)))
        QSKIP("no SQLite");
    TfrmJhThSpFX *first = openWindow();
    choose(first, "actGroupDepartment2");
    choose(first, "actComparePreceding");
    choose(first, "actAbcramt3");

    TfrmJhThSpFX *second = openWindow();
    const AnalysisChoices kept = second->analysisViews()->choices();
    QCOMPARE(kept.grouping, GroupKind::Department);
    QCOMPARE(kept.departmentLevel, 2);
    QCOMPARE(kept.comparison, ComparisonKind::Preceding);
    QVERIFY(kept.abc);
    QCOMPARE(kept.abcField, QStringLiteral("ramt3"));
    // The menu of the new window shows them checked.
    Q_EMIT second->pmnuAnalysis()->aboutToShow();
    QVERIFY(second->waitForQuery());
    for (const char *name : {"actGroupDepartment2", "actComparePreceding", "actAbcramt3"})
        QVERIFY2(child<QAction>(second->pmnuAnalysis(), name)->isChecked(), name);
    QVERIFY(!child<QAction>(second->pmnuAnalysis(), "actGroupNone")->isChecked());

    // Kept in the user's settings file, which a reset empties again.
    QVERIFY(analysisSettings()->childGroups().contains(QStringLiteral("analysis")));
    choose(second, "actAnalysisReset");
    QCOMPARE(second->analysisViews()->choices(), AnalysisChoices{});
    QVERIFY(!analysisSettings()->childGroups().contains(QStringLiteral("analysis")));
    TfrmJhThSpFX *third = openWindow();
    QCOMPARE(third->analysisViews()->choices(), AnalysisChoices{});

    // Values from elsewhere that make no sense fall back to the defaults.
    {
        const auto settings = analysisSettings();
        settings->setValue(QStringLiteral("analysis/grouping"), QStringLiteral("nonsense"));
        settings->setValue(QStringLiteral("analysis/abcA"), 99);
        settings->setValue(QStringLiteral("analysis/abcB"), 50);
        settings->setValue(QStringLiteral("analysis/comparison"), QStringLiteral("chosen"));
    }
    QCOMPARE(loadAnalysisChoices(), AnalysisChoices{});
}

void TestAnalysisViews::printoutFollowsTheView_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("folded");
    for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql}) {
        QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": open groups"))) << int(engine) << false;
        QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": a folded group"))) << int(engine) << true;
    }
}

// The printout shows the subtotal rows in bold as the grid does, leaves a folded group's
// goods off as the grid does, and says how the result was made under the title line.
void TestAnalysisViews::printoutFollowsTheView()
{
    QFETCH(int, engine);
    QFETCH(bool, folded);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *w = openWindow();
    choose(w, "actGroupSupplier");
    query(w);
    if (folded)
        w->analysisViews()->setGroupCollapsed(QStringLiteral("S2"), true);

    whenModalShows([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    w->TBtnPrintClick();
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    PrintDBGridEh &report = *w->PrintDBGridEh1();
    QCOMPARE(report.Title.size(), 2);
    QCOMPARE(report.Title.at(1), QStringLiteral("分组:按供应商"));

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("grouped.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    report.preparePrinter(printer);
    report.print(printer);
    const QString text = pdfText(file);
    QVERIFY(text.contains(QStringLiteral("分组:按供应商")));
    QCOMPARE(text.count(QStringLiteral("小计")), 3);
    QVERIFY(text.contains(QStringLiteral("合计")));
    QVERIFY(text.contains(QStringLiteral("108.00")));
    QVERIFY(text.contains(QStringLiteral("72.60")));
    // G004 and G005 are goods of S2 alone.
    QCOMPARE(text.contains(QStringLiteral("G004")), !folded);
    QCOMPARE(text.contains(QStringLiteral("G005")), !folded);
    QVERIFY(text.contains(QStringLiteral("G003")));

    // The subtotal rows are printed bold: "3.00" of the subtotal of the first group takes
    // more ink than the same "3.00" of its one goods just above it.
    QList<PdfWord> threes;
    for (const PdfWord &word : pdfWords(file))
        if (word.page == 1 && word.text == QStringLiteral("3.00"))
            threes << word;
    QVERIFY(threes.size() >= 4);
    std::sort(threes.begin(), threes.end(), [](const PdfWord &a, const PdfWord &b) { return a.yMin < b.yMin; });
    const QImage page = renderedPage(file, folder.path());
    QVERIFY(!page.isNull());
    const int goods = inkIn(page, threes.first());
    const int subtotal = inkIn(page, threes.last());
    QVERIFY2(subtotal > goods * 1.3, qPrintable(QStringLiteral("%1 %2").arg(subtotal).arg(goods)));
}

void TestAnalysisViews::workbookHasOutlineAndSubtotals_data()
{
    QTest::addColumn<int>("engine");
    for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql})
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << int(engine);
}

// Groups become the sheet's row grouping: goods at level 2 under their subtotal at level 1,
// a folded group's goods hidden under a collapsed subtotal; the subtotals, the grand total
// and the footer add up with SUBTOTAL, which counts each goods once.
void TestAnalysisViews::workbookHasOutlineAndSubtotals()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *w = openWindow();
    choose(w, "actGroupSupplier");
    query(w);
    w->analysisViews()->setGroupCollapsed(QStringLiteral("S1"), true);

    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("分组"));
    whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosen);
        static_cast<QDialog *>(dialog)->accept();
    });
    w->pmnuExpExcelClick();
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    const XlsxSheet sheet = readXlsxSheet(chosen + QStringLiteral(".xlsx"));
    QVERIFY(sheet.valid);
    QCOMPARE(sheet.cells.value(QStringLiteral("A3")).text, QStringLiteral("分组:按供应商"));
    // Three head lines, two title rows: the rows start at 6. Column O is iamt3.
    QCOMPARE(sheet.cells.value(QStringLiteral("N4")).text, QStringLiteral("合计"));
    QCOMPARE(sheet.cells.value(QStringLiteral("O5")).text, QStringLiteral("进价金额"));
    const TQuery &grouped = *w->DBGrid1()->DataSet();
    QCOMPARE(grouped.RecordCount(), 12);
    int firstOfS1 = 0;
    for (int r = 0; r < grouped.RecordCount(); ++r) {
        const int row = 6 + r;
        const QChar kind = rowKindAt(grouped, r);
        const QString group = grouped.FieldByName(QStringLiteral("groupcode"))->valueAt(r).toString();
        const XlsxRow outline = sheet.rows.value(row);
        QCOMPARE(outline.outlineLevel, kind == u'G' ? 2 : kind == u'S' ? 1 : 0);
        QCOMPARE(outline.hidden, kind == u'G' && group == u"S1");
        QCOMPARE(outline.collapsed, kind == u'S' && group == u"S1");
        if (kind == u'G' && group == u"S1" && !firstOfS1)
            firstOfS1 = row;
        const XlsxCell amount = sheet.cells.value(cellRef(14, row));
        QCOMPARE(amount.bold, kind != u'G');
        if (kind == u'S' && group == u"S1") {
            QCOMPARE(amount.formula, QStringLiteral("SUBTOTAL(9,O%1:O%2)").arg(firstOfS1).arg(row - 1));
            QCOMPARE(amount.text.toDouble(), 108.0);
        } else if (kind == u'T') {
            QCOMPARE(amount.formula, QStringLiteral("SUBTOTAL(9,O6:O%1)").arg(row - 1));
            QCOMPARE(amount.text.toDouble(), 183.6);
        } else if (kind == u'G') {
            QVERIFY(amount.formula.isEmpty());
        }
    }
    const XlsxCell footer = sheet.cells.value(cellRef(14, 6 + grouped.RecordCount()));
    QCOMPARE(footer.formula, QStringLiteral("SUBTOTAL(9,O6:O17)"));
    QCOMPARE(footer.text.toDouble(), 183.6);
}

void TestAnalysisViews::workbookHasComparisonTitles()
{
    if (!useEngine(int(Engine::Sqlite)))
        QSKIP("no SQLite");
    TfrmJhThSpFX *w = openWindow();
    AnalysisChoices chosen;
    chosen.comparison = ComparisonKind::Chosen;
    chosen.chosenFirst = QDate(2026, 2, 1);
    chosen.chosenLast = QDate(2026, 3, 10);
    w->applyAnalysisChoices(chosen);
    query(w, QDate(2026, 3, 11));
    QTemporaryDir folder;
    const QString chosenFile = folder.filePath(QStringLiteral("对比"));
    whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosenFile);
        static_cast<QDialog *>(dialog)->accept();
    });
    w->pmnuExpExcelClick();
    const XlsxSheet sheet = readXlsxSheet(chosenFile + QStringLiteral(".xlsx"));
    QVERIFY(sheet.valid);
    QCOMPARE(sheet.cells.value(QStringLiteral("A3")).text, QStringLiteral("对比:指定期间 2026-02-01 至 2026-03-10"));
    // incode .. unit, then 本期, 上期, 增减 and 增减% with three columns each.
    QStringList upper, lower;
    for (int column = 5; column < 17; column += 3)
        upper << sheet.cells.value(cellRef(column, 4)).text;
    for (int column = 5; column < 8; ++column)
        lower << sheet.cells.value(cellRef(column, 5)).text;
    QCOMPARE(upper, (QStringList{"本期", "上期", "增减", "增减%"}));
    QCOMPARE(lower, (QStringList{"数量", "进价金额", "售价金额"}));
    QVERIFY(sheet.merges.contains(QStringLiteral("F4:H4")));
    // G001's earlier purchase value and its change in percent.
    QCOMPARE(sheet.cells.value(QStringLiteral("J6")).text.toDouble(), 1100.0);
    QCOMPARE(QString::number(sheet.cells.value(QStringLiteral("P6")).text.toDouble(), 'f', 2), QStringLiteral("-95.45"));
}

void TestAnalysisViews::optionalColumnsFromTheColumnSetup_data() { engineColumn(); }

// The optional columns stand hidden until the column setup shows them; then the grid, and
// the workbook made from it, have those asked for and no others. Receipts of March: G001
// 17 for 150 of 183.6 in all.
void TestAnalysisViews::optionalColumnsFromTheColumnSetup()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *w = openWindow();
    query(w);
    DBGridEh *grid = w->DBGrid1();
    QHeaderView *header = grid->horizontalHeader();
    const QStringList optional = optionalColumnFields(false);
    for (const QString &field : optional)
        QVERIFY(header->isSectionHidden(grid->columnOfField(field)));

    QStringList listedUnchecked;
    whenModalShows([&](QWidget *modal) {
        auto *table = modal->findChild<QTableWidget *>(QStringLiteral("tblColumns"));
        QVERIFY(table);
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableWidgetItem *item = table->item(row, 0);
            if (item->checkState() == Qt::Unchecked)
                listedUnchecked << item->text();
            if (item->text() == u"iprice1" || item->text() == u"ishare3")
                item->setCheckState(Qt::Checked);
        }
        modal->findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
    });
    child<QToolButton>(w, "TBtnSet")->click();
    QCOMPARE(listedUnchecked, optional);
    for (const QString &field : optional)
        QCOMPARE(header->isSectionHidden(grid->columnOfField(field)), field != u"iprice1" && field != u"ishare3");

    int g001 = -1;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        if (grid->model()->index(row, grid->columnOfField(QStringLiteral("incode"))).data().toString().trimmed() == u"G001")
            g001 = row;
    QVERIFY(g001 >= 0);
    const auto shown = [&](const char *field) {
        return grid->model()->index(g001, grid->columnOfField(QLatin1String(field))).data().toString();
    };
    QCOMPARE(shown("iprice1"), QStringLiteral("8.82"));  // 150 / 17 in the money format
    QCOMPARE(shown("iprice2"), QString());               // nothing returned: no price
    QCOMPARE(shown("ishare3"), QStringLiteral("81.70")); // 150 / 183.6
    if (!screenshots().isEmpty() && engine == int(Engine::Sqlite)) {
        // Wide enough for every shown column.
        m_frame->resize(1480, 560);
        QTest::qWait(50);
        QDir().mkpath(screenshots());
        m_frame->grab().save(QDir(screenshots()).filePath(QStringLiteral("window-optional-columns.png")));
    }

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("optional"));
    whenModalShows([&](QWidget *modal) {
        modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(file);
        static_cast<QDialog *>(modal)->accept();
    });
    w->pmnuExpExcelClick();
    const XlsxSheet sheet = readXlsxSheet(file + QStringLiteral(".xlsx"));
    QVERIFY(sheet.valid);
    QStringList texts;
    for (const XlsxCell &cell : sheet.cells)
        texts << cell.text;
    QVERIFY(texts.contains(QStringLiteral("平均进价")));
    QVERIFY(texts.contains(QStringLiteral("占比%")));
    QVERIFY(!texts.contains(QStringLiteral("退货率%")));
}

void TestAnalysisViews::chart_data() { engineColumn(); }

// The chart of the supplier groups: bars of the largest first, the Pareto chart with the
// classes and the running share; saved as PNG and PDF and printed.
void TestAnalysisViews::chart()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *w = openWindow();
    choose(w, "actGroupSupplier");
    query(w);
    Q_EMIT w->pmnuAnalysis()->aboutToShow();
    QVERIFY(child<QAction>(w->pmnuAnalysis(), "actChart")->isEnabled());
    TfrmAnalysisChart *chart = w->openAnalysisChart();
    QVERIFY(chart);
    QCOMPARE(qobject_cast<QMdiSubWindow *>(chart->parentWidget())->mdiArea(), m_area);

    const auto bars = [&] {
        QStringList texts;
        for (const ChartBar &bar : chart->bars())
            texts << QStringLiteral("%1 %2 %3 %4").arg(bar.label, measureText(QVariant::fromValue(bar.value)),
                                                         bar.abcClass.isNull() ? QStringLiteral("-") : QString(bar.abcClass),
                                                         QString::number(bar.cumulativePercent, 'f', 1));
        return texts;
    };
    QCOMPARE(chart->kind(), TfrmAnalysisChart::Kind::Bars);
    QCOMPARE(chart->field(), QStringLiteral("iamt3"));
    QCOMPARE(bars(), (QStringList{"S1 甲 108 - 0.0", "S2 乙 72.6 - 0.0", QueryFixture::HostileSupplier + " 丙 3 - 0.0"}));
    // The title says what the bars are of: the period and the criteria below the measure.
    QCOMPARE(chart->titleText(), QStringLiteral("供应商前3项  按合计进价金额\n部门:全部 时间范围:") + w->ReportTitleLine().section(
                                     QStringLiteral("时间范围:"), 1));
    // The axis names the items; the code and the figure are in the bar's tool tip.
    auto *axis = qobject_cast<QBarCategoryAxis *>(chart->chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(axis);
    QCOMPARE(axis->categories(), (QStringList{"甲", "乙", "丙"}));

    chart->setChoice(TfrmAnalysisChart::Kind::Pareto, QStringLiteral("iamt3"), 2);
    QCOMPARE(bars(), (QStringList{"S1 甲 108 A 58.8", "S2 乙 72.6 A 98.4"}));
    QCOMPARE(chart->chart()->series().size(), 4); // bars, the running share, two thresholds

    // The number of items is kept for the next chart; the result stays as it is.
    child<QSpinBox>(chart, "spnTop")->setValue(3);
    QCOMPARE(w->analysisViews()->choices().chartTop, 3);
    QCOMPARE(loadAnalysisChoices().chartTop, 3);
    QCOMPARE(bars().last(), QueryFixture::HostileSupplier + QStringLiteral(" 丙 3 C 100.0"));

    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("chart.png"));
    chart->saveTo(png);
    const QImage image(png);
    QCOMPARE(image.size(), QSize(1600, 1000));
    int coloured = 0;
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            if (image.pixelColor(x, y) == QColor(0x1f, 0x5f, 0xa8))
                ++coloured;
    QVERIFY2(coloured > 100, "no bars of the A class drawn");

    const QString pdf = folder.filePath(QStringLiteral("chart.pdf"));
    chart->saveTo(pdf);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("帕累托图")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("累计占比")));
    QVERIFY(text.contains(QStringLiteral("甲")));
    QVERIFY(text.contains(QStringLiteral("时间范围:")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, chart->saveTo(folder.filePath(QStringLiteral("chart.bmp"))));

    const QString printed = folder.filePath(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    chart->printTo(printer);
    QVERIFY(pdfText(printed).contains(QStringLiteral("帕累托图")));

    if (!screenshots().isEmpty() && engine == int(Engine::Sqlite)) {
        QDir().mkpath(screenshots());
        m_frame->grab().save(QDir(screenshots()).filePath(QStringLiteral("chart-pareto.png")));
    }
}

// A click on the bar of a goods opens the detail of that goods, as a double click on its
// row does.
void TestAnalysisViews::chartBarOpensTheGoodsDetail()
{
    if (!useEngine(int(Engine::Sqlite)))
        QSKIP("no SQLite");
    TfrmJhThSpFX *w = openWindow();
    query(w);
    TfrmAnalysisChart *chart = w->openAnalysisChart();
    QVERIFY(chart);
    chart->setChoice(TfrmAnalysisChart::Kind::Bars, QStringLiteral("iamt3"), 3);
    QVERIFY(chart->bars().size() >= 2);
    const QString second = chart->bars().at(1).label.section(u' ', 0, 0);
    const auto *series = qobject_cast<QBarSeries *>(chart->chart()->series().value(0));
    QVERIFY(series && !series->barSets().isEmpty());
    const int windows = int(m_area->subWindowList().size());
    Q_EMIT series->barSets().first()->clicked(1);
    QCOMPARE(int(m_area->subWindowList().size()), windows + 1);
    QWidget *detail = m_area->activeSubWindow()->widget();
    QVERIFY2(detail->windowTitle().contains(second), qPrintable(detail->windowTitle() + u' ' + second));
    QCOMPARE(w->Queryhead()->FieldByName(QStringLiteral("incode"))->AsString().trimmed(), second);
}

void TestAnalysisViews::sortingKeepsTheGroups_data() { engineColumn(); }

// A click on 合计|进价金额 in the supplier groups: the groups by their subtotals, the goods
// within their group, the total last; the footer as before.
void TestAnalysisViews::sortingKeepsTheGroups()
{
    QFETCH(int, engine);
    if (!useEngine(engine))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    TfrmJhThSpFX *w = openWindow();
    choose(w, "actGroupSupplier");
    query(w);
    DBGridEh *grid = w->DBGrid1();
    const int column = grid->columnOfField(QStringLiteral("iamt3"));
    const QString footer = grid->footerText(column);
    // The rows as groups: each group's code, its members' codes and figures, its subtotal.
    struct Group {
        QString code;
        QStringList members;
        QList<Decimal> figures;
        Decimal subtotal;
    };
    const auto groups = [&] {
        QList<Group> found;
        const TQuery *shown = grid->DataSet();
        Group current;
        for (int row = 0; row < shown->RecordCount(); ++row) {
            const QChar kind = rowKindAt(*shown, row);
            const Decimal figure = Decimal::fromVariant(shown->FieldByName(QStringLiteral("iamt3"))->valueAt(row));
            current.code = shown->FieldByName(QStringLiteral("groupcode"))->valueAt(row).toString().trimmed();
            if (kind == QChar(GoodsRowKind)) {
                current.members << shown->FieldByName(QStringLiteral("incode"))->valueAt(row).toString().trimmed();
                current.figures << figure;
            } else {
                current.subtotal = figure;
                current.code = kind == QChar(TotalRowKind) ? QStringLiteral("T") : current.code;
                found << current;
                current = Group();
            }
        }
        return found;
    };
    const QList<Group> before = groups();
    const auto sortedMembers = [](const Group &group) {
        QStringList members = group.members;
        members.sort();
        return members;
    };
    for (const bool descending : {true, false}) {
        grid->sortByTitle(column, Qt::NoModifier);
        const QList<Group> after = groups();
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.last().code, QStringLiteral("T"));
        // S1 108, S2 72.6, the third supplier 3.
        QStringList order;
        for (const Group &group : after.mid(0, after.size() - 1))
            order << group.code;
        QCOMPARE(order.first(), descending ? QStringLiteral("S1") : QueryFixture::HostileSupplier);
        QCOMPARE(order.at(1), QStringLiteral("S2"));
        for (const Group &group : after) {
            const auto same = std::find_if(before.begin(), before.end(), [&](const Group &g) { return g.code == group.code; });
            QVERIFY(same != before.end());
            QCOMPARE(sortedMembers(group), sortedMembers(*same));
            QCOMPARE(group.subtotal, same->subtotal);
            for (qsizetype i = 1; i < group.figures.size(); ++i)
                QVERIFY2(descending ? group.figures[i - 1] >= group.figures[i] : group.figures[i - 1] <= group.figures[i],
                         qPrintable(group.code + u' ' + group.members.join(u',')));
        }
    }
    if (!screenshots().isEmpty() && engine == int(Engine::Sqlite)) {
        QDir().mkpath(screenshots());
        m_frame->grab().save(QDir(screenshots()).filePath(QStringLiteral("grouped-sorted.png")));
    }
    // The third click: as the result came.
    grid->sortByTitle(column, Qt::NoModifier);
    QCOMPARE(groups().first().code, before.first().code);
    QCOMPARE(grid->footerText(column), footer);
}

// The chart lives no longer than its window, and saving it needs the print right.
void TestAnalysisViews::chartGoesWithItsWindow()
{
    if (!useEngine(int(Engine::Sqlite)))
        QSKIP("no SQLite");
    TfrmJhThSpFX *w = openWindow('N');
    QCOMPARE(w->openAnalysisChart(), nullptr); // no result, no chart
    query(w);
    QPointer<TfrmAnalysisChart> chart = w->openAnalysisChart();
    QVERIFY(chart);
    QCOMPARE(chart->bars().size(), size_t(6));
    QCOMPARE(chart->bars().front().label, QStringLiteral("G001 苹果"));
    chart->btnSaveClick();
    QCOMPARE(m_application.texts(), QStringList{QStringLiteral("该用户无此权限！")});
    m_application.boxes.clear();

    delete qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(chart.isNull());
    QCOMPARE(m_area->subWindowList().size(), 0);
}

QTEST_MAIN(TestAnalysisViews)
#include "tst_analysisviews.moc"
