/*
 * Keeps lazily computed column totals. The setters and the dataset's signals all end in
 * invalidate(), which empties the cache and emits changed(); nothing is added up until sum() finds
 * the cache stale and runs compute(). That picks the counted rows once, then totals each field
 * over them in an accumulator suited to its type. The cache members are mutable because sum() is
 * const.
 */
#include "db/DataSetSums.h"

#include "db/Decimal.h"
#include "db/TQuery.h"

#include <vector>

DataSetSums::DataSetSums(QObject *parent) : QObject(parent) {}

void DataSetSums::setDataSet(TQuery *dataSet)
{
    // Without this, the previous dataset's signals would go on discarding sums that no longer
    // depend on it.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &TQuery::opened, this, &DataSetSums::invalidate);
        connect(dataSet, &TQuery::closed, this, &DataSetSums::invalidate);
        connect(dataSet, &TQuery::rowsChanged, this, &DataSetSums::invalidate);
        // The QPointer already reads null when destroyed is emitted, so a sum() called from
        // changed() finds no dataset.
        connect(dataSet, &QObject::destroyed, this, &DataSetSums::invalidate);
    }
    invalidate();
}

void DataSetSums::setFields(const QStringList &fieldNames)
{
    m_fields = fieldNames;
    invalidate();
}

void DataSetSums::setCountedRows(const QString &fieldName, const QString &value)
{
    m_conditionField = fieldName;
    m_conditionValue = value;
    invalidate();
}

void DataSetSums::invalidate()
{
    m_valid = false;
    m_sums.clear();
    Q_EMIT changed();
}

QVariant DataSetSums::sum(const QString &fieldName) const
{
    if (!m_valid)
        compute();
    return m_sums.value(fieldName.toLower());
}

void DataSetSums::compute() const
{
    // Set before the early returns, so that an empty outcome is cached too, until the next
    // invalidate().
    m_valid = true;
    m_sums.clear();
    if (!m_dataSet || !m_dataSet->Active())
        return;
    const TQuery &dataSet = *m_dataSet;
    const int rows = dataSet.RecordCount();
    std::vector<int> counted;
    counted.reserve(size_t(rows));
    const TField *condition = m_conditionField.isEmpty() ? nullptr : dataSet.FindField(m_conditionField);
    // An unknown condition field yields no sums, rather than sums over unfiltered rows.
    if (!m_conditionField.isEmpty() && !condition)
        return;
    for (int row = 0; row < rows; ++row)
        if (!condition || condition->valueAt(row).toString().trimmed() == m_conditionValue)
            counted.push_back(row);
    for (const QString &name : m_fields) {
        const TField *field = dataSet.FindField(name);
        if (!field)
            continue;
        const int index = field->Index();
        QVariant sum;
        switch (field->DataType()) {
        case TFieldType::BCD: {
            // Money and quantities add up exactly; a double would drift over many rows.
            Decimal total;
            // Adding 1.5 and 2.25 widens mantissa 15 to 150 at scale 2, giving 375, that is 3.75.
            for (const int row : counted) {
                const QVariant value = dataSet.valueAt(row, index);
                if (!value.isNull())
                    total += Decimal::fromVariant(value);
            }
            sum = QVariant::fromValue(total);
            break;
        }
        case TFieldType::Integer: {
            qint64 total = 0;
            for (const int row : counted)
                total += dataSet.valueAt(row, index).toLongLong();
            sum = QVariant(total);
            break;
        }
        case TFieldType::Float: {
            double total = 0;
            for (const int row : counted)
                total += dataSet.valueAt(row, index).toDouble();
            sum = QVariant(total);
            break;
        }
        default:
            break;
        }
        // With no counted rows a numeric field still stores 0; other types store nothing.
        if (sum.isValid())
            m_sums.insert(name.toLower(), sum);
    }
}
