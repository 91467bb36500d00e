#include "forms/JhThSpFX.h"
#include "ui_JhThSpFX.h"

#include "common/ErrorReport.h"
#include "common/MsgBox.h"
#include "common/TextHelpers.h"
#include "forms/FLQuery.h"
#include "widgets/TreeCombo.h"
#include "forms/AnalysisViews.h"
#include "forms/ReportPrintSettings.h"
#include "forms/ReportWindowHelper.h"
#include "widgets/DBGridEh.h"
#include "app/GrantFlags.h"
#include "report/AnalysisRun.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

// Codes keep the order of the list box, duplicates included; an empty box gives an empty list.
QStringList codesOfList(const QListWidget *list)
{
    QStringList codes;
    for (int i = 0; i < list->count(); ++i)
        codes << codeOfListEntry(list->item(i)->text());
    return codes;
}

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
        // Exceptions stop here, since Qt does not support them passing out of a slot through its
        // event loop.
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
    // The boxes show the kinds the query reads.
    bool purchases = ui->chkBoxJH->isChecked();
    bool returns = ui->chkBoxTH->isChecked();
    askBothKindsIfNeither(purchases, returns);
    ui->chkBoxJH->setChecked(purchases);
    ui->chkBoxTH->setChecked(returns);
    m_report->start([this] {
        ui->DBGrid1->setFocus();
        repaint();
        const std::shared_ptr<AnalysisViews::Run> run = m_views->begin(criteriaOfFilters());
        return ReportWindowHelper::Job{
            [run](const QString &databaseName) { AnalysisViews::work(*run, databaseName); },
            [this, run](std::exception_ptr error) {
                try {
                    m_views->end(*run, error);
                } catch (const EViewNotRemoved &failure) {
                    // The result is complete and stands; only the view outlived it, which is
                    // no failure of the query.
                    statusPanel(1)->setText(m_views->statusText());
                    ShowWarningMsg(ViewNotRemovedText + failure.message());
                }
                return m_views->statusText();
            }};
    });
}

void TfrmJhThSpFX::unfoldGroups()
{
    // One reading at a time: groups expanded meanwhile are read by the next one.
    if (queryRunning())
        return;
    m_report->start([this] {
        const std::shared_ptr<AnalysisViews::Unfold> unfold = m_views->beginUnfold();
        if (!unfold)
            return ReportWindowHelper::Job{[](const QString &) {},
                                           [this](std::exception_ptr) { return m_views->statusText(); }};
        return ReportWindowHelper::Job{
            [unfold](const QString &databaseName) { AnalysisViews::workUnfold(*unfold, databaseName); },
            [this, unfold](std::exception_ptr error) {
                m_views->endUnfold(*unfold, error);
                // Groups expanded while this reading ran are read next, once the worker is free.
                QTimer::singleShot(0, this, [this] {
                    if (m_views->hasExpandedUnreadGroups())
                        unfoldGroups();
                });
                return m_views->statusText();
            }};
    });
}

bool TfrmJhThSpFX::queryRunning() const { return m_report->queryRunning(); }

void TfrmJhThSpFX::cancelQuery() { m_report->cancel(); }

bool TfrmJhThSpFX::waitForQuery(int timeoutMs) { return m_report->wait(timeoutMs); }

DatabaseWorker *TfrmJhThSpFX::queryWorker() const { return m_report->worker(); }

QToolButton *TfrmJhThSpFX::tbtnCancelQuery() const { return m_report->tbtnCancelQuery(); }

void TfrmJhThSpFX::setupReport()
{
    m_report = new ReportWindowHelper(*this, m_grant, TBtnQuery(), ui->DBGrid1,
                                      {[] { return reportTitle(); },
                                       [this] {
                                           QStringList lines{ReportTitleLine()};
                                           if (const QString analysis = analysisTitleLine(); !analysis.isEmpty())
                                               lines << analysis;
                                           return lines;
                                       },
                                       [this] { return m_views->sumFormulas(); }});
    // The filters stay as the query reads them, so the result that comes matches what they
    // show; printing, export and the grid's tools wait for that result.
    m_report->setHeldWhileQuerying([this] {
        return QList<QObject *>{ui->Panel2, ui->Panel1, TBtnPrint(), TBtnSet(), TBtnPoint(), TBtnFilter(),
                                pmnuExpExcel(), m_tbtnAnalysis, m_pmnuAnalysis->menuAction(), m_pmnuDetail,
                                m_tbtnVariant};
    });
    connect(m_report, &ReportWindowHelper::finished, this, [this] {
        showAbcCount();
        Q_EMIT queryFinished();
    });
}

void TfrmJhThSpFX::SpeedButton2Click()
{
    // One dialog, however often the button is pressed while the categories are read.
    if (m_categoryDialogAsked)
        return;
    m_categoryDialogAsked = true;
    auto listing = std::make_shared<CategoryListing>();
    readThenShow(
        CategoryRead, [listing](const QString &databaseName) { *listing = readCategoryListing(databaseName); },
        [this, listing](std::exception_ptr error) {
            m_categoryDialogAsked = false;
            if (error) {
                showReadFailure(error);
                return;
            }
            const QPointer<TfrmJhThSpFX> alive(this);
            try {
                QString code;
                // The dialog belongs to the frame: the window may go while it is open.
                if (ShowCategoryDialog(code, *listing) != 0 && alive) {
                    ui->Edit_stype->setText(code);
                    ui->CheckBox_Type->setChecked(true);
                }
            } catch (const std::exception &failure) {
                reportUnhandledError(failure);
            }
        });
}
