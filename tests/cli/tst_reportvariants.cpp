// Report variants through the analysis window's 方案 menu and through tervalo-report: a
// variant with relative days applied days later, the whole window set from a variant, the
// menu's rename, removal, default, export and import, and a window's sort and columns run by
// the command.
#include "ReportProcess.h"
#include "FormsFixture.h"
#include "QueryFixture.h"
#include "ReportReaders.h"

#include "forms/AnalysisViews.h"
#include "forms/JhThSpFX.h"
#include "report/ReportVariant.h"
#include "widgets/TreeCombo.h"
#include "db/Decimal.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

// The result's rows as "code qty1 iamt1 qty2 iamt2", numbers without trailing zeros.
QStringList rowsOf(const TQuery &data)
{
    QStringList rows;
    for (int row = 0; row < data.RecordCount(); ++row) {
        QStringList cells{data.FieldByName(QStringLiteral("incode"))->valueAt(row).toString().trimmed()};
        for (const char *field : {"qty1", "iamt1", "qty2", "iamt2"})
            cells << testsupport::decimalText(data.FieldByName(QLatin1String(field))->valueAt(row));
        rows << cells.join(u' ');
    }
    return rows;
}

QDate pickerDate(TfrmJhThSpFX *window, const char *name)
{
    return window->findChild<QDateEdit *>(QLatin1String(name))->date();
}

// The entry of a variant in the menu, or in one of its lists, by the variant's name.
QAction *entryOf(QMenu *menu, const QString &name)
{
    for (QAction *action : menu->actions())
        if (action->data().toString() == name && !action->menu())
            return action;
    return nullptr;
}

QMenu *subMenu(TfrmJhThSpFX *window, const char *name)
{
    return window->pmnuVariant()->findChild<QMenu *>(QLatin1String(name));
}

// Answers an input dialog with text, then, if asked, the question that follows with Yes.
void answerText(const QString &text, std::optional<QMessageBox::StandardButton> then = std::nullopt)
{
    whenModalShows([text, then](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        dialog->setTextValue(text);
        if (then)
            whenModalShows([button = *then](QWidget *next) {
                auto *box = qobject_cast<QMessageBox *>(next);
                QVERIFY(box);
                box->button(button)->click();
            });
        dialog->accept();
    });
}

void answerQuestion(QMessageBox::StandardButton button)
{
    whenModalShows([button](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        box->button(button)->click();
    });
}

void answerFile(const QString &path)
{
    whenModalShows([path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    });
}

} // namespace

class TestReportVariants : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void relativeDaysMoveInTheWindow();
    void variantSetsTheWholeWindow();
    void menuRenamesRemovesExportsImports();
    void defaultVariantOpensTheWindow();
    void windowSortRunsFromTheCommand_data();
    void windowSortRunsFromTheCommand();

private:
    QByteArray runReport(Engine engine, const QStringList &arguments);
    // A window on days first..last, its days and kinds set by hand.
    std::unique_ptr<TfrmJhThSpFX> window(const QDate &first, const QDate &last);

    QueryFixture m_fixture;
    RecordingApplication m_application;
    QTemporaryDir m_dir;
};

void TestReportVariants::initTestCase()
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    resetAnalysisChoices();
    setApplication(&m_application);
    for (Engine engine : testsupport::allEngines())
        if (m_fixture.prepare(engine))
            m_fixture.use(engine);
    m_fixture.use(Engine::Sqlite);
}

void TestReportVariants::cleanup()
{
    for (const QString &name : variantNames())
        removeVariant(name);
    resetAnalysisChoices();
    m_application.boxes.clear();
    m_fixture.use(Engine::Sqlite);
}

QByteArray TestReportVariants::runReport(Engine engine, const QStringList &arguments)
{
    return reportOutput(::runReport(
        QStringList{QStringLiteral("--alias"), QStringLiteral("Query") + testsupport::engineName(engine).remove(u' ')} + arguments,
        reportEnvironment(testsupport::serverPassword(engine), m_dir.filePath(QStringLiteral("settings")))));
}

std::unique_ptr<TfrmJhThSpFX> TestReportVariants::window(const QDate &first, const QDate &last)
{
    auto window = std::make_unique<TfrmJhThSpFX>();
    window->setGrant(testsupport::grant('Y', 'Y'));
    window->resize(1100, 520);
    window->show();
    window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(first);
    window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(last);
    window->findChild<QCheckBox *>(QStringLiteral("chkBoxTH"))->setChecked(true);
    return window;
}

// Saved on the 15th with the 1st to the 12th as so many days before, the variant applied
// on the 18th asks for the 4th to the 15th: the pickers move and the rows are those of
// these days, as a window set to them by hand shows.
void TestReportVariants::relativeDaysMoveInTheWindow()
{
    const std::unique_ptr<TfrmJhThSpFX> saving = window(QDate(2026, 3, 1), QDate(2026, 3, 12));
    const QStringList saved = saving->reportArguments(true, QDate(2026, 3, 15));
    QCOMPARE(saved.mid(0, 4), (QStringList{"--from", "today-14", "--to", "today-3"}));
    saveVariant(QStringLiteral("近两周"), saved);
    saving->TBtnQueryClick();
    QVERIFY(saving->waitForQuery());
    const QStringList savedDays = rowsOf(*saving->Queryhead());

    const std::unique_ptr<TfrmJhThSpFX> applied = window(QDate(2026, 1, 1), QDate(2026, 1, 1));
    QVERIFY(applied->applyReportVariant(QStringLiteral("近两周"), QDate(2026, 3, 18)));
    QVERIFY(applied->waitForQuery());
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    QCOMPARE(pickerDate(applied.get(), "DateTimePicker1"), QDate(2026, 3, 4));
    QCOMPARE(pickerDate(applied.get(), "DateTimePicker2"), QDate(2026, 3, 15));
    QCOMPARE(applied->currentVariant(), QStringLiteral("近两周"));

    const std::unique_ptr<TfrmJhThSpFX> byHand = window(QDate(2026, 3, 4), QDate(2026, 3, 15));
    byHand->TBtnQueryClick();
    QVERIFY(byHand->waitForQuery());
    const QStringList rows = rowsOf(*applied->Queryhead());
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows, rowsOf(*byHand->Queryhead()));
    // The move is what made them: the days as saved give other rows.
    QVERIFY(rows != savedDays);
}

// Every criterion, the analysis, the order and the columns come from the variant, whatever
// the window showed before; what the variant does not name is cleared.
void TestReportVariants::variantSetsTheWholeWindow()
{
    saveVariant(QStringLiteral("全部条件"),
                {"--from", "2026-03-01", "--to", "2026-03-31", "--kinds", "returns", "--dept", "01,02", "--supplier",
                 "S1,S2", "--codes", "G001,G003", "--barcodes", "690003", "--name", "果", "--category", "01",
                 "--group", "supplier", "--sort", "iamt3:desc,incode", "--column-setup", "fname:180,incode,barcode:hidden"});
    const std::unique_ptr<TfrmJhThSpFX> w = window(QDate(2026, 1, 1), QDate(2026, 1, 2));
    w->findChild<QCheckBox *>(QStringLiteral("CheckBox3"))->setChecked(true);
    w->findChild<QLineEdit *>(QStringLiteral("Edit3"))->setText(QStringLiteral("旧的"));
    w->pmnuVariantShow();
    QAction *entry = entryOf(w->pmnuVariant(), QStringLiteral("全部条件"));
    QVERIFY(entry);
    entry->trigger();
    QVERIFY(w->waitForQuery());
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));

    const AnalysisCriteria criteria = w->criteriaOfFilters();
    QVERIFY(!criteria.purchases && criteria.returns);
    QCOMPARE(criteria.firstDay.date(), QDate(2026, 3, 1));
    QCOMPARE(criteria.lastDay.date(), QDate(2026, 3, 31));
    QCOMPARE(criteria.departmentCodes, (QStringList{"01", "02"}));
    QCOMPARE(criteria.supplierCodes, (QStringList{"S1", "S2"}));
    QCOMPARE(criteria.goodsCodes, std::optional<QStringList>({"G001", "G003"}));
    QCOMPARE(criteria.barcodes, std::optional<QStringList>(QStringList{"690003"}));
    QCOMPARE(criteria.nameFragment, std::optional<QString>(QStringLiteral("果")));
    QCOMPARE(criteria.category, std::optional<QString>(QStringLiteral("01")));
    QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("editCustname"))->text(), QStringLiteral("甲、乙"));
    QCOMPARE(int(w->analysisViews()->choices().grouping), int(GroupKind::Supplier));
    QCOMPARE(int(w->analysisViews()->shownView()), int(AnalysisViews::View::Grouped));
    QCOMPARE(w->DBGrid1()->sortKeys(),
             (std::vector<DataSetOrder::Key>{{QStringLiteral("iamt3"), true}, {QStringLiteral("incode"), false}}));
    // The columns once the result is shown: the name first and wider, then the code; the
    // barcode hidden.
    const DBGridEh *grid = w->DBGrid1();
    const QHeaderView *header = grid->horizontalHeader();
    QCOMPARE(grid->Columns()[size_t(header->logicalIndex(0))].fieldName, QStringLiteral("fname"));
    QCOMPARE(grid->Columns()[size_t(header->logicalIndex(1))].fieldName, QStringLiteral("incode"));
    QCOMPARE(header->sectionSize(grid->columnOfField(QStringLiteral("fname"))), 180);
    QVERIFY(header->isSectionHidden(grid->columnOfField(QStringLiteral("barcode"))));

    // The window's own words give the same variant back.
    const QStringList again = w->reportArguments(false, QDate(2026, 4, 1));
    for (const QString &part : {QStringLiteral("iamt3:desc,incode"), QStringLiteral("01,02"), QStringLiteral("S1,S2")})
        QVERIFY2(again.contains(part), qPrintable(again.join(u' ')));
    const QString setup = again.value(again.indexOf(QStringLiteral("--column-setup")) + 1);
    QVERIFY2(setup.startsWith(QStringLiteral("fname:180,incode:")) && setup.contains(QStringLiteral(",barcode:hidden")),
             qPrintable(setup));

    // A variant that does not read is refused with a box, and the window keeps what it has.
    saveVariant(QStringLiteral("坏的"), {"--from", "2026-03-01", "--to", "tomorrow"});
    QVERIFY(!w->applyReportVariant(QStringLiteral("坏的"), QDate(2026, 4, 1)));
    QCOMPARE(m_application.boxes.size(), 1);
    QVERIFY2(m_application.boxes.first().text.contains(QStringLiteral("--to")), qPrintable(m_application.texts().join(u'\n')));
    QCOMPARE(pickerDate(w.get(), "DateTimePicker2"), QDate(2026, 3, 31));
}

// Saved, renamed, removed, exported and imported through the menu and its dialogs.
void TestReportVariants::menuRenamesRemovesExportsImports()
{
    const std::unique_ptr<TfrmJhThSpFX> w = window(QDate(2026, 3, 1), QDate(2026, 3, 31));
    w->findChild<QLineEdit *>(QStringLiteral("EditCust"))->setText(QStringLiteral("S1"));
    w->pmnuVariantShow();
    QAction *save = w->pmnuVariant()->findChild<QAction *>(QStringLiteral("actSaveVariant"));
    QVERIFY(save);
    answerText(QStringLiteral("甲的三月"), QMessageBox::No); // fixed days
    save->trigger();
    QCOMPARE(variantNames(), QStringList{QStringLiteral("甲的三月")});
    const QStringList stored = *variantArguments(QStringLiteral("甲的三月"));
    QCOMPARE(stored.mid(0, 6), (QStringList{"--from", "2026-03-01", "--to", "2026-03-31", "--kinds", "receipts,returns"}));
    QVERIFY(stored.contains(QStringLiteral("S1")));

    w->pmnuVariantShow();
    answerText(QStringLiteral("供应商甲"));
    entryOf(subMenu(w.get(), "pmnuVariantRename"), QStringLiteral("甲的三月"))->trigger();
    QCOMPARE(variantNames(), QStringList{QStringLiteral("供应商甲")});
    QCOMPARE(*variantArguments(QStringLiteral("供应商甲")), stored);
    QCOMPARE(w->currentVariant(), QStringLiteral("供应商甲"));

    // A name taken or one with a slash is refused, and nothing changes.
    saveVariant(QStringLiteral("别的"), {"--from", "today", "--to", "today"});
    w->pmnuVariantShow();
    answerText(QStringLiteral("别的"));
    entryOf(subMenu(w.get(), "pmnuVariantRename"), QStringLiteral("供应商甲"))->trigger();
    QCOMPARE(variantNames(), (QStringList{"供应商甲", "别的"}));
    QCOMPARE(m_application.boxes.size(), 1);

    const QString file = m_dir.filePath(QStringLiteral("供应商甲.json"));
    w->pmnuVariantShow();
    answerFile(file);
    entryOf(subMenu(w.get(), "pmnuVariantExport"), QStringLiteral("供应商甲"))->trigger();
    QVERIFY(QFile::exists(file));

    // Removal asks first; No keeps it.
    w->pmnuVariantShow();
    answerQuestion(QMessageBox::No);
    entryOf(subMenu(w.get(), "pmnuVariantDelete"), QStringLiteral("供应商甲"))->trigger();
    QVERIFY(variantArguments(QStringLiteral("供应商甲")));
    answerQuestion(QMessageBox::Yes);
    entryOf(subMenu(w.get(), "pmnuVariantDelete"), QStringLiteral("供应商甲"))->trigger();
    QCOMPARE(variantNames(), QStringList{QStringLiteral("别的")});
    QCOMPARE(w->currentVariant(), QString());

    w->pmnuVariantShow();
    answerFile(file);
    w->pmnuVariant()->findChild<QAction *>(QStringLiteral("actImportVariant"))->trigger();
    QCOMPARE(*variantArguments(QStringLiteral("供应商甲")), stored);
    // The menu lists what the store holds, in the order of the names.
    w->pmnuVariantShow();
    QStringList listed;
    for (QAction *action : w->pmnuVariant()->actions())
        if (action->objectName() == u"actVariant")
            listed << action->text();
    QCOMPARE(listed, (QStringList{"供应商甲", "别的"}));

    // A file that is no variant is refused with a box.
    const QString junk = m_dir.filePath(QStringLiteral("junk.json"));
    QFile out(junk);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("{\"kind\": \"other\"}");
    out.close();
    m_application.boxes.clear();
    answerFile(junk);
    w->pmnuVariant()->findChild<QAction *>(QStringLiteral("actImportVariant"))->trigger();
    QCOMPARE(m_application.boxes.size(), 1);
    QVERIFY(m_application.boxes.first().text.contains(QStringLiteral("不是报表方案文件")));

    if (const QString folder = qEnvironmentVariable("TERVALO_SCREENSHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        setDefaultVariant(QStringLiteral("别的"));
        w->pmnuVariantShow();
        QMenu *menu = w->pmnuVariant();
        menu->popup(w->tbtnVariant()->mapToGlobal(QPoint(0, w->tbtnVariant()->height())));
        QTest::qWait(50);
        QImage shot = w->grab().toImage();
        QImage pane = menu->grab().toImage();
        QPainter painter(&shot);
        painter.drawImage(w->mapFromGlobal(menu->pos()), pane);
        painter.end();
        shot.save(QDir(folder).filePath(QStringLiteral("variant-menu.png")));
        menu->hide();
        setDefaultVariant(QString());
    }
}

// The default variant, chosen in the menu, sets a new window as it opens and runs its query.
void TestReportVariants::defaultVariantOpensTheWindow()
{
    saveVariant(QStringLiteral("三月退货"), {"--from", "2026-03-01", "--to", "2026-03-31", "--kinds", "returns"});
    {
        const std::unique_ptr<TfrmJhThSpFX> w = window(QDate(2026, 3, 1), QDate(2026, 3, 31));
        w->pmnuVariantShow();
        entryOf(subMenu(w.get(), "pmnuVariantDefault"), QStringLiteral("三月退货"))->trigger();
        QCOMPARE(defaultVariant(), QStringLiteral("三月退货"));
    }
    auto opened = std::make_unique<TfrmJhThSpFX>();
    opened->setGrant(testsupport::grant('Y', 'Y'));
    opened->show();
    QVERIFY(opened->waitForQuery());
    QCOMPARE(pickerDate(opened.get(), "DateTimePicker1"), QDate(2026, 3, 1));
    QVERIFY(!opened->criteriaOfFilters().purchases);
    QVERIFY(opened->Queryhead()->Active());
    QVERIFY(opened->Queryhead()->RecordCount() > 0);
    QCOMPARE(opened->currentVariant(), QStringLiteral("三月退货"));

    opened->pmnuVariantShow();
    entryOf(subMenu(opened.get(), "pmnuVariantDefault"), QString())->trigger();
    QCOMPARE(defaultVariant(), QString());
    auto plain = std::make_unique<TfrmJhThSpFX>();
    plain->setGrant(testsupport::grant('Y', 'Y'));
    plain->show();
    QVERIFY(!plain->queryRunning());
    QVERIFY(!plain->Queryhead()->Active());
}

void TestReportVariants::windowSortRunsFromTheCommand_data()
{
    QTest::addColumn<int>("engine");
    for (Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << int(engine);
}

// The window sorted by a click on a title, its barcode hidden, its name moved first and an
// optional column shown: the
// command runs its variant to the CSV of the same rows, ordered so and with those columns,
// as the test orders the command's plain CSV by hand.
void TestReportVariants::windowSortRunsFromTheCommand()
{
    QFETCH(int, engine);
    if (!testsupport::engineAvailable(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    m_fixture.use(Engine(engine));
    const std::unique_ptr<TfrmJhThSpFX> w = window(QDate(2026, 3, 1), QDate(2026, 3, 31));
    w->TBtnQueryClick();
    QVERIFY(w->waitForQuery());
    DBGridEh *grid = w->DBGrid1();
    const int iamt3 = grid->columnOfField(QStringLiteral("iamt3"));
    QVERIFY(iamt3 >= 0);
    grid->sortByTitle(iamt3, Qt::NoModifier); // largest first
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionHidden(grid->columnOfField(QStringLiteral("barcode")), true);
    header->moveSection(header->visualIndex(grid->columnOfField(QStringLiteral("fname"))), 0);
    // An optional column shown by the column setup is one the command adds.
    QVERIFY(grid->columnOfField(QStringLiteral("iprice1")) >= 0);
    header->setSectionHidden(grid->columnOfField(QStringLiteral("iprice1")), false);
    QVERIFY(w->saveReportVariant(QStringLiteral("按金额"), false));

    const QByteArray plain =
        runReport(Engine(engine), {"--from", "2026-03-01", "--to", "2026-03-31", "--kinds", "receipts,returns",
                                   "--columns", "iprice1", "--format", "csv"});
    QList<QStringList> expected = csvRecords(plain);
    QVERIFY2(expected.size() > 3, plain.constData());
    const QStringList titles = expected.first();
    const qsizetype amount = titles.indexOf(QStringLiteral("合计|进价金额"));
    const qsizetype name = titles.indexOf(QStringLiteral("商品名称"));
    const qsizetype barcode = titles.indexOf(QStringLiteral("条码"));
    QVERIFY2(amount >= 0 && name >= 0 && barcode >= 0, qPrintable(titles.join(u',')));
    QList<QStringList> rows = expected.mid(1);
    std::stable_sort(rows.begin(), rows.end(), [amount](const QStringList &a, const QStringList &b) {
        return Decimal::fromVariant(b[amount]) < Decimal::fromVariant(a[amount]);
    });
    expected = QList<QStringList>{titles} + rows;
    for (QStringList &record : expected) {
        const QString moved = record[name];
        record.removeAt(std::max(name, barcode));
        record.removeAt(std::min(name, barcode));
        record.prepend(moved);
    }
    const QByteArray sorted = runReport(Engine(engine), {"--variant", "按金额", "--format", "csv"});
    QCOMPARE(csvRecords(sorted), expected);
}

QTEST_MAIN(TestReportVariants)
#include "tst_reportvariants.moc"
