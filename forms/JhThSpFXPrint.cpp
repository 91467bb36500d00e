// The printout of the analysis window and its export to an Excel workbook: their texts here,
// the commands in the window's report helper.
#include "forms/JhThSpFX.h"

#include "forms/ReportPrintSettings.h"
#include "forms/ReportWindowHelper.h"
#include "widgets/TreeCombo.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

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

} // namespace

QString TfrmJhThSpFX::ReportTitleLine() const { return titleLineOfControls(*this); }

void TfrmJhThSpFX::TBtnPrintClick() { m_report->print(); }

void TfrmJhThSpFX::pmnuExpExcelClick() { m_report->exportWorkbook(); }

void TfrmJhThSpFX::setupExportMenu() { m_report->offerExportMenu(); }

PrintDBGridEh *TfrmJhThSpFX::PrintDBGridEh1() const { return m_report->printer(); }
