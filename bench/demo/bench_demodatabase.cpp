// How fast the demo generator fills a database, against the bare engine taking the same
// number of document lines one prepared single-row insert at a time in one transaction.
//   bench_demodatabase [LINES]   (PostgreSQL too when TERVALO_PGHOST and TERVALO_PGPORT are set)
#include "host/DemoDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <exception>

namespace {

// Returns the seconds taken by the baseline. The table has no key and no index, so the figure is
// close to the engine's plain insert cost.
double singleRowInserts(QSqlDatabase &db, int lines)
{
    QSqlQuery(db).exec(QStringLiteral("create table bare_lines (orderno varchar(16), incode varchar(13), barcode "
                                      "varchar(30), fname varchar(30), specs varchar(12), unit varchar(6), qty "
                                      "numeric(19,4), giftqty numeric(19,4), iamt numeric(19,4), ramt numeric(19,4))"));
    // Started after the table exists, so that creating it does not count.
    QElapsedTimer timer;
    timer.start();
    // Without this each insert would commit by itself, and the time would mostly be that of the
    // commits.
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("insert into bare_lines values (?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < lines; ++i) {
        // Ten lines share an order number: i = 0 to 9 give JH20261218000000, i = 10 begins
        // JH20261218000001. Six digits fill the varchar(16) exactly, which holds for i below
        // 10,000,000.
        insert.bindValue(0, QStringLiteral("JH20261218%1").arg(i / 10, 6, 10, QLatin1Char('0')));
        // The codes run from 100001 to 100300 and then repeat: i = 300 gives 100001 again.
        insert.bindValue(1, QString::number(100001 + i % 300));
        insert.bindValue(2, QStringLiteral("6920000000043"));
        insert.bindValue(3, QStringLiteral("金禾原味夹心饼干"));
        insert.bindValue(4, QStringLiteral("200g"));
        insert.bindValue(5, QStringLiteral("袋"));
        insert.bindValue(6, QStringLiteral("12"));
        insert.bindValue(7, QStringLiteral("0"));
        insert.bindValue(8, QStringLiteral("31.44"));
        insert.bindValue(9, QStringLiteral("40.80"));
        if (!insert.exec()) {
            std::fprintf(stderr, "baseline: %s\n", qPrintable(insert.lastError().text()));
            break;
        }
    }
    // Inside the timed span, since the rows are only kept once the commit is done.
    db.commit();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Fills two separate databases in turn, so neither run meets the other's tables. A ratio above 1
// means the generator is slower: 6 s against a baseline of 4 s prints 1.50.
void measure(const char *engine, QSqlDatabase &generated, QSqlDatabase &bare, int lines)
{
    DemoSize size;
    size.documentLines = lines;
    QElapsedTimer timer;
    timer.start();
    DemoSummary summary;
    try {
        summary = generateDemoDatabase(generated, size, QDate::currentDate());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", engine, error.what());
        return;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double baseline = singleRowInserts(bare, lines);
    std::printf("%-10s %9d lines  generator %7.2f s (%8.0f lines/s)  bare single-row inserts %7.2f s  ratio %.2f\n",
                engine, summary.receiptLines + summary.returnLines, seconds, lines / seconds, baseline,
                seconds / baseline);
}

// Only registers and sets up the connection; the caller opens it, and has to let go of every
// handle before removing it by name.
QSqlDatabase postgres(const QString &connection, const QString &database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setHostName(qEnvironmentVariable("TERVALO_PGHOST"));
    db.setPort(qEnvironmentVariable("TERVALO_PGPORT").toInt());
    db.setUserName(qEnvironmentVariable("TERVALO_PGUSER", QStringLiteral("postgres")));
    db.setDatabaseName(database);
    return db;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;

    QTemporaryDir dir;
    {
        QSqlDatabase generated = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("generated"));
        generated.setDatabaseName(dir.filePath(QStringLiteral("generated.db")));
        QSqlDatabase bare = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        bare.setDatabaseName(dir.filePath(QStringLiteral("bare.db")));
        if (generated.open() && bare.open())
            measure("SQLite", generated, bare, lines);
    }

    if (qEnvironmentVariableIsSet("TERVALO_PGHOST") && qEnvironmentVariableIsSet("TERVALO_PGPORT")) {
        // A fresh suffix for each run keeps it clear of databases that other runs have made. It is
        // lower-case hex, so the names can stand unquoted in the statements below.
        const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString names[] = {QStringLiteral("bench_generated_") + suffix, QStringLiteral("bench_bare_") + suffix};
        {
            // Creating and dropping need a session outside the two databases, as PostgreSQL does
            // not drop the one a session is connected to.
            QSqlDatabase admin = postgres(QStringLiteral("admin"), QStringLiteral("postgres"));
            if (!admin.open()) {
                std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(admin.lastError().text()));
                return 1;
            }
            for (const QString &name : names)
                QSqlQuery(admin).exec(QStringLiteral("create database ") + name);
            {
                QSqlDatabase generated = postgres(QStringLiteral("pg_generated"), names[0]);
                QSqlDatabase bare = postgres(QStringLiteral("pg_bare"), names[1]);
                if (generated.open() && bare.open())
                    measure("PostgreSQL", generated, bare, lines);
                // The order matters from here: close the sessions, let the handles go out of
                // scope, remove the connections, then drop. PostgreSQL refuses to drop a database
                // still in use, and Qt warns when a connection is removed while a handle to it
                // lives.
                generated.close();
                bare.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("pg_generated"));
            QSqlDatabase::removeDatabase(QStringLiteral("pg_bare"));
            for (const QString &name : names)
                QSqlQuery(admin).exec(QStringLiteral("drop database ") + name);
        }
    }
    return 0;
}
