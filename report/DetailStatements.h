#pragma once
// The documents behind one row of the analysis and the document behind one of their lines,
// built from criteria and keys without touching a widget or a connection, and needing no
// view. A value from the user or the database is a bound parameter, or an escaped constant
// inside the document lines that the analysis's view reads the same way.
#include "report/AnalysisCriteria.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class SqlDialect;

// "进货" or "退货".
QString documentKindText(DocumentKind kind);
// The kind a `doctype` value stands for; nullopt for any other value.
std::optional<DocumentKind> documentKindOf(const QVariant &doctype);

struct DetailStatement {
    QStringList lines; // one piece per line
    QList<QPair<QString, QVariant>> params; // bound by name
};

// Every document line of one goods that the analysis under these criteria sums into the
// goods' row, one row per line: `doctype`, `orderno`, `sdate`, the department `grpno` with
// its name `grpname`, the supplier `custno` with `custname`, then `qty1` to `ramt3` as the
// result row has them for this line alone. Ordered by date, kind and number. At least one
// document kind must be asked for.
DetailStatement buildGoodsDetailStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                          const QString &goodsCode);

// The header of one document, unless its status is "0": `orderno`, `sdate`, `stat`,
// `grpno`, `grpname`, `custno`, `custname`.
DetailStatement buildDocumentHeaderStatement(const SqlDialect &dialect, DocumentKind kind, const QString &orderNo);

// Every line of that document, unless its status is "0": `incode`, `barcode`, `fname`,
// `specs`, `unit`, `qty`, `giftqty` (receipts only), `iamt`, `ramt`, as the document holds
// them, ordered by goods code.
DetailStatement buildDocumentLinesStatement(const SqlDialect &dialect, DocumentKind kind, const QString &orderNo);
