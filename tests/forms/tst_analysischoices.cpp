// The analysis window's choices beyond one of each, as a user makes them: several suppliers
// from their list, several departments ticked in the tree, a date preset beside the pickers,
// and the caption that names the days. The rows such choices give are the query tests'.
#include "FormsFixture.h"

#include "forms/JhThSpFX.h"
#include "output/ShortDate.h"
#include "forms/SupplierList.h"
#include "widgets/TreeCombo.h"
#include "db/TQuery.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

// Searches the whole tree below parent. A missing name aborts the test program, so callers use the
// result without a null check.
template <typename T> T *child(QObject *parent, const char *name)
{
    auto *widget = parent->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// Pictures for the eye, written where TERVALO_SCREENSHOT_DIR says.
void saveScreenshot(QWidget *widget, const QString &name)
{
    // With the variable unset no picture is written. A failed save marks the test as failed but
    // returns from this helper only.
    const QString folder = qEnvironmentVariable("TERVALO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(widget->grab().save(QDir(folder).filePath(name)));
}

// Lists the rows the search leaves visible, in list order, with " [x]" after a ticked one, as in
// "001  供应商一 [x]". Ticks on hidden rows don't show up here, so clear the search first to see them
// all.
QStringList shownSuppliers(const QListWidget *list)
{
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden())
            shown << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? QStringLiteral(" [x]") : QString());
    return shown;
}

// Compares the full text, code and name together, such as "01-生鲜部". Returns the first match, or
// null if there is none.
TreeCombo::Node *nodeWithText(const TreeCombo *combo, const QString &text)
{
    for (int i = 0; i < combo->nodeCount(); ++i)
        if (TreeCombo::nodeText(combo->nodeAt(i)) == text)
            return combo->nodeAt(i);
    return nullptr;
}

} // namespace

// Lets the preset column of the data table hold this enum in a QVariant.
Q_DECLARE_METATYPE(PeriodPreset)

class TestAnalysisChoices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void presetSetsThePickers_data();
    void presetSetsThePickers();
    void presetMenuOffersEveryPreset();
    void supplierListSearchesAndTicks();
    void oneSupplierFromTheListIsAsTyped();
    void severalDepartmentsTicked();

private:
    std::unique_ptr<FormsFixture> m_fx;
};

// Qt Test calls init and cleanup around each data row, so every row gets a new host and window.
// cleanup also runs after a failed check.
void TestAnalysisChoices::init() { m_fx = std::make_unique<FormsFixture>(); }
void TestAnalysisChoices::cleanup() { m_fx.reset(); }

// Around Wednesday 16 December 2026 (its week runs from Monday 14 to Sunday 20).
void TestAnalysisChoices::presetSetsThePickers_data()
{
    // Weeks, months, quarters and years run to their last day, even past the 16th. The "last"
    // presets count the day itself: 10 to 16 December is 7 days, and 17 November to 16 December is
    // 14 + 16 = 30.
    QTest::addColumn<PeriodPreset>("preset");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::newRow("今天") << PeriodPreset::Today << QDate(2026, 12, 16) << QDate(2026, 12, 16);
    QTest::newRow("昨天") << PeriodPreset::Yesterday << QDate(2026, 12, 15) << QDate(2026, 12, 15);
    QTest::newRow("本周") << PeriodPreset::ThisWeek << QDate(2026, 12, 14) << QDate(2026, 12, 20);
    QTest::newRow("上周") << PeriodPreset::LastWeek << QDate(2026, 12, 7) << QDate(2026, 12, 13);
    QTest::newRow("本月") << PeriodPreset::ThisMonth << QDate(2026, 12, 1) << QDate(2026, 12, 31);
    QTest::newRow("上月") << PeriodPreset::LastMonth << QDate(2026, 11, 1) << QDate(2026, 11, 30);
    QTest::newRow("本季度") << PeriodPreset::ThisQuarter << QDate(2026, 10, 1) << QDate(2026, 12, 31);
    QTest::newRow("本年") << PeriodPreset::ThisYear << QDate(2026, 1, 1) << QDate(2026, 12, 31);
    QTest::newRow("最近7天") << PeriodPreset::Last7Days << QDate(2026, 12, 10) << QDate(2026, 12, 16);
    QTest::newRow("最近30天") << PeriodPreset::Last30Days << QDate(2026, 11, 17) << QDate(2026, 12, 16);
}

void TestAnalysisChoices::presetSetsThePickers()
{
    QFETCH(PeriodPreset, preset);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    TfrmJhThSpFX *w = m_fx->openWindow();
    // An open result is needed first, or the later check that the preset closes it would prove
    // nothing.
    FormsFixture::openKnownResult(w);
    QVERIFY(w->Queryhead()->Active());

    // The day is passed in, so the expected dates don't depend on when the test runs.
    w->applyPeriodPreset(preset, QDate(2026, 12, 16));
    auto *from = child<QDateEdit>(w, "DateTimePicker1");
    auto *to = child<QDateEdit>(w, "DateTimePicker2");
    QCOMPARE(from->date(), first);
    QCOMPARE(to->date(), last);
    // A change of the days, as by hand: the result closes, the caption names the new days.
    QVERIFY(!w->Queryhead()->Active());
    // The caption writes the days in ISO form, while the report's title line below uses
    // shortDateText. The two are checked separately.
    QCOMPARE(w->windowTitle(), QStringLiteral("商品实收货查询 %1至%2").arg(first.toString(Qt::ISODate),
                                                                       last.toString(Qt::ISODate)));
    QVERIFY(w->ReportTitleLine().endsWith(QStringLiteral("时间范围:") + shortDateText(first) + QStringLiteral(" 至 ")
                                          + shortDateText(last)));
    // The pickers stay the user's to change.
    QVERIFY(!from->isReadOnly() && from->isEnabled());
    // One day past the preset's end, for example 17 December after 今天. The criteria and the
    // caption must follow the picker and not hold on to the preset.
    to->setDate(last.addDays(1));
    QCOMPARE(w->criteriaOfFilters().lastDay.date(), last.addDays(1));
    QVERIFY(w->windowTitle().endsWith(last.addDays(1).toString(Qt::ISODate)));
}

void TestAnalysisChoices::presetMenuOffersEveryPreset()
{
    TfrmJhThSpFX *w = m_fx->openWindow();
    auto *button = child<QToolButton>(w, "tbtnPeriod");
    QCOMPARE(button->menu(), w->pmnuPeriod());
    QStringList captions;
    for (const QAction *action : w->pmnuPeriod()->actions())
        captions << action->text();
    // Compares order as well as wording, so a preset added to the menu or moved in it has to be
    // changed here too.
    QCOMPARE(captions, (QStringList{"今天", "昨天", "本周", "上周", "本月", "上月", "本季度", "本年", "最近7天", "最近30天"}));

    // 本月 from the menu, on today's calendar.
    const QDate today = QDate::currentDate();
    // Triggered through the menu's action, which takes no date, so the expected days come from the
    // current month.
    child<QAction>(w->pmnuPeriod(), "actPeriod_this-month")->trigger();
    QCOMPARE(child<QDateEdit>(w, "DateTimePicker1")->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(child<QDateEdit>(w, "DateTimePicker2")->date(),
             QDate(today.year(), today.month(), today.daysInMonth()));

    m_fx->frame().resize(900, 560);
    m_fx->frame().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_fx->frame()));
    // popup returns at once, unlike exec, so the test can go on to take the pictures. The menu
    // then has to be hidden by hand.
    w->pmnuPeriod()->popup(button->mapToGlobal(QPoint(0, button->height())));
    QVERIFY(QTest::qWaitForWindowExposed(w->pmnuPeriod()));
    QTest::qWait(50);
    saveScreenshot(&m_fx->frame(), QStringLiteral("analysis-presets.png"));
    saveScreenshot(w->pmnuPeriod(), QStringLiteral("analysis-presets-menu.png"));
    w->pmnuPeriod()->hide();
}

void TestAnalysisChoices::supplierListSearchesAndTicks()
{
    TfrmJhThSpFX *w = m_fx->openWindow();
    m_fx->frame().resize(900, 560);
    m_fx->frame().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_fx->frame()));
    FormsFixture::openKnownResult(w);

    // A failing QVERIFY or QCOMPARE inside the lambda leaves only the lambda. The flag, set after
    // the last check there, lets the test function stop as well.
    bool handled = false;
    // Set up before the click further down, since that click does not return until the dialog is
    // closed.
    whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmSupplierList *>(modal);
        QVERIFY(dialog);
        QListWidget *list = dialog->lstSuppliers();
        QCOMPARE(shownSuppliers(list), (QStringList{"001  供应商一", "002  供应商二", "A\"B  双引号供应商",
                                                    "O'Neil  单引号供应商"}));
        // Search as you type, by code or by name; ticks of the hidden stay.
        QTest::keyClicks(dialog->editSearch(), QStringLiteral("00"));
        QCOMPARE(shownSuppliers(list).size(), 2);
        // Pressed while the search shows two of the four suppliers: just those two get ticked.
        QTest::mouseClick(child<QPushButton>(dialog, "btnAll"), Qt::LeftButton);
        QCOMPARE(shownSuppliers(list), (QStringList{"001  供应商一 [x]", "002  供应商二 [x]"}));
        dialog->editSearch()->clear();
        dialog->editSearch()->insert(QStringLiteral("单引号")); // as an input method hands it over
        QCOMPARE(shownSuppliers(list), QStringList{"O'Neil  单引号供应商"});
        dialog->editSearch()->clear();
        // Lower case on purpose: the code is O'Neil, so the search must ignore case.
        QTest::keyClicks(dialog->editSearch(), QStringLiteral("neil"));
        QCOMPARE(shownSuppliers(list), QStringList{"O'Neil  单引号供应商"});
        // The index counts hidden rows too. O'Neil is the fourth supplier, hence 3, although it is
        // the one row in sight.
        list->item(3)->setCheckState(Qt::Checked);
        dialog->editSearch()->clear();
        // 001 and 002 from the button and O'Neil by hand make 3 of 4; the count covers ticks made
        // under different searches.
        QCOMPARE(child<QLabel>(dialog, "lblCount")->text(), QStringLiteral("已选 3 / 4"));
        saveScreenshot(&m_fx->frame(), QStringLiteral("analysis-suppliers.png"));
        saveScreenshot(dialog, QStringLiteral("analysis-suppliers-list.png"));
        // 全不选 unticks only what the search shows.
        QTest::keyClicks(dialog->editSearch(), QStringLiteral("002"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnNone"), Qt::LeftButton);
        dialog->editSearch()->clear();
        QCOMPARE(shownSuppliers(list), (QStringList{"001  供应商一 [x]", "002  供应商二", "A\"B  双引号供应商",
                                                    "O'Neil  单引号供应商 [x]"}));
        handled = true;
        // Accepted last. If a check above fails, the dialog is still open and whenModalShows
        // rejects it, so the click returns.
        dialog->accept();
    });
    child<QToolButton>(w, "bbtnCustList")->click();
    QVERIFY(handled);

    // The codes come in list order. The code box joins them with a comma, the name box with 、, and
    // the criteria take them as a list, so the apostrophe needs no special treatment here.
    QCOMPARE(w->chosenSupplierCodes(), (QStringList{"001", "O'Neil"}));
    QCOMPARE(child<QLineEdit>(w, "EditCust")->text(), QStringLiteral("001,O'Neil"));
    QCOMPARE(child<QLineEdit>(w, "editCustname")->text(), QStringLiteral("供应商一、单引号供应商"));
    QVERIFY(child<QCheckBox>(w, "CheckBox1")->isChecked());
    QCOMPARE(w->criteriaOfFilters().supplierCodes, (QStringList{"001", "O'Neil"}));
    // The title line puts twenty spaces between the supplier part and the department part.
    QVERIFY(w->ReportTitleLine().startsWith(QStringLiteral("供应商:供应商一、单引号供应商") + QString(20, u' ') + "部门:"));
    auto *panel = child<QLabel>(w, "StatusPanelChoice");
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->text(), QStringLiteral("已选供应商2个"));
    // The box was ticked by the choice: the result closed, as on any tick.
    QVERIFY(!w->Queryhead()->Active());

    // Reopened, the list shows the choice ticked.
    whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmSupplierList *>(modal);
        QCOMPARE(shownSuppliers(dialog->lstSuppliers()),
                 (QStringList{"001  供应商一 [x]", "002  供应商二", "A\"B  双引号供应商", "O'Neil  单引号供应商 [x]"}));
        // Closing the list without accepting must leave the earlier choice of two as it was.
        dialog->reject();
    });
    child<QToolButton>(w, "bbtnCustList")->click();
    QCOMPARE(w->chosenSupplierCodes(), (QStringList{"001", "O'Neil"}));

    // Typing a code is one supplier again, looked up as always.
    child<QLineEdit>(w, "EditCust")->setText(QStringLiteral("002"));
    // The list of chosen codes is for several suppliers. With one typed code it is empty, and the
    // criteria take the code from the box instead.
    QCOMPARE(w->chosenSupplierCodes(), QStringList{});
    QCOMPARE(child<QLineEdit>(w, "editCustname")->text(), QStringLiteral("供应商二"));
    QCOMPARE(w->criteriaOfFilters().supplierCodes, QStringList{"002"});
    QVERIFY(!panel->isVisible());
}

void TestAnalysisChoices::oneSupplierFromTheListIsAsTyped()
{
    TfrmJhThSpFX *w = m_fx->openWindow();
    // One entry chosen from the list ends in the same state as typing: no list of chosen codes,
    // the code in the box, its name beside it. The double quote in the code must come through
    // unchanged.
    w->chooseSuppliers({{QStringLiteral("A\"B"), QStringLiteral("双引号供应商")}});
    QCOMPARE(w->chosenSupplierCodes(), QStringList{});
    QCOMPARE(child<QLineEdit>(w, "EditCust")->text(), QStringLiteral("A\"B"));
    QCOMPARE(child<QLineEdit>(w, "editCustname")->text(), QStringLiteral("双引号供应商"));
    QCOMPARE(w->criteriaOfFilters().supplierCodes, QStringList{"A\"B"});
    // None ticked: no supplier.
    w->chooseSuppliers({});
    // An empty choice clears the code and also unticks the supplier box, so the criteria carry no
    // supplier condition.
    QCOMPARE(child<QLineEdit>(w, "EditCust")->text(), QString());
    QVERIFY(!child<QCheckBox>(w, "CheckBox1")->isChecked());
    QCOMPARE(w->criteriaOfFilters().supplierCodes, QStringList{});
}

void TestAnalysisChoices::severalDepartmentsTicked()
{
    TfrmJhThSpFX *w = m_fx->openWindow();
    auto *departments = child<TreeCombo>(w, "cmbGrpCode");
    QVERIFY(departments->nodesCheckable());
    FormsFixture::openKnownResult(w);

    // A department and its own child are ticked together. Both codes must reach the criteria; the
    // child is not folded into its parent.
    departments->setCheckedNodes({nodeWithText(departments, "01-生鲜部"), nodeWithText(departments, "0101-水果")});
    QVERIFY(!w->Queryhead()->Active());
    QCOMPARE(w->criteriaOfFilters().departmentCodes, (QStringList{"01", "0101"}));
    QCOMPARE(departments->Text(), QStringLiteral("01-生鲜部、0101-水果"));
    // Here forty spaces follow the departments. The supplier part of the same line is followed by
    // twenty.
    QVERIFY(w->ReportTitleLine().contains(QStringLiteral("部门:01-生鲜部、0101-水果") + QString(40, u' ')));
    QCOMPARE(child<QLabel>(w, "StatusPanelChoice")->text(), QStringLiteral("已选部门2个"));

    // One tick is one department, with the text and condition one department always had.
    departments->setCheckedNodes({nodeWithText(departments, "0101-水果")});
    QCOMPARE(departments->Text(), QStringLiteral("0101-水果"));
    QCOMPARE(w->criteriaOfFilters().departmentCodes, QStringList{"0101"});
    // The panel counts choices of more than one, so it goes away when a single tick is left.
    QVERIFY(!child<QLabel>(w, "StatusPanelChoice")->isVisible());

    // Choosing a node by its text ends the ticks; the root means every department.
    departments->setText(QStringLiteral("全部"));
    // Setting the text has to drop the ticks, or the old departments would still limit the query.
    // The root then gives an empty code list, which stands for no department condition.
    QCOMPARE(departments->checkedNodes(), QList<TreeCombo::Node *>{});
    QCOMPARE(w->criteriaOfFilters().departmentCodes, QStringList{});

    m_fx->frame().resize(900, 560);
    m_fx->frame().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_fx->frame()));
    // Ticked again because choosing the root above cleared both nodes; the pictures are to show
    // ticks.
    departments->setCheckedNodes({nodeWithText(departments, "01-生鲜部"), nodeWithText(departments, "0101-水果")});
    departments->showPopup();
    QTest::qWait(50);
    saveScreenshot(&m_fx->frame(), QStringLiteral("analysis-departments.png"));
    // The open tree is grabbed through its own top-level window, separately from the frame.
    saveScreenshot(departments->treeView()->window(), QStringLiteral("analysis-departments-tree.png"));
    departments->hidePopup();
}

QTEST_MAIN(TestAnalysisChoices)
#include "tst_analysischoices.moc"
