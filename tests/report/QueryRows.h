#pragma once
// The query fixture's expected rows and the engine hooks that the tests of the run and of
// the window's query share.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>

class TQuery;
struct sqlite3;

// "incode qty1 iamt1 ramt1 qty2 iamt2 ramt2 qty3 iamt3 ramt3" of the March receipts.
inline const QString G001 = QStringLiteral("G001 17 150 220 0 0 0 17 150 220");
inline const QString G002 = QStringLiteral("G002 4 3 9 0 0 0 4 3 9");
inline const QString G003 = QStringLiteral("G003 4 8 12 0 0 0 4 8 12");
inline const QString G004 = QStringLiteral("G004 1 1 2 0 0 0 1 1 2");
inline const QString G005 = QStringLiteral("G005 2 20.5 30.25 0 0 0 2 20.5 30.25");
inline const QString Hostile = QStringLiteral("H'\"\\;-- 1 1.1 2.2 0 0 0 1 1.1 2.2"); // QueryFixture::HostileGoods
inline const QString NoRows = QStringLiteral("没有满足条件的记录");

// "查询完成,共:<count>记录".
QString found(int count);

// The result's rows in the form above; none while it is closed.
QStringList rowsOf(const TQuery &result);

sqlite3 *sqliteHandle(const QSqlDatabase &db);

// Refuses one kind of action on the plug-in connection, the way a server refuses a right.
struct Refusal {
    int action = 0;
    QString table; // for reads: only this table
};
// An SQLite authorizer that carries out a Refusal given as its data.
int refuse(void *data, int action, const char *first, const char *, const char *, const char *);

// The names the next query of this process takes if it starts in the second of now or in
// one of the seconds after: after "TempView" and hhnnss the process's 16 digits stay and the
// counter of its queries goes up by one.
QStringList nextViewNames(const QTime &now, int seconds);

// The rows of a test of the plug-in connection ended by the server, columns "engine" and
// "duringQuery": between two queries on every PostgreSQL target, and during a query that
// waits for a table another session holds locked (not on a replica, which takes no locks of
// its own).
void addConnectionLostRows();
