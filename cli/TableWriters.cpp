#include "cli/TableWriters.h"

#include "cli/ReportOptions.h"
#include "db/DataSetSums.h"
#include "db/Decimal.h"
#include "db/TQuery.h"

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

QJsonValue optionalText(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue::Null; }

// One code as it stands, several as the command line takes them, separated by commas.
QJsonValue codesText(const QStringList &codes) { return codes.isEmpty() ? QJsonValue::Null : QJsonValue(codes.join(u',')); }

QJsonValue optionalList(const std::optional<QStringList> &list)
{
    return list ? QJsonValue(QJsonArray::fromStringList(*list)) : QJsonValue::Null;
}

std::vector<const TField *> fieldsOf(const TQuery &data, const std::vector<DBGridEh::Column> &columns)
{
    std::vector<const TField *> fields;
    for (const DBGridEh::Column &column : columns)
        fields.push_back(data.FieldByName(column.fieldName));
    return fields;
}

// How the result was made beyond one row per goods.
QJsonObject analysisObject(const ReportOptions &options)
{
    const AnalysisChoices &choices = options.choices;
    QJsonValue grouping = QJsonValue::Null;
    switch (choices.grouping) {
    case GroupKind::None:
        break;
    case GroupKind::Category:
        grouping = QJsonObject{{QStringLiteral("by"), QStringLiteral("category")}, {QStringLiteral("level"), choices.categoryLevel}};
        break;
    case GroupKind::Supplier:
        grouping = QJsonObject{{QStringLiteral("by"), QStringLiteral("supplier")}};
        break;
    case GroupKind::Department:
        grouping = QJsonObject{{QStringLiteral("by"), QStringLiteral("department")},
                               {QStringLiteral("level"), choices.departmentLevel}};
        break;
    }
    QJsonValue comparison = QJsonValue::Null;
    if (const auto earlier = earlierPeriodFor(choices, options.firstDay, options.lastDay))
        comparison = QJsonObject{{QStringLiteral("from"), earlier->first.toString(Qt::ISODate)},
                                 {QStringLiteral("to"), earlier->second.toString(Qt::ISODate)}};
    QJsonValue abc = QJsonValue::Null;
    if (choices.abc)
        abc = QJsonObject{{QStringLiteral("measure"), choices.abcField},
                          {QStringLiteral("a"), choices.thresholds.aPercent},
                          {QStringLiteral("b"), choices.thresholds.bPercent}};
    return {{QStringLiteral("line"), describeAnalysisChoices(choices, options.firstDay, options.lastDay)},
            {QStringLiteral("grouping"), grouping},
            {QStringLiteral("comparison"), comparison},
            {QStringLiteral("abc"), abc}};
}

} // namespace

void writeReportCsv(QIODevice &device, const TQuery &data, const std::vector<DBGridEh::Column> &columns)
{
    const std::vector<const TField *> fields = fieldsOf(data, columns);
    QByteArray line = "\xEF\xBB\xBF";
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            line += ',';
        line += csvField(columns[c].title);
    }
    put(device, line + "\r\n");

    const int rows = data.RecordCount();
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

void writeReportJson(QIODevice &device, const TQuery &data, const DataSetSums &sums,
                     const std::vector<DBGridEh::Column> &columns, const ReportOptions &options,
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
        {QStringLiteral("department"), codesText(c.departmentCodes)},
        {QStringLiteral("departmentText"), heading.departmentText},
        {QStringLiteral("supplier"), codesText(c.supplierCodes)},
        {QStringLiteral("supplierName"), optionalText(heading.supplierName)},
        {QStringLiteral("goodsCodes"), optionalList(c.goodsCodes)},
        {QStringLiteral("barcodes"), optionalList(c.barcodes)},
        {QStringLiteral("category"), optionalText(c.category)},
        {QStringLiteral("name"), optionalText(c.nameFragment)},
    };
    if (options.detailCode)
        criteria.insert(QStringLiteral("detail"), *options.detailCode);

    QJsonArray columnList;
    for (const DBGridEh::Column &column : columns)
        columnList << QJsonObject{{QStringLiteral("field"), column.fieldName}, {QStringLiteral("title"), column.title}};
    const std::vector<const TField *> fields = fieldsOf(data, columns);
    QJsonArray rows;
    const int count = data.RecordCount();
    for (int row = 0; row < count; ++row) {
        QJsonObject values;
        for (size_t i = 0; i < fields.size(); ++i)
            values.insert(columns[i].fieldName, jsonValue(fields[i]->valueAt(row), fields[i]->DataType()));
        rows << values;
    }
    QJsonObject sumValues;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].footer == DBGridEh::FooterValueType::Sum)
            sumValues.insert(columns[i].fieldName, jsonValue(sums.sum(columns[i].fieldName), fields[i]->DataType()));

    QJsonObject report{
        {QStringLiteral("title"), heading.title},
        {QStringLiteral("titleLine"), heading.titleLine},
        {QStringLiteral("made"), heading.moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
        {QStringLiteral("criteria"), criteria},
        {QStringLiteral("columns"), columnList},
        {QStringLiteral("rowCount"), count},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("sums"), sumValues},
    };
    if (options.detailCode) {
        QJsonValue goods = QJsonValue::Null;
        if (heading.goods)
            goods = QJsonObject{
                {QStringLiteral("incode"), heading.goods->incode}, {QStringLiteral("barcode"), heading.goods->barcode},
                {QStringLiteral("fname"), heading.goods->fname},   {QStringLiteral("specs"), heading.goods->specs},
                {QStringLiteral("unit"), heading.goods->unit},
            };
        report.insert(QStringLiteral("goods"), goods);
    }
    if (!(options.choices == AnalysisChoices{}))
        report.insert(QStringLiteral("analysis"), analysisObject(options));
    put(device, QJsonDocument(report).toJson(QJsonDocument::Compact));
}
