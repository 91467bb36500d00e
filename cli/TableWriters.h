#pragma once
#include <QDateTime>
#include <QString>

#include <optional>

class DataSetSums;
class QIODevice;
class TQuery;
struct ReportOptions;

// What the report says about itself besides its rows: the criteria and the texts the
// printout shows above and below them.
struct ReportHeading {
    QString departmentText;              // as the department selector shows it ("全部" for all)
    std::optional<QString> supplierName; // when a supplier is chosen
    QString titleLine;
    QDateTime moment; // when the report was made
};

// The rows for a spreadsheet: UTF-8 with a byte-order mark, one header row of the column
// titles ("进货|数量"), then one line per row; numbers as the exact values the result holds,
// without a display format, a thousands separator or rounding. Raise std::runtime_error
// when the device refuses the bytes.
void writeResultCsv(QIODevice &device, const TQuery &result);

// The report for a program: the criteria, the columns, the rows (decimals as strings, so
// that no digit is lost to a binary floating point) and the footer sums.
void writeResultJson(QIODevice &device, const TQuery &result, const DataSetSums &sums, const ReportOptions &options,
                     const ReportHeading &heading);
