// Printing the result of the analysis window, and its export to an Excel workbook.
#include "forms/JhThSpFX.h"


#include "common/ErrorReport.h"
#include "common/MsgBox.h"
#include "forms/ShortDate.h"
#include "platform/TreeCombo.h"
#include "platform/db/TQuery.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/GridXlsxWriter.h"
#include "platform/grid/PrintDBGridEh.h"
#include "plugin/GrantFlags.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

namespace {

const QString ReportTitle = QStringLiteral("商品实收报表");

// Appends count blanks to text; a count of zero or less appends nothing.
QString AppendBlanks(const QString &text, int count)
{
    return count > 0 ? text + QString(count, QLatin1Char(' ')) : text;
}

template <class Control>
Control *control(const QObject &form, const char *name)
{
    auto *found = form.findChild<Control *>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("missing control ") + name);
    return found;
}

// Supplier part, 20 blanks, "部门:", the department as shown, 40 blanks, "时间范围:",
// the two dates: taken from the controls as they stand at the moment of the command.
QString reportTitleLine(const QObject &form)
{
    QString supplier = QStringLiteral(" ");
    if (control<QCheckBox>(form, "CheckBox1")->isChecked())
        supplier = QStringLiteral("供应商:") + control<QLineEdit>(form, "editCustname")->text();
    return supplier + AppendBlanks(QString(), 20) + QStringLiteral("部门:")
           + control<TreeCombo>(form, "cmbGrpCode")->Text() + AppendBlanks(QString(), 40)
           + QStringLiteral("时间范围:") + shortDateText(control<QDateEdit>(form, "DateTimePicker1")->date())
           + QStringLiteral(" 至 ") + shortDateText(control<QDateEdit>(form, "DateTimePicker2")->date());
}

bool resultHasRows(const TQuery *result) { return result && result->Active() && result->RecordCount() > 0; }

} // namespace

void TfrmJhThSpFX::TBtnPrintClick()
{
    if (!FlagGrants(m_grant.PrintFlag)) {
        ShowWarningMsg(QStringLiteral("该用户无此权限！"));
        return;
    }
    try {
        if (!resultHasRows(Queryhead()))
            return;
        PrintDBGridEh &print = *m_printDBGridEh1;
        print.setGrid(DBGrid1());
        print.PageHeader.CenterText = QStringList{ReportTitle};
        print.Title = QStringList{reportTitleLine(*this)};
        print.PageFooter.LeftText =
            QStringList{QStringLiteral("打印时间：") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))};
        print.Preview(this);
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
        if (!resultHasRows(Queryhead()))
            return;
        const QString titleLine = reportTitleLine(*this);
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("输出EXCEL文件"),
                                                    QDir::home().filePath(ReportTitle + QStringLiteral(".xlsx")),
                                                    QStringLiteral("Excel 文件 (*.xlsx)"));
        if (path.isEmpty())
            return;
        if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            path += QStringLiteral(".xlsx");
        writeGridXlsx(*DBGrid1(), QStringList{ReportTitle, titleLine}, path);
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
