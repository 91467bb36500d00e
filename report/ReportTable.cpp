/*
 * Shows a query's rows to report writers without copying a cell. setData() binds the columns to
 * fields by name, and later reads go through field(), which gives null once the stale flag is set,
 * so that texts, values and footers then read as empty. The dataset's signals set that flag
 * through connections sharing its ownership. reportTableOf() builds such a table from a report's
 * declared columns, leaving out the invisible ones.
 */
#include "report/ReportTable.h"

#include "db/DataSetSums.h"
#include "db/TField.h"
#include "db/TQuery.h"

ReportTable::ReportTable() : m_stale(std::make_shared<bool>(false)) {}

ReportTable::~ReportTable()
{
    for (const auto &connection : m_watches)
        QObject::disconnect(connection);
}

// The connections hold the flag, not the table, so they stay right after a move. The source is
// left without a flag: it may be destroyed, assigned to or given new data, but not read.
ReportTable::ReportTable(ReportTable &&) noexcept = default;

ReportTable &ReportTable::operator=(ReportTable &&other) noexcept
{
    if (this != &other) {
        // Overwriting the handles would not end the connections they stand for, so the old ones
        // are cut first.
        for (const auto &connection : m_watches)
            QObject::disconnect(connection);
        m_dataSet = std::move(other.m_dataSet);
        m_sums = other.m_sums;
        m_columns = std::move(other.m_columns);
        m_fields = std::move(other.m_fields);
        m_rowLook = std::move(other.m_rowLook);
        m_rowShown = std::move(other.m_rowShown);
        m_title = std::move(other.m_title);
        m_titleLines = std::move(other.m_titleLines);
        m_sumFormulas = std::move(other.m_sumFormulas);
        m_rows = other.m_rows;
        m_stale = std::move(other.m_stale);
        m_watches = std::move(other.m_watches);
    }
    return *this;
}

void ReportTable::setData(const TQuery *dataSet, const DataSetSums *sums, std::vector<ReportTableColumn> columns)
{
    for (const auto &connection : m_watches)
        QObject::disconnect(connection);
    // Connections added by watch() go too, and the flag they would set is replaced below; watch()
    // therefore has to be called after setData().
    m_watches.clear();
    m_stale = std::make_shared<bool>(false);
    m_dataSet = dataSet;
    // Only the dataset is watched. The sums stay a bare pointer that footerValue() follows, so
    // they must live as long as footers are read.
    m_sums = sums;
    m_columns = std::move(columns);
    if (dataSet) {
        // Fields are made anew at each opening: once the dataset changes, the table's
        // pointers to them must not be followed.
        const auto mark = [stale = m_stale] { *stale = true; };
        m_watches.push_back(QObject::connect(dataSet, &TQuery::opened, mark));
        m_watches.push_back(QObject::connect(dataSet, &TQuery::closed, mark));
        m_watches.push_back(QObject::connect(dataSet, &TQuery::rowsChanged, mark));
        m_watches.push_back(QObject::connect(dataSet, &QObject::destroyed, mark));
    }
    bindFields();
}

void ReportTable::bindFields()
{
    m_fields.assign(m_columns.size(), nullptr);
    m_rows = 0;
    // A closed dataset leaves null fields and no rows. Opening it later marks the table stale
    // instead of binding it, so setData() has to be called again.
    if (!m_dataSet || !m_dataSet->Active())
        return;
    m_rows = m_dataSet->RecordCount();
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_fields[i] = m_dataSet->FindField(m_columns[i].fieldName);
}

void ReportTable::setRowLook(std::function<ReportRowLook(int)> look) { m_rowLook = std::move(look); }

void ReportTable::setRowShown(std::function<bool(int)> shown) { m_rowShown = std::move(shown); }

std::vector<ReportTitleGroup> ReportTable::titleGroups() const
{
    std::vector<ReportTitleGroup> groups;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        // Upper titles "", "A", "A", "B", "A" give the groups 0+1, 1+2, 3+1 and 4+1: only
        // neighbours merge, and empty titles stay apart.
        const QString &upper = m_columns[size_t(i)].upper;
        if (!upper.isEmpty() && !groups.empty() && groups.back().upper == upper
            && groups.back().first + groups.back().count == i) {
            ++groups.back().count;
            continue;
        }
        groups.push_back({i, 1, upper});
    }
    return groups;
}

bool ReportTable::hasUpperTitles() const
{
    for (const auto &c : m_columns)
        if (!c.upper.isEmpty())
            return true;
    return false;
}

bool ReportTable::isStale() const { return *m_stale || !m_dataSet; }

const TField *ReportTable::field(int column) const
{
    if (isStale() || column < 0 || column >= int(m_fields.size()))
        return nullptr;
    return m_fields[size_t(column)];
}

bool ReportTable::isNumeric(int column) const
{
    const TField *f = field(column);
    return f && isNumericType(f->DataType());
}

int ReportTable::columnOfDeclared(int declared) const
{
    // With declared columns 0, 1 and 2 of which 1 is hidden, declared 2 is found at table column
    // 1.
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].declared == declared)
            return int(c);
    return -1;
}

int ReportTable::rowCount() const { return isStale() ? 0 : m_rows; }

bool ReportTable::isRowShown(int row) const { return !m_rowShown || m_rowShown(row); }

ReportRowLook ReportTable::rowLook(int row) const
{
    if (!m_rowLook || row < 0 || row >= rowCount())
        return {};
    return m_rowLook(row);
}

QString ReportTable::text(int row, int column) const
{
    const TField *f = field(column);
    // A field that is not null means the table is not stale, so m_rows can be compared directly.
    return f && row >= 0 && row < m_rows ? f->displayTextAt(row) : QString();
}

QVariant ReportTable::value(int row, int column) const
{
    const TField *f = field(column);
    return f && row >= 0 && row < m_rows ? f->valueAt(row) : QVariant();
}

QVariant ReportTable::footerValue(int column) const
{
    if (column < 0 || column >= columnCount() || m_columns[size_t(column)].footer != ReportColumn::Footer::Sum)
        return {};
    const TField *f = field(column);
    return f && m_sums ? m_sums->sum(f->FieldName()) : QVariant();
}

QString ReportTable::footerText(int column) const
{
    // A valid sum proves that field() was not null in footerValue(), which is why the result below
    // is used unchecked.
    const QVariant sum = footerValue(column);
    // Formatted when asked for, so a display format set after opening applies too.
    return sum.isValid() ? field(column)->displayTextOf(sum) : QString();
}

void splitTitle(const QString &title, QString *upper, QString *lower)
{
    const qsizetype bar = title.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        upper->clear();
        *lower = title;
    } else {
        *upper = title.left(bar);
        *lower = title.mid(bar + 1);
    }
}

ReportTable reportTableOf(const TQuery &dataSet, const DataSetSums *sums, const std::vector<ReportColumn> &columns,
                          std::function<ReportRowLook(int row)> look)
{
    std::vector<ReportTableColumn> shown;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ReportColumn &c = columns[i];
        if (!c.visible)
            continue;
        ReportTableColumn column;
        column.fieldName = c.fieldName;
        splitTitle(c.title, &column.upper, &column.lower);
        column.width = c.width > 0 ? c.width : ReportColumn::DefaultWidth;
        column.footer = c.footer;
        column.subtotalled = c.footer == ReportColumn::Footer::Sum || c.subtotalled;
        column.declared = int(i);
        // The alignment is settled now: over a closed dataset no field is found and numbers stay
        // left-aligned.
        const TField *field = dataSet.Active() ? dataSet.FindField(c.fieldName) : nullptr;
        if (field && isNumericType(field->DataType()))
            column.alignment = Qt::AlignRight;
        shown.push_back(std::move(column));
    }
    ReportTable table;
    table.setData(&dataSet, sums, std::move(shown));
    table.setRowLook(std::move(look));
    return table;
}
