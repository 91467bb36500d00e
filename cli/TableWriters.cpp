/*
 * Writes a report's rows to a device, either as a CSV table or as one JSON document. Both writers
 * first turn the query into a ReportTable through reportTableOf; the JSON one also hands over the
 * footer sums and adds the criteria, the heading texts and the analysis choices. The JSON is built
 * whole in memory before put sends it, so an error while building it leaves the device unwritten.
 */
#include "cli/TableWriters.h"

#include "cli/ReportOptions.h"
#include "db/TQuery.h"
#include "output/CsvWriter.h"
#include "report/ReportTable.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace {

// Turns a refused write into an exception carrying the device's own error text, so that the writer
// needs no status to return.
void put(QIODevice &device, const QByteArray &bytes)
{
    // QIODevice::write gives -1 on an error and may take fewer bytes than offered; the one
    // comparison catches both, as when 60 of 100 bytes are taken.
    if (device.write(bytes) != bytes.size())
        throw std::runtime_error(device.errorString().toStdString());
}

// Keeps "not given" apart from "given but empty": no value becomes null, an empty text stays "".
QJsonValue optionalText(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue::Null; }

// One code as it stands, several as the command line takes them, separated by commas.
QJsonValue codesText(const QStringList &codes) { return codes.isEmpty() ? QJsonValue::Null : QJsonValue(codes.join(u',')); }

// An empty list stays [] and only a missing one becomes null, unlike codesText, where an empty
// list means null.
QJsonValue optionalList(const std::optional<QStringList> &list)
{
    return list ? QJsonValue(QJsonArray::fromStringList(*list)) : QJsonValue::Null;
}

// How the result was made beyond one row per goods.
QJsonObject analysisObject(const ReportOptions &options)
{
    const AnalysisChoices &choices = options.choices;
    QJsonValue grouping = QJsonValue::Null;
    // GroupKind::None leaves the null set above. Category and department carry the level they
    // group at; a supplier grouping has none.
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
    // Stays null unless earlierPeriodFor yields a period for these choices and the report's own
    // days; both ends are then ISO dates such as "2024-03-01".
    QJsonValue comparison = QJsonValue::Null;
    if (const auto earlier = earlierPeriodFor(choices, options.firstDay, options.lastDay))
        comparison = QJsonObject{{QStringLiteral("from"), earlier->first.toString(Qt::ISODate)},
                                 {QStringLiteral("to"), earlier->second.toString(Qt::ISODate)}};
    QJsonValue abc = QJsonValue::Null;
    if (choices.abc)
        abc = QJsonObject{{QStringLiteral("measure"), choices.abcField},
                          {QStringLiteral("a"), choices.thresholds.aPercent},
                          {QStringLiteral("b"), choices.thresholds.bPercent}};
    // The four keys are there whatever was chosen, with null for an unused grouping, comparison or
    // abc, so a reader can tell them apart without testing for keys.
    return {{QStringLiteral("line"), describeAnalysisChoices(choices, options.firstDay, options.lastDay)},
            {QStringLiteral("grouping"), grouping},
            {QStringLiteral("comparison"), comparison},
            {QStringLiteral("abc"), abc}};
}

} // namespace

void writeReportCsv(QIODevice &device, const TQuery &data, const std::vector<ReportColumn> &columns)
{
    // The null pointer stands for the footer sums: the table is made without them, so the CSV gets
    // no sums from here.
    writeTableCsv(device, reportTableOf(data, nullptr, columns));
}

void writeReportJson(QIODevice &device, const TQuery &data, const DataSetSums &sums,
                     const std::vector<ReportColumn> &columns, const ReportOptions &options,
                     const ReportHeading &heading)
{
    const AnalysisCriteria &c = options.criteria;
    // An array, since both kinds can be chosen at once; with neither it is written as [].
    QJsonArray kinds;
    if (c.purchases)
        kinds << QStringLiteral("receipts");
    if (c.returns)
        kinds << QStringLiteral("returns");
    // A criterion that was not given is written as null, not left out. Several codes share one
    // string: "01" and "02" give "01,02". QJsonObject sorts its keys, so the order here does not
    // reach the output.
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

    const ReportTable table = reportTableOf(data, &sums, columns);
    const QJsonArray rows = tableJsonRows(table);
    QJsonObject report{
        {QStringLiteral("title"), heading.title},
        {QStringLiteral("titleLine"), heading.titleLine},
        {QStringLiteral("made"), heading.moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
        {QStringLiteral("criteria"), criteria},
        {QStringLiteral("columns"), tableJsonColumns(table)},
        {QStringLiteral("rowCount"), table.rowCount()},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("sums"), tableJsonSums(table)},
    };
    // The goods key has three states: absent when the report is no detail, null when it is one but
    // the heading holds no goods, otherwise an object.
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
    // Choices equal to a default AnalysisChoices add no key at all, so a plain report has no
    // "analysis" entry.
    if (!(options.choices == AnalysisChoices{}))
        report.insert(QStringLiteral("analysis"), analysisObject(options));
    // Compact puts the document on one line of UTF-8 without a closing line break.
    put(device, QJsonDocument(report).toJson(QJsonDocument::Compact));
}
