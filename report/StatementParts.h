#pragma once
// Pieces that every statement over the documents shares: the conditions on a document, the
// rows of its lines, the conditions on the goods, and the values they bind.
#include "report/AnalysisCriteria.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class SqlDialect;

// Up to this many codes of one list are bound; the barcode list appears twice in the
// statement, so three lists of this length stay well below the reference server's limit.
inline constexpr qsizetype MaxBoundCodes = 500;

// Binds each value under the next free name ":c0", ":c1", ... and returns the names.
class BoundValues {
public:
    explicit BoundValues(QList<QPair<QString, QVariant>> &params) : m_params(params) {}
    QString add(const QString &value);
    // "aaa" and one parameter per code: the dummy keeps the set well formed when it is empty.
    // A list longer than an engine takes parameters in one statement (2,100 on the reference
    // server) is written as escaped constants instead, which every engine takes in any number.
    QString codeSet(const SqlDialect &dialect, const QStringList &codes);

private:
    QList<QPair<QString, QVariant>> &m_params;
};

// " and ..." conditions on a document header b: its department (and those below it) and its
// supplier, written as escaped constants.
QString documentConditions(const SqlDialect &dialect, const AnalysisCriteria &criteria);

// " (b.sdate between <first> and <last>) ", the bounds written as constants.
QString dateRange(const SqlDialect &dialect, const AnalysisCriteria &criteria);

// One row per document line that counts under the criteria, receipts and returns joined by
// " union all ": b.orderno, b.sdate, then extraColumns as given (each followed by a comma,
// e.g. "b.custno,b.grpno,"), a.incode, a.barcode, a.fname, a.specs, a.unit, then qty1, iamt1,
// ramt1 (received: quantity with gifts, purchase and retail value) and qty2, iamt2, ramt2
// (returned), zero on the other side. No value is bound: it may stand where no engine
// takes parameters. With withKind each row begins with doctype, 1 for a receipt line and 2
// for a return line; lineCondition (" and ...") narrows the lines of both kinds.
QString documentLinesBody(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                          const QString &extraColumns = QString(), bool withKind = false,
                          const QString &lineCondition = QString());

// The conditions on the goods a.incode (codes, category, name of b.fname, barcodes), one
// " and ..." line each, their values bound through params.
QStringList goodsConditions(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues &params);
