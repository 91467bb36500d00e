/*
 * Turns the cells of one dataset column into the type a caller asks for, or into display text. A
 * field holds no cell data: it hands its index to the dataset, so the As accessors and DisplayText
 * follow the current record, or the row being calculated, while valueAt and displayTextAt name a
 * visible row. Both display methods end in displayTextOf, where the field's type, not the
 * variant's, picks the format.
 */
#include "db/TField.h"

#include "db/TQuery.h"

#include <QLocale>

#include <cmath>

TField::TField(TQuery *dataset, QString fieldName, TFieldType dataType, int size, bool calculated)
    : m_dataset(dataset), m_fieldName(std::move(fieldName)), m_dataType(dataType), m_size(size), m_calculated(calculated)
{
}

QVariant TField::Value() const { return m_dataset->currentValue(m_index); }

bool TField::IsNull() const { return Value().isNull(); }

QString TField::AsString() const
{
    const QVariant value = Value();
    if (value.isNull())
        return QString();
    if (m_dataType == TFieldType::DateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The shortest digits that read back as the same double: 0.1 stays 0.1.
    if (m_dataType == TFieldType::Float)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return value.toString();
}

qint32 TField::AsInteger() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    switch (m_dataType) {
    case TFieldType::BCD:
        // At scale 0 the mantissa is the whole number itself.
        return qint32(value.value<Decimal>().rescaled(0).mantissa());
    case TFieldType::Float:
        // llround takes halves away from zero, 2.5 to 3 and -2.5 to -3, where a bare cast would
        // cut them off.
        return qint32(std::llround(value.toDouble()));
    case TFieldType::String:
    case TFieldType::FixedChar: {
        bool ok = false;
        // Blanks around the digits are dropped, but an empty or blank text still throws; only a
        // null reads as 0.
        const qint32 number = value.toString().trimmed().toInt(&ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
        return number;
    }
    default:
        return qint32(value.toLongLong());
    }
}

double TField::AsFloat() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    if (m_dataType == TFieldType::BCD)
        return value.value<Decimal>().toDouble();
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()));
    return number;
}

// A null reads as Decimal() here; decimalOrNull keeps the two apart.
Decimal TField::AsBCD() const { return decimalOrNull().value_or(Decimal()); }

std::optional<Decimal> TField::decimalOrNull() const { return m_dataset->currentDecimal(m_index); }

QDateTime TField::AsDateTime() const
{
    const QVariant value = Value();
    return value.isNull() ? QDateTime() : value.toDateTime();
}

QString TField::DisplayText() const { return displayTextOf(Value()); }

void TField::setValue(const QVariant &value) { m_dataset->setCalculatedValue(m_index, value); }

QVariant TField::valueAt(int row) const { return m_dataset->valueAt(row, m_index); }

QString TField::displayTextAt(int row) const { return displayTextOf(valueAt(row)); }

QString TField::displayTextOf(const QVariant &value) const
{
    if (value.isNull())
        return QString();
    switch (m_dataType) {
    case TFieldType::BCD: {
        bool ok = false;
        const Decimal number = Decimal::fromVariant(value, &ok);
        return ok ? number.format(m_displayFormat) : value.toString();
    }
    case TFieldType::Float: {
        // A double shows through the exact decimal nearest to it, so that halves round
        // away from zero as the decimal columns beside it do.
        const double number = value.toDouble();
        // Fifteen digits hide binary noise: 0.1 + 0.2 shows as 0.3.
        if (m_displayFormat.isEmpty())
            return QString::number(number, 'g', 15);
        // The double nearest to 2.675 lies just below it, but its shortest text is 2.675, so two
        // decimals give 2.68 rather than 2.67.
        const std::optional<Decimal> exact = Decimal::parse(QString::number(number, 'g', QLocale::FloatingPointShortest));
        return exact ? exact->format(m_displayFormat) : QString::number(number, 'g', 15);
    }
    case TFieldType::Integer:
        if (m_displayFormat.isEmpty())
            return QString::number(value.toLongLong());
        return Decimal(value.toLongLong(), 0).format(m_displayFormat);
    case TFieldType::DateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        return value.toString();
    }
}
