#pragma once
#include "report/StoredChoices.h"

#include <QDialog>

namespace Ui { class frmAnalysisSettings; }

// "分析设置": the earlier period to compare with when it is chosen, and the shares that end
// the A and the B class. OK keeps the dialog open while the period ends before it starts or
// the A class does not end below the B class.
class TfrmAnalysisSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAnalysisSettings(QWidget *parent = nullptr);
    ~TfrmAnalysisSettings() override;

    // The period and thresholds of choices into the controls (a period not set yet starts as
    // the one proposed), and back into a copy of choices.
    void setChoices(const AnalysisChoices &choices, const QDate &proposedFirst, const QDate &proposedLast);
    AnalysisChoices choices() const;

public Q_SLOTS:
    void accept() override;

private:
    Ui::frmAnalysisSettings *ui;
    AnalysisChoices m_choices;
};
