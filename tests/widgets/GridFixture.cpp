/*
 * Keeps a single table, items, in a temporary SQLite file and hands out queries over it. Rows are
 * written through a short-lived direct Qt connection, while the query reads them through the alias
 * that m_database is connected to. Each load destroys the previous query, so a pointer from an
 * earlier load must not be used again.
 */
#include "GridFixture.h"

#include "support/TestFixtures.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString FixtureConnection = QStringLiteral("gridFixture");

} // namespace

GridFixture::GridFixture()
{
    m_file = m_dir.filePath(QStringLiteral("grid.db"));
    {
        // The inner block ends the life of every handle on the connection before removeDatabase(),
        // which Qt requires; otherwise it warns that the connection is still in use.
        QSqlDatabase db = testsupport::openSqliteFixture(FixtureConnection, m_file);
        QSqlQuery(db).exec(QStringLiteral("create table items (incode varchar(13), grp varchar(4), qty varchar(40), "
                                          "iamt varchar(40), cha double precision)"));
    }
    QSqlDatabase::removeDatabase(FixtureConnection);
    // unixODBC keeps what it read of odbc.ini for the process, so every fixture brings an
    // alias of its own.
    static int serial = 0;
    m_alias = QStringLiteral("GridTest%1").arg(++serial);
    m_database = testsupport::connectDatabase(m_dir.path(), m_alias, m_file);
}

GridFixture::~GridFixture()
{
    // The query goes before the database it reads through. m_dir is declared first and so
    // destroyed last, which removes the file after both are gone.
    m_query.reset();
    m_database.reset();
}

// Returns the query closed with its fields already declared, so a test can set display formats
// before Open(). The fixture keeps ownership. qty and iamt are text columns read as BCD, while cha
// goes through a double.
TQuery *GridFixture::makeQuery()
{
    m_query = std::make_unique<TQuery>();
    TQuery *q = m_query.get();
    q->setDatabaseName(m_alias);
    q->addField(QStringLiteral("qincode"), QStringLiteral("incode"), TFieldType::FixedChar, 13);
    q->addField(QStringLiteral("qgrp"), QStringLiteral("grp"), TFieldType::FixedChar, 4);
    q->addField(QStringLiteral("qqty"), QStringLiteral("qty"), TFieldType::BCD, 32);
    q->addField(QStringLiteral("qiamt"), QStringLiteral("iamt"), TFieldType::BCD, 32);
    q->addField(QStringLiteral("qcha"), QStringLiteral("cha"), TFieldType::Float);
    q->SQL() << QStringLiteral("select incode, grp, qty, iamt, cha from items order by incode");
    return q;
}

TQuery *GridFixture::load(const QString &rows)
{
    // The old query goes first, so that none is open on the table while its rows are replaced.
    m_query.reset();
    {
        QSqlDatabase db = testsupport::openSqliteFixture(FixtureConnection, m_file);
        QSqlQuery query(db);
        query.exec(QStringLiteral("delete from items"));
        db.transaction();
        // Empty parts are skipped, so an empty string leaves the table without rows and a trailing
        // semicolon adds none.
        for (const QString &row : rows.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList parts = row.split(QLatin1Char(','));
            query.prepare(QStringLiteral("insert into items values (?, ?, ?, ?, ?)"));
            for (int i = 0; i < 5; ++i) {
                const QString part = parts.value(i).trimmed();
                // Decimals are kept as text, so that the file holds exactly what the row says.
                query.addBindValue(part == u"null" ? QVariant() : QVariant(part));
            }
            query.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(FixtureConnection);
    return makeQuery();
}

// Every value follows from the zero-based i: row 108 is N000108, B, 3, 108.08 and 2.0. Six padded
// digits make text order equal numeric order, so N000250 stands at row index 250.
TQuery *GridFixture::loadGenerated(int count)
{
    m_query.reset();
    {
        QSqlDatabase db = testsupport::openSqliteFixture(FixtureConnection, m_file);
        QSqlQuery query(db);
        query.exec(QStringLiteral("delete from items"));
        db.transaction();
        // Prepared once for all rows; after each exec() the positional binding starts again at the
        // first placeholder.
        query.prepare(QStringLiteral("insert into items values (?, ?, ?, ?, ?)"));
        for (int i = 0; i < count; ++i) {
            query.addBindValue(QStringLiteral("N%1").arg(i, 6, 10, QLatin1Char('0')));
            query.addBindValue(i % 2 ? QStringLiteral("A") : QStringLiteral("B"));
            query.addBindValue(QString::number(i % 7));
            query.addBindValue(QStringLiteral("%1.%2").arg(i % 1000).arg(i % 100, 2, 10, QLatin1Char('0')));
            query.addBindValue(double(i % 50) / 4);
            query.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(FixtureConnection);
    return makeQuery();
}
