// The analysis window's report saved as a variant (报表方案), in the words of tervalo-report,
// which runs it as the window would; the 方案 menu that applies, renames, removes, exports and
// imports the user's variants and names the one a new window starts with.
#include "forms/JhThSpFX.h"
#include "ui_JhThSpFX.h"

#include "common/ErrorReport.h"
#include "common/MsgBox.h"
#include "common/TextHelpers.h"
#include "forms/AnalysisViews.h"
#include "forms/FormPictures.h"
#include "report/ReportVariant.h"
#include "forms/SupplierList.h"
#include "widgets/TreeCombo.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "report/OptionalColumns.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QListWidget>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Gives one day in the form a variant stores. With relative days, the first of a month saved on
// the tenth is nine days before today and becomes today-9, so it moves along with the day the
// variant is applied. A fixed day is written in ISO form and stays as it is.
QString dayWord(const QDate &day, bool relative, const QDate &today)
{
    if (!relative)
        return day.toString(Qt::ISODate);
    const qint64 before = day.daysTo(today);
    return before == 0 ? QStringLiteral("today") : QStringLiteral("today-%1").arg(before);
}

// Only settings that differ from the plain list give words here. The chart's settings are left
// out, since applyReportArguments keeps the window's own.
QStringList analysisArguments(const AnalysisChoices &choices)
{
    QStringList arguments;
    // The cross table excludes groups and comparison, as actPivotClick clears both when it is
    // chosen. Returning here keeps their words, and those of the ABC classes, out of a pivot's
    // variant.
    if (choices.pivot) {
        arguments << QStringLiteral("--pivot") << pivotRowsText(choices.pivotShape) + u',' + pivotColumnsText(choices.pivotShape)
                  << QStringLiteral("--measure") << choices.pivotShape.measure;
        return arguments;
    }
    switch (choices.grouping) {
    case GroupKind::None:
        break;
    case GroupKind::Supplier:
        arguments << QStringLiteral("--group") << QStringLiteral("supplier");
        break;
    case GroupKind::Category:
        // Kind and level share one word: level 2 gives category:2. The departments below follow
        // the same pattern.
        arguments << QStringLiteral("--group") << QStringLiteral("category:%1").arg(choices.categoryLevel);
        break;
    case GroupKind::Department:
        arguments << QStringLiteral("--group") << QStringLiteral("department:%1").arg(choices.departmentLevel);
        break;
    }
    switch (choices.comparison) {
    case ComparisonKind::None:
        break;
    case ComparisonKind::YearBefore:
        arguments << QStringLiteral("--compare") << QStringLiteral("year");
        break;
    case ComparisonKind::Preceding:
        arguments << QStringLiteral("--compare") << QStringLiteral("preceding");
        break;
    case ComparisonKind::Chosen:
        // Only the chosen period needs its days written out, as first..last in ISO form; the two
        // kinds above go by name alone. These days stay fixed even when the variant's own period
        // is saved relative to today.
        arguments << QStringLiteral("--compare")
                  << choices.chosenFirst.toString(Qt::ISODate) + QStringLiteral("..") + choices.chosenLast.toString(Qt::ISODate);
        break;
    }
    // The classes are independent of grouping and comparison, so their words may follow either.
    // Limits of 80 and 95 percent are written as 80,95.
    if (choices.abc)
        arguments << QStringLiteral("--abc") << choices.abcField << QStringLiteral("--abc-limits")
                  << QStringLiteral("%1,%2").arg(choices.thresholds.aPercent).arg(choices.thresholds.bPercent);
    return arguments;
}

// A variant's file is a few lines; anything much larger is no variant.
constexpr qint64 MaxVariantFileBytes = 1024 * 1024;

const QString Caption = QStringLiteral("报表方案");

// Sets a code list and its check box together. No value empties the list and clears the box, so
// nothing of the filter set before remains. Each code is put in double quotes, 1001 becoming
// "1001", and criteriaOfFilters later reads the entries back through codeOfListEntry.
void fillListEntries(QListWidget *list, QCheckBox *filter, const std::optional<QStringList> &codes)
{
    list->clear();
    for (const QString &code : codes.value_or(QStringList()))
        list->addItem(u'"' + code + u'"');
    filter->setChecked(codes.has_value());
}

// Only Yes counts; closing the box is a refusal, so the callers leave everything as it was.
bool confirmed(QWidget *parent, const QString &question)
{
    return QMessageBox::question(parent, Caption, question) == QMessageBox::Yes;
}

} // namespace

// Turns the window's present state into the words that applyReportArguments later takes back. The
// filters come through criteriaOfFilters, so a variant holds what a query started now would read.
// The days are the exception: they come straight from the date controls, because dayWord needs the
// plain dates.
QStringList TfrmJhThSpFX::reportArguments(bool relativeDays, const QDate &today) const
{
    const AnalysisCriteria criteria = criteriaOfFilters();
    QStringList arguments{QStringLiteral("--from"), dayWord(ui->DateTimePicker1->date(), relativeDays, today),
                          QStringLiteral("--to"), dayWord(ui->DateTimePicker2->date(), relativeDays, today)};
    // Neither kind ticked counts both, as the query does.
    QStringList kinds;
    // Each kind is added when it is ticked or when the other is not. With only returns ticked the
    // first test fails and the second holds, giving returns alone; with neither ticked both hold,
    // giving receipts,returns.
    if (criteria.purchases || !criteria.returns)
        kinds << QStringLiteral("receipts");
    if (criteria.returns || !criteria.purchases)
        kinds << QStringLiteral("returns");
    arguments << QStringLiteral("--kinds") << kinds.join(u',');
    // This helper writes any value that is present, even an empty one, while the one for lists
    // also passes over an empty list. A caller whose text may be empty must therefore test it
    // first, as is done for the name.
    const auto text = [&](const char *option, const std::optional<QString> &value) {
        if (value)
            arguments << QStringLiteral("--") + QLatin1String(option) << *value;
    };
    const auto list = [&](const char *option, const std::optional<QStringList> &codes) {
        if (codes && !codes->isEmpty())
            arguments << QStringLiteral("--") + QLatin1String(option) << codes->join(u',');
    };
    list("dept", criteria.departmentCodes);
    list("supplier", criteria.supplierCodes);
    list("codes", criteria.goodsCodes);
    list("barcodes", criteria.barcodes);
    text("category", criteria.category);
    // A ticked name box with nothing typed yields a present but empty fragment. Without the second
    // test the option would be followed by an empty word.
    if (criteria.nameFragment && !criteria.nameFragment->isEmpty())
        text("name", criteria.nameFragment);
    const AnalysisChoices choices = m_views->choices();
    arguments << analysisArguments(choices);
    // Written before the return for the cross table, so its sort order is saved too.
    if (!ui->DBGrid1->sortKeys().empty())
        arguments << QStringLiteral("--sort") << sortKeysText(ui->DBGrid1->sortKeys());
    // The cross table's columns are its data's, one per key of the days it shows.
    if (choices.pivot)
        return arguments;
    const QList<ColumnSetting> columns = gridColumnSetup();
    QStringList optional;
    // Which optional columns exist depends on whether a comparison is on. Of those, only the ones
    // now visible in the grid are named, in the order of optionalColumnFields and not in the
    // grid's.
    for (const QString &field : optionalColumnFields(choices.comparison != ComparisonKind::None))
        if (std::any_of(columns.begin(), columns.end(),
                        [&](const ColumnSetting &c) { return c.shown && c.field == field; }))
            optional << field;
    if (!optional.isEmpty())
        arguments << QStringLiteral("--columns") << optional.join(u',');
    // The optional fields above say which extra columns are wanted; this setup carries order,
    // width and visibility of all the grid's columns, hidden ones included.
    if (!columns.isEmpty())
        arguments << QStringLiteral("--column-setup") << columnSetupText(columns);
    return arguments;
}

// Lists the columns from left to right as the user sees them. The header keeps a moved column's
// logical index, so a third column dragged to the front is found at visual 0 with logical 2 and
// comes first in the result.
QList<ColumnSetting> TfrmJhThSpFX::gridColumnSetup() const
{
    const DBGridEh *grid = ui->DBGrid1;
    const QHeaderView *header = grid->horizontalHeader();
    QList<ColumnSetting> setup;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // The index goes into Columns() below, so a section without a column there has to be
        // passed over.
        if (logical < 0 || logical >= int(grid->Columns().size()))
            continue;
        // Qt reports a size of 0 for a hidden section, so -1 is stored to mark that no width is
        // known.
        const bool hidden = header->isSectionHidden(logical);
        setup << ColumnSetting{grid->Columns()[size_t(logical)].fieldName, hidden ? -1 : header->sectionSize(logical),
                               !hidden};
    }
    return setup;
}

// False means the name was refused and nothing was saved. A variant of the same name is not asked
// about here; that question belongs to the caller. The saved name becomes the current one, ticked
// in the menu and proposed at the next save.
bool TfrmJhThSpFX::saveReportVariant(const QString &name, bool relativeDays)
{
    if (!isVariantName(name))
        return false;
    saveVariant(name, reportArguments(relativeDays, QDate::currentDate()));
    m_variantName = name;
    return true;
}

void TfrmJhThSpFX::actSaveVariantClick()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("保存为方案"), QStringLiteral("方案名称:"),
                                               QLineEdit::Normal, m_variantName, &ok)
                             .trimmed();
    if (!ok || name.isEmpty())
        return;
    // A result from variantArguments shows that the name is taken, so the user must agree before
    // that variant is replaced.
    if (variantArguments(name) && !confirmed(this, QStringLiteral("已有方案“%1”，替换它?").arg(name)))
        return;
    // Any answer but Yes saves fixed days.
    const bool relative = QMessageBox::question(this, QStringLiteral("保存为方案"),
                                                QStringLiteral("日期按相对今天的天数保存(否:按固定日期保存)?"))
                          == QMessageBox::Yes;
    if (!saveReportVariant(name, relative))
        ShowWarningMsg(QStringLiteral("方案名称不能含有 / 或 \\"));
}


// Builds the 方案 menu and its button, and connects the step that lays a variant's columns over a
// finished result. The toolbar must already hold the 分析 action, as the button is placed by it.
void TfrmJhThSpFX::setupVariants()
{
    m_pmnuVariant = new QMenu(this);
    m_pmnuVariant->setObjectName(QStringLiteral("pmnuVariant"));
    m_pmnuVariant->setTitle(QStringLiteral("方案"));
    connect(m_pmnuVariant, &QMenu::aboutToShow, this, &TfrmJhThSpFX::pmnuVariantShow);

    // Beside 分析, the other button whose menu sets how the result is made; 分析 stays last.
    auto *toolBar = findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    m_tbtnVariant = new QToolButton(toolBar);
    m_tbtnVariant->setObjectName(QStringLiteral("tbtnVariant"));
    m_tbtnVariant->setText(QStringLiteral("方案&V"));
    m_tbtnVariant->setToolTip(QStringLiteral("报表方案:保存、应用、导出与导入ALT+V"));
    m_tbtnVariant->setIcon(formPicture(FormPicture::FolderTree));
    m_tbtnVariant->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_tbtnVariant->setAutoRaise(true);
    m_tbtnVariant->setFocusPolicy(Qt::NoFocus);
    m_tbtnVariant->setMenu(m_pmnuVariant);
    m_tbtnVariant->setPopupMode(QToolButton::InstantPopup);
    // The width follows the text but never falls below 43: a hint of 38 gives 43, one of 51 stays
    // 51.
    m_tbtnVariant->setFixedSize(std::max(43, m_tbtnVariant->sizeHint().width()), 35);
    // The new button goes in front of this action. If it were not found, Qt would take the null as
    // a request to append at the end.
    QAction *analysis = toolBar->findChild<QAction *>(QStringLiteral("tbtnAnalysis"));
    toolBar->insertWidget(analysis, m_tbtnVariant)->setObjectName(QStringLiteral("tbtnVariant"));

    // A variant's columns go over the view its query shows, once, as the user's own column
    // setup would.
    connect(this, &TfrmJhThSpFX::queryFinished, this, [this] {
        // Set only by applyReportArguments; a query the user starts without a variant leaves the
        // columns alone.
        if (!m_variantColumns)
            return;
        // Taken and cleared before the data set is tested, so a query that ends without a result
        // uses the setup up as well. Otherwise it would be laid over the result of some later,
        // unrelated query.
        const QList<ColumnSetting> setup = *m_variantColumns;
        m_variantColumns.reset();
        if (!m_views->shownDataSet()->Active())
            return;
        std::vector<DBGridEh::Column> columns = arrangedColumns(ui->DBGrid1->Columns(), setup);
        // An optional column the variant names is shown even where the setup has it hidden or does
        // not mention it.
        for (DBGridEh::Column &column : columns)
            if (m_variantOptional.contains(column.fieldName))
                column.visible = true;
        ui->DBGrid1->setColumns(columns);
    });
    // Filled once at setup too, so that its actions exist before the menu is first opened.
    pmnuVariantShow();
}

// Made anew each time it opens: the command, or another window, may have changed the
// variants since.
void TfrmJhThSpFX::pmnuVariantShow()
{
    QMenu *menu = m_pmnuVariant;
    menu->clear();
    // Clearing a menu removes its actions, but the groups and submenus are child objects that
    // would pile up with each opening. Only direct children are deleted here, as the group of the
    // default entries belongs to its submenu and goes with it.
    for (QActionGroup *group : menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly))
        delete group;
    for (QMenu *sub : menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        delete sub;
    const QStringList names = variantNames();
    const QString standard = defaultVariant();

    auto *chosen = new QActionGroup(menu);
    for (const QString &name : names) {
        QAction *action = menu->addAction(name == standard ? name + QStringLiteral("(默认)") : name);
        action->setObjectName(QStringLiteral("actVariant"));
        // The plain name is kept as data because the text of the default variant carries an added
        // mark.
        action->setData(name);
        action->setCheckable(true);
        // The group is exclusive, so a click moves the tick even if the variant then cannot be
        // applied. The next opening sets it right from m_variantName.
        action->setChecked(name == m_variantName);
        chosen->addAction(action);
        connect(action, &QAction::triggered, this, [this, name] { applyReportVariant(name, QDate::currentDate()); });
    }
    if (names.isEmpty())
        menu->addAction(QStringLiteral("(无方案)"))->setEnabled(false);

    menu->addSeparator();
    menu->addAction(QStringLiteral("保存为方案..."), this, &TfrmJhThSpFX::actSaveVariantClick)
        ->setObjectName(QStringLiteral("actSaveVariant"));
    // Each of these acts on the variant chosen from its own list.
    const auto namesMenu = [&](const char *objectName, const QString &title, const QString &suffix,
                               void (TfrmJhThSpFX::*act)(const QString &)) {
        QMenu *sub = menu->addMenu(title);
        sub->setObjectName(QLatin1String(objectName));
        sub->setEnabled(!names.isEmpty());
        for (const QString &name : names) {
            // The name and the method pointer are captured by value, since the action outlives
            // this helper and its loop.
            QAction *action = sub->addAction(name + suffix, this, [this, act, name] { (this->*act)(name); });
            action->setData(name);
        }
    };
    namesMenu("pmnuVariantRename", QStringLiteral("重命名"), QStringLiteral("..."), &TfrmJhThSpFX::actRenameVariantClick);
    namesMenu("pmnuVariantDelete", QStringLiteral("删除"), QString(), &TfrmJhThSpFX::actDeleteVariantClick);

    QMenu *defaults = menu->addMenu(QStringLiteral("新窗口默认方案"));
    defaults->setObjectName(QStringLiteral("pmnuVariantDefault"));
    auto *defaultGroup = new QActionGroup(defaults);
    // The empty name put first is the entry 无; choosing it hands setDefaultVariant an empty name.
    for (const QString &name : QStringList{QString()} + names) {
        QAction *action = defaults->addAction(name.isEmpty() ? QStringLiteral("无") : name);
        action->setData(name);
        action->setCheckable(true);
        action->setChecked(name == standard);
        defaultGroup->addAction(action);
        connect(action, &QAction::triggered, this, [name] { setDefaultVariant(name); });
    }

    menu->addSeparator();
    namesMenu("pmnuVariantExport", QStringLiteral("导出"), QStringLiteral("..."), &TfrmJhThSpFX::actExportVariantClick);
    menu->addAction(QStringLiteral("导入..."), this, &TfrmJhThSpFX::actImportVariantClick)
        ->setObjectName(QStringLiteral("actImportVariant"));
}

// Applies a stored variant by name, with today as the day its relative dates count from. The name
// becomes the current one only after the arguments were accepted, so a refusal leaves the tick on
// the variant used before.
bool TfrmJhThSpFX::applyReportVariant(const QString &name, const QDate &today)
{
    const std::optional<QStringList> arguments = variantArguments(name);
    // The menu shows the names as they were when it opened; another window may have removed this
    // one since.
    if (!arguments) {
        ShowWarningMsg(QStringLiteral("没有名为“%1”的方案").arg(name));
        return false;
    }
    if (!applyReportArguments(*arguments, today))
        return false;
    m_variantName = name;
    return true;
}

// Puts the arguments into the controls and view settings, then queries as the button would. True
// means the settings were taken over, not that a result came: TBtnQueryClick reports a missing
// right or an exception itself and returns nothing.
bool TfrmJhThSpFX::applyReportArguments(const QStringList &arguments, const QDate &today)
{
    // The filters are held while a query reads them.
    if (queryRunning())
        return false;
    const ParsedReportArguments parsed = parseReportArgumentList(arguments, today);
    // All words are parsed before any control is touched, so a variant with an error leaves the
    // window unchanged.
    if (!parsed.error.isEmpty()) {
        ShowWarningMsg(QStringLiteral("方案不能应用:") + parsed.error);
        return false;
    }
    const ReportArguments &report = parsed.arguments;
    const AnalysisCriteria &criteria = report.criteria;
    try {
        ui->DateTimePicker1->setDate(report.firstDay);
        ui->DateTimePicker2->setDate(report.lastDay);
        ui->chkBoxJH->setChecked(criteria.purchases);
        ui->chkBoxTH->setChecked(criteria.returns);
        chooseDepartments(criteria.departmentCodes);
        chooseSupplierCodes(criteria.supplierCodes);
        fillListEntries(ui->ListBox_Code, ui->cboxCode, criteria.goodsCodes);
        fillListEntries(ui->ListBoxBarCode, ui->cboxBarCode, criteria.barcodes);
        // Text and box are set as a pair: a variant without a category must also clear the one
        // left from before, or its text would remain beside the unticked box. The name filter
        // below works the same way.
        ui->Edit_stype->setText(criteria.category.value_or(QString()));
        ui->CheckBox_Type->setChecked(criteria.category.has_value());
        ui->Edit3->setText(criteria.nameFragment.value_or(QString()));
        ui->CheckBox3->setChecked(criteria.nameFragment.has_value());
    } catch (const std::exception &error) {
        reportUnhandledError(error);
        return false;
    }
    // The chart's settings are the user's, not the variant's.
    AnalysisChoices choices = report.choices;
    const AnalysisChoices current = m_views->choices();
    choices.chartTop = current.chartTop;
    choices.chartField = current.chartField;
    m_views->setChoices(choices);
    saveAnalysisChoices(choices);
    ui->DBGrid1->setSortKeys(report.sortKeys);
    m_views->setShownOptionalColumns(report.columns);
    // Kept for the handler of queryFinished, which lays them over the grid once the data is there.
    // Both must be set before the query starts.
    m_variantOptional = report.columns;
    m_variantColumns = report.columnSetup;
    closeResult();
    TBtnQueryClick();
    return true;
}

// Selects the departments with these codes, taking the part of a node's text before the dash as
// its code. No codes select the root, which criteriaOfFilters reads as every department.
void TfrmJhThSpFX::chooseDepartments(const QStringList &codes)
{
    TreeCombo *tree = ui->cmbGrpCode;
    // The selection below falls back on node 0, which an empty tree does not have.
    if (tree->nodeCount() == 0)
        return;
    QList<TreeCombo::Node *> nodes;
    QStringList missing;
    for (const QString &code : codes) {
        TreeCombo::Node *found = nullptr;
        // The search starts at 1 because node 0 is the root and no department of its own; the
        // first node that matches is taken.
        for (int i = 1; i < tree->nodeCount() && !found; ++i)
            if (TextBeforeChar(TreeCombo::nodeText(tree->nodeAt(i)), u'-') == code)
                found = tree->nodeAt(i);
        if (found)
            nodes << found;
        else
            missing << code;
    }
    if (!missing.isEmpty())
        ShowWarningMsg(QStringLiteral("方案中的部门不存在:") + missing.join(u','));
    // Several departments are checked in the tree, while a single one is selected like an ordinary
    // choice. criteriaOfFilters reads both forms.
    if (nodes.size() > 1) {
        tree->setCheckedNodes(nodes);
    } else {
        tree->selectNode(nodes.isEmpty() ? tree->nodeAt(0) : nodes.first());
    }
}

void TfrmJhThSpFX::chooseSupplierCodes(const QStringList &codes)
{
    QList<SupplierEntry> suppliers;
    // The supplier list is read from the database only for two or more codes. That reading may
    // throw, which the try block in applyReportArguments covers.
    if (codes.size() > 1) {
        // Their names from the list the "…" button shows; a code no supplier has keeps its place.
        const QList<SupplierEntry> known = readSuppliers(PluginDatabaseName());
        for (const QString &code : codes) {
            const auto found = std::find_if(known.begin(), known.end(), [&](const SupplierEntry &e) { return e.code == code; });
            // With codes A and B of which only A is known, A gets its name and B an empty one, and
            // both are passed on in the given order.
            suppliers << (found == known.end() ? SupplierEntry{code, QString()} : *found);
        }
    } else {
        for (const QString &code : codes)
            suppliers << SupplierEntry{code, QString()};
    }
    // Called for an empty list as well, so a variant without suppliers replaces the choice made
    // before.
    chooseSuppliers(suppliers);
}

void TfrmJhThSpFX::actRenameVariantClick(const QString &name)
{
    bool ok = false;
    const QString newName = QInputDialog::getText(this, QStringLiteral("重命名方案"), QStringLiteral("新名称:"),
                                                  QLineEdit::Normal, name, &ok)
                                .trimmed();
    // An unchanged name must stop here, or the test for a taken name below would find the variant
    // itself and warn about it.
    if (!ok || newName.isEmpty() || newName == name)
        return;
    if (!isVariantName(newName)) {
        ShowWarningMsg(QStringLiteral("方案名称不能含有 / 或 \\"));
        return;
    }
    if (variantArguments(newName)) {
        ShowWarningMsg(QStringLiteral("已有名为“%1”的方案").arg(newName));
        return;
    }
    // The current name follows only when the renaming succeeded and it was this variant that was
    // current.
    if (renameVariant(name, newName) && m_variantName == name)
        m_variantName = newName;
}

void TfrmJhThSpFX::actDeleteVariantClick(const QString &name)
{
    if (!confirmed(this, QStringLiteral("删除方案“%1”?").arg(name)))
        return;
    removeVariant(name);
    // A deleted variant must not stay current, or its name would still be proposed at the next
    // save.
    if (m_variantName == name)
        m_variantName.clear();
}

void TfrmJhThSpFX::actExportVariantClick(const QString &name)
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出方案"), name + QStringLiteral(".json"),
                                                      QStringLiteral("报表方案 (*.json)"));
    if (path.isEmpty())
        return;
    const QByteArray json = exportVariant(name);
    QSaveFile file(path);
    // The order of the tests matters: with nothing to export the file is not even opened, and a
    // short write never reaches commit. QSaveFile replaces the target only at commit, so an
    // earlier export of that name survives a failure.
    if (json.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        ShowErrorMsg(QStringLiteral("导出方案失败!") + file.errorString());
}

void TfrmJhThSpFX::actImportVariantClick()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("导入方案"), QString(), QStringLiteral("报表方案 (*.json)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowErrorMsg(QStringLiteral("导入方案失败!") + file.errorString());
        return;
    }
    // One byte more than the limit is enough to tell an oversized file from one of exactly the
    // allowed size, without reading the rest into memory.
    const QByteArray json = file.read(MaxVariantFileBytes + 1);
    // Read ahead only for the question about replacing. Content that is no JSON object gives an
    // empty name here without an error; importVariant judges the bytes itself.
    const QString name = QJsonDocument::fromJson(json).object().value(QStringLiteral("name")).toString();
    if (json.size() <= MaxVariantFileBytes && variantArguments(name)
        && !confirmed(this, QStringLiteral("已有方案“%1”，替换它?").arg(name)))
        return;
    QString error;
    // An oversized file is not handed to importVariant, so error stays empty and the general text
    // below is shown.
    const std::optional<QString> imported =
        json.size() > MaxVariantFileBytes ? std::nullopt : importVariant(json, &error);
    if (!imported)
        ShowWarningMsg(QStringLiteral("导入方案失败!") + (error.isEmpty() ? QStringLiteral("不是报表方案文件") : error));
}
