#pragma once
// Pieces that every statement over the documents shares: the conditions on a document, the
// rows of its lines, the measures, the conditions on the goods, and the values they bind.
#include "report/AnalysisCriteria.h"
#include "report/ResultColumns.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class SqlDialect;

// Up to this many codes of one list are bound, and no more values than MaxBoundValues in one
// statement: a list that would take it past that is written as escaped constants. Three lists
// of goods codes and barcodes of the longest bound length stay below it, and with the lists
// of suppliers and departments, which each part of the lines holds again, the statement stays
// below the reference server's limit of 2,100 parameters.
inline constexpr qsizetype MaxBoundCodes = 500;
inline constexpr qsizetype MaxBoundValues = 2000;

// Binds each value under the next free name ":c0", ":c1", ... and returns the names.
class BoundValues {
public:
    explicit BoundValues(QList<QPair<QString, QVariant>> &params) : m_params(params) {}
    QString add(const QString &value);
    // "aaa" and one parameter per code: the dummy keeps the set well formed when it is empty.
    // A list longer than an engine takes parameters in one statement (2,100 on the reference
    // server) is written as escaped constants instead, which every engine takes in any number.
    QString codeSet(const SqlDialect &dialect, const QStringList &codes);
    // One bound name per value, or, for a list that may not be bound, one escaped constant.
    QStringList valuesOrConstants(const SqlDialect &dialect, const QStringList &values);

private:
    QList<QPair<QString, QVariant>> &m_params;
};

// The tables of a kind of document: its headers and its lines.
struct DocumentTables {
    const char *header;
    const char *lines;
};
DocumentTables documentTablesOf(DocumentKind kind);

// " and ..." conditions on a document header b: its department (and those below it) and its
// supplier. One department or supplier is written as an escaped constant; several are a set
// (departments each by their prefix), bound through params, or written as escaped constants
// without params, where the statement takes no parameters (a view's definition).
QString documentConditions(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                           BoundValues *params = nullptr);

// " (b.sdate between <first> and <last>) ", the bounds written as constants.
QString dateRange(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                  const QString &column = QStringLiteral("b.sdate"));

// " where ..." of lines a and their document header b: the header's status is not "0", its day
// in the range, the document conditions, and the goods codes of a part split by goods.
QString documentsWhere(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params);

// "<expression> as <field>,..." for the measures of one side, in the result's order.
QString measureColumns(MeasureSide side, const std::function<QString(const DocumentMeasure &)> &expression);
// "<source><stem>1-<source><stem>2": the net of a measure from its received and returned columns.
QString netOf(const QString &source, const DocumentMeasure &measure);

// What a line a adds to a measure, made of the columns of its line: its one column as it
// stands (a sum skips a null), or several added, each null taken as zero, which is never null.
struct LineValue {
    QString expression;
    bool mayBeNull;
};
LineValue lineValueOf(const SqlDialect &dialect, const QStringList &columns);

// The side of the measures that the lines of a kind of document count into.
MeasureSide measureSideOf(DocumentKind kind);
// "<lines> a,<header> b": the lines of a kind of document and their headers.
QString linesWithHeaders(DocumentKind kind);
// The received and the returned measures of the lines of one kind, each side's columns in
// one piece: the kind's own side takes ownValue of each measure's line value, the other the
// engine's decimal zero.
QStringList receivedAndReturned(const SqlDialect &dialect, DocumentKind kind,
                                const std::function<QString(const LineValue &)> &ownValue);

// "sum(<source>qty1) as qty1,..." for every measure; from lines, the net columns are the
// received less the returned.
QString summedMeasures(const SqlDialect &dialect, const QString &source, bool fromLines);
// "<source>qty1,<source>iamt1,..." for every measure.
QString plainMeasures(const QString &source);
// The same for any fields of a row source: summed, or as they are.
QString summedColumns(const SqlDialect &dialect, const QString &source, const QStringList &fields);
QString plainColumns(const QString &source, const QStringList &fields);

// One row per document line that counts under the criteria, receipts and returns joined by
// " union all ": b.orderno, b.sdate, then extraColumns as given (each followed by a comma,
// e.g. "b.custno,b.grpno,"), a.incode, a.barcode, a.fname, a.specs, a.unit, then qty1, iamt1,
// ramt1 (received: quantity with gifts, purchase and retail value) and qty2, iamt2, ramt2
// (returned), zero on the other side. Values of several departments or suppliers are bound
// through params; without params nothing is bound. With withKind each row begins with doctype, 1 for a receipt line and 2
// for a return line; lineCondition (" and ...") narrows the lines of both kinds.
QString documentLinesBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params,
                          const QString &extraColumns = QString(), bool withKind = false,
                          const QString &lineCondition = QString());

// The same lines summed per goods and per the document columns keyColumns ("b.custno", or
// empty for the goods alone), receipts and returns joined by " union all ": constantColumns
// as given (e.g. "1 as period,"), the key columns, a.incode, qty1, iamt1, ramt1, qty2, iamt2,
// ramt2. A statement that sums the lines again per goods and key gets the sums it would get
// from documentLinesBody, while it joins the goods once per goods and key, not per line.
// Bound values as in documentLinesBody.
QString summedLinesBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params,
                        const QString &keyColumns,
                        const QString &constantColumns = QString());

// The lines of documentLinesBody with the document columns keyColumns ("b.custno"), a.incode
// and the six measures alone, not summed: for a statement that sums them once per key and
// goods, where a key has few lines per goods and summing each kind first would not pay.
// Bound values as in documentLinesBody.
QString keyedLinesBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params,
                       const QString &keyColumns);

// The column keyColumn ("b.grpno") of every document header b that counts under the
// criteria, receipts and returns joined by " union all ": the keys their lines can have,
// found without reading a line. Bound values as in documentLinesBody.
QString documentKeysBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues *params,
                         const QString &keyColumn);

// The conditions on the goods a.incode (codes, category, name of b.fname, barcodes), one
// " and ..." line each, their values bound through params.
QStringList goodsConditions(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues &params);
