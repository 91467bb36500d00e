#include "output/CsvWriter.h"

#include "db/Decimal.h"
#include "db/TField.h"
#include "report/ReportTable.h"

#include <QDateTime>
#include <QIODevice>

#include <stdexcept>
#include <vector>

namespace {

constexpr int DoubleDigits = 15; // DBL_DIG: every such decimal survives a trip through a double

void put(QIODevice &device, const QByteArray &bytes)
{
    if (device.write(bytes) != bytes.size())
        throw std::runtime_error(device.errorString().toStdString());
}

bool isNumber(TFieldType type)
{
    return type == TFieldType::BCD || type == TFieldType::Float || type == TFieldType::Integer;
}

// Every digit a decimal holds, at its scale; a double (the margin cha, worked out on the
// client) to the 15 significant digits a double carries, so that 655.2 stays 655.2 rather
// than showing the binary rest of a subtraction.
QString exactNumber(const QVariant &value)
{
    if (value.isNull())
        return QString();
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', DoubleDigits);
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    default:
        return Decimal::fromVariant(value).toString();
    }
}

// A spreadsheet takes a cell that begins with one of these as a formula; stored text (a
// goods name) must not become one when the file is opened.
QString inertText(const QString &text)
{
    static const QString starters = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && starters.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

// A day as the database writes it, without the 'T' and milliseconds of Qt's ISO form, which
// a spreadsheet reads as text.
QString dayText(const QVariant &value)
{
    return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString cellText(const QVariant &value, TFieldType type)
{
    if (value.isNull())
        return QString();
    if (isNumber(type))
        return exactNumber(value);
    if (type == TFieldType::DateTime)
        return dayText(value);
    return inertText(value.toString());
}

QByteArray csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

// Numbers as text, exactly as the CSV has them: a reader's floating point loses no digit.
QJsonValue jsonValue(const QVariant &value, TFieldType type)
{
    if (value.isNull())
        return QJsonValue::Null;
    if (isNumber(type) || value.metaType() == QMetaType::fromType<Decimal>())
        return exactNumber(value);
    if (type == TFieldType::DateTime)
        return dayText(value);
    return value.toString();
}

// The fields of the table's columns; a column without one is a failure of the caller.
std::vector<const TField *> fieldsOf(const ReportTable &table)
{
    std::vector<const TField *> fields;
    for (int c = 0; c < table.columnCount(); ++c) {
        const TField *field = table.field(c);
        if (!field)
            throw std::runtime_error(QStringLiteral("no field %1").arg(table.column(c).fieldName).toStdString());
        fields.push_back(field);
    }
    return fields;
}

} // namespace

QString declaredTitle(const QString &upper, const QString &lower)
{
    return upper.isEmpty() ? lower : upper + QLatin1Char('|') + lower;
}

void writeTableCsv(QIODevice &device, const ReportTable &table)
{
    const std::vector<const TField *> fields = fieldsOf(table);
    QByteArray line = "\xEF\xBB\xBF";
    for (int c = 0; c < table.columnCount(); ++c) {
        if (c > 0)
            line += ',';
        line += csvField(declaredTitle(table.column(c).upper, table.column(c).lower));
    }
    put(device, line + "\r\n");

    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row) {
        line.clear();
        for (size_t c = 0; c < fields.size(); ++c) {
            if (c > 0)
                line += ',';
            line += csvField(cellText(fields[c]->valueAt(row), fields[c]->DataType()));
        }
        put(device, line + "\r\n");
    }
}

QJsonArray tableJsonColumns(const ReportTable &table)
{
    QJsonArray columns;
    for (const ReportTableColumn &column : table.columns())
        columns << QJsonObject{{QStringLiteral("field"), column.fieldName},
                               {QStringLiteral("title"), declaredTitle(column.upper, column.lower)}};
    return columns;
}

QJsonArray tableJsonRows(const ReportTable &table)
{
    const std::vector<const TField *> fields = fieldsOf(table);
    QJsonArray rows;
    const int count = table.rowCount();
    for (int row = 0; row < count; ++row) {
        QJsonObject values;
        for (size_t i = 0; i < fields.size(); ++i)
            values.insert(table.column(int(i)).fieldName, jsonValue(fields[i]->valueAt(row), fields[i]->DataType()));
        rows << values;
    }
    return rows;
}

QJsonObject tableJsonSums(const ReportTable &table)
{
    QJsonObject sums;
    for (int c = 0; c < table.columnCount(); ++c)
        if (table.column(c).footer == ReportColumn::Footer::Sum)
            if (const TField *field = table.field(c))
                sums.insert(table.column(c).fieldName, jsonValue(table.footerValue(c), field->DataType()));
    return sums;
}
