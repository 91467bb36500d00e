// Printing the result of the analysis window, and its export to an Excel workbook.
#include "forms/JhThSpFX.h"


#include "common/ErrorReport.h"
#include "common/MsgBox.h"
#include "forms/ReportPrintSettings.h"
#include "platform/TreeCombo.h"
#include "platform/db/TQuery.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/JobProgress.h"
#include "platform/grid/PrintDBGridEh.h"
#include "plugin/GrantFlags.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

template <class Control>
Control *control(const QObject &form, const char *name)
{
    auto *found = form.findChild<Control *>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("missing control ") + name);
    return found;
}

// The title line from the controls as they stand at the moment of the command.
QString titleLineOfControls(const QObject &form)
{
    std::optional<QString> supplierName;
    if (control<QCheckBox>(form, "CheckBox1")->isChecked())
        supplierName = control<QLineEdit>(form, "editCustname")->text();
    return reportTitleLine(supplierName, control<TreeCombo>(form, "cmbGrpCode")->Text(),
                           control<QDateEdit>(form, "DateTimePicker1")->date(),
                           control<QDateEdit>(form, "DateTimePicker2")->date());
}

bool resultHasRows(const TQuery *result) { return result && result->Active() && result->RecordCount() > 0; }

} // namespace

QString TfrmJhThSpFX::ReportTitleLine() const { return titleLineOfControls(*this); }

void TfrmJhThSpFX::TBtnPrintClick()
{
    if (!FlagGrants(m_grant.PrintFlag)) {
        ShowWarningMsg(QStringLiteral("该用户无此权限！"));
        return;
    }
    try {
        if (!resultHasRows(DBGrid1()->DataSet()))
            return;
        PrintDBGridEh &print = *m_printDBGridEh1;
        print.setGrid(DBGrid1());
        setReportTexts(print, titleLineOfControls(*this), QDateTime::currentDateTime());
        if (const QString analysis = analysisTitleLine(); !analysis.isEmpty())
            print.Title << analysis;
        print.Preview(this);
    } catch (const JobCancelled &) {
        // The user stopped preparing the preview: nothing to report.
    } catch (const std::exception &error) {
        ShowErrorMsg(QStringLiteral("打印预览失败！") + errorMessage(error));
    }
}

void TfrmJhThSpFX::pmnuExpExcelClick()
{
    // Writing the result out is a way of printing it, under the same right.
    if (!FlagGrants(m_grant.PrintFlag)) {
        ShowWarningMsg(QStringLiteral("该用户无此权限！"));
        return;
    }
    try {
        if (!resultHasRows(DBGrid1()->DataSet()))
            return;
        QStringList titleLines{titleLineOfControls(*this)};
        if (const QString analysis = analysisTitleLine(); !analysis.isEmpty())
            titleLines << analysis;
        const QString path = askWorkbookPath(this, reportTitle());
        if (path.isEmpty())
            return;
        JobProgress progress(this, QStringLiteral("输出EXCEL文件"));
        const std::optional<GridSumFormulas> totals = m_views->sumFormulas();
        writeReportWorkbook(*DBGrid1(), reportTitle(), titleLines, path, &progress, totals ? &*totals : nullptr);
    } catch (const JobCancelled &) {
        // Cancelled by the user: no file was written, an existing one is as it was.
    } catch (const std::exception &error) {
        ShowErrorMsg(QStringLiteral("输出EXCEL文件失败！") + errorMessage(error));
    }
}

void TfrmJhThSpFX::setupExportMenu()
{
    QToolButton *print = TBtnPrint();
    if (!print || !pExpMenus() || !pmnuExpExcel())
        return;
    if (print->menu() != pExpMenus()) {
        print->setMenu(pExpMenus());
        print->setPopupMode(QToolButton::MenuButtonPopup);
        // Room for the drop-down arrow beside the caption.
        print->setFixedWidth(std::max(print->minimumWidth(), print->sizeHint().width()) + 14);
    }
    connect(pmnuExpExcel(), &QAction::triggered, this, &TfrmJhThSpFX::pmnuExpExcelClick, Qt::UniqueConnection);
}
