/*
 * Gives the analysis tests text they can compare and hooks to steer an engine. rowsOf flattens a
 * result into the form of the expected rows, and nextViewNames predicts the names of the coming
 * run. sqliteHandle and refuse belong together: a test registers refuse on that handle, with a
 * Refusal as its data.
 */
#include "QueryRows.h"

#include "db/TQuery.h"
#include "report/AnalysisStatements.h"
#include "support/TestFixtures.h"

#include <QSqlDriver>
#include <QTest>

#include <sqlite3.h>

QString found(int count) { return QStringLiteral("查询完成,共:%1记录").arg(count); }

QStringList rowsOf(const TQuery &result)
{
    QStringList rows;
    if (!result.Active())
        return rows;
    static const char *const columns[] = {"qty1", "iamt1", "ramt1", "qty2", "iamt2",
                                          "ramt2", "qty3", "iamt3", "ramt3"};
    for (int row = 0; row < result.RecordCount(); ++row) {
        QString text = result.FieldByName(QStringLiteral("incode"))->valueAt(row).toString().trimmed();
        for (const char *column : columns)
            text += u' ' + testsupport::decimalText(result.FieldByName(QLatin1String(column))->valueAt(row));
        rows << text;
    }
    return rows;
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        qFatal("not an SQLite connection");
    // The variant holds the pointer itself, so its data is the address of a sqlite3 pointer and is
    // dereferenced once.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

int refuse(void *data, int action, const char *first, const char *, const char *, const char *)
{
    const auto *refusal = static_cast<const Refusal *>(data);
    if (action != refusal->action)
        return SQLITE_OK;
    // An empty table name refuses the action on every table.
    if (!refusal->table.isEmpty() && QString::fromUtf8(first).compare(refusal->table, Qt::CaseInsensitive) != 0)
        return SQLITE_OK;
    return SQLITE_DENY;
}

QStringList nextViewNames(const QTime &now, int seconds)
{
    const QString probe = newAnalysisViewName(now);
    // A name is TempView (8), the clock (6), the process (16) and the counter (10), so the parts
    // start at 8, 14 and 30. Making the probe uses up a count: if it ends in 0000000007, the next
    // run takes 0000000008.
    const QString process = probe.mid(14, 16);
    const QString next = QStringLiteral("%1").arg(probe.mid(30).toLongLong() + 1, 10, 10, QLatin1Char('0'));
    QStringList names;
    for (int second = 0; second < seconds; ++second)
        names << QStringLiteral("TempView") + now.addSecs(second).toString(QStringLiteral("hhmmss")) + process + next;
    return names;
}

void addConnectionLostRows()
{
    using testsupport::Engine;
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("duringQuery");
    for (const Engine engine : {Engine::PostgreSql, Engine::PostgreSqlReplica, Engine::PostgreSqlReader})
        QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": between queries")))
            << int(engine) << false;
    for (const Engine engine : {Engine::PostgreSql, Engine::PostgreSqlReader})
        QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": during the query")))
            << int(engine) << true;
}
