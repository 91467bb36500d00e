/*
 * Turns rows of field, operator and value into one line of filter text. A change in a row runs
 * rebuild(), which composes the whole text again through condition() and puts it into the
 * expression line. That line, not the rows, is what answer() returns, so the user can still alter
 * it by hand; a later change in a row replaces such edits. The clear button accepts the dialog
 * too, but sets m_clear so that the answer carries no expression.
 */
#include "pelmora/FilterDialog.h"

#include "pelmora/GridColumns.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Keys of the operator list; the captions are what the user reads.
const std::pair<const char *, const char *> Operators[] = {
    {"=", "等于"},       {"<>", "不等于"},      {"<", "小于"},          {"<=", "小于等于"}, {">", "大于"},
    {">=", "大于等于"}, {"prefix", "开头是"}, {"null", "为空"}, {"notnull", "不为空"},
};

// Writes a field name as the expression needs it: qty stays bare, while a name with blanks or
// non-ASCII letters, such as 单价, becomes [单价]. The word list is compared in lower case, so a field
// called Null is bracketed as well and is not read as the keyword.
QString fieldReference(const QString &field)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QStringList keywords = {QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"),
                                         QStringLiteral("is"), QStringLiteral("null")};
    if (plain.match(field).hasMatch() && !keywords.contains(field.toLower()))
        return field;
    return QLatin1Char('[') + field + QLatin1Char(']');
}

// Always a quoted constant: the dataset converts it to the field's type, number or date.
QString quoted(const QString &value)
{
    QString text = value;
    // A quote inside the value is doubled, so O'Neil becomes 'O''Neil' and does not end the
    // constant early.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

// For field qty, key >= and value 5 the result is qty >= '5'. The two null tests ignore the value.
QString FilterDialog::condition(const QString &field, const QString &op, const QString &value)
{
    const QString name = fieldReference(field);
    if (op == QLatin1String("null"))
        return name + QStringLiteral(" is null");
    if (op == QLatin1String("notnull"))
        return name + QStringLiteral(" is not null");
    // There is no operator for a prefix; it is written as equality with a star at the end, so ab
    // gives name = 'ab*'.
    if (op == QLatin1String("prefix"))
        return name + QStringLiteral(" = ") + quoted(value + QLatin1Char('*'));
    // The remaining keys are themselves the operator's text and go in unchanged.
    return name + QLatin1Char(' ') + op + QLatin1Char(' ') + quoted(value);
}

FilterDialog::FilterDialog(const QTableView *grid, const QString &currentFilter, QWidget *parent)
    : QDialog(parent), m_expression(new QLineEdit(this))
{
    setObjectName(QStringLiteral("FilterDialog"));
    setWindowTitle(QStringLiteral("数据过滤"));

    auto *current = new QLineEdit(currentFilter.isEmpty() ? QStringLiteral("（无）") : currentFilter, this);
    current->setObjectName(QStringLiteral("editCurrent"));
    current->setReadOnly(true);

    const std::vector<GridColumn> columns = readGridColumns(grid);
    auto *conditions = new QGroupBox(QStringLiteral("过滤条件"), this);
    auto *gridLayout = new QGridLayout(conditions);
    for (int i = 0; i < RowCount; ++i) {
        Row row;
        // The first row has nothing before it to be joined to, so its join stays null and code
        // that walks the rows must test for that.
        if (i > 0) {
            row.join = new QComboBox(conditions);
            row.join->setObjectName(QStringLiteral("cboJoin%1").arg(i));
            row.join->addItem(QStringLiteral("并且"), QStringLiteral("and"));
            row.join->addItem(QStringLiteral("或者"), QStringLiteral("or"));
            gridLayout->addWidget(row.join, i, 0);
        }
        row.field = new QComboBox(conditions);
        row.field->setObjectName(QStringLiteral("cboField%1").arg(i));
        // The blank entry comes first and is therefore the initial choice: a row counts as unused
        // until a field is picked.
        row.field->addItem(QString(), QString());
        // The list shows the caption but carries the field name as its data, which is what
        // rebuild() puts into the expression.
        for (const GridColumn &column : columns)
            if (!column.hidden)
                row.field->addItem(columnCaption(column.title), column.field);
        row.op = new QComboBox(conditions);
        row.op->setObjectName(QStringLiteral("cboOperator%1").arg(i));
        for (const auto &[key, caption] : Operators)
            row.op->addItem(QString::fromUtf8(caption), QString::fromLatin1(key));
        row.value = new QLineEdit(conditions);
        row.value->setObjectName(QStringLiteral("editValue%1").arg(i));
        gridLayout->addWidget(row.field, i, 1);
        gridLayout->addWidget(row.op, i, 2);
        gridLayout->addWidget(row.value, i, 3);
        m_rows.push_back(row);
    }
    gridLayout->setColumnStretch(3, 1);

    m_expression->setObjectName(QStringLiteral("editExpression"));
    // The filter in force is offered as text only. It is not split back into rows, so they start
    // blank even when a filter exists.
    m_expression->setText(currentFilter);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("过滤"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    QPushButton *clear = buttons->addButton(QStringLiteral("取消过滤"), QDialogButtonBox::ResetRole);
    clear->setObjectName(QStringLiteral("btnClear"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("当前过滤条件："), this));
    layout->addWidget(current);
    layout->addWidget(conditions);
    layout->addWidget(new QLabel(QStringLiteral("过滤表达式："), this));
    layout->addWidget(m_expression);
    layout->addWidget(buttons);
    resize(560, sizeHint().height());

    // Connected after all rows are built: filling a combo box changes its current index, which
    // would otherwise run rebuild() on a half-finished list.
    for (const Row &row : m_rows) {
        if (row.join)
            connect(row.join, &QComboBox::currentIndexChanged, this, &FilterDialog::rebuild);
        connect(row.field, &QComboBox::currentIndexChanged, this, &FilterDialog::rebuild);
        connect(row.op, &QComboBox::currentIndexChanged, this, &FilterDialog::rebuild);
        connect(row.value, &QLineEdit::textChanged, this, &FilterDialog::rebuild);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A button with the reset role triggers neither accepted nor rejected, so it closes the dialog
    // itself. The flag is set before accept(), as the caller asks for the answer once the dialog
    // has been accepted.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_clear = true;
        accept();
    });
}

// Joins the completed rows from top to bottom. The rows qty >= 5 and, joined by and, name with
// prefix ab give: qty >= '5' and name = 'ab*'. No brackets are added, so how a mix of and/or is
// grouped depends on the reader of the expression.
void FilterDialog::rebuild()
{
    QString expression;
    for (const Row &row : m_rows) {
        const QString field = row.field->currentData().toString();
        const QString op = row.op->currentData().toString();
        const bool testsNull = op == QLatin1String("null") || op == QLatin1String("notnull");
        // A row still being filled in is left out: one without a field, or one without a value
        // unless its operator is a null test.
        if (field.isEmpty() || (!testsNull && row.value->text().isEmpty()))
            continue;
        // The joining word is written only when a condition already stands before it. If the first
        // row is blank, the second row's choice of and/or is dropped and the expression starts
        // with its condition.
        if (!expression.isEmpty())
            expression += QLatin1Char(' ') + (row.join ? row.join->currentData().toString() : QStringLiteral("and"))
                + QLatin1Char(' ');
        expression += condition(field, op, row.value->text());
    }
    m_expression->setText(expression);
}

// An expression of nothing but blanks is trimmed to the same answer as the clear button gives.
QString FilterDialog::answer() const
{
    return QStringLiteral("F|") + (m_clear ? QString() : m_expression->text().trimmed());
}
