/*
 * Reads supplier codes and names from the customer table and lets the user tick entries in a
 * searchable list. Row i of the list widget stands for m_suppliers[i], and the methods rely on
 * that shared index, so the rows must not be sorted or removed on their own. Searching hides rows
 * without removing them, which keeps both the index and the ticks intact.
 */
#include "forms/SupplierList.h"
#include "ui_SupplierList.h"

#include "db/TQuery.h"

#include <QListWidget>

namespace {

// Codes of fixed-width columns come padded; the supplier field holds them trimmed.
QString trimmedCode(const QString &code) { return code.trimmed(); }

} // namespace

QList<SupplierEntry> readSuppliers(const QString &databaseName)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << QStringLiteral("select custno,custname from customer order by custno");
    query.Open();
    QList<SupplierEntry> suppliers;
    // The fields are looked up once after Open; inside the loop they give the values of the row
    // the query stands on.
    TField *code = query.FieldByName(QStringLiteral("custno"));
    TField *name = query.FieldByName(QStringLiteral("custname"));
    for (query.First(); !query.Eof(); query.Next())
        suppliers.append({trimmedCode(code->AsString()), name->AsString().trimmed()});
    return suppliers;
}

TfrmSupplierList::TfrmSupplierList(QWidget *parent) : QDialog(parent), ui(new Ui::frmSupplierList)
{
    ui->setupUi(this);
    // itemChanged also fires for check states set by code, which is why the methods that change
    // many rows block the list's signals and call showCount once afterwards.
    connect(ui->lstSuppliers, &QListWidget::itemChanged, this, &TfrmSupplierList::showCount);
}

TfrmSupplierList::~TfrmSupplierList() { delete ui; }

QLineEdit *TfrmSupplierList::editSearch() const { return ui->editSearch; }
QListWidget *TfrmSupplierList::lstSuppliers() const { return ui->lstSuppliers; }

void TfrmSupplierList::setSuppliers(const QList<SupplierEntry> &suppliers)
{
    m_suppliers = suppliers;
    QListWidget *list = ui->lstSuppliers;
    const QSignalBlocker blocker(list);
    list->clear();
    for (int row = 0; row < m_suppliers.size(); ++row) {
        // Constructing the item with the list as parent appends it and gives the list ownership,
        // so rows follow the order of m_suppliers.
        auto *item = new QListWidgetItem(m_suppliers[row].code + QStringLiteral("  ") + m_suppliers[row].name, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // New rows start out visible, so a search text already entered has to be applied to them
    // again.
    editSearchChange();
    showCount();
}

void TfrmSupplierList::setCheckedCodes(const QStringList &codes)
{
    QListWidget *list = ui->lstSuppliers;
    const QSignalBlocker blocker(list);
    // This replaces the whole selection, hidden rows included. Codes must match exactly, and those
    // without a row are ignored.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(codes.contains(m_suppliers[i].code) ? Qt::Checked : Qt::Unchecked);
    showCount();
}

QList<SupplierEntry> TfrmSupplierList::checkedSuppliers() const
{
    QList<SupplierEntry> checked;
    const QListWidget *list = ui->lstSuppliers;
    // Rows hidden by the search count as well, so a tick outside the current filter is still
    // returned.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            checked << m_suppliers[i];
    return checked;
}

void TfrmSupplierList::btnAllClick() { setShownChecked(true); }
void TfrmSupplierList::btnNoneClick() { setShownChecked(false); }

void TfrmSupplierList::setShownChecked(bool checked)
{
    QListWidget *list = ui->lstSuppliers;
    {
        // The blocker ends with this inner scope, before the count is refreshed. With 3 of 10 rows
        // shown, only those 3 change and the other 7 keep their ticks.
        const QSignalBlocker blocker(list);
        for (int i = 0; i < list->count(); ++i)
            if (!list->item(i)->isHidden())
                list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    showCount();
}

void TfrmSupplierList::editSearchChange()
{
    const QString text = ui->editSearch->text().trimmed();
    QListWidget *list = ui->lstSuppliers;
    for (int i = 0; i < list->count(); ++i) {
        const SupplierEntry &supplier = m_suppliers[i];
        // An empty search text hides nothing; otherwise a row stays when its code or its name
        // contains the text, in either case of letters.
        list->item(i)->setHidden(!text.isEmpty() && !supplier.code.contains(text, Qt::CaseInsensitive)
                                 && !supplier.name.contains(text, Qt::CaseInsensitive));
    }
}

void TfrmSupplierList::showCount()
{
    ui->lblCount->setText(QStringLiteral("已选 %1 / %2").arg(checkedSuppliers().size()).arg(m_suppliers.size()));
}
