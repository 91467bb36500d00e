#include "forms/DetailFX.h"
#include "forms/CompanionWindow.h"

#include "common/ErrorReport.h"
#include "common/FilterIndicator.h"
#include "common/GridServices.h"
#include "contracts/HTMLHelp_Decl.h"
#include "common/MsgBox.h"
#include "forms/ReportWindowHelper.h"
#include "widgets/DBNavigator.h"
#include "widgets/DBGridEh.h"
#include "app/GrantFlags.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolButton>

namespace {

// The help of a detail is the help of the report it belongs to: its caption names a goods
// or a document, which no index of the help file lists.
const QString HelpKeyword = QStringLiteral("商品实收货查询");

} // namespace

bool detailQueryGranted(const TGrantCtrl &grant)
{
    if (FlagGrants(grant.QueryFlag))
        return true;
    ShowWarningMsg(QStringLiteral("该用户无此权限！"));
    return false;
}

TfrmDetailFX::TfrmDetailFX(QWidget *parent) : TfrmTemplateFX(parent)
{
    disconnect(actHelp(), &QAction::triggered, this, nullptr);
    connect(actHelp(), &QAction::triggered, this, [] {
        try {
            ShowContextHelp(HelpKeyword);
        } catch (const std::exception &error) {
            reportUnhandledError(error);
        }
    });

    // Esc closes as Alt+X does, wherever the focus is inside the window, and only this window.
    auto *escape = new QAction(this);
    escape->setObjectName(QStringLiteral("actClose"));
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(escape);
    connect(escape, &QAction::triggered, this, [this] {
        // While the window reads, Esc stops the reading, as in the window it comes from.
        if (queryRunning())
            cancelQuery();
        else if (TBtnClose()->isEnabled())
            TBtnCloseClick();
    });
}

TfrmDetailFX::~TfrmDetailFX()
{
    if (m_report)
        m_report->abandon();
}

void TfrmDetailFX::setGrant(const TGrantCtrl &grant)
{
    m_grantText = RcText::retain(grant.text);
    m_grant = grant;
}

void TfrmDetailFX::setupTools()
{
    // Nothing to ask for: the window shows one goods or one document, and 刷新 reads it again.
    setToolItemVisible(QStringLiteral("TBtnQuery"), false);
    setToolItemVisible(QStringLiteral("TBtnSep2"), false);
    setToolItemVisible(QStringLiteral("TBtnSep6"), false);
    connect(TBtnRefresh(), &QToolButton::clicked, this, &TfrmDetailFX::TBtnRefreshClick);
    connect(TBtnPrint(), &QToolButton::clicked, this, &TfrmDetailFX::TBtnPrintClick);
    connect(TBtnSet(), &QToolButton::clicked, this, &TfrmDetailFX::TBtnSetClick);
    connect(TBtnPoint(), &QToolButton::clicked, this, &TfrmDetailFX::TBtnPointClick);
    connect(TBtnFilter(), &QToolButton::clicked, this, &TfrmDetailFX::TBtnFilterClick);

    m_report = new ReportWindowHelper(*this, m_grant, TBtnRefresh(), DBGrid1(),
                                      {[this] { return reportTitle(); }, [this] { return QStringList{reportTitleLine()}; }});
    m_report->setHeldWhileQuerying([this] {
        return QList<QObject *>{TBtnPrint(), TBtnSet(), TBtnPoint(), TBtnFilter(), pmnuExpExcel()} + heldWhileQuerying();
    });
    m_report->offerExportMenu();
    DBNavigator1()->setDataSet(DBGrid1()->DataSet());
    StatusBar1()->addPermanentWidget(new FilterIndicator(DBGrid1(), StatusBar1()));
}

PrintDBGridEh *TfrmDetailFX::PrintDBGridEh1() const { return m_report ? m_report->printer() : nullptr; }

bool TfrmDetailFX::queryRunning() const { return m_report && m_report->queryRunning(); }

void TfrmDetailFX::cancelQuery()
{
    if (m_report)
        m_report->cancel();
}

bool TfrmDetailFX::waitForQuery(int timeoutMs) { return !m_report || m_report->wait(timeoutMs); }

DatabaseWorker *TfrmDetailFX::queryWorker() const { return m_report ? m_report->worker() : nullptr; }

QToolButton *TfrmDetailFX::tbtnCancelQuery() const { return m_report ? m_report->tbtnCancelQuery() : nullptr; }

void TfrmDetailFX::showBeside(QWidget *origin, QWidget *analysis)
{
    m_analysisWindow = analysis;
    // Gone from the screen with the analysis window, and from memory with the deletions its
    // own close leaves pending (a host empties those before it unloads the library).
    showCompanionWindow(this, origin, analysis);
}

void TfrmDetailFX::bringForward()
{
    if (QMdiSubWindow *subWindow = enclosingSubWindow(this)) {
        if (QMdiArea *area = subWindow->mdiArea())
            area->setActiveSubWindow(subWindow);
        return;
    }
    raise();
    activateWindow();
}

void TfrmDetailFX::FormShow()
{
    TfrmTemplateFX::FormShow();
    SetDisplayFormats();
}

void TfrmDetailFX::closeEvent(QCloseEvent *event)
{
    TfrmTemplateFX::closeEvent(event);
    if (!event->isAccepted())
        return;
    // A reading goes with the window.
    if (m_report)
        m_report->closing();
    FormClose();
}

void TfrmDetailFX::FormClose()
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (QMdiSubWindow *subWindow = enclosingSubWindow(this)) {
        subWindow->setAttribute(Qt::WA_DeleteOnClose);
        subWindow->deleteLater();
    }
}

void TfrmDetailFX::TBtnRefreshClick()
{
    if (detailQueryGranted(m_grant))
        reload();
}

void TfrmDetailFX::TBtnPrintClick() { m_report->print(); }

void TfrmDetailFX::pmnuExpExcelClick() { m_report->exportWorkbook(); }

void TfrmDetailFX::TBtnPointClick() { LocateInGrid(DBGrid1()); }

void TfrmDetailFX::TBtnFilterClick() { FilterGrid(DBGrid1()); }

void TfrmDetailFX::TBtnSetClick() { SetupGridColumns(DBGrid1()); }
