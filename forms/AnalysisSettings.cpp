/*
 * Edits the part of the choices that needs typing, the earlier period and the ABC shares, and
 * hands the rest through untouched.
 */
#include "forms/AnalysisSettings.h"
#include "ui_AnalysisSettings.h"

#include "common/MsgBox.h"
#include "forms/FormPictures.h"

TfrmAnalysisSettings::TfrmAnalysisSettings(QWidget *parent) : QDialog(parent), ui(new Ui::frmAnalysisSettings)
{
    ui->setupUi(this);
    setFont(songFont());
    for (QDateEdit *day : {ui->dtpEarlierFirst, ui->dtpEarlierLast})
        day->setMinimumDate(QDate(1900, 1, 1));
}

TfrmAnalysisSettings::~TfrmAnalysisSettings() { delete ui; }

void TfrmAnalysisSettings::setChoices(const AnalysisChoices &choices, const QDate &proposedFirst,
                                      const QDate &proposedLast)
{
    m_choices = choices;
    // A date edit holds a date at all times, so a proposed period comes back from choices() as the
    // chosen one even if the user never touched it.
    ui->dtpEarlierFirst->setDate(choices.chosenFirst.isValid() ? choices.chosenFirst : proposedFirst);
    ui->dtpEarlierLast->setDate(choices.chosenLast.isValid() ? choices.chosenLast : proposedLast);
    ui->spnAbcA->setValue(choices.thresholds.aPercent);
    ui->spnAbcB->setValue(choices.thresholds.bPercent);
}

AnalysisChoices TfrmAnalysisSettings::choices() const
{
    // Starting from the copy kept by setChoices() preserves the grouping, comparison and chart
    // settings, which have no control here.
    AnalysisChoices choices = m_choices;
    choices.chosenFirst = ui->dtpEarlierFirst->date();
    choices.chosenLast = ui->dtpEarlierLast->date();
    choices.thresholds = {ui->spnAbcA->value(), ui->spnAbcB->value()};
    return choices;
}

void TfrmAnalysisSettings::accept()
{
    if (ui->dtpEarlierFirst->date() > ui->dtpEarlierLast->date()) {
        ShowInfoMsg(QStringLiteral("对比期间的开始日期不能晚于结束日期！"));
        ui->dtpEarlierFirst->setFocus();
        return;
    }
    // Equal shares are refused, whereas equal dates above pass as a period of one day.
    if (ui->spnAbcA->value() >= ui->spnAbcB->value()) {
        ShowInfoMsg(QStringLiteral("A类的界限必须小于B类的界限！"));
        ui->spnAbcA->setFocus();
        return;
    }
    QDialog::accept();
}
