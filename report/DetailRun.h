#pragma once
// Opening the documents behind a row and the document behind a line, on whichever
// connection is registered under a database name (a worker's own, or the plug-in's).
#include "report/DetailStatements.h"

#include "db/Decimal.h"

#include <QHash>
#include <QString>
#include <QStringList>

class DataSetSums;
class TQuery;

// One row of the analysis result as it stood when its detail was asked for.
struct GoodsRow {
    QString incode, barcode, fname, specs, unit;
    QHash<QString, Decimal> measures; // by field name
};
// Row `row` (0-based, among the visible rows) of an open result.
GoodsRow goodsRowAt(const TQuery &result, int row);
// The measures whose sum over a detail's lines is not the row's value: the lines have
// changed since the result was made. A measure the sums leave out counts as changed.
QStringList changedMeasures(const DataSetSums &detailSums, const GoodsRow &row);

// The persistent fields of a goods detail, declared on a closed query whose object name
// prefixes their component names: the statement's columns, the kind's text `docname`
// and the margin `cha` (ramt3 less iamt3), both calculated.
void declareGoodsDetailFields(TQuery &detail);
// The same for a document's header and its lines; a return has no gift quantity.
void declareDocumentHeaderFields(TQuery &header);
void declareDocumentLineFields(TQuery &lines, DocumentKind kind);

// Closes detail, unfilters it and opens it on the lines of the goods under the criteria.
// Raises EDatabaseError.
void openGoodsDetail(const QString &databaseName, const AnalysisCriteria &criteria, const QString &goodsCode,
                     TQuery &detail);
// Opens header and lines of one document; both are empty when it has gone or is void.
// Raises EDatabaseError.
void openDocument(const QString &databaseName, DocumentKind kind, const QString &orderNo, TQuery &header,
                  TQuery &lines);
