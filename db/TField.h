#pragma once

#include "db/Decimal.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

class TQuery;

enum class TFieldType { String, FixedChar, Integer, Float, BCD, DateTime, Boolean, Unknown };

inline bool isNumericType(TFieldType type)
{
    return type == TFieldType::Integer || type == TFieldType::Float || type == TFieldType::BCD;
}

inline bool isTextType(TFieldType type) { return type == TFieldType::String || type == TFieldType::FixedChar; }

// One column of a dataset. Persistent fields are declared before the dataset opens and
// keep their component name, type and display format through every opening; fields that
// the engine delivers without a persistent declaration are made at each opening.
class TField {
public:
    TField(TQuery *dataset, QString fieldName, TFieldType dataType, int size = 0, bool calculated = false);

    TQuery *DataSet() const { return m_dataset; }
    const QString &FieldName() const { return m_fieldName; }
    TFieldType DataType() const { return m_dataType; }
    int Size() const { return m_size; }
    bool Calculated() const { return m_calculated; }
    int Index() const { return m_index; }

    // The component name of a persistent field ("Queryheadqty1"); empty for others.
    const QString &objectName() const { return m_objectName; }
    void setObjectName(const QString &name) { m_objectName = name; }

    const QString &DisplayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }

    // The decimals every value of a BCD field is kept at, whatever scale the engine delivers
    // (rounded half away from zero when it brings more); -1: as the values come.
    int Scale() const { return m_scale; }
    void setScale(int scale) { m_scale = scale; }

    // The value in the dataset's current record.
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    qint32 AsInteger() const;
    double AsFloat() const;
    Decimal AsBCD() const;
    std::optional<Decimal> decimalOrNull() const; // none for a null
    QDateTime AsDateTime() const;
    // The value shown to the user: the display format applied to numbers, text as it stands.
    QString DisplayText() const;
    // Only while the dataset computes its calculated fields.
    void setValue(const QVariant &value);

    // The same for any visible row of the dataset, without moving the current record.
    QVariant valueAt(int row) const;
    QString displayTextAt(int row) const;
    // Formats a value of this field's type with its display format.
    QString displayTextOf(const QVariant &value) const;

private:
    friend class TQuery;
    TQuery *m_dataset;
    QString m_fieldName;
    TFieldType m_dataType;
    int m_size;
    bool m_calculated;
    int m_index = -1;
    QString m_objectName;
    QString m_displayFormat;
    int m_scale = -1;
};
