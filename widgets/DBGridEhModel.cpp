/*
 * Serves a dataset to Qt views from a cached row count, column list, field pointers and
 * alignments, while cell values are fetched on request. The dataset's opened, closed, rowsChanged
 * and destroyed signals all lead to reload(), which rebuilds those caches inside a model reset;
 * setColumns() does the same for a declared column list. bindFields() has to run once m_columns is
 * final, because the field and alignment lists run parallel to it by index. reloaded() goes out
 * after endResetModel(), so its listeners already see the new rows.
 */
#include "widgets/DBGridEhModel.h"

#include "db/TField.h"
#include "db/TQuery.h"

#include <QFont>

DBGridEhModel::DBGridEhModel(QObject *parent) : QAbstractTableModel(parent) {}

void DBGridEhModel::setDataSet(TQuery *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    // Cuts every connection from the old dataset to this model, so its later signals no longer
    // reset a grid that shows another one.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &TQuery::opened, this, &DBGridEhModel::reload);
        connect(dataSet, &TQuery::closed, this, &DBGridEhModel::reload);
        connect(dataSet, &TQuery::rowsChanged, this, &DBGridEhModel::reload);
        // When destroyed arrives the QPointer already reads null, so isOpen() is false and
        // reload() leaves the grid without rows.
        connect(dataSet, &QObject::destroyed, this, &DBGridEhModel::reload);
    }
    reload();
}

TQuery *DBGridEhModel::dataSet() const
{
    return m_dataSet;
}

bool DBGridEhModel::isOpen() const
{
    return m_dataSet && m_dataSet->Active();
}

void DBGridEhModel::setColumns(const std::vector<DBGridEh::Column> &columns)
{
    beginResetModel();
    m_columns = columns;
    // From here on reload() keeps this list instead of building one from the fields. Nothing sets
    // the flag back, so an empty list means no columns.
    m_autoColumns = false;
    bindFields();
    m_rowCount = isOpen() ? m_dataSet->RecordCount() : 0;
    endResetModel();
    Q_EMIT reloaded();
}

void DBGridEhModel::noteSectionState(int column, int width, bool visible)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    auto &c = m_columns[size_t(column)];
    // QHeaderView gives size 0 for a hidden section, so a zero is ignored and the column keeps its
    // last width for when it is shown again.
    if (width > 0)
        c.width = width;
    c.visible = visible;
}

void DBGridEhModel::reload()
{
    beginResetModel();
    if (m_autoColumns) {
        // Without declared columns every field of the opened dataset is shown, titled by
        // its name; the columns stay as they were while the dataset is closed.
        if (isOpen()) {
            std::vector<DBGridEh::Column> columns;
            for (int i = 0; i < m_dataSet->FieldCount(); ++i) {
                const QString &name = m_dataSet->Fields(i)->FieldName();
                columns.push_back({name, name});
            }
            m_columns = std::move(columns);
        }
    }
    bindFields();
    m_rowCount = isOpen() ? m_dataSet->RecordCount() : 0;
    endResetModel();
    Q_EMIT reloaded();
}

void DBGridEhModel::bindFields()
{
    // Fields the engine delivers are made anew at each opening, so pointers are taken again
    // on every reload and dropped while the dataset is closed.
    m_fields.assign(m_columns.size(), nullptr);
    m_alignments.assign(m_columns.size(), Qt::AlignLeft | Qt::AlignVCenter);
    if (!isOpen())
        return;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // A name without a field leaves null here: the column keeps its place, shows empty text
        // and stays left aligned.
        TField *field = m_dataSet->FindField(m_columns[i].fieldName);
        m_fields[i] = field;
        if (field && isNumericType(field->DataType()))
            m_alignments[i] = Qt::AlignRight | Qt::AlignVCenter;
    }
}

TField *DBGridEhModel::fieldOf(int column) const
{
    // Tests isOpen() as well as the range, so a pointer bound before a close is not handed out in
    // the moment before reload() drops it.
    if (column < 0 || column >= int(m_fields.size()) || !isOpen())
        return nullptr;
    return m_fields[size_t(column)];
}

Qt::Alignment DBGridEhModel::alignmentOf(int column) const
{
    if (column < 0 || column >= int(m_alignments.size()))
        return Qt::AlignLeft | Qt::AlignVCenter;
    return m_alignments[size_t(column)];
}

DBGridEh::RowLook DBGridEhModel::rowLook(int row) const
{
    // The callback is asked only about rows 0 to m_rowCount - 1; any other row gets the plain
    // look.
    if (!m_rowLook || row < 0 || row >= m_rowCount)
        return {};
    return m_rowLook(row);
}

int DBGridEhModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DBGridEhModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DBGridEhModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        TField *field = fieldOf(index.column());
        return field ? field->displayTextAt(index.row()) : QString();
    }
    case Qt::EditRole: {
        TField *field = fieldOf(index.column());
        return field ? field->valueAt(index.row()) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(index.column()));
    case Qt::FontRole: {
        if (!m_rowLook || !rowLook(index.row()).bold)
            return {};
        // Only the weight: the rest comes from the view's own font.
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    case Qt::BackgroundRole: {
        const QColor colour = m_rowLook ? rowLook(index.row()).background : QColor();
        // An empty variant, unlike an invalid colour, leaves the background to the view.
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    default:
        return {};
    }
}

QVariant DBGridEhModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= int(m_columns.size()))
        return {};
    const auto &column = m_columns[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return column.title;
    case Qt::UserRole:
        // shownColumns() and gridReportTable() read the field name through this role to find a
        // column's declared title.
        return column.fieldName;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

bool DBGridEhModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return false;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return false;
    m_columns[size_t(section)].title = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags DBGridEhModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
