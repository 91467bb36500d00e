// The statements of the category levels and the supplier look-up as each engine receives
// them: the reference server's texts character for character, blanks included, and what a
// Transact-SQL connection sends of them.
#include "report/AnalysisLevels.h"
#include "report/Lookups.h"
#include "db/SqlDialect.h"
#include "db/StatementParams.h"

#include <QTest>

// Needed for the kind to travel through a QtTest data table as a value of its own type.
Q_DECLARE_METATYPE(SqlDialect::Kind)

class TestLookupStatements : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts_data();
    void texts();
};

void TestLookupStatements::texts_data()
{
    // A statement is checked at two stages: text is what the builder returns, sent is what is left
    // after named parameters became question marks and the dialect had its turn.
    QTest::addColumn<SqlDialect::Kind>("kind");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");

    const auto tsql = SqlDialect::Kind::TransactSql;
    // The two stages differ in the quotes: Transact-SQL may read double quotes as marking an
    // identifier, so the text is sent with single ones.
    QTest::newRow("T-SQL: category levels") << tsql << "levels" << "select isnull(p3,\"\") as p3 from important "
                                            << "select isnull(p3,'') as p3 from important ";
    QTest::newRow("T-SQL: categories") << tsql << "categories"
                                       << " Select stype,sdesc,len(stype) as Depth from ssort order by stype "
                                       << " Select stype,sdesc,len(stype) as Depth from ssort order by stype ";
    QTest::newRow("T-SQL: supplier") << tsql << "supplier" << "select custno,custname  from customer where custno=:custno "
                                     << "select custno,custname  from customer where custno=? ";
    for (const auto kind : {SqlDialect::Kind::Sqlite, SqlDialect::Kind::PostgreSql}) {
        const char *name = kind == SqlDialect::Kind::Sqlite ? "SQLite" : "PostgreSQL";
        const QString levels = QStringLiteral("select coalesce(p3,'') as p3 from important ");
        // Transact-SQL's len leaves trailing blanks out of the count, but length in SQLite counts
        // them, so a padded code has to be trimmed first to give the same Depth.
        const QString categories = QStringLiteral(" Select stype,sdesc,length(rtrim(stype)) as Depth from ssort order by stype ");
        QTest::newRow(qPrintable(QStringLiteral("%1: category levels").arg(QLatin1String(name))))
            << kind << "levels" << levels << levels;
        QTest::newRow(qPrintable(QStringLiteral("%1: categories").arg(QLatin1String(name))))
            << kind << "categories" << categories << categories;
        QTest::newRow(qPrintable(QStringLiteral("%1: supplier").arg(QLatin1String(name))))
            << kind << "supplier" << "select custno,custname  from customer where custno=:custno "
            << "select custno,custname  from customer where custno=? ";
    }
}

void TestLookupStatements::texts()
{
    QFETCH(SqlDialect::Kind, kind);
    QFETCH(QString, statement);
    QFETCH(QString, text);
    QFETCH(QString, sent);
    const auto dialect = SqlDialect::create(kind);
    // A name other than the first two falls through to the supplier statement, so a misspelt one
    // in the table would be compared with the wrong text. The supplier builder takes no dialect,
    // as its text is the same for all three.
    const QString built = statement == u"levels"       ? categoryLevelsStatement(*dialect)
                          : statement == u"categories" ? categoryListStatement(*dialect)
                                                       : supplierLookupStatement();
    QCOMPARE(built, text);
    // The parameters are replaced first, so the dialect sees "custno=? " and no longer ":custno".
    // The blank at the end has to survive both steps.
    QCOMPARE(dialect->sentText(toPositional(built).text), sent);
}

// The statements are only built and compared, with no connection and no window, so a core
// application is enough.
QTEST_GUILESS_MAIN(TestLookupStatements)
#include "tst_lookupstatements.moc"
