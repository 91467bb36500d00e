// Choices of the analysis window beyond one of each: several suppliers and departments, the
// date presets beside the pickers, and the caption that names the days.
#include "forms/JhThSpFX.h"
#include "ui_JhThSpFX.h"

#include "common/ErrorReport.h"
#include "forms/ReportPrintSettings.h"
#include "forms/SupplierList.h"
#include "widgets/TreeCombo.h"
#include "app/PluginContext.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>

#include <memory>

namespace {

const QString WindowName = QStringLiteral("商品实收货查询");

} // namespace

QString TfrmJhThSpFX::captionOfPeriod(const QDate &firstDay, const QDate &lastDay)
{
    return WindowName + u' ' + firstDay.toString(Qt::ISODate) + QStringLiteral("至") + lastDay.toString(Qt::ISODate);
}

void TfrmJhThSpFX::setupChoices()
{
    // F1 looks up the window by its name, which the index lists, not by the days.
    setHelpKeyword(WindowName);

    ui->cmbGrpCode->setNodesCheckable(true);

    m_pmnuPeriod = new QMenu(this);
    m_pmnuPeriod->setObjectName(QStringLiteral("pmnuPeriod"));
    for (const PeriodPreset preset : periodPresets()) {
        QAction *action = m_pmnuPeriod->addAction(periodPresetCaption(preset));
        action->setObjectName(QStringLiteral("actPeriod_") + periodPresetWord(preset));
        connect(action, &QAction::triggered, this, [this, preset] { applyPeriodPreset(preset, QDate::currentDate()); });
    }
    ui->tbtnPeriod->setMenu(m_pmnuPeriod);

    // The caption follows the pickers rather than the last query: a change of the days
    // closes the result, so what the window shows is always of the days it names.
    for (QDateEdit *picker : {ui->DateTimePicker1, ui->DateTimePicker2})
        connect(picker, &QDateEdit::dateChanged, this, &TfrmJhThSpFX::showPeriodInCaption);
    showPeriodInCaption();

    m_choicePanel = new QLabel(StatusBar1());
    m_choicePanel->setObjectName(QStringLiteral("StatusPanelChoice"));
    m_choicePanel->setFrameShape(QFrame::Panel);
    m_choicePanel->setFrameShadow(QFrame::Sunken);
    StatusBar1()->addPermanentWidget(m_choicePanel);
    m_choicePanel->hide();
    connect(ui->cmbGrpCode, &TreeCombo::textChanged, this, &TfrmJhThSpFX::showChoiceCount);
    connect(ui->CheckBox1, &QCheckBox::toggled, this, &TfrmJhThSpFX::showChoiceCount);
    connect(ui->EditCust, &QLineEdit::textChanged, this, &TfrmJhThSpFX::showChoiceCount);
}

void TfrmJhThSpFX::showPeriodInCaption()
{
    setWindowTitle(captionOfPeriod(ui->DateTimePicker1->date(), ui->DateTimePicker2->date()));
}

void TfrmJhThSpFX::applyPeriodPreset(PeriodPreset preset, const QDate &today)
{
    const QPair<QDate, QDate> days = periodOfPreset(preset, today);
    ui->DateTimePicker1->setDate(days.first);
    ui->DateTimePicker2->setDate(days.second);
}

// The status bar says what several suppliers or departments the filters hold, which the
// narrow boxes can only begin to show; the names stand in its tool tip.
void TfrmJhThSpFX::showChoiceCount()
{
    const AnalysisCriteria criteria = criteriaOfFilters();
    QStringList parts;
    QStringList names;
    if (criteria.supplierCodes.size() > 1) {
        parts << QStringLiteral("供应商%1个").arg(criteria.supplierCodes.size());
        names << QStringLiteral("供应商:") + ui->editCustname->text();
    }
    if (criteria.departmentCodes.size() > 1) {
        parts << QStringLiteral("部门%1个").arg(criteria.departmentCodes.size());
        names << QStringLiteral("部门:") + ui->cmbGrpCode->Text();
    }
    m_choicePanel->setText(parts.isEmpty() ? QString() : QStringLiteral("已选") + parts.join(u' '));
    m_choicePanel->setToolTip(names.join(u'\n'));
    m_choicePanel->setVisible(!parts.isEmpty());
}

void TfrmJhThSpFX::bbtnCustListClick()
{
    try {
        auto dialog = std::make_unique<TfrmSupplierList>(this);
        const QPointer<TfrmSupplierList> alive(dialog.get());
        dialog->setSuppliers(readSuppliers(PluginDatabaseName()));
        QStringList current = m_supplierCodes;
        if (current.isEmpty() && ui->CheckBox1->isChecked() && !ui->EditCust->text().isEmpty())
            current << ui->EditCust->text();
        dialog->setCheckedCodes(current);
        const int result = dialog->exec();
        if (!alive) {
            // The window went while the dialog was open, and took its child dialog along.
            (void)dialog.release();
            return;
        }
        if (result == QDialog::Accepted)
            chooseSuppliers(dialog->checkedSuppliers());
    } catch (const std::exception &error) {
        reportUnhandledError(error);
    }
    ui->EditCust->setFocus();
}

void TfrmJhThSpFX::chooseSuppliers(const QList<SupplierEntry> &suppliers)
{
    m_supplierCodes.clear();
    m_supplierNames.clear();
    if (suppliers.size() > 1) {
        for (const SupplierEntry &supplier : suppliers) {
            m_supplierCodes << supplier.code;
            m_supplierNames << supplier.name;
        }
    }
    // One supplier is entered as if typed, none empties the field; the change handler does
    // the rest, several included.
    ui->EditCust->setText(suppliers.isEmpty() ? QString()
                          : suppliers.size() == 1 ? suppliers.first().code
                                                  : m_supplierCodes.join(u','));
    EditCustChange();
}
