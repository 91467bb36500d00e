#pragma once
// The statements of the goods receipt analysis, built from its criteria without touching a
// widget or a connection, so that every engine's text can be checked alone.
#include "report/AnalysisCriteria.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

class SqlDialect;

// The shape the engine runs best, or the one the statements were first written in (one view
// row per document line, grouped in the result). Both give the same rows, values and order;
// the second is kept for the tests and the benchmark that compare the two.
enum class AnalysisShape { EngineDefault, Reference };

// Where the view of the reference server's texts lives: created in the database for the
// length of the query, as those texts have it, or as a common table expression of the result
// statement, which then creates nothing (a data source with ReadOnly=Yes). The other engines
// always take the second.
enum class ViewPlace { Database, ResultStatement };

struct AnalysisStatements {
    // One line that creates the view, which takes no parameters; empty on the engines whose
    // result statement carries the view's body itself, as its first line:
    // "with <view name> as (<body>)".
    QString viewStatement;
    QStringList resultLines; // the result statement, one piece per line
    QList<QPair<QString, QVariant>> resultParams; // bound by name into the result statement
};

// Both statements for one query. At least one document kind must be asked for.
AnalysisStatements buildAnalysisStatements(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                           const QString &viewName,
                                           AnalysisShape shape = AnalysisShape::EngineDefault,
                                           ViewPlace place = ViewPlace::Database);

// Removes the view of that name when there is one; harmless otherwise.
QString dropViewStatement(const SqlDialect &dialect, const QString &viewName);

// "TempView" + hhnnss of the given time + digits that differ between processes and between
// the queries of one process, so that queries started in the same second never share a view:
// the process id in 10 digits, a token of the process in 6, then a counter of its queries in
// 10. The fixed length tells these names from those of other programs and of earlier
// versions, which claimed no name (see SqlDialect::claimViewQuery).
QString newAnalysisViewName(const QTime &time = QTime::currentTime());
// Whether a name, in any case, is one that newAnalysisViewName makes.
bool isAnalysisViewName(const QString &name);
// What every such name begins with.
inline constexpr char AnalysisViewPrefix[] = "TempView";
