#include "forms/JhThSpFX.h"
#include "ui_JhThSpFX.h"

#include "common/ErrorReport.h"
#include "common/MsgBox.h"
#include "common/TextHelpers.h"
#include "forms/FLQuery.h"
#include "platform/TreeCombo.h"
#include "platform/db/TQuery.h"
#include "platform/grid/DBGridEh.h"
#include "plugin/GrantFlags.h"
#include "plugin/PluginContext.h"
#include "report/AnalysisRun.h"

#include <QLabel>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolButton>

namespace {

QStringList codesOfList(const QListWidget *list)
{
    QStringList codes;
    for (int i = 0; i < list->count(); ++i)
        codes << codeOfListEntry(list->item(i)->text());
    return codes;
}

const QString FailureText = QStringLiteral("操作失败！");
const QString QueryFailedText = QStringLiteral("查询失败");
const QString ViewNotRemovedText = QStringLiteral("查询已完成，但临时视图未能删除：");

} // namespace

void TfrmJhThSpFX::TBtnQueryClick()
{
    try {
        if (FlagGrants(m_grant.QueryFlag))
            RunAnalysisQuery();
        else
            ShowWarningMsg(QStringLiteral("该用户无此权限！"));
    } catch (const std::exception &error) {
        reportUnhandledError(error);
    }
}

AnalysisCriteria TfrmJhThSpFX::criteriaOfFilters() const
{
    AnalysisCriteria criteria;
    criteria.purchases = ui->chkBoxJH->isChecked();
    criteria.returns = ui->chkBoxTH->isChecked();
    // The bounds are days on the calendar, not instants: taken as local time, a day whose
    // midnight the clock skips (a change to summer time at 00:00) has no valid midnight and
    // its bound would come out empty.
    criteria.firstDay = QDateTime(ui->DateTimePicker1->date(), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(ui->DateTimePicker2->date(), QTime(0, 0), Qt::UTC);
    const TreeCombo *departments = ui->cmbGrpCode;
    if (departments->nodeCount() > 0 && departments->Text() != TreeCombo::nodeText(departments->nodeAt(0)))
        criteria.departmentCode = SplitPart(departments->Text(), QLatin1Char('-'), QLatin1Char('L'));
    if (ui->CheckBox1->isChecked() && !ui->EditCust->text().isEmpty())
        criteria.supplierCode = ui->EditCust->text();
    if (ui->cboxCode->isChecked())
        criteria.goodsCodes = codesOfList(ui->ListBox_Code);
    if (ui->CheckBox_Type->isChecked() && !ui->Edit_stype->text().isEmpty())
        criteria.category = ui->Edit_stype->text();
    if (ui->CheckBox3->isChecked())
        criteria.nameFragment = ui->Edit3->text();
    if (ui->cboxBarCode->isChecked())
        criteria.barcodes = codesOfList(ui->ListBoxBarCode);
    return criteria;
}

void TfrmJhThSpFX::RunAnalysisQuery()
{
    QLabel *status = statusPanel(1);
    status->setText(QStringLiteral("正在查询..."));
    StatusBar1()->repaint();
    QToolButton *queryButton = TBtnQuery();
    queryButton->setEnabled(false);
    const auto enableButton = qScopeGuard([queryButton] { queryButton->setEnabled(true); });
    ui->DBGrid1->setFocus();
    repaint();

    // Asking for neither kind of document means asking for both.
    if (!ui->chkBoxJH->isChecked() && !ui->chkBoxTH->isChecked()) {
        ui->chkBoxJH->setChecked(true);
        ui->chkBoxTH->setChecked(true);
    }

    try {
        runAnalysisQuery(PluginDatabaseName(), criteriaOfFilters(), *m_queryhead);
        status->setText(analysisStatusText(*m_queryhead));
    } catch (const EViewNotRemoved &error) {
        // The result is complete and stands; only the view outlived it, which is no failure
        // of the query.
        status->setText(analysisStatusText(*m_queryhead));
        ShowWarningMsg(ViewNotRemovedText + error.message());
    } catch (const std::exception &error) {
        // Nothing runs any more: the status must not go on saying that it does.
        status->setText(QueryFailedText);
        ShowErrorMsg(FailureText + errorMessage(error));
    }
}

void TfrmJhThSpFX::SpeedButton2Click()
{
    try {
        QString code;
        if (ShowCategoryDialog(code) != 0) {
            ui->Edit_stype->setText(code);
            ui->CheckBox_Type->setChecked(true);
        }
    } catch (const std::exception &error) {
        reportUnhandledError(error);
    }
}
