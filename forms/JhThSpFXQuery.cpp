#include "forms/JhThSpFX.h"
#include "ui_JhThSpFX.h"

#include "common/MsgBox.h"
#include "common/TextHelpers.h"
#include "forms/AnalysisQuery.h"
#include "forms/FLQuery.h"
#include "common/ErrorReport.h"
#include "platform/TreeCombo.h"
#include "platform/db/TQuery.h"
#include "platform/grid/DBGridEh.h"
#include "plugin/GrantFlags.h"
#include "plugin/PluginContext.h"

#include <QLabel>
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

// Enables the query button when the query ends, however it ends.
class QueryButtonGuard {
public:
    explicit QueryButtonGuard(QToolButton *button) : m_button(button) { m_button->setEnabled(false); }
    ~QueryButtonGuard() { m_button->setEnabled(true); }
    QueryButtonGuard(const QueryButtonGuard &) = delete;
    QueryButtonGuard &operator=(const QueryButtonGuard &) = delete;

private:
    QToolButton *m_button;
};

const QString FailureText = QStringLiteral("操作失败！");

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

void TfrmJhThSpFX::RunAnalysisQuery()
{
    QLabel *status = statusPanel(1);
    status->setText(QStringLiteral("正在查询..."));
    StatusBar1()->repaint();
    QueryButtonGuard buttonGuard(TBtnQuery());
    ui->DBGrid1->setFocus();
    repaint();

    if (!ui->chkBoxJH->isChecked() && !ui->chkBoxTH->isChecked()) {
        ui->chkBoxJH->setChecked(true);
        ui->chkBoxTH->setChecked(true);
    }

    const QString viewName = newAnalysisViewName();

    AnalysisCriteria criteria;
    criteria.purchases = ui->chkBoxJH->isChecked();
    criteria.returns = ui->chkBoxTH->isChecked();
    // The bounds are days on the calendar, not instants: taken as local time, a day whose
    // midnight the clock skips (a change to summer time at 00:00) has no valid midnight and
    // its bound would come out empty.
    criteria.firstDay = QDateTime(ui->DateTimePicker1->date(), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(ui->DateTimePicker2->date(), QTime(0, 0), Qt::UTC);
    TreeCombo *departments = ui->cmbGrpCode;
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

    // A view of this name left by an earlier failure goes first. Its removal failing ends
    // the query like any other error, so the button never stays disabled.
    try {
        DropViewIfExists(viewName);
    } catch (const std::exception &error) {
        ShowErrorMsg(FailureText + errorMessage(error));
        return;
    }

    try {
        m_qryView->Close();
        m_qryView->setDatabaseName(PluginDatabaseName());
        const AnalysisStatements statements = buildAnalysisStatements(m_qryView->Dialect(), criteria, viewName);
        m_qryView->SQL().clear();
        m_qryView->clearParams();
        m_qryView->SQL() << statements.viewStatement;
        m_qryView->ExecSQL();

        m_queryhead->Close();
        m_queryhead->setFiltered(false);
        m_queryhead->setDatabaseName(PluginDatabaseName());
        m_queryhead->SQL().clear();
        m_queryhead->clearParams();
        m_queryhead->SQL() << statements.resultLines;
        for (const auto &[name, value] : statements.resultParams)
            m_queryhead->setParam(name, value);
        // Open fetches every row: the result outlives the view removed below.
        m_queryhead->Open();

        if (m_queryhead->Active() && m_queryhead->RecordCount() > 0)
            status->setText(QStringLiteral("查询完成,共:") + QString::number(m_queryhead->RecordCount())
                            + QStringLiteral("记录"));
        else
            status->setText(QStringLiteral("没有满足条件的记录"));

        DropViewIfExists(viewName);
    } catch (const std::exception &error) {
        // The view may exist when the failure came after its creation. A failing removal
        // here must not hide the error that ended the query.
        try {
            DropViewIfExists(viewName);
        } catch (const std::exception &) {
        }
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
