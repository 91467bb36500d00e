#include "report/AnalysisRun.h"

#include "platform/db/TQuery.h"
#include "report/AnalysisStatements.h"
#include "report/ParallelRun.h"

#include <QScopeGuard>

void DropViewIfExists(const QString &databaseName, const QString &viewName)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << dropViewStatement(query.Dialect(), viewName);
    query.ExecSQL();
}

void openResultStatement(const QString &databaseName, const QStringList &lines,
                         const QList<QPair<QString, QVariant>> &params, TQuery &result)
{
    result.Close();
    // A filter put on the previous result does not carry over to a new one.
    result.setFiltered(false);
    result.setDatabaseName(databaseName);
    result.SQL().clear();
    result.clearParams();
    result.SQL() << lines;
    for (const auto &[name, value] : params)
        result.setParam(name, value);
    result.Open();
}

namespace {

void openResult(const QString &databaseName, const AnalysisStatements &statements, TQuery &result)
{
    openResultStatement(databaseName, statements.resultLines, statements.resultParams, result);
}

} // namespace

void runAnalysisQuery(const QString &databaseName, const AnalysisCriteria &criteria, TQuery &result)
{
    if (runAnalysisInParts(databaseName, criteria, result))
        return;
    const QString viewName = newAnalysisViewName();
    TQuery view;
    view.setDatabaseName(databaseName);
    const AnalysisStatements statements = buildAnalysisStatements(view.Dialect(), criteria, viewName);
    if (statements.viewStatement.isEmpty()) {
        openResult(databaseName, statements, result);
        return;
    }

    // An engine that cannot tell beforehand that its connection was lost since the last
    // query (ODBC) finds out when the first statement fails on it. That statement only
    // removes a view left over, so it runs again on the connection made anew, and the query
    // goes on as if nothing had happened.
    try {
        DropViewIfExists(databaseName, viewName);
    } catch (const EConnectionLost &) {
        DropViewIfExists(databaseName, viewName);
    }
    // From here on the view may exist. Removing it on the way out must not hide the error
    // that ended the query, so a failure of that removal is dropped.
    auto removeView = qScopeGuard([&] {
        try {
            DropViewIfExists(databaseName, viewName);
        } catch (const std::exception &) {
        }
    });
    view.SQL() << statements.viewStatement;
    view.ExecSQL();

    openResult(databaseName, statements, result);

    // The result is in hand. A removal that fails is tried once more (a lock held for a
    // moment by another connection) before the view is reported as left behind.
    removeView.dismiss();
    try {
        DropViewIfExists(databaseName, viewName);
    } catch (const EDatabaseError &) {
        try {
            DropViewIfExists(databaseName, viewName);
        } catch (const EDatabaseError &error) {
            throw EViewNotRemoved(error.message());
        }
    }
}

QString analysisStatusText(const TQuery &result)
{
    if (result.Active() && result.RecordCount() > 0)
        return QStringLiteral("查询完成,共:") + QString::number(result.RecordCount()) + QStringLiteral("记录");
    return QStringLiteral("没有满足条件的记录");
}
