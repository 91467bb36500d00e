#include "forms/DetailFX.h"
#include "forms/CompanionWindow.h"

#include "common/ErrorReport.h"
#include "common/FilterIndicator.h"
#include "common/GridServices.h"
#include "common/HTMLHelp_Decl.h"
#include "common/MsgBox.h"
#include "forms/ReportPrintSettings.h"
#include "platform/DBNavigator.h"
#include "platform/db/TQuery.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/JobProgress.h"
#include "platform/grid/PrintDBGridEh.h"
#include "plugin/GrantFlags.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>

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
    m_printDBGridEh1 = new PrintDBGridEh(this);
    m_printDBGridEh1->setObjectName(QStringLiteral("PrintDBGridEh1"));
    ApplyReportPrintSettings(*m_printDBGridEh1);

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
        if (TBtnClose()->isEnabled())
            TBtnCloseClick();
    });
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

    QToolButton *print = TBtnPrint();
    print->setMenu(pExpMenus());
    print->setPopupMode(QToolButton::MenuButtonPopup);
    // Room for the drop-down arrow beside the caption.
    print->setFixedWidth(std::max(print->minimumWidth(), print->sizeHint().width()) + 14);
    connect(pmnuExpExcel(), &QAction::triggered, this, &TfrmDetailFX::pmnuExpExcelClick);

    m_printDBGridEh1->setGrid(DBGrid1());
    DBNavigator1()->setDataSet(DBGrid1()->DataSet());
    StatusBar1()->addPermanentWidget(new FilterIndicator(DBGrid1(), StatusBar1()));
}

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
    if (event->isAccepted())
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

bool TfrmDetailFX::hasRows() const
{
    const TQuery *data = DBGrid1()->DataSet();
    return data && data->Active() && data->RecordCount() > 0;
}

void TfrmDetailFX::TBtnRefreshClick()
{
    if (detailQueryGranted(m_grant))
        reload();
}

void TfrmDetailFX::TBtnPrintClick()
{
    if (!FlagGrants(m_grant.PrintFlag)) {
        ShowWarningMsg(QStringLiteral("该用户无此权限！"));
        return;
    }
    try {
        if (!hasRows())
            return;
        PrintDBGridEh &print = *m_printDBGridEh1;
        print.setGrid(DBGrid1());
        setReportTexts(print, reportTitle(), reportTitleLine(), QDateTime::currentDateTime());
        print.Preview(this);
    } catch (const JobCancelled &) {
        // The user stopped preparing the preview: nothing to report.
    } catch (const std::exception &error) {
        ShowErrorMsg(QStringLiteral("打印预览失败！") + errorMessage(error));
    }
}

void TfrmDetailFX::pmnuExpExcelClick()
{
    // Writing the detail out is a way of printing it, under the same right.
    if (!FlagGrants(m_grant.PrintFlag)) {
        ShowWarningMsg(QStringLiteral("该用户无此权限！"));
        return;
    }
    try {
        if (!hasRows())
            return;
        const QString path = askWorkbookPath(this, reportTitle());
        if (path.isEmpty())
            return;
        JobProgress progress(this, QStringLiteral("输出EXCEL文件"));
        writeReportWorkbook(*DBGrid1(), reportTitle(), reportTitleLine(), path, &progress);
    } catch (const JobCancelled &) {
        // Cancelled by the user: no file was written, an existing one is as it was.
    } catch (const std::exception &error) {
        ShowErrorMsg(QStringLiteral("输出EXCEL文件失败！") + errorMessage(error));
    }
}

void TfrmDetailFX::TBtnPointClick() { LocateInGrid(DBGrid1()); }

void TfrmDetailFX::TBtnFilterClick() { FilterGrid(DBGrid1()); }

void TfrmDetailFX::TBtnSetClick() { SetupGridColumns(DBGrid1()); }
