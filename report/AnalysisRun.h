#pragma once
// One analysis from criteria to a result held in full: the view it needs, created and
// removed again however the query ends.
#include "db/EDatabaseError.h"
#include "report/AnalysisCriteria.h"
#include "report/AnalysisStatements.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class TQuery;

// The result is complete, but the view could not be removed after it.
class EViewNotRemoved : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// Runs the analysis on the database registered under databaseName and leaves result open
// on every row it found (nothing is left to fetch later: a view it read is gone by then).
// Where the engine needs a view (Transact-SQL), in turn: a view of the new name left by an
// earlier failure is removed, the view is created, result is closed, unfiltered and opened
// on the result statement, the view is removed. Elsewhere the result statement alone runs,
// and nothing in the database is created or removed. A connection lost since the last query
// is made again before anything runs; one lost during the query raises EConnectionLost.
// Every failure raises EDatabaseError;
// a failing last removal raises EViewNotRemoved. result is untouched when the failure came
// before the view existed, and closed when the failure came while opening it.
// With ReadOnly=Yes in the data source the view's body goes into the result statement and
// nothing is created; a server that refuses the view for want of a right raises
// ERightRefused with a message that names that entry. Before its view is made, a run
// removes the views of its naming that no live session claims any more.
void runAnalysisQuery(const QString &databaseName, const AnalysisCriteria &criteria, TQuery &result);

// Where the analysis on that database puts its view: in the database on Transact-SQL without
// ReadOnly=Yes, in the result statement elsewhere.
ViewPlace analysisViewPlace(const QString &databaseName);

// Opens result anew on one statement with its values bound, with the filter of an earlier
// result switched off. Raises EDatabaseError.
void openResultStatement(const QString &databaseName, const QStringList &lines,
                         const QList<QPair<QString, QVariant>> &params, TQuery &result);

// "查询完成,共:" + the row count + "记录", or "没有满足条件的记录" for a closed or empty result.
QString analysisStatusText(const TQuery &result);

// Removes the view of that name from the database when it is there; harmless otherwise.
// Raises EDatabaseError.
void DropViewIfExists(const QString &databaseName, const QString &viewName);
