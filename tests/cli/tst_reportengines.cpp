// tervalo-report on one small database made alike on SQLite, the PostgreSQL test server and
// the Transact-SQL one: the same report, the same goods detail, the same grouping and the
// same comparison must give the same bytes on every engine, every figure with its fixed
// decimals, and the margin exactly retail less purchase value. The figures are chosen so
// that a binary floating point shows in the margin (23308.21 - 23086.42), and so that a
// goods' quantities grow from one integer digit in its first line to several in later ones
// (a server that types a computed column by its first value cannot send the later ones).
#include "ReportProcess.h"

#include "db/Decimal.h"
#include "db/SqlDialect.h"
#include "db/TDatabase.h"
#include "contracts/Values.h"
#include "app/Startup.h"
#include "report/ComparisonStatements.h"
#include "report/DetailStatements.h"
#include "report/GroupedStatements.h"
#include "support/TestFixtures.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using testsupport::Engine;

namespace {

const QList<Engine> &engines()
{
    static const QList<Engine> list{Engine::Sqlite, Engine::PostgreSql, Engine::TransactSql};
    return list;
}

QString aliasOf(Engine engine) { return QStringLiteral("Exact") + testsupport::engineName(engine).remove(u' ').remove(u'-'); }

QStringList fixtureStatements(Engine engine)
{
    QStringList statements = testsupport::hostSchema(engine);
    statements << QStringLiteral("insert into Important (p3, Mprecision, Nprecision) values ('22', 2, 0)")
               << QStringLiteral("insert into dept (code, describ, dtype, dclass) values ('01', '食品', 'A', 1)")
               << QStringLiteral("insert into customer values ('S1', '甲')")
               << QStringLiteral("insert into customer values ('S2', '乙')")
               << QStringLiteral("insert into ssort values ('01', '食品类')")
               << QStringLiteral("insert into goods values ('G1', '6901', '苹果', '500g', '个', '01')")
               << QStringLiteral("insert into goods values ('G2', '6902', '梨', '', '袋', '01')")
               << QStringLiteral("insert into sptoxs values ('R0', '2026-03-01 00:00:00', '1', '01', 'S1')")
               << QStringLiteral("insert into sptoxs values ('R1', '2026-03-02 00:00:00', '1', '01', 'S1')")
               << QStringLiteral("insert into sptoxs values ('R2', '2026-03-05 00:00:00', '1', '01', 'S2')")
               << QStringLiteral("insert into spTuiHuo values ('T1', '2026-03-06 00:00:00', '1', '01', 'S1')")
               << QStringLiteral("insert into sptoxsitem values ('R0', 'G1', '6901', '苹果', '500g', '个', 1, 0, 2.5, 3)")
               << QStringLiteral("insert into sptoxsitem values ('R1', 'G1', '6901', '苹果', '500g', '个', 12, 3, "
                                 "23086.42, 23308.21)")
               << QStringLiteral("insert into sptoxsitem values ('R1', 'G2', '6902', '梨', '', '袋', 1.5, 0, 0.1, 0.3)")
               << QStringLiteral("insert into sptoxsitem values ('R2', 'G1', '6901', '苹果', '500g', '个', 25, 0, "
                                 "84618.9, 88247.02)")
               << QStringLiteral("insert into sptoxsitem values ('R2', 'G2', '6902', '梨', '', '袋', 100, null, "
                                 "70303.37, 67447.91)")
               << QStringLiteral("insert into spTuiHuoitem values ('T1', 'G1', '6901', '苹果', '500g', '个', 10, "
                                 "1000.5, 1200.25)")
               << QStringLiteral("insert into spTuiHuoitem values ('T1', 'G2', '6902', '梨', '', '袋', 2, 0.2, 0.1)");
    return statements;
}


QList<QStringList> csvRecords(const QByteArray &bytes)
{
    QList<QStringList> records;
    for (const QString &line : QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        records << line.split(u',');
    return records;
}

} // namespace

class TestReportEngines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sameBytesOnEveryEngine_data();
    void sameBytesOnEveryEngine();
    void ourStatementsTypeTheirFigures();

private:
    ReportRun run(Engine engine, const QStringList &arguments, const QString &format = QStringLiteral("csv"));

    QTemporaryDir m_dir;
    QList<Engine> m_made;
};

void TestReportEngines::initTestCase()
{
    QList<QPair<QString, QStringList>> sources;
    for (Engine engine : engines()) {
        if (!testsupport::engineAvailable(engine))
            continue;
        const testsupport::EngineDatabase database(engine, m_dir.path(), QStringLiteral("tervalo_exact"));
        database.exec(fixtureStatements(engine));
        sources << database.source(aliasOf(engine));
        m_made << engine;
    }
    testsupport::writeOdbcIni(m_dir.path(), sources);
}

ReportRun TestReportEngines::run(Engine engine, const QStringList &arguments, const QString &format)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TERVALO_DB_PASSWORD"), testsupport::serverPassword(engine));
    return runReport(QStringList{"--alias", aliasOf(engine), "--from", "2026-03-01", "--to", "2026-03-31", "--kinds",
                                 "receipts,returns", "--format", format}
                         + arguments,
                     env);
}

void TestReportEngines::sameBytesOnEveryEngine_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The records after the header as they must read; empty: only the same on every engine.
    QTest::addColumn<QStringList>("records");
    QTest::newRow("result") << QStringList{}
                            << QStringList{"G1,6901,苹果,500g,个,41.0000,107707.8200,111558.2300,10.0000,1000.5000,"
                                           "1200.2500,31.0000,106707.3200,110357.9800,3650.6600",
                                           "G2,6902,梨,,袋,101.5000,70303.4700,67448.2100,2.0000,0.2000,0.1000,99.5000,"
                                           "70303.2700,67448.1100,-2855.1600"};
    QTest::newRow("detail") << QStringList{"--detail", "G1"}
                            << QStringList{"进货,R0,2026-03-01 00:00:00,01,食品,S1,甲,1.0000,2.5000,3.0000,"
                                           "0.0000,0.0000,0.0000,1.0000,2.5000,3.0000,0.5000",
                                           "进货,R1,2026-03-02 00:00:00,01,食品,S1,甲,15.0000,23086.4200,23308.2100,"
                                           "0.0000,0.0000,0.0000,15.0000,23086.4200,23308.2100,221.7900",
                                           "进货,R2,2026-03-05 00:00:00,01,食品,S2,乙,25.0000,84618.9000,88247.0200,"
                                           "0.0000,0.0000,0.0000,25.0000,84618.9000,88247.0200,3628.1200",
                                           "退货,T1,2026-03-06 00:00:00,01,食品,S1,甲,0.0000,0.0000,0.0000,10.0000,"
                                           "1000.5000,1200.2500,-10.0000,-1000.5000,-1200.2500,-199.7500"};
    QTest::newRow("grouped by supplier") << QStringList{"--group", "supplier"} << QStringList{};
    QTest::newRow("grouped by category") << QStringList{"--group", "category:1"} << QStringList{};
    QTest::newRow("compared") << QStringList{"--compare", "2026-03-02..2026-03-05"} << QStringList{};
}

void TestReportEngines::sameBytesOnEveryEngine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, records);
    for (Engine engine : engines())
        TERVALO_REQUIRE_ENGINE(engine);
    QByteArray first, firstJson;
    for (Engine engine : m_made) {
        const ReportRun result = run(engine, arguments);
        const QString name = testsupport::engineName(engine);
        QVERIFY2(result.exitCode == 0, qPrintable(name + QStringLiteral(": ") + result.errors));
        const QList<QStringList> lines = csvRecords(result.out);
        QVERIFY2(lines.size() > 1, qPrintable(name + QStringLiteral(": ") + QString::fromUtf8(result.out)));
        if (!records.isEmpty()) {
            QStringList got;
            for (qsizetype r = 1; r < lines.size(); ++r)
                got << lines.at(r).join(u',');
            QCOMPARE(got, records);
        }
        // Every figure with its four decimals (a change in percent with two), and the margin
        // exactly the retail less the purchase value.
        const QStringList header = lines.first();
        const qsizetype retail = header.indexOf(QStringLiteral("合计|售价金额"));
        const qsizetype purchase = header.indexOf(QStringLiteral("合计|进价金额"));
        const qsizetype margin = header.indexOf(QStringLiteral("合计|进销差价"));
        static const QRegularExpression measure(QStringLiteral("^-?[0-9]+\\.[0-9]{4}$"));
        static const QRegularExpression percent(QStringLiteral("^(-?[0-9]+\\.[0-9]{2})?$"));
        for (qsizetype r = 1; r < lines.size(); ++r) {
            const QStringList &cells = lines.at(r);
            for (qsizetype c = 0; c < header.size(); ++c) {
                if (header.at(c).contains(u'|') && !header.at(c).startsWith(u"部门") && !header.at(c).startsWith(u"供应商")) {
                    const bool isPercent = header.at(c).startsWith(u"增减%");
                    QVERIFY2((isPercent ? percent : measure).match(cells.value(c)).hasMatch(),
                             qPrintable(name + QStringLiteral(": ") + header.at(c) + QStringLiteral(" ") + cells.value(c)));
                }
            }
            if (margin >= 0) {
                const Decimal difference = *Decimal::parse(cells.value(retail)) - *Decimal::parse(cells.value(purchase));
                QCOMPARE(*Decimal::parse(cells.value(margin)), difference);
            }
        }
        if (first.isEmpty())
            first = result.out;
        else
            QVERIFY2(result.out == first, qPrintable(name + QStringLiteral(":\n") + QString::fromUtf8(result.out) + QStringLiteral("\nSQLite:\n")
                                                     + QString::fromUtf8(first)));

        // The JSON alike, but for the moment it was made.
        const ReportRun json = run(engine, arguments, QStringLiteral("json"));
        QVERIFY2(json.exitCode == 0, qPrintable(name + QStringLiteral(": ") + json.errors));
        QJsonObject document = QJsonDocument::fromJson(json.out).object();
        QVERIFY(document.contains(QStringLiteral("made")));
        document.remove(QStringLiteral("made"));
        const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Compact);
        if (firstJson.isEmpty())
            firstJson = bytes;
        else
            QVERIFY2(bytes == firstJson, qPrintable(name + QStringLiteral(":\n") + QString::fromUtf8(bytes)
                                                    + QStringLiteral("\nSQLite:\n") + QString::fromUtf8(firstJson)));
    }
}

// The reference server types a computed column by rules of its own (an expression over a
// union of lines came with eight decimals, and could come with too few digits for the values
// it then had to send); every figure of the statements that are ours, not the analysis's
// own, is declared as the host's columns are.
void TestReportEngines::ourStatementsTypeTheirFigures()
{
    TERVALO_REQUIRE_TDS();
    TDatabase database;
    ConnectDatabase(&database, aliasOf(Engine::TransactSql), testsupport::serverPassword(Engine::TransactSql));
    const SqlDialect &dialect = database.dialect();
    AnalysisCriteria criteria;
    criteria.purchases = criteria.returns = true;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0));

    struct Statement {
        QString name;
        QStringList lines;
        QList<QPair<QString, QVariant>> params;
    };
    QList<Statement> statements;
    const DetailStatement detail = buildGoodsDetailStatement(dialect, criteria, QStringLiteral("G1"));
    statements << Statement{QStringLiteral("goods detail"), detail.lines, detail.params};
    for (const DocumentKind kind : {DocumentKind::Receipt, DocumentKind::Return}) {
        const DetailStatement lines = buildDocumentLinesStatement(dialect, kind, kind == DocumentKind::Receipt ? "R2" : "T1");
        statements << Statement{QStringLiteral("document lines"), lines.lines, lines.params};
    }
    const QList<Grouping> groupings{{GroupKind::None, 1}, {GroupKind::Supplier, 1}, {GroupKind::Category, 2},
                                    {GroupKind::Department, 1}};
    for (const Grouping &grouping : groupings) {
        const QString by = QString::number(int(grouping.kind));
        if (grouping.kind != GroupKind::None) {
            for (const Subtotals subtotals : {Subtotals::Left, Subtotals::Included}) {
                const GroupedStatement grouped = buildGroupedStatement(dialect, criteria, grouping, subtotals);
                statements << Statement{QStringLiteral("grouped ") + by, grouped.lines, grouped.params};
            }
        }
        const ComparisonStatement compared =
            buildComparisonStatement(dialect, criteria, QDate(2026, 3, 2), QDate(2026, 3, 5), grouping);
        statements << Statement{QStringLiteral("compared ") + by, compared.lines, compared.params};
    }

    for (const Statement &statement : statements) {
        QSqlQuery query(database.connection());
        query.setForwardOnly(true);
        QVERIFY2(query.prepare(statement.lines.join(u'\n')), qPrintable(statement.name + u' ' + query.lastError().text()));
        for (const auto &[name, value] : statement.params)
            query.bindValue(u':' + name, value);
        QVERIFY2(query.exec(), qPrintable(statement.name + u' ' + query.lastError().text()));
        int rows = 0;
        while (query.next())
            ++rows;
        QVERIFY2(!query.lastError().isValid(), qPrintable(statement.name + u' ' + query.lastError().text()));
        QVERIFY2(rows > 0, qPrintable(statement.name));
        const QSqlRecord record = query.record();
        int figures = 0;
        for (int c = 0; c < record.count(); ++c) {
            const QSqlField field = record.field(c);
            if (!isFloatMetaType(field.metaType().id()))
                continue;
            ++figures;
            QVERIFY2(field.length() == 19 && field.precision() == 4,
                     qPrintable(QStringLiteral("%1: %2 is decimal(%3,%4)")
                                    .arg(statement.name, field.name())
                                    .arg(field.length())
                                    .arg(field.precision())));
        }
        QVERIFY2(figures >= 3, qPrintable(statement.name));
    }
}

QTEST_GUILESS_MAIN(TestReportEngines)
#include "tst_reportengines.moc"
