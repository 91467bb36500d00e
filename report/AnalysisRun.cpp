#include "report/AnalysisRun.h"

#include "db/TDatabase.h"
#include "db/TQuery.h"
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

void exec(const QString &databaseName, const QString &statement, bool interruptible = true)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.setInterruptible(interruptible);
    query.SQL() << statement;
    query.ExecSQL();
}

// The name is this session's until it lets it go or ends, so no other run takes the view
// for a left-over while this one may still read it.
void claimView(const QString &databaseName, const QString &viewName)
{
    TQuery claim;
    claim.setDatabaseName(databaseName);
    claim.setInterruptible(false);
    claim.SQL() << claim.Dialect().claimViewQuery(viewName);
    claim.Open();
    if (claim.RecordCount() < 1 || claim.FieldCount() < 1 || claim.valueAt(0, 0).toInt() < 0)
        throw EDatabaseError(QStringLiteral("The server gave the report no claim on the name of its view %1").arg(viewName));
}

// Views of this naming that no session claims were left by runs that are gone (killed, their
// machine or the server restarted, their removal failed). A view that another session
// claims, or whose name another program or an earlier version made, is not touched. Nothing
// here may end the query: a left-over that cannot go now goes at a later run.
void removeLeftOverViews(const QString &databaseName, const QString &ownView)
{
    QStringList leftOvers;
    try {
        TQuery views;
        views.setDatabaseName(databaseName);
        views.setInterruptible(false);
        views.SQL() << views.Dialect().viewsQuery(QLatin1String(AnalysisViewPrefix));
        views.Open();
        for (int row = 0; row < views.RecordCount(); ++row) {
            const QString name = views.valueAt(row, 0).toString().trimmed();
            if (isAnalysisViewName(name) && name.compare(ownView, Qt::CaseInsensitive) != 0)
                leftOvers << name;
        }
        for (const QString &name : leftOvers) {
            TQuery drop;
            drop.setDatabaseName(databaseName);
            drop.setInterruptible(false);
            drop.SQL() << drop.Dialect().dropUnclaimedView(name);
            drop.ExecSQL();
        }
    } catch (const EConnectionLost &) {
        throw;
    } catch (const EQueryCancelled &) {
        throw;
    } catch (const EDatabaseError &) {
    }
}

QString viewRefusedText(const QString &databaseName, const QString &viewName, const QString &serverText)
{
    const TDatabase *database = TDatabase::find(databaseName);
    const QString source = database ? database->AliasName.trimmed() : databaseName;
    return QStringLiteral("The server refused to create the report's view %1 (%2): the login may not create views "
                          "in this database, or the database takes no changes. With ReadOnly=Yes in the data "
                          "source \"%3\" the report runs without a view and needs only SELECT on its tables.")
        .arg(viewName, serverText, source);
}

} // namespace

ViewPlace analysisViewPlace(const QString &databaseName)
{
    TQuery probe;
    probe.setDatabaseName(databaseName);
    const TDatabase *database = TDatabase::find(databaseName);
    // Only where a view is an object of the database is there a claim to take.
    const bool sharedViews = !probe.Dialect().claimViewQuery(QStringLiteral("v")).isEmpty();
    return sharedViews && !(database && database->readOnly()) ? ViewPlace::Database : ViewPlace::ResultStatement;
}

void runAnalysisQuery(const QString &databaseName, const AnalysisCriteria &criteria, TQuery &result)
{
    if (runAnalysisInParts(databaseName, criteria, result))
        return;
    const QString viewName = newAnalysisViewName();
    TQuery view;
    view.setDatabaseName(databaseName);
    const AnalysisStatements statements = buildAnalysisStatements(view.Dialect(), criteria, viewName,
                                                                  AnalysisShape::EngineDefault,
                                                                  analysisViewPlace(databaseName));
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
    claimView(databaseName, viewName);
    // A claim that is not given back ends with the session. A view whose removal failed
    // keeps it, so that no later run takes the view for a left-over while this session lives.
    bool viewMayRemain = false;
    auto releaseClaim = qScopeGuard([&] {
        if (viewMayRemain)
            return;
        try {
            exec(databaseName, view.Dialect().releaseViewClaim(viewName), false);
        } catch (const std::exception &) {
        }
    });
    removeLeftOverViews(databaseName, viewName);

    // From here on the view may exist. Removing it on the way out must not hide the error
    // that ended the query, so a failure of that removal is dropped.
    auto removeView = qScopeGuard([&] {
        try {
            DropViewIfExists(databaseName, viewName);
        } catch (const std::exception &) {
            viewMayRemain = true;
        }
    });
    view.SQL() << statements.viewStatement;
    try {
        view.ExecSQL();
    } catch (const ERightRefused &error) {
        throw ERightRefused(viewRefusedText(databaseName, viewName, error.message()));
    }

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
            viewMayRemain = true;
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
