#include "forms/JhThSpFX.h"
#include "ui_JhThSpFX.h"

#include "common/ErrorReport.h"
#include "common/MsgBox.h"
#include "common/TextHelpers.h"
#include "forms/FLQuery.h"
#include "platform/TreeCombo.h"
#include "platform/db/DatabaseWorker.h"
#include "platform/db/TDatabase.h"
#include "platform/db/TQuery.h"
#include "platform/grid/DBGridEh.h"
#include "plugin/GrantFlags.h"
#include "plugin/PluginContext.h"
#include "forms/AnalysisViews.h"
#include "report/AnalysisRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QTimer>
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
const QString QueryRunningText = QStringLiteral("正在查询...");
const QString QueryCancelledText = QStringLiteral("查询已取消");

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
    // The root, 全部, among the chosen departments stands for every department.
    const TreeCombo *departments = ui->cmbGrpCode;
    const QList<TreeCombo::Node *> chosen = departments->chosenNodes();
    if (departments->nodeCount() > 0) {
        QStringList texts;
        if (chosen.isEmpty())
            texts << departments->Text();
        else if (!chosen.contains(departments->nodeAt(0)))
            for (const TreeCombo::Node *node : chosen)
                texts << TreeCombo::nodeText(node);
        for (const QString &text : texts)
            if (text != TreeCombo::nodeText(departments->nodeAt(0)))
                criteria.departmentCodes << SplitPart(text, QLatin1Char('-'), QLatin1Char('L'));
    }
    if (ui->CheckBox1->isChecked() && !ui->EditCust->text().isEmpty())
        criteria.supplierCodes = m_supplierCodes.isEmpty() ? QStringList{ui->EditCust->text()} : m_supplierCodes;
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
    if (queryRunning())
        return;
    QLabel *status = statusPanel(1);
    status->setText(QueryRunningText);
    StatusBar1()->repaint();
    QToolButton *queryButton = TBtnQuery();
    queryButton->setEnabled(false);
    auto enableButton = qScopeGuard([queryButton] { queryButton->setEnabled(true); });
    ui->DBGrid1->setFocus();
    repaint();

    // Asking for neither kind of document means asking for both.
    if (!ui->chkBoxJH->isChecked() && !ui->chkBoxTH->isChecked()) {
        ui->chkBoxJH->setChecked(true);
        ui->chkBoxTH->setChecked(true);
    }

    try {
        TDatabase *database = PluginDatabase();
        if (!database)
            throw EDatabaseError(QStringLiteral("database not found: \"%1\"").arg(PluginDatabaseName()));
        // The connection of the worker follows the plug-in database's settings; a window
        // whose plug-in database was replaced since its last query gets a new one.
        if (m_worker && m_worker->modelName() != database->DatabaseName) {
            delete m_worker;
            m_worker = nullptr;
        }
        if (!m_worker)
            m_worker = new DatabaseWorker(*database, this);
        m_run = m_views->begin(criteriaOfFilters());
        const std::shared_ptr<AnalysisViews::Run> run = m_run;
        setQueryRunning(true);
        m_worker->start([run](const QString &databaseName) { AnalysisViews::work(*run, databaseName); },
                        [this, run](std::exception_ptr error) {
                            if (run == m_run)
                                finishQuery(error);
                        });
    } catch (const std::exception &error) {
        m_run.reset();
        setQueryRunning(false);
        // Nothing runs any more: the status must not go on saying that it does.
        status->setText(QueryFailedText);
        ShowErrorMsg(FailureText + errorMessage(error));
        showAbcCount();
        Q_EMIT queryFinished();
        return;
    }
    enableButton.dismiss();
}

void TfrmJhThSpFX::finishQuery(std::exception_ptr error)
{
    const std::shared_ptr<AnalysisViews::Run> run = std::move(m_run);
    setQueryRunning(false);
    QLabel *status = statusPanel(1);
    QToolButton *queryButton = TBtnQuery();
    const auto enableButton = qScopeGuard([queryButton] { queryButton->setEnabled(true); });
    const auto countClasses = qScopeGuard([this] { showAbcCount(); });
    const auto tell = qScopeGuard([this] { Q_EMIT queryFinished(); });
    try {
        m_views->end(*run, error);
        status->setText(m_views->statusText());
    } catch (const EViewNotRemoved &failure) {
        // The result is complete and stands; only the view outlived it, which is no failure
        // of the query.
        status->setText(m_views->statusText());
        ShowWarningMsg(ViewNotRemovedText + failure.message());
    } catch (const EQueryCancelled &) {
        // Asked for: no box, and the status says what became of the query.
        status->setText(QueryCancelledText);
    } catch (const std::exception &failure) {
        status->setText(QueryFailedText);
        ShowErrorMsg(FailureText + errorMessage(failure));
    }
}

bool TfrmJhThSpFX::queryRunning() const { return m_run != nullptr; }

void TfrmJhThSpFX::cancelQuery()
{
    if (queryRunning() && m_worker)
        m_worker->cancel();
}

bool TfrmJhThSpFX::waitForQuery(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (queryRunning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return !queryRunning();
}

void TfrmJhThSpFX::setupQueryProgress()
{
    m_queryClock = new QTimer(this);
    m_queryClock->setObjectName(QStringLiteral("QueryClock"));
    m_queryClock->setInterval(1000);
    connect(m_queryClock, &QTimer::timeout, this, &TfrmJhThSpFX::showQueryTime);

    m_tbtnCancelQuery = new QToolButton(StatusBar1());
    m_tbtnCancelQuery->setObjectName(QStringLiteral("tbtnCancelQuery"));
    m_tbtnCancelQuery->setText(QStringLiteral("取消查询"));
    m_tbtnCancelQuery->setToolTip(QStringLiteral("取消正在运行的查询 Esc"));
    m_tbtnCancelQuery->setAutoRaise(true);
    m_tbtnCancelQuery->setFocusPolicy(Qt::NoFocus);
    StatusBar1()->addPermanentWidget(m_tbtnCancelQuery);
    m_tbtnCancelQuery->hide();
    connect(m_tbtnCancelQuery, &QToolButton::clicked, this, &TfrmJhThSpFX::cancelQuery);
}

void TfrmJhThSpFX::showQueryTime()
{
    if (queryRunning())
        statusPanel(1)->setText(
            QStringLiteral("%1 已用%2秒").arg(QueryRunningText).arg(m_queryTime.elapsed() / 1000));
}

void TfrmJhThSpFX::setQueryRunning(bool running)
{
    if (!running) {
        m_queryClock->stop();
        m_tbtnCancelQuery->hide();
        for (const auto &[control, enabled] : std::as_const(m_heldWhileQuerying))
            if (control)
                control->setProperty("enabled", enabled);
        m_heldWhileQuerying.clear();
        return;
    }
    if (!m_heldWhileQuerying.isEmpty())
        return;
    // The filters stay as the query reads them, so the result that comes matches what they
    // show; printing, export and the grid's tools wait for that result.
    const QList<QObject *> held{ui->Panel2, ui->Panel1, TBtnPrint(), TBtnSet(), TBtnPoint(), TBtnFilter(),
                                pmnuExpExcel(), m_tbtnAnalysis, m_pmnuAnalysis->menuAction(), m_pmnuDetail};
    for (QObject *control : held) {
        m_heldWhileQuerying << qMakePair(QPointer<QObject>(control), control->property("enabled").toBool());
        control->setProperty("enabled", false);
    }
    m_queryTime.start();
    m_queryClock->start();
    m_tbtnCancelQuery->show();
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
