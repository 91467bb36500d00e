#pragma once
#include "report/DetailRun.h"
#include "report/ReportColumn.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class DataSetSums;
class QIODevice;
class TQuery;
struct ReportOptions;

// What the report says about itself besides its rows: the criteria and the texts the
// printout shows above and below them.
struct ReportHeading {
    QString departmentText;              // as the department selector shows it ("全部" for all)
    std::optional<QString> supplierName; // when a supplier is chosen
    QString title;                       // "商品实收报表", or the goods detail's
    QString titleLine;
    QDateTime moment; // when the report was made
    // The goods of a detail as the goods table holds it (no measures); none when no goods
    // has the code.
    std::optional<GoodsRow> goods;
};

// The rows for a spreadsheet: UTF-8 with a byte-order mark, one header row of the column
// titles ("进货|数量"), then one line per row; numbers as the exact values the data holds,
// without a display format, a thousands separator or rounding, days as
// "YYYY-MM-DD hh:mm:ss". Raise std::runtime_error when the device refuses the bytes.
void writeReportCsv(QIODevice &device, const TQuery &data, const std::vector<ReportColumn> &columns);

// The report for a program: the title, the criteria, the goods of a detail, the columns,
// the rows (decimals as strings, so that no digit is lost to a binary floating point) and
// the footer sums of the columns that have one.
void writeReportJson(QIODevice &device, const TQuery &data, const DataSetSums &sums,
                     const std::vector<ReportColumn> &columns, const ReportOptions &options,
                     const ReportHeading &heading);
