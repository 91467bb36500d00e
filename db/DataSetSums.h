#pragma once
// The sums of some columns over the rows of a dataset that its filter lets through: exact
// for decimal columns. Worked out once after each opening or filter change, when first asked
// for, so that every reader (a grid's footer, its printout, its export) shows the same sums.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class TQuery;

class DataSetSums : public QObject {
    Q_OBJECT
public:
    explicit DataSetSums(QObject *parent = nullptr);

    // The dataset summed; the sums follow its opening, closing and filtering.
    void setDataSet(TQuery *dataSet);
    TQuery *dataSet() const { return m_dataSet; }
    // The fields summed (by name, any case).
    void setFields(const QStringList &fieldNames);
    const QStringList &fields() const { return m_fields; }
    // Counts only the rows whose field holds value, as text without the blanks that pad a
    // fixed-width column: the detail rows of a result that carries its own subtotal rows.
    // An empty field name counts every row.
    void setCountedRows(const QString &fieldName, const QString &value);

    // A Decimal for a decimal field, a qint64 for an integer field, a double for a float
    // field; invalid while the dataset is closed and for a field that is not summed or
    // not there.
    QVariant sum(const QString &fieldName) const;

Q_SIGNALS:
    // The sums are out of date; the next sum() works them out anew.
    void changed();

private:
    void invalidate();
    void compute() const;

    QPointer<TQuery> m_dataSet;
    QStringList m_fields;
    QString m_conditionField;
    QString m_conditionValue;
    mutable QHash<QString, QVariant> m_sums; // by lower-case field name
    mutable bool m_valid = false;
};
