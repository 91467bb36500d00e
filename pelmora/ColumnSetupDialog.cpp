/*
 * Copies the grid's columns into a table with one row per column, lets the user edit that copy,
 * and writes it back to the grid in a separate step. The table's cells hold all of the dialog's
 * state: check mark, title, width and, hidden in the first cell, the model column the row stands
 * for. moveRow() swaps whole rows, so a row's number is the screen position wanted for its column.
 * Accepting the dialog changes nothing on the grid; the caller has to call apply() afterwards,
 * while dialog and grid still exist.
 */
#include "pelmora/ColumnSetupDialog.h"

#include "pelmora/GridColumns.h"

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The values are used as column indexes of the table, so their order has to match the header
// labels set in the constructor.
enum ColumnOfTable { ShownColumn, TitleColumn, WidthColumn };
// The model column is stored in the item itself and so travels with the row when moveRow() swaps
// cells.
constexpr int LogicalRole = Qt::UserRole + 1;
} // namespace

ColumnSetupDialog::ColumnSetupDialog(QTableView *grid, QWidget *parent)
    : QDialog(parent), m_grid(grid), m_table(new QTableWidget(this))
{
    setObjectName(QStringLiteral("ColumnSetupDialog"));
    setWindowTitle(QStringLiteral("列设置"));

    m_table->setObjectName(QStringLiteral("tblColumns"));
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({QStringLiteral("显示"), QStringLiteral("列标题"), QStringLiteral("宽度")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);

    // The list comes sorted by screen position, so row 0 starts as the leftmost column; apply()
    // reads the row numbers the same way.
    const std::vector<GridColumn> columns = readGridColumns(grid);
    m_table->setRowCount(int(columns.size()));
    for (int row = 0; row < int(columns.size()); ++row) {
        const GridColumn &column = columns[size_t(row)];
        auto *shown = new QTableWidgetItem(column.field);
        // Without the editable flag the field name beside the check box cannot be changed; title
        // and width keep the default flags and can be typed over.
        shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        shown->setCheckState(column.hidden ? Qt::Unchecked : Qt::Checked);
        shown->setData(LogicalRole, column.logical);
        auto *title = new QTableWidgetItem(column.title);
        auto *width = new QTableWidgetItem;
        // Stored as a number under the edit role, so the cell's editor works on an integer rather
        // than on free text.
        width->setData(Qt::EditRole, column.width);
        m_table->setItem(row, ShownColumn, shown);
        m_table->setItem(row, TitleColumn, title);
        m_table->setItem(row, WidthColumn, width);
    }
    m_table->resizeColumnToContents(ShownColumn);
    if (m_table->rowCount() > 0)
        m_table->selectRow(0);

    auto *up = new QPushButton(QStringLiteral("上移"), this);
    up->setObjectName(QStringLiteral("btnUp"));
    auto *down = new QPushButton(QStringLiteral("下移"), this);
    down->setObjectName(QStringLiteral("btnDown"));
    auto *side = new QVBoxLayout;
    side->addWidget(up);
    side->addWidget(down);
    side->addStretch();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_table, 1);
    top->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    resize(460, 420);

    connect(up, &QPushButton::clicked, this, [this] { moveRow(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveRow(+1); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Swaps the current row with its neighbour, -1 for up and +1 for down. With no current row, or at
// either end, nothing happens: row 0 with -1 gives target -1 and returns.
void ColumnSetupDialog::moveRow(int delta)
{
    const int row = m_table->currentRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= m_table->rowCount())
        return;
    for (int column = 0; column < m_table->columnCount(); ++column) {
        // Both items are taken out before either is put back: takeItem() hands over ownership,
        // while setItem() on an occupied cell would delete the item there.
        QTableWidgetItem *a = m_table->takeItem(row, column);
        QTableWidgetItem *b = m_table->takeItem(target, column);
        m_table->setItem(row, column, b);
        m_table->setItem(target, column, a);
    }
    // The selection follows the moved row, so repeated clicks keep moving the same column. Without
    // a current column, cell 0 is used.
    m_table->setCurrentCell(target, m_table->currentColumn() < 0 ? 0 : m_table->currentColumn());
    m_table->selectRow(target);
}

// Works from the top row down. Once a row is done, its column stands at that position and later
// moves happen further right, so they do not disturb it. With A B C on screen and C A B in the
// table, row 0 moves C from 2 to 0, and rows 1 and 2 then find A and B already in place.
void ColumnSetupDialog::apply()
{
    QHeaderView *header = m_grid->horizontalHeader();
    QAbstractItemModel *model = m_grid->model();
    if (!model)
        return;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const int logical = m_table->item(row, ShownColumn)->data(LogicalRole).toInt();
        if (logical < 0 || logical >= model->columnCount())
            continue;
        // Read afresh for each row, since an earlier move may have shifted this section.
        const int from = header->visualIndex(logical);
        if (from != row)
            header->moveSection(from, row);
        const bool shown = m_table->item(row, ShownColumn)->checkState() == Qt::Checked;
        header->setSectionHidden(logical, !shown);
        const int width = m_table->item(row, WidthColumn)->data(Qt::EditRole).toInt();
        // Visibility is set first, so the width goes to a section that is already shown. A hidden
        // column's width is not applied, and a width of 0 or less leaves the section as it is.
        if (shown && width > 0)
            header->resizeSection(logical, width);
        const QString title = m_table->item(row, TitleColumn)->text();
        // The model is written to only where the title differs, so untouched columns cause no
        // header change.
        if (title != model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString())
            model->setHeaderData(logical, Qt::Horizontal, title, Qt::DisplayRole);
    }
}
