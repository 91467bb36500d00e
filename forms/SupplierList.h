#pragma once
#include "report/Lookups.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QListWidget;
class QListWidgetItem;
class QLineEdit;

namespace Ui { class frmSupplierList; }

// Several suppliers ticked in a list: "查找" narrows the list to the suppliers whose code or
// name holds the text as it is typed (ticks of those hidden stay), 全选 and 全不选 tick or
// untick the suppliers shown.
class TfrmSupplierList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSupplierList(QWidget *parent = nullptr);
    ~TfrmSupplierList() override;

    void setSuppliers(const QList<SupplierEntry> &suppliers);
    void setCheckedCodes(const QStringList &codes);
    // The ticked suppliers in the order of the list, shown or not.
    QList<SupplierEntry> checkedSuppliers() const;

    QLineEdit *editSearch() const;
    QListWidget *lstSuppliers() const;

public Q_SLOTS:
    void btnAllClick();
    void btnNoneClick();
    void editSearchChange();

private:
    void setShownChecked(bool checked);
    void showCount();

    Ui::frmSupplierList *ui;
    QList<SupplierEntry> m_suppliers; // one per row of the list
};
