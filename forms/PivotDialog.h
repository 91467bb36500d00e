#pragma once
#include "report/PivotStatements.h"

#include <QDialog>
#include <QList>

namespace Ui { class frmPivotDialog; }

// "透视表": what the cross table's rows and columns are keyed by, at which level of the
// category structure or the department tree, and which measure its cells sum.
class TfrmPivotDialog : public QDialog {
    Q_OBJECT
public:
    // The levels offered: the code lengths of the category levels, and the department
    // tree's levels (dept.dclass).
    TfrmPivotDialog(const QList<int> &categoryLengths, const QList<int> &departmentLevels, QWidget *parent = nullptr);
    ~TfrmPivotDialog() override;

    // A shape whose level is not offered shows the nearest entry of its kind.
    void setShape(const PivotShape &shape);
    PivotShape shape() const;

private:
    Ui::frmPivotDialog *ui;
};
