/*
 * Reads the Important table into the shared SysParams object and checks how each value is
 * normalised, what an empty table or a missing column leaves behind, and that a later read picks
 * up changes. Each reading test creates its own table through useDatabase and then calls
 * ReadSystemParameters. Since SysParams is global, init puts it back to defaults, and some tests
 * plant old values in it to see whether they are replaced. The display format check needs no
 * table.
 */
#include "common/SystemParameters.h"
#include "db/TDatabase.h"
#include "app/PluginContext.h"
#include "support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One test removes the text of the Nprecision column from this list, with its leading space and
// comma, so that spelling has to stay in step with the test.
const char *const AllColumns =
    "shopno varchar(10), p1 varchar(20), p2 integer, SPFlag varchar(5), PLFlag varchar(5), DHFlag varchar(5),"
    " LogSaveMonth integer, ShopMode varchar(5), DJNum integer, CheckBarCode varchar(5), IsLxKc varchar(5),"
    " PrintRpt integer, PrtRptMode integer, Iprecision integer, Rprecision integer, Mprecision integer,"
    " Nprecision integer, SysType varchar(5), p3 varchar(10)";

} // namespace

// On each engine: the row as the engine returns it, normalised alike.
class TestSystemParameters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { testsupport::engineGlobalData(); }
    void init();
    void cleanup();
    void readsAndNormalisesTheRow_data();
    void readsAndNormalisesTheRow();
    void emptyTableReadsEmptyAndZero();
    void missingColumnStopsTheReadThere();
    void changedPrecisionTakesEffectAtTheNextRead();
    void displayFormats_data();
    void displayFormats();

private:
    // A database holding one Important table made by the given statements.
    void useDatabase(const QStringList &statements);
    QTemporaryDir m_dir;
    RecordingApplication m_application;
    // Outlives useDatabase so that a test can change the table after the plug-in has connected.
    std::unique_ptr<testsupport::EngineDatabase> m_fixture;
    std::unique_ptr<TDatabase> m_database;
    int m_serial = 0;
};

void TestSystemParameters::init()
{
    TERVALO_SKIP_ENGINE_WITHOUT_SERVER();
    // Values read by the previous test would otherwise survive and could hide a field that was not
    // read.
    SysParams() = SystemParameters();
    m_application.boxes.clear();
    setApplication(&m_application);
}

void TestSystemParameters::cleanup()
{
    // Taken down in the reverse order of creation: the plug-in's reference, its connection, then
    // the fixture beneath it.
    setPluginDatabaseForTests(nullptr);
    m_database.reset();
    m_fixture.reset();
    setApplication(nullptr);
}

void TestSystemParameters::useDatabase(const QStringList &statements)
{
    // The serial gives each data row its own database, though the directory is shared.
    const QString alias = QStringLiteral("SysParams%1").arg(++m_serial);
    m_fixture = std::make_unique<testsupport::EngineDatabase>(testsupport::currentEngine(), m_dir.path(), alias);
    m_fixture->exec(statements);
    m_database = testsupport::connectPluginDatabase(*m_fixture, alias);
}

void TestSystemParameters::readsAndNormalisesTheRow_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("spFlag");
    QTest::addColumn<QString>("isLxKc");
    QTest::addColumn<QString>("sysType");
    QTest::addColumn<int>("mprecision");
    // values: SPFlag, IsLxKc, SysType, Mprecision
    QTest::newRow("lower-case y") << "'y','x','1',2" << "Y" << "x" << "1" << 2;
    // Texts are cut to their first character, but only SPFlag is turned to upper case: yes becomes
    // Y and Ab becomes A, while the x in the row above stays lower-case.
    QTest::newRow("lower-case word") << "'yes','Ab','2a',3" << "Y" << "A" << "2" << 3;
    // A null reads as an empty text or zero, except that SysType falls back to 0 as a text; the
    // next row shows the same for empty texts.
    QTest::newRow("nulls") << "null,null,null,null" << "" << "" << "0" << 0;
    QTest::newRow("empty texts") << "'','','',0" << "" << "" << "0" << 0;
    // SysType is cut without trimming, so a leading space followed by 5 yields the space and not
    // the digit.
    QTest::newRow("Chinese letter kept") << "'是','',' 5',1" << "是" << "" << " " << 1;
}

void TestSystemParameters::readsAndNormalisesTheRow()
{
    QFETCH(QString, values);
    QFETCH(QString, spFlag);
    QFETCH(QString, isLxKc);
    QFETCH(QString, sysType);
    QFETCH(int, mprecision);
    useDatabase({QStringLiteral("create table Important (%1)").arg(QLatin1String(AllColumns)),
                 QStringLiteral("insert into Important (shopno, SPFlag, IsLxKc, SysType, Mprecision, Nprecision, p2)"
                                " values ('S01', %1, 0, 7)")
                     .arg(values)});
    ReadSystemParameters();
    // On failure the texts of the boxes are printed, as they carry the reason the read gave.
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join('\n')));
    QCOMPARE(SysParams().shopno, QStringLiteral("S01"));
    QCOMPARE(SysParams().SPFlag, spFlag);
    QCOMPARE(SysParams().IsLxKc, isLxKc);
    QCOMPARE(SysParams().SysType, sysType);
    QCOMPARE(SysParams().Mprecision, mprecision);
    QCOMPARE(SysParams().Nprecision, 0);
    QCOMPARE(SysParams().p2, 7);
}

void TestSystemParameters::emptyTableReadsEmptyAndZero()
{
    // Old values that the read must overwrite even though the table has no row.
    SysParams().shopno = QStringLiteral("old");
    SysParams().Mprecision = 4;
    useDatabase({QStringLiteral("create table Important (%1)").arg(QLatin1String(AllColumns))});
    ReadSystemParameters();
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join('\n')));
    QCOMPARE(SysParams().shopno, QString());
    QCOMPARE(SysParams().Mprecision, 0);
    QCOMPARE(SysParams().SysType, QStringLiteral("0"));
}

void TestSystemParameters::missingColumnStopsTheReadThere()
{
    QString columns = QLatin1String(AllColumns);
    columns.remove(QStringLiteral(" Nprecision integer,"));
    // Markers for the fields expected to stay unread; neither 3 nor 9 occurs in the inserted row.
    SysParams().Nprecision = 3;
    SysParams().SysType = QStringLiteral("9");
    useDatabase({QStringLiteral("create table Important (%1)").arg(columns),
                 QStringLiteral("insert into Important (shopno, Mprecision, SysType) values ('S02', 2, '1')")});
    ReadSystemParameters();
    QCOMPARE(m_application.boxes.size(), 1);
    QVERIFY(m_application.boxes[0].text.startsWith(QStringLiteral("系统参数读错误!")));
    // Longer than the fixed prefix, so some detail of the error follows it.
    QVERIFY(m_application.boxes[0].text.size() > QStringLiteral("系统参数读错误!").size());
    QCOMPARE(m_application.boxes[0].flags, 0x10u);
    QCOMPARE(SysParams().shopno, QStringLiteral("S02"));
    // Fields read before the gap keep their new values; there is no rollback to the old ones.
    QCOMPARE(SysParams().Mprecision, 2);
    QCOMPARE(SysParams().Nprecision, 3);
    // The SysType column exists and holds 1, yet the marker survives, which shows that the read
    // ends at the missing column and does not skip over it.
    QCOMPARE(SysParams().SysType, QStringLiteral("9"));
}

void TestSystemParameters::changedPrecisionTakesEffectAtTheNextRead()
{
    useDatabase({QStringLiteral("create table Important (%1)").arg(QLatin1String(AllColumns)),
                 QStringLiteral("insert into Important (Mprecision, Nprecision) values (2, 0)")});
    ReadSystemParameters();
    QCOMPARE(SysParams().Mprecision, 2);
    // The host changes the setting while the plug-in keeps its read-only connection.
    m_fixture->exec({QStringLiteral("update Important set Mprecision = 3, Nprecision = 1")});
    // The same connection must see the new row, so neither the earlier values nor an earlier
    // snapshot may be reused.
    ReadSystemParameters();
    QCOMPARE(SysParams().Mprecision, 3);
    QCOMPARE(SysParams().Nprecision, 1);
}

void TestSystemParameters::displayFormats_data()
{
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("format");
    QTest::newRow("none") << 0 << "0";
    QTest::newRow("two") << 2 << "0.00";
    QTest::newRow("four") << 4 << "0.0000";
    // A zero precision gives no decimal point, but a negative one keeps the point with no digits
    // after it.
    QTest::newRow("negative") << -1 << "0.";
}

void TestSystemParameters::displayFormats()
{
    QFETCH(int, precision);
    QFETCH(QString, format);
    QCOMPARE(DisplayFormatForPrecision(precision), format);
}

QTEST_MAIN(TestSystemParameters)
#include "tst_systemparameters.moc"
