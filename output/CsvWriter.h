#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class QIODevice;
class ReportTable;

// The rows of a report table for a spreadsheet: UTF-8 with a byte-order mark, one header
// row of the column titles ("进货|数量"), then one line per row (every row of the table, in
// its order); numbers as the exact values the data holds, without a display format, a
// thousands separator or rounding, days as "YYYY-MM-DD hh:mm:ss"; a text that a spreadsheet
// would take for a formula is kept inert. Raises std::runtime_error when the device refuses
// the bytes.
void writeTableCsv(QIODevice &device, const ReportTable &table);

// The parts of a report table for a program (numbers as strings, so that no digit is lost
// to a binary floating point): the columns (field and title), the rows (an object per row,
// by field) and the footer sums of the columns that have one.
QJsonArray tableJsonColumns(const ReportTable &table);
QJsonArray tableJsonRows(const ReportTable &table);
QJsonObject tableJsonSums(const ReportTable &table);

// A column's title as declared: "upper|lower", or the lower title alone.
QString declaredTitle(const QString &upper, const QString &lower);
