#include "cli/TableWriters.h"

#include "cli/ReportOptions.h"
#include "forms/ReportPrintSettings.h"
#include "platform/db/DataSetSums.h"
#include "platform/db/Decimal.h"
#include "platform/db/TQuery.h"
#include "report/ResultColumns.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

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
    return value.toString();
}

QJsonValue optionalText(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue::Null; }

QJsonValue optionalList(const std::optional<QStringList> &list)
{
    return list ? QJsonValue(QJsonArray::fromStringList(*list)) : QJsonValue::Null;
}

} // namespace

void writeResultCsv(QIODevice &device, const TQuery &result)
{
    const auto &columns = analysisResultColumns();
    std::vector<const TField *> fields;
    QByteArray line = "\xEF\xBB\xBF";
    for (size_t c = 0; c < columns.size(); ++c) {
        fields.push_back(result.FieldByName(columns[c].field));
        if (c > 0)
            line += ',';
        line += csvField(columns[c].title);
    }
    put(device, line + "\r\n");

    const int rows = result.RecordCount();
    for (int row = 0; row < rows; ++row) {
        line.clear();
        for (size_t c = 0; c < fields.size(); ++c) {
            if (c > 0)
                line += ',';
            const QVariant value = fields[c]->valueAt(row);
            line += csvField(isNumber(fields[c]->DataType()) ? exactNumber(value)
                                                             : inertText(value.isNull() ? QString() : value.toString()));
        }
        put(device, line + "\r\n");
    }
}

void writeResultJson(QIODevice &device, const TQuery &result, const DataSetSums &sums, const ReportOptions &options,
                     const ReportHeading &heading)
{
    const AnalysisCriteria &c = options.criteria;
    QJsonArray kinds;
    if (c.purchases)
        kinds << QStringLiteral("receipts");
    if (c.returns)
        kinds << QStringLiteral("returns");
    QJsonObject criteria{
        {QStringLiteral("from"), options.firstDay.toString(Qt::ISODate)},
        {QStringLiteral("to"), options.lastDay.toString(Qt::ISODate)},
        {QStringLiteral("kinds"), kinds},
        {QStringLiteral("department"), optionalText(c.departmentCode)},
        {QStringLiteral("departmentText"), heading.departmentText},
        {QStringLiteral("supplier"), optionalText(c.supplierCode)},
        {QStringLiteral("supplierName"), optionalText(heading.supplierName)},
        {QStringLiteral("goodsCodes"), optionalList(c.goodsCodes)},
        {QStringLiteral("barcodes"), optionalList(c.barcodes)},
        {QStringLiteral("category"), optionalText(c.category)},
        {QStringLiteral("name"), optionalText(c.nameFragment)},
    };

    const auto &columns = analysisResultColumns();
    QJsonArray columnList;
    std::vector<const TField *> fields;
    for (const ResultColumn &column : columns) {
        columnList << QJsonObject{{QStringLiteral("field"), column.field}, {QStringLiteral("title"), column.title}};
        fields.push_back(result.FieldByName(column.field));
    }
    QJsonArray rows;
    const int count = result.RecordCount();
    for (int row = 0; row < count; ++row) {
        QJsonObject values;
        for (size_t i = 0; i < fields.size(); ++i)
            values.insert(columns[i].field, jsonValue(fields[i]->valueAt(row), fields[i]->DataType()));
        rows << values;
    }
    QJsonObject sumValues;
    for (const ResultColumn &column : columns)
        if (column.footerSum)
            sumValues.insert(column.field, jsonValue(sums.sum(column.field), column.type));

    const QJsonObject report{
        {QStringLiteral("title"), reportTitle()},
        {QStringLiteral("titleLine"), heading.titleLine},
        {QStringLiteral("made"), heading.moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
        {QStringLiteral("criteria"), criteria},
        {QStringLiteral("columns"), columnList},
        {QStringLiteral("rowCount"), count},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("sums"), sumValues},
    };
    put(device, QJsonDocument(report).toJson(QJsonDocument::Compact));
}
