/*
 * Collects a search request and packs it into one text. The visible columns fill the field list,
 * updateButtons() holds back the OK button until there is something to search for, and answer()
 * reads the widgets directly. The widgets are the only state, so the answer has to be fetched
 * before the dialog is destroyed.
 */
#include "pelmora/LocateDialog.h"

#include "pelmora/GridColumns.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

LocateDialog::LocateDialog(const QTableView *grid, QWidget *parent)
    : QDialog(parent), m_field(new QComboBox(this)), m_value(new QLineEdit(this)),
      m_case(new QCheckBox(QStringLiteral("区分大小写"), this)),
      m_partial(new QCheckBox(QStringLiteral("部分匹配（以输入内容开头）"), this))
{
    setObjectName(QStringLiteral("LocateDialog"));
    setWindowTitle(QStringLiteral("查找定位"));
    m_field->setObjectName(QStringLiteral("cboField"));
    m_value->setObjectName(QStringLiteral("editValue"));
    m_case->setObjectName(QStringLiteral("chkCase"));
    m_partial->setObjectName(QStringLiteral("chkPartial"));
    m_partial->setChecked(true);
    // The answer separates its fields with "|": a value holding one could not be read back.
    m_value->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^|]*")), m_value));

    // The search starts on the column of the grid's current cell. Without one, -1 matches no
    // column and the first entry stays chosen.
    const int current = grid && grid->currentIndex().isValid() ? grid->currentIndex().column() : -1;
    for (const GridColumn &column : readGridColumns(grid)) {
        if (column.hidden)
            continue;
        // The caption is for reading; the field name kept as item data goes into the answer.
        m_field->addItem(columnCaption(column.title), column.field);
        // The current cell's column is a model column, hence the comparison with logical, not
        // visual. The entry just added is the last one; as hidden columns are skipped, its index
        // can differ from the column's position in the grid.
        if (column.logical == current)
            m_field->setCurrentIndex(m_field->count() - 1);
    }

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("查找列："), m_field);
    form->addRow(QStringLiteral("查找内容："), m_value);
    form->addRow(QString(), m_case);
    form->addRow(QString(), m_partial);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("查找"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    // Has to be set before updateButtons() first runs, since that method uses it unchecked.
    m_ok = buttons->button(QDialogButtonBox::Ok);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_value, &QLineEdit::textChanged, this, &LocateDialog::updateButtons);
    // No text has changed yet, so the signal has not fired; this call gives the button its
    // initial, disabled state.
    updateButtons();
    m_value->setFocus();
}

// A grid whose columns are all hidden leaves the field list empty, and then the button stays
// disabled whatever is typed.
void LocateDialog::updateButtons() { m_ok->setEnabled(m_field->count() > 0 && !m_value->text().isEmpty()); }

QString LocateDialog::answer() const
{
    const auto flag = [](const QCheckBox *box) { return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    // Searching field code for ab with the initial settings gives L|code|ab|0|1. Case comes before
    // partial, and the reader depends on that order.
    return QStringList{QStringLiteral("L"), m_field->currentData().toString(), m_value->text(), flag(m_case),
                       flag(m_partial)}
        .join(QLatin1Char('|'));
}
