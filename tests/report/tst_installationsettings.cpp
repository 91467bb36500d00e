// What the installation keeps in its own tables, read on a connection named by the caller and
// with no plug-in around (this test does not link it): the system parameters, the category
// levels and the stored colours, and the failure of a read raised rather than shown.
#include "db/DatabaseConnect.h"
#include "db/EDatabaseError.h"
#include "db/TDatabase.h"
#include "report/AnalysisLevels.h"
#include "report/InstallationSettings.h"
#include "support/TestFixtures.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestInstallationSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { testsupport::engineGlobalData(); }
    void init();
    void cleanup();
    void readsOnTheNamedConnection();
    void failedReadRaisesAndKeepsWhatWasRead();

private:
    // A database made by the statements, connected under an alias of its own.
    QString useDatabase(const QStringList &statements);

    QTemporaryDir m_dir;
    std::unique_ptr<testsupport::EngineDatabase> m_fixture;
    std::unique_ptr<TDatabase> m_database;
    int m_serial = 0;
};

void TestInstallationSettings::init() { TERVALO_SKIP_ENGINE_WITHOUT_SERVER(); }

void TestInstallationSettings::cleanup()
{
    m_database.reset();
    m_fixture.reset();
}

QString TestInstallationSettings::useDatabase(const QStringList &statements)
{
    const QString alias = QStringLiteral("Installation%1").arg(++m_serial);
    m_fixture = std::make_unique<testsupport::EngineDatabase>(testsupport::currentEngine(), m_dir.path(), alias);
    m_fixture->exec(statements);
    testsupport::writeOdbcIni(m_fixture->folder(), {m_fixture->source(alias)});
    m_database = std::make_unique<TDatabase>();
    ConnectDatabase(m_database.get(), alias, testsupport::serverPassword(m_fixture->engine()));
    return m_database->DatabaseName;
}

void TestInstallationSettings::readsOnTheNamedConnection()
{
    const QString name = useDatabase(
        {QStringLiteral("create table Important (shopno varchar(10), p1 varchar(20), p2 integer, SPFlag varchar(5),"
                        " PLFlag varchar(5), DHFlag varchar(5), LogSaveMonth integer, ShopMode varchar(5),"
                        " DJNum integer, CheckBarCode varchar(5), IsLxKc varchar(5), PrintRpt integer,"
                        " PrtRptMode integer, Iprecision integer, Rprecision integer, Mprecision integer,"
                        " Nprecision integer, SysType varchar(5), p3 varchar(10))"),
         QStringLiteral("insert into Important (shopno, SPFlag, Mprecision, Nprecision, p3) values ('S01', 'y', 3, 1, '231')"),
         QStringLiteral("create table syscolor (tsender varchar(30) not null, tColor integer)"),
         QStringLiteral("insert into syscolor values ('TDBGridEh', 255)"),
         QStringLiteral("insert into syscolor values ('TTreeView', null)")});
    SystemParameters parameters;
    readSystemParameters(name, parameters);
    QCOMPARE(parameters.shopno, QStringLiteral("S01"));
    QCOMPARE(parameters.SPFlag, QStringLiteral("Y"));
    QCOMPARE(parameters.Mprecision, 3);
    QCOMPARE(DisplayFormatForPrecision(parameters.Nprecision), QStringLiteral("0.0"));
    QCOMPARE(readCategoryLevelSetting(name).trimmed(), QStringLiteral("231"));
    QCOMPARE(categoryCodeLengths(name), (QList<int>{2, 5, 6}));
    // A NULL and a kind without a row both read as the default grid colour.
    const std::array<qint64, StoredColourKinds> colours = readStoredColours(name);
    QCOMPARE(colours[size_t(StoredColourKind::Grid)], qint64(DefaultGridColour));
    QCOMPARE(colours[size_t(StoredColourKind::GridEh)], qint64(255));
    QCOMPARE(colours[size_t(StoredColourKind::Tree)], qint64(DefaultGridColour));
    QCOMPARE(colours[size_t(StoredColourKind::List)], qint64(DefaultGridColour));
}

void TestInstallationSettings::failedReadRaisesAndKeepsWhatWasRead()
{
    // No Nprecision: the values before it are read, the later ones stay as they were.
    const QString name = useDatabase(
        {QStringLiteral("create table Important (shopno varchar(10), p1 varchar(20), p2 integer, SPFlag varchar(5),"
                        " PLFlag varchar(5), DHFlag varchar(5), LogSaveMonth integer, ShopMode varchar(5),"
                        " DJNum integer, CheckBarCode varchar(5), IsLxKc varchar(5), PrintRpt integer,"
                        " PrtRptMode integer, Iprecision integer, Rprecision integer, Mprecision integer,"
                        " SysType varchar(5))"),
         QStringLiteral("insert into Important (shopno, Mprecision, SysType) values ('S02', 2, '1')")});
    SystemParameters parameters;
    parameters.Nprecision = 3;
    parameters.SysType = QStringLiteral("9");
    QVERIFY_THROWS_EXCEPTION(std::exception, readSystemParameters(name, parameters));
    QCOMPARE(parameters.shopno, QStringLiteral("S02"));
    QCOMPARE(parameters.Mprecision, 2);
    QCOMPARE(parameters.Nprecision, 3);
    QCOMPARE(parameters.SysType, QStringLiteral("9"));
    // A name no connection is registered under fails as a statement does, without a box.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, readStoredColours(QStringLiteral("NoSuchConnection")));
}

QTEST_GUILESS_MAIN(TestInstallationSettings)
#include "tst_installationsettings.moc"
