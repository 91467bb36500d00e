/*
 * Lets the user pick one row of a database table and hands back that row's first field as text.
 * The constructor does all the reading: it checks the table and field texts, runs the query made
 * from them, copies the rows into an in-memory model and puts a filtering proxy between that model
 * and the grid. A failure on the way is kept in m_error, so a caller looks at errorText() before
 * running the dialog and asks for answer() once it is accepted.
 */
#include "pelmora/SelectGridDialog.h"

#include "contracts/Values.h"

#include <QDialogButtonBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Carries no anchors, because it is also built into longer patterns. A dot is not part of it, so
// statement() refuses a qualified name such as dbo.dept.
const QString Name = QStringLiteral("[A-Za-z_][A-Za-z0-9_]*");

bool isPlainName(const QString &text)
{
    static const QRegularExpression name(QStringLiteral("^") + Name + QStringLiteral("$"));
    return name.match(text).hasMatch();
}

// Takes just the leading name: "dept order by code" gives "dept". Text that starts with a digit or
// a quote gives an empty string, and connectionFor() then skips its probe.
QString firstTableName(const QString &table)
{
    static const QRegularExpression first(QStringLiteral("^\\s*(") + Name + QStringLiteral(")"));
    return first.match(table).captured(1);
}

} // namespace

QString SelectGridDialog::statement(const QString &table, const QStringList &fields, QString *error)
{
    // Group 1 is the table, group 2 the sort list without the words "order by". For "dept order by
    // code desc, name" they hold "dept" and "code desc, name"; with the fields code and name the
    // result is "select code,name from dept order by code desc, name".
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(%1)(?:\\s+order\\s+by\\s+(%1(?:\\s+(?:asc|desc))?(?:\\s*,\\s*%1(?:\\s+(?:asc|desc))?)*))?\\s*$")
            .arg(Name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = shape.match(table);
    if (!match.hasMatch()) {
        *error = QStringLiteral("表名不正确：%1").arg(table.trimmed());
        return QString();
    }
    if (fields.isEmpty()) {
        *error = QStringLiteral("没有指定字段");
        return QString();
    }
    // The names go into the SQL as they are, so each is checked before the join; one bad name
    // refuses the whole list.
    for (const QString &field : fields) {
        if (!isPlainName(field)) {
            *error = QStringLiteral("字段名不正确：%1").arg(field);
            return QString();
        }
    }
    QString text = QStringLiteral("select ") + fields.join(QLatin1Char(',')) + QStringLiteral(" from ") + match.captured(1);
    if (!match.captured(2).isEmpty()) {
        QString order = match.captured(2);
        order.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        text += QStringLiteral(" order by ") + order;
    }
    return text;
}

QSqlDatabase SelectGridDialog::connectionFor(const QString &table)
{
    // The plug-in registers its one connection under its alias; a process may hold
    // others, so the one that has the table is preferred.
    const QString name = firstTableName(table);
    QSqlDatabase fallback;
    for (const QString &connection : QSqlDatabase::connectionNames()) {
        QSqlDatabase database = QSqlDatabase::database(connection, false);
        if (!database.isOpen())
            continue;
        // Asked of the table itself: a driver's catalogue may answer nothing (FreeTDS's table
        // list through the wide-character calls loses the closing quote of the type).
        QSqlQuery probe(database);
        probe.setForwardOnly(true);
        // The condition is never true, so the probe shows whether the table can be read here
        // without fetching a row.
        if (!name.isEmpty() && probe.exec(QStringLiteral("select * from ") + name + QStringLiteral(" where 1=0")))
            return database;
        if (!fallback.isValid())
            fallback = database;
    }
    return fallback;
}

SelectGridDialog::SelectGridDialog(const QSqlDatabase &database, const QString &table, const QString &fields,
                                   const QString &captions, QWidget *parent)
    : QDialog(parent), m_model(new QStandardItemModel(this)), m_proxy(new QSortFilterProxyModel(this)),
      m_view(new QTableView(this)), m_search(new QLineEdit(this))
{
    setObjectName(QStringLiteral("SelectGridDialog"));
    setWindowTitle(QStringLiteral("选择"));

    const QStringList fieldList = fields.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // Empty captions keep their place in the list: with the fields "code|name" and the captions
    // "|Name", the first column keeps its field name as heading and the second is headed Name.
    const QStringList captionList = captions.split(QLatin1Char('|'));
    const QString text = statement(table, fieldList, &m_error);
    // A refused statement has already left its reason in m_error, and the query is then skipped;
    // the widgets below are still built, over an empty model.
    if (m_error.isEmpty() && !database.isValid())
        m_error = QStringLiteral("没有可用的数据库连接");
    if (m_error.isEmpty()) {
        // Read through once and kept: a scrollable statement would be a server cursor on SQL
        // Server, which not every server offers.
        QSqlQuery query(database);
        query.setForwardOnly(true);
        if (!query.exec(text)) {
            m_error = query.lastError().text();
        } else {
            const QSqlRecord record = query.record();
            m_model->setColumnCount(record.count());
            for (int column = 0; column < record.count(); ++column)
                m_model->setHeaderData(column, Qt::Horizontal, record.fieldName(column));
            while (query.next()) {
                QList<QStandardItem *> row;
                for (int column = 0; column < record.count(); ++column) {
                    auto *item = new QStandardItem;
                    item->setData(query.value(column), Qt::DisplayRole);
                    item->setEditable(false);
                    row << item;
                }
                m_model->appendRow(row);
            }
            // next() returns false at the end of the rows and also on a read error, so the two are
            // told apart here. Rows read before an error stay in the model, but m_error marks the
            // reading as failed.
            if (query.lastError().isValid())
                m_error = query.lastError().text();
        }
    }
    for (int column = 0; column < m_model->columnCount(); ++column)
        if (column < captionList.size() && !captionList.at(column).isEmpty())
            m_model->setHeaderData(column, Qt::Horizontal, captionList.at(column));

    m_proxy->setSourceModel(m_model);
    // With -1 the filter looks at every column, so a row stays when any of its fields contains the
    // search text.
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);

    m_view->setObjectName(QStringLiteral("gridSelect"));
    m_view->setModel(m_proxy);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->resizeColumnsToContents();
    if (m_proxy->rowCount() > 0)
        m_view->selectRow(0);

    m_search->setObjectName(QStringLiteral("editSearch"));
    m_search->setPlaceholderText(QStringLiteral("输入编码或名称的一部分"));
    auto *count = new QLabel(this);
    count->setObjectName(QStringLiteral("lblCount"));
    const auto showCount = [this, count] { count->setText(QStringLiteral("共 %1 行").arg(m_proxy->rowCount())); };
    showCount();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("选择"));
    ok->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("查找："), this));
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(count);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(m_view, 1);
    layout->addWidget(buttons);
    resize(480, 400);

    connect(m_search, &QLineEdit::textChanged, this, [this, showCount](const QString &text) {
        // The text is matched literally, so a typed dot or asterisk finds that character.
        // Filtering can drop the chosen row, so the first remaining row is selected after each
        // change; with no rows left, answer() is empty.
        m_proxy->setFilterFixedString(text);
        if (m_proxy->rowCount() > 0)
            m_view->selectRow(0);
        showCount();
    });
    m_search->installEventFilter(this);
    connect(m_view, &QTableView::doubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_search->setFocus();
}

// The search line keeps the focus while the user types, so the keys that move through the
// rows move the choice from there too; Enter then takes the row the user moved to.
bool SelectGridDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            QCoreApplication::sendEvent(m_view, event);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString SelectGridDialog::answer() const
{
    const QModelIndexList rows = m_view->selectionModel() ? m_view->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return QString();
    // The selection counts rows as the proxy shows them: if the filter leaves source row 7 as the
    // first, it is row 0 in the grid and is mapped back to 7 here. Column 0 is then read,
    // whichever cell was clicked.
    const QModelIndex source = m_proxy->mapToSource(rows.front());
    const QString value = m_model->data(m_model->index(source.row(), 0)).toString();
    // Fixed-width columns come padded with blanks, which are no part of the code.
    return QStringLiteral("S|") + withoutTrailingBlanks(value).toString();
}
