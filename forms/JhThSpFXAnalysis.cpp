// The analysis window's result beyond one row per goods: the tool button and menu where the
// user chooses a grouping, a comparison period and ABC classes, and the chart.
#include "forms/JhThSpFX.h"
#include "ui_JhThSpFX.h"

#include "common/ErrorReport.h"
#include "common/FilterIndicator.h"
#include "common/MsgBox.h"
#include "forms/AnalysisChart.h"
#include "report/AnalysisLevels.h"
#include "forms/AnalysisSettings.h"
#include "forms/AnalysisViews.h"
#include "forms/FormPictures.h"
#include "forms/ReportWindowHelper.h"
#include "db/EDatabaseError.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/GrantFlags.h"
#include "report/GroupedRun.h"
#include "report/ResultColumns.h"

#include <QActionGroup>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// A checkable entry of an exclusive group in menu.
QAction *choiceAction(QMenu *menu, QActionGroup *group, const QString &name, const QString &text, bool checked,
                      const std::function<void()> &chosen)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(name);
    action->setCheckable(true);
    // The state is set before triggered is connected, and triggered answers only to an activation,
    // not to setChecked(), so building the menu never runs a choice.
    action->setChecked(checked);
    group->addAction(action);
    QObject::connect(action, &QAction::triggered, menu, chosen);
    return action;
}

// Names what one chart item stands for. None leaves the switch and shares the final return, so
// ungrouped results are labelled as goods; the level within a category or department grouping
// makes no difference here.
QString itemTitleOf(const AnalysisChoices &choices)
{
    switch (choices.grouping) {
    case GroupKind::None:
        break;
    case GroupKind::Category:
        return QStringLiteral("品类");
    case GroupKind::Supplier:
        return QStringLiteral("供应商");
    case GroupKind::Department:
        return QStringLiteral("部门");
    }
    return QStringLiteral("商品");
}

} // namespace

void TfrmJhThSpFX::setupAnalysis()
{
    m_views = new AnalysisViews(ui->DBGrid1, DBNavigator1(), m_queryhead, m_sums, this);
    m_views->setChoices(loadAnalysisChoices());
    connect(m_views, &AnalysisViews::unfoldWanted, this, &TfrmJhThSpFX::unfoldGroups);

    m_pmnuAnalysis = new QMenu(this);
    m_pmnuAnalysis->setObjectName(QStringLiteral("pmnuAnalysis"));
    connect(m_pmnuAnalysis, &QMenu::aboutToShow, this, &TfrmJhThSpFX::pmnuAnalysisShow);

    // After the tool bar's own buttons, so that the layout its users know stays as it is.
    auto *toolBar = findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    m_tbtnAnalysis = new QToolButton(toolBar);
    m_tbtnAnalysis->setObjectName(QStringLiteral("tbtnAnalysis"));
    m_tbtnAnalysis->setText(QStringLiteral("分析&A"));
    m_tbtnAnalysis->setToolTip(QStringLiteral("分组、对比、ABC分类与图表ALT+A"));
    m_tbtnAnalysis->setIcon(formPicture(FormPicture::BarsAndLine));
    m_tbtnAnalysis->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_tbtnAnalysis->setAutoRaise(true);
    m_tbtnAnalysis->setFocusPolicy(Qt::NoFocus);
    m_tbtnAnalysis->setMenu(m_pmnuAnalysis);
    m_tbtnAnalysis->setPopupMode(QToolButton::InstantPopup);
    m_tbtnAnalysis->setFixedSize(std::max(43, m_tbtnAnalysis->sizeHint().width()), 35);
    toolBar->addWidget(m_tbtnAnalysis)->setObjectName(QStringLiteral("tbtnAnalysis"));

    // The grid's context menu offers the same below the rows' own entries, made for the row
    // and the view under it each time it opens.
    m_pmnuAnalysis->setTitle(QStringLiteral("分析"));
    m_pmnuAnalysis->setIcon(formPicture(FormPicture::BarsAndLine));
    if (auto *gridMenu = ui->DBGrid1->findChild<QMenu *>(QStringLiteral("pmnuGrid"), Qt::FindDirectChildrenOnly))
        connect(gridMenu, &QMenu::aboutToShow, this, [this, gridMenu] { gridMenuShow(gridMenu); });

    m_abcPanel = new QLabel(StatusBar1());
    m_abcPanel->setObjectName(QStringLiteral("StatusPanelAbc"));
    m_abcPanel->setFrameShape(QFrame::Panel);
    m_abcPanel->setFrameShadow(QFrame::Sunken);
    StatusBar1()->addPermanentWidget(m_abcPanel);
    m_abcPanel->hide();
    StatusBar1()->addPermanentWidget(new FilterIndicator(ui->DBGrid1, StatusBar1()));

    setupPivot();
    // Made at once, so that its entries and shortcuts are there before it first opens; the
    // levels come with its first opening.
    buildAnalysisMenu();
}

// Takes out what the previous opening added, then appends a separator, a fold entry where the row
// allows one, and the analysis menu. m_gridEntries remembers these additions; without it each
// opening would add another set below the last.
void TfrmJhThSpFX::gridMenuShow(QMenu *gridMenu)
{
    for (QAction *entry : std::as_const(m_gridEntries)) {
        gridMenu->removeAction(entry);
        // The separator and the fold entry were made for one opening and are deleted. The analysis
        // menu's action belongs to that menu, which the tool button uses too, so it is only taken
        // out.
        if (entry != m_pmnuAnalysis->menuAction())
            delete entry;
    }
    m_gridEntries.clear();
    m_gridEntries << gridMenu->addSeparator();
    // The group of the row under the menu folds and unfolds from here as by a double click.
    const TQuery *grouped = m_views->qryGrouped();
    // Rows count from 0; a negative number means there is no current row, and then no fold entry
    // is offered.
    const int row = grouped->RecNo();
    if (m_views->shownView() == AnalysisViews::View::Grouped && grouped->Active() && row >= 0) {
        const QString code = grouped->FieldByName(QStringLiteral("groupcode"))->valueAt(row).toString();
        // A total row belongs to no single group, so it gets no fold entry; other rows fold the
        // group whose code they carry.
        if (rowKindAt(*grouped, row) != TotalRowKind) {
            const bool folded = m_views->isGroupCollapsed(code);
            // The code and the folded state are captured by value: the entry acts on the group it
            // was offered for, even if the current row moves before the click.
            QAction *fold = gridMenu->addAction(folded ? QStringLiteral("展开本组") : QStringLiteral("折叠本组"), this,
                                                [this, code, folded] { m_views->setGroupCollapsed(code, !folded); });
            fold->setObjectName(QStringLiteral("actFoldGroup"));
            m_gridEntries << fold;
        }
    }
    // The same menu object serves here and at the tool button, so opening it as a submenu refills
    // it through pmnuAnalysisShow() as well.
    m_gridEntries << gridMenu->addMenu(m_pmnuAnalysis);
}

// The menu is made anew each time it opens, and its levels are read again on the worker:
// the grouping entries follow the database as it is once that read has ended.
void TfrmJhThSpFX::pmnuAnalysisShow()
{
    buildAnalysisMenu();
    auto levels = std::make_shared<AnalysisLevelSet>();
    m_report->read({[levels](const QString &databaseName) { *levels = readAnalysisLevels(databaseName); },
                    [this, levels](std::exception_ptr error) {
                        if (error) {
                            try {
                                std::rethrow_exception(error);
                            } catch (const EQueryCancelled &) {
                                return QString(); // not read: the levels known stay
                            } catch (...) {
                                // A structure that cannot be read offers no levels; the rest
                                // of the menu stands.
                                *levels = AnalysisLevelSet{};
                            }
                        }
                        if (*levels == m_levels)
                            return QString();
                        m_levels = *levels;
                        auto *grouping = m_pmnuAnalysis->findChild<QMenu *>(QStringLiteral("pmnuGrouping"));
                        // An open list of entries is not changed under the user's pointer.
                        if (grouping && !grouping->isVisible())
                            fillGroupingMenu(grouping);
                        return QString();
                    }});
}

std::function<void()> TfrmJhThSpFX::analysisChoice(const std::function<void(AnalysisChoices &)> &change)
{
    return [this, change] {
        AnalysisChoices choices = m_views->choices();
        // Any other analysis takes the place of the cross table.
        choices.pivot = false;
        change(choices);
        applyAnalysisChoices(choices);
    };
}

void TfrmJhThSpFX::fillGroupingMenu(QMenu *grouping)
{
    grouping->clear();
    for (QActionGroup *group : grouping->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly))
        delete group;
    const AnalysisChoices current = m_views->choices();
    const QList<int> &categoryLengths = m_levels.categoryLengths;
    auto *groups = new QActionGroup(grouping);
    choiceAction(grouping, groups, QStringLiteral("actGroupNone"), QStringLiteral("不分组"),
                 current.grouping == GroupKind::None,
                 analysisChoice([](AnalysisChoices &c) { c.grouping = GroupKind::None; }));
    for (int level = 1; level <= categoryLengths.size(); ++level)
        choiceAction(grouping, groups, QStringLiteral("actGroupCategory%1").arg(level),
                     QStringLiteral("按品类第%1级(%2位编码)").arg(level).arg(categoryLengths.at(level - 1)),
                     current.grouping == GroupKind::Category && current.categoryLevel == level,
                     analysisChoice([level](AnalysisChoices &c) {
                         c.grouping = GroupKind::Category;
                         c.categoryLevel = level;
                     }));
    choiceAction(grouping, groups, QStringLiteral("actGroupSupplier"), QStringLiteral("按供应商"),
                 current.grouping == GroupKind::Supplier,
                 analysisChoice([](AnalysisChoices &c) { c.grouping = GroupKind::Supplier; }));
    for (const int level : std::as_const(m_levels.departmentLevels))
        choiceAction(grouping, groups, QStringLiteral("actGroupDepartment%1").arg(level),
                     QStringLiteral("按部门第%1级").arg(level),
                     current.grouping == GroupKind::Department && current.departmentLevel == level,
                     analysisChoice([level](AnalysisChoices &c) {
                         c.grouping = GroupKind::Department;
                         c.departmentLevel = level;
                     }));
}

void TfrmJhThSpFX::buildAnalysisMenu()
{
    QMenu *menu = m_pmnuAnalysis;
    menu->clear();
    for (QActionGroup *group : menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly))
        delete group;
    for (QMenu *sub : menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        delete sub;
    const AnalysisChoices current = m_views->choices();

    QMenu *grouping = menu->addMenu(QStringLiteral("分组小计"));
    grouping->setObjectName(QStringLiteral("pmnuGrouping"));
    fillGroupingMenu(grouping);

    QMenu *comparison = menu->addMenu(QStringLiteral("对比期间"));
    comparison->setObjectName(QStringLiteral("pmnuComparison"));
    auto *periods = new QActionGroup(menu);
    const struct {
        const char *name;
        const char *text;
        ComparisonKind kind;
    } kinds[] = {{"actCompareNone", "不对比", ComparisonKind::None},
                 {"actCompareYearBefore", "与上年同期对比", ComparisonKind::YearBefore},
                 {"actComparePreceding", "与上一期对比", ComparisonKind::Preceding}};
    for (const auto &kind : kinds)
        choiceAction(comparison, periods, QLatin1String(kind.name), QString::fromUtf8(kind.text),
                     current.comparison == kind.kind,
                     analysisChoice([k = kind.kind](AnalysisChoices &c) { c.comparison = k; }));
    choiceAction(comparison, periods, QStringLiteral("actCompareChosen"), QStringLiteral("与指定期间对比..."),
                 current.comparison == ComparisonKind::Chosen, [this] {
                     // The period is asked for each time; cancelling keeps the choice as it was.
                     AnalysisChoices choices = m_views->choices();
                     TfrmAnalysisSettings dialog(this);
                     const auto earlier = earlierPeriodOf(EarlierPeriod::YearBefore, ui->DateTimePicker1->date(),
                                                          ui->DateTimePicker2->date());
                     dialog.setChoices(choices, earlier.first, earlier.second);
                     if (dialog.exec() != QDialog::Accepted)
                         return;
                     choices = dialog.choices();
                     choices.comparison = ComparisonKind::Chosen;
                     applyAnalysisChoices(choices);
                 });

    QMenu *abc = menu->addMenu(QStringLiteral("ABC分类"));
    abc->setObjectName(QStringLiteral("pmnuAbc"));
    auto *measures = new QActionGroup(menu);
    choiceAction(abc, measures, QStringLiteral("actAbcNone"), QStringLiteral("不分类"), !current.abc,
                 analysisChoice([](AnalysisChoices &c) { c.abc = false; }));
    for (const AnalysisMeasure &measure : analysisMeasures())
        choiceAction(abc, measures, QStringLiteral("actAbc") + measure.field, QStringLiteral("按") + measure.title,
                     current.abc && current.abcField == measure.field, analysisChoice([field = measure.field](AnalysisChoices &c) {
                         c.abc = true;
                         c.abcField = field;
                     }));

    addPivotMenu(menu);

    menu->addSeparator();
    const bool grouped = m_views->shownView() == AnalysisViews::View::Grouped && m_views->qryGrouped()->Active();
    QAction *expand = menu->addAction(QStringLiteral("全部展开"), this, [this] { m_views->setAllCollapsed(false); });
    expand->setObjectName(QStringLiteral("actExpandAll"));
    expand->setEnabled(grouped);
    QAction *collapse = menu->addAction(QStringLiteral("全部折叠"), this, [this] { m_views->setAllCollapsed(true); });
    collapse->setObjectName(QStringLiteral("actCollapseAll"));
    collapse->setEnabled(grouped);

    menu->addSeparator();
    QAction *chart = menu->addAction(QStringLiteral("图表..."), this, [this] {
        try {
            openAnalysisChart();
        } catch (const std::exception &error) {
            ShowErrorMsg(QStringLiteral("图表失败！") + errorMessage(error));
        }
    });
    chart->setObjectName(QStringLiteral("actChart"));
    const TQuery *shown = m_views->shownDataSet();
    chart->setEnabled(shown->Active() && shown->RecordCount() > 0);

    menu->addSeparator();
    menu->addAction(QStringLiteral("设置..."), this, &TfrmJhThSpFX::actAnalysisSettingsClick)
        ->setObjectName(QStringLiteral("actAnalysisSettings"));
    menu->addAction(QStringLiteral("恢复默认"), this, &TfrmJhThSpFX::actAnalysisResetClick)
        ->setObjectName(QStringLiteral("actAnalysisReset"));
}

// Unlike the menu's chosen period entry, this takes the comparison just as the dialog returns it.
// Accepting without a change does nothing, since applyAnalysisChoices() ignores equal choices.
void TfrmJhThSpFX::actAnalysisSettingsClick()
{
    TfrmAnalysisSettings dialog(this);
    const auto earlier =
        earlierPeriodOf(EarlierPeriod::YearBefore, ui->DateTimePicker1->date(), ui->DateTimePicker2->date());
    dialog.setChoices(m_views->choices(), earlier.first, earlier.second);
    if (dialog.exec() == QDialog::Accepted)
        applyAnalysisChoices(dialog.choices());
}

void TfrmJhThSpFX::actAnalysisResetClick()
{
    resetAnalysisChoices();
    // When the window already stands at the defaults, an open result is left on screen and not
    // queried again.
    const bool again = !(m_views->choices() == AnalysisChoices{});
    if (again)
        applyAnalysisChoices(AnalysisChoices{});
    // Applying stored the defaults; forgetting them leaves nothing stored at all.
    resetAnalysisChoices();
}

void TfrmJhThSpFX::applyAnalysisChoices(const AnalysisChoices &choices)
{
    // The menu shows the choices anew when it next opens; its entries are not touched here,
    // since this runs from one of them.
    if (choices == m_views->choices())
        return;
    const TQuery *shown = m_views->shownDataSet();
    // Read before setChoices(), so that it tells whether a result of the earlier choices is open.
    const bool hadResult = shown->Active();
    m_views->setChoices(choices);
    // Saved even when no result is open: the next query uses the choices from the views, and the
    // next window loads the stored ones.
    saveAnalysisChoices(choices);
    if (!hadResult)
        return;
    // The result on screen answers the earlier choices: it goes, and the query runs again
    // in the new form when the user may query.
    closeResult();
    TBtnQueryClick();
}

void TfrmJhThSpFX::closeResult()
{
    m_views->closeAll();
    // Must follow closeAll(), so that the panel shows the count as it stands without the result.
    showAbcCount();
}

void TfrmJhThSpFX::showAbcCount()
{
    const QString text = m_views->abcCountText();
    m_abcPanel->setText(text);
    m_abcPanel->setVisible(!text.isEmpty());
}

// Describes the choices with the filter dates as they stand at the call, as ReportTitleLine()
// does. Printing and export leave the line out when it is empty.
QString TfrmJhThSpFX::analysisTitleLine() const
{
    return describeAnalysisChoices(m_views->choices(), ui->DateTimePicker1->date(), ui->DateTimePicker2->date());
}

TfrmAnalysisChart *TfrmJhThSpFX::openAnalysisChart()
{
    const TQuery *shown = m_views->shownDataSet();
    if (!shown->Active() || shown->RecordCount() == 0)
        return nullptr;
    AnalysisChoices choices = m_views->choices();
    ChartSource source;
    source.itemTitle = itemTitleOf(choices);
    source.thresholds = choices.thresholds;
    const bool grouped = m_views->shownView() != AnalysisViews::View::Plain
                         && m_views->shownView() != AnalysisViews::View::Compared;
    std::vector<const TField *> fields;
    for (const ResultColumn &column : m_views->shownColumns()) {
        // The comparison's changes in percent (exact decimals now, as the measures) stay out,
        // as they did while they were doubles.
        if (column.type != TFieldType::BCD || column.field.startsWith(QLatin1String("pct")))
            continue;
        source.fields << column.field;
        source.fieldTitles << QString(column.title).remove(u'|');
        fields.push_back(shown->FieldByName(column.field));
    }
    source.values.resize(source.fields.size());
    const TField *code = shown->FieldByName(grouped ? QStringLiteral("groupcode") : QStringLiteral("incode"));
    const TField *name = shown->FieldByName(grouped ? QStringLiteral("groupname") : QStringLiteral("fname"));
    // In the grouped view a group is its subtotal row.
    const QChar itemKind = m_views->shownView() == AnalysisViews::View::Grouped ? QChar(SubtotalRowKind) : QChar(GoodsRowKind);
    source.subtitle = ReportTitleLine().simplified();
    // The code of each item, for the detail a click on its bar opens.
    QStringList itemCodes;
    for (int row = 0; row < shown->RecordCount(); ++row) {
        if (rowKindAt(*shown, row) != itemKind)
            continue;
        itemCodes << code->valueAt(row).toString();
        source.labels << (code->valueAt(row).toString().trimmed() + u' ' + name->valueAt(row).toString().trimmed()).trimmed();
        source.names << name->valueAt(row).toString().trimmed();
        for (size_t f = 0; f < fields.size(); ++f) {
            const QVariant value = fields[f]->valueAt(row);
            source.values[qsizetype(f)] << (value.isNull() ? Decimal() : Decimal::fromVariant(value));
        }
    }

    auto *chart = new TfrmAnalysisChart(std::move(source));
    chart->setMayPrint(FlagGrants(m_grant.PrintFlag));
    chart->setChoice(choices.abc ? TfrmAnalysisChart::Kind::Pareto : TfrmAnalysisChart::Kind::Bars,
                     choices.abc ? choices.abcField : choices.chartField, choices.chartTop);
    connect(chart, &TfrmAnalysisChart::choiceChanged, this, [this, chart] {
        AnalysisChoices kept = m_views->choices();
        kept.chartTop = chart->top();
        if (chart->kind() == TfrmAnalysisChart::Kind::Bars)
            kept.chartField = chart->field();
        // Kept for the next chart; the result on screen does not change with it.
        m_views->setChoices(kept);
        saveAnalysisChoices(kept);
    });
    // A bar of a goods opens its detail, as a double click on its row does.
    if (itemKind == QChar(GoodsRowKind) && !grouped) {
        connect(chart, &TfrmAnalysisChart::barClicked, this, [this, itemCodes, serial = m_resultSerial](int item) {
            if (item < 0 || item >= itemCodes.size() || serial != m_resultSerial || !m_queryhead->Active())
                return;
            if (m_queryhead->Locate(QStringLiteral("incode"), itemCodes.at(item), TLocateOptions()))
                pmnuDetailClick();
        });
    }
    chart->showBeside(this);
    return chart;
}
