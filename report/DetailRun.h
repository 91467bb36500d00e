#pragma once
// Opening the documents behind a row and the document behind a line, on whichever
// connection is registered under a database name (a worker's own, or the plug-in's).
#include "report/DetailStatements.h"

#include <QString>

class TQuery;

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
