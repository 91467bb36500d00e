// The plug-in as a host sees it: the built libTervalo.so loaded by a separate test host.
#include "support/TestFixtures.h"

#include <QFile>
#include <QMultiMap>
#include <QRegularExpression>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one run of the test host left behind: the key=value lines it printed, the raw text for
// failure messages and searches, and its exit code.
struct HostRun {
    // A multimap, so a key printed more than once keeps all its values. Looking up an absent key
    // gives an empty string, which is why tests for something that must not appear ask contains
    // instead.
    QMultiMap<QString, QString> values;
    QString output;
    // Stays -1 until runHost fills it in, so an unfilled result cannot pass for success.
    int exitCode = -1;
    QString value(const QString &key) const { return values.value(key); }
};

// Two receipts and a return of March; R2 is void.
const QString Documents = QStringLiteral(
    "insert into customer values ('001', '供应商一');"
    "insert into goods values ('G001', '6901', '苹果', '500g', '袋', '01');"
    "insert into sptoxs values ('R1', '2026-03-02 00:00:00', '1', '01', '001');"
    "insert into sptoxs values ('R2', '2026-03-03 00:00:00', '0', '01', '001');"
    "insert into sptoxsitem values ('R1', 'G001', '6901', '苹果', '500g', '袋', 10, 2, 100.5, 150.25);"
    "insert into sptoxsitem values ('R2', 'G001', '6901', '苹果', '500g', '袋', 5, 0, 50, 70);"
    "insert into spTuiHuo values ('T1', '2026-03-08 00:00:00', '1', '01', '001');"
    "insert into spTuiHuoitem values ('T1', 'G001', '6901', '苹果', '500g', '袋', 2, 20.1, 30)");

} // namespace

// Runs the library inside a separate process, so loading, unloading and crashes do not touch the
// test itself. initTestCase prepares the databases and a single ODBC configuration, runHost starts
// the host with a scenario and parses what it prints, and the tests compare those values. Only the
// export check reads the library file directly.
class TestPlugin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void exportsOnlyTheTwoEntryPoints();
    void opensTheWindowInTheFrame();
    void blockFieldsAreTrimmed_data();
    void blockFieldsAreTrimmed();
    void existingBlockKeepsTheHostValue();
    void missingBlockIsCreatedAndTheConnectionFails();
    void startUpErrors_data();
    void startUpErrors();
    void reservedChangesNothing();
    void setOldApplicationBeforeAnyCall();
    void noFrameRaisesAndReleasesTheReference();
    void twoWindowsAreIndependent();
    void closeGuardInTheBusyState();
    void detailOfARowAndItsDocument_data();
    void detailOfARowAndItsDocument();
    void serverSourceConnectsWithItsPassword_data();
    void serverSourceConnectsWithItsPassword();
    void wrongPasswordNeverShows_data();
    void wrongPasswordNeverShows();

private:
    HostRun runHost(const QStringList &arguments);
    QTemporaryDir m_dir;
    QString m_sqliteFile;
    // Path handed to each host process through ODBCINI, so that the run sees the sources made
    // here.
    QString m_odbcIni;
};

void TestPlugin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sqliteFile = m_dir.filePath(QStringLiteral("host.db"));
    {
        // The handle is confined to this block so that it is gone when removeDatabase is called.
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("fixture"), m_sqliteFile);
        testsupport::createHostSchema(db);
        testsupport::execScript(db, QStringLiteral(
            "insert into Important (shopno, Mprecision, Nprecision, p3) values ('S01', 2, 0, '222');"
            "insert into dept values ('01', '生鲜部', 'A', 1);"
            "insert into dept values ('0101', '蔬菜组', 'A', 2)"));
        testsupport::execScript(db, Documents);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    // The SysDB source deliberately names a file that is never created, and startUpErrors relies
    // on it to test a source that exists while its database does not.
    QList<QPair<QString, QStringList>> sources{testsupport::sqliteSource(QStringLiteral("Tvo"), m_sqliteFile),
                                               testsupport::sqliteSource(QStringLiteral("SysDB"),
                                                                         m_dir.filePath(QStringLiteral("none.db")))};
    // The server source is added only if a server is available. Tests that use its alias check for
    // the server themselves.
    if (testsupport::postgresAvailable()) {
        const QString database = testsupport::createPostgresDatabase(QStringLiteral("tst_plugin"));
        QSqlDatabase db = testsupport::openPostgresFixture(QStringLiteral("pgfixture"), database);
        testsupport::createHostSchema(db);
        testsupport::execScript(db, QStringLiteral(
            "insert into Important (shopno, Mprecision, Nprecision) values ('P01', 2, 0);"
            "insert into dept values ('01', '生鲜部', 'A', 1)"));
        testsupport::execScript(db, Documents);
        // A role of its own: the host block holds at most ten bytes of password.
        bool roleExists = false;
        {
            // The query has its own scope, so its result is released before the connection is used
            // further and closed.
            QSqlQuery role(db);
            QVERIFY(role.exec(QStringLiteral("select 1 from pg_roles where rolname = 'tvpw'")));
            roleExists = role.next();
        }
        // Roles belong to the whole server and outlive a test database, so on a second run the
        // role is already there and creating it again would fail.
        if (!roleExists)
            testsupport::execScript(db, QStringLiteral("create role tvpw login password 'Pw-2026x'"));
        // This grant covers just the tables that exist when it runs, so it has to follow the
        // creation of the schema.
        testsupport::execScript(db, QStringLiteral("grant select on all tables in schema public to tvpw"));
        db.close();
        QSqlDatabase::removeDatabase(QStringLiteral("pgfixture"));
        auto source = testsupport::postgresSource(QStringLiteral("TvoPg"), database);
        // A source is a name with a list of setting lines. The anchored pattern replaces the line
        // that starts with Username=, so the host logs in as the restricted role and not as the
        // fixture's user.
        source.second.replaceInStrings(QRegularExpression(QStringLiteral("^Username=.*")), QStringLiteral("Username=tvpw"));
        sources << source;
    }
    if (testsupport::tdsAvailable()) {
        const QString database = testsupport::createTdsDatabase(QStringLiteral("tst_plugin"));
        {
            QSqlDatabase db = testsupport::openTdsFixture(QStringLiteral("tdsfixture"), database);
            // The schema comes as a list for this engine, and its statements are executed one at a
            // time before the rows are inserted.
            for (const QString &statement : testsupport::hostSchema(testsupport::Engine::TransactSql))
                testsupport::execScript(db, statement);
            testsupport::execScript(db, QStringLiteral(
                "insert into Important (shopno, Mprecision, Nprecision) values ('T01', 2, 0);"
                "insert into dept values ('01', '生鲜部', 'A', 1)"));
            testsupport::execScript(db, Documents);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tdsfixture"));
        sources << testsupport::tdsSource(QStringLiteral("TvoTds"), database);
    }
    // Written once all sources are known, since the host runs share this one file.
    testsupport::writeOdbcIni(m_dir.path(), sources);
    m_odbcIni = m_dir.filePath(QStringLiteral("odbc.ini"));
}

// Runs the host to its end with the given arguments and turns its output into values. It checks
// nothing itself, so a failed start or a timeout shows up in the tests as missing values.
HostRun TestPlugin::runHost(const QStringList &arguments)
{
    QProcess process;
    // Starts from the full system environment, because setting a process environment replaces the
    // inherited one, and then adds the two variables the host needs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ODBCINI"), m_odbcIni);
    // The offscreen platform lets the windows open on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // Error output is merged in, so the password checks cover warnings as well as ordinary lines,
    // and a failing test can print everything at once.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/tervalo_test_host"), arguments);
    HostRun run;
    // A host that hangs, for example in an unexpected modal dialog, is killed after 60 seconds
    // instead of blocking the test run.
    if (!process.waitForFinished(60000))
        process.kill();
    run.output = QString::fromUtf8(process.readAll());
    run.exitCode = process.exitCode();
    for (const QString &line : run.output.split(QLatin1Char('\n'))) {
        // Only the first equals sign divides the line, so a=b=c gives the key a and the value b=c.
        // Lines without one, or with nothing before it, are skipped but remain in output.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            run.values.insert(line.left(equals), line.mid(equals + 1));
    }
    return run;
}

void TestPlugin::exportsOnlyTheTwoEntryPoints()
{
    QProcess nm;
    // Lists the dynamic symbols the library defines itself. The symbols it merely imports are left
    // out, since they say nothing about what it exposes.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/libTervalo.so")});
    QVERIFY(nm.waitForFinished());
    QStringList symbols;
    // The name is the last word of an nm line, after the address and the type letter.
    for (const QString &line : QString::fromLatin1(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        symbols << line.section(QLatin1Char(' '), -1);
    // Sorting makes the comparison independent of the order nm prints. The whole list is compared,
    // so one additional exported symbol is enough to fail.
    symbols.sort();
    QCOMPARE(symbols, (QStringList{QStringLiteral("CallFormJhThFX"), QStringLiteral("SetOldApplication")}));
}

// The reference case for the other scenarios: a valid alias, no password, and a block the host has
// prepared.
void TestPlugin::opensTheWindowInTheFrame()
{
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                                 QStringLiteral("Tvo")});
    // Checked first and with the host's output as the message, so that a failed start shows its
    // cause instead of a row of empty values.
    QVERIFY2(run.value("window") == "1", qPrintable(run.output));
    QCOMPARE(run.value("caption"), QStringLiteral("商品实收货查询"));
    QCOMPARE(run.value("objectName"), QStringLiteral("frmJhThSpFX"));
    QCOMPARE(run.value("inSubWindow"), QStringLiteral("1"));
    QCOMPARE(run.value("maximized"), QStringLiteral("1"));
    QCOMPARE(run.value("visible"), QStringLiteral("1"));
    QCOMPARE(run.value("tools"), QStringLiteral("TBtnClose,TBtnFilter,TBtnPoint,TBtnPrint,TBtnQuery,TBtnSet"));
    // One open window holds one reference. The tests of failed starts expect 0 here.
    QCOMPARE(run.value("refCount"), QStringLiteral("1"));
    // Datasets reach the database by its alias, never by a name of their own.
    QCOMPARE(run.value("connections"), QStringLiteral("Tvo"));
    QVERIFY2(!run.values.contains("box"), qPrintable(run.output));
    // The block was there before the library, so unloading the library must not take it away.
    QCOMPARE(run.value("blockAfterUnload"), QStringLiteral("1"));
}

void TestPlugin::blockFieldsAreTrimmed_data()
{
    QTest::addColumn<QString>("pad");
    // The two ways a host may fill the unused rest of a fixed-size field. With either kind left in
    // place the alias would not equal the source name Tvo, and no window would open.
    QTest::newRow("spaces") << "space";
    QTest::newRow("zero bytes") << "zero";
}

void TestPlugin::blockFieldsAreTrimmed()
{
    QFETCH(QString, pad);
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                                 QStringLiteral("Tvo"), QStringLiteral("--pad"), pad});
    QVERIFY2(run.value("window") == "1", qPrintable(run.output));
}

void TestPlugin::existingBlockKeepsTheHostValue()
{
    // The host puts 4242 into the block before the library runs and reads it back afterwards. A
    // library that created or reset the block anyway would lose the number.
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                                 QStringLiteral("Tvo"), QStringLiteral("--host-value"), QStringLiteral("4242")});
    QCOMPARE(run.value("hostValue"), QStringLiteral("4242"));
}

void TestPlugin::missingBlockIsCreatedAndTheConnectionFails()
{
    // Neither a block nor an alias is given. The library has to load and create the block itself,
    // with the host value at 0, and then report an error because there is nothing to connect to.
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--no-block")});
    QCOMPARE(run.value("loaded"), QStringLiteral("1"));
    QCOMPARE(run.value("blockExists"), QStringLiteral("1"));
    QCOMPARE(run.value("hostValue"), QStringLiteral("0"));
    QVERIFY2(!run.value("error").isEmpty(), qPrintable(run.output));
    QVERIFY(!run.values.contains("window"));
    // A start that fails must return the reference it took, or the count would stay at 1 with no
    // window to release it.
    QCOMPARE(run.value("refCount"), QStringLiteral("0"));
    // The library made the block, so it goes with the library.
}

void TestPlugin::startUpErrors_data()
{
    QTest::addColumn<QString>("alias");
    // The three rows fail at different points: no name to look up, a name that the configuration
    // lacks, and a known source whose database file is missing.
    QTest::newRow("empty alias") << "";
    QTest::newRow("unknown alias") << "NoSuchAlias";
    QTest::newRow("alias of a missing file") << "SysDB";
}

void TestPlugin::startUpErrors()
{
    QFETCH(QString, alias);
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"), alias});
    QVERIFY2(!run.value("error").isEmpty(), qPrintable(run.output));
    QVERIFY(!run.values.contains("window"));
    QCOMPARE(run.value("refCount"), QStringLiteral("0"));
    // SQLite normally creates a missing file when it opens one, so this check shows that the
    // failed start did not leave an empty database behind.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.db"))));
}

void TestPlugin::reservedChangesNothing()
{
    // The value is an arbitrary negative number. The window has to open maximized just as it does
    // without the option.
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                                 QStringLiteral("Tvo"), QStringLiteral("--reserved"), QStringLiteral("-123456")});
    QCOMPARE(run.value("window"), QStringLiteral("1"));
    QCOMPARE(run.value("maximized"), QStringLiteral("1"));
}

void TestPlugin::setOldApplicationBeforeAnyCall()
{
    // Swaps the usual order, with the application set before the other entry point has been
    // called. The window must still find its way into the host's frame.
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("set-old-first"),
                                 QStringLiteral("--alias"), QStringLiteral("Tvo")});
    QVERIFY2(run.value("window") == "1", qPrintable(run.output));
    QCOMPARE(run.value("inSubWindow"), QStringLiteral("1"));
}

void TestPlugin::noFrameRaisesAndReleasesTheReference()
{
    // There is no frame to put the window in, so the call has to fail with an error. The exit code
    // of 0 shows that the host received that error and carried on to its normal end.
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("no-frame"), QStringLiteral("--alias"),
                                 QStringLiteral("Tvo")});
    QVERIFY2(!run.value("error").isEmpty(), qPrintable(run.output));
    QCOMPARE(run.value("refCount"), QStringLiteral("0"));
    QCOMPARE(run.exitCode, 0);
}

// Both windows live in one loaded library, so state shared between them would show up here:
// closing A must notify A alone and leave B open, and closing B must not notify A a second time.
void TestPlugin::twoWindowsAreIndependent()
{
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("two-windows"),
                                 QStringLiteral("--alias"), QStringLiteral("Tvo")});
    QCOMPARE(run.value("subWindows"), QStringLiteral("2"));
    // notified A, notified B, subwindows left
    QCOMPARE(run.value("afterFirstClosed"), QStringLiteral("1,0,1"));
    QCOMPARE(run.value("afterSecondClosed"), QStringLiteral("1,1,0"));
}

void TestPlugin::closeGuardInTheBusyState()
{
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("close-guard"),
                                 QStringLiteral("--alias"), QStringLiteral("Tvo")});
    // The two pairs are opposites, so the same close request has to be turned down while the
    // window is busy and carried out once it is ready. The refusal is silent, as no box may
    // appear.
    QCOMPARE(run.value("busyClose"), QStringLiteral("0,1"));
    QCOMPARE(run.value("readyClose"), QStringLiteral("1,0"));
    QVERIFY2(!run.values.contains("box"), qPrintable(run.output));
}

void TestPlugin::detailOfARowAndItsDocument_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("password");
    // The SQLite source needs no password. The server rows repeat the scenario with the same
    // documents, so all three engines have to give identical texts and counts.
    QTest::newRow("SQLite") << QStringLiteral("Tvo") << QString();
    QTest::newRow("PostgreSQL") << QStringLiteral("TvoPg") << QStringLiteral("Pw-2026x");
    QTest::newRow("T-SQL") << QStringLiteral("TvoTds") << testsupport::tdsPassword();
}

// The real library in a host frame: a double click on a row opens its detail, one on a line
// of the detail its document; closing the analysis window closes both before the library is
// unloaded, and the host hears of the one window it opened.
void TestPlugin::detailOfARowAndItsDocument()
{
    QFETCH(QString, alias);
    QFETCH(QString, password);
    // The requirement depends on the alias, because the SQLite row has to run on machines without
    // a server.
    if (alias == QLatin1String("TvoPg"))
        TERVALO_REQUIRE_POSTGRES();
    if (alias == QLatin1String("TvoTds"))
        TERVALO_REQUIRE_TDS();
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("detail"), QStringLiteral("--alias"),
                                 alias, QStringLiteral("--password"), password});
    // The documents concern a single article, G001, so the analysis has one row.
    QCOMPARE(run.value("result"), QStringLiteral("查询完成,共:1记录"));
    QCOMPARE(run.value("detail"), QStringLiteral("商品实收明细 G001 苹果"));
    // The detail lists the line of receipt R1 and the line of return T1. R2 also has a line for
    // this article but is void, so the count is 2 and not 3.
    QCOMPARE(run.value("detailStatus"), QStringLiteral("查询完成,共:2记录"));
    QCOMPARE(run.value("document"), QStringLiteral("进货单 R1"));
    // Receipt R1 consists of one line, hence one record in its document window.
    QCOMPARE(run.value("documentStatus"), QStringLiteral("查询完成,共:1记录"));
    // The analysis, its detail and the document are open together at this point. After the close
    // none is left, and the host has been notified once, not three times.
    QCOMPARE(run.value("subWindows"), QStringLiteral("3"));
    QCOMPARE(run.value("afterClose"), QStringLiteral("1,0"));
    QVERIFY2(!run.values.contains("box"), qPrintable(run.output));
    // Unloaded after that, the library left nothing behind that would run.
    QVERIFY(run.values.contains("blockAfterUnload"));
    QCOMPARE(run.exitCode, 0);
}

void TestPlugin::serverSourceConnectsWithItsPassword_data()
{
    QTest::addColumn<testsupport::Engine>("engine");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("password");
    // The account behind this row is the role created in initTestCase, not the fixture's own user,
    // so the connection also proves that the password from the block is the one used.
    QTest::newRow("PostgreSQL") << testsupport::Engine::PostgreSql << "TvoPg" << "Pw-2026x";
    QTest::newRow("T-SQL") << testsupport::Engine::TransactSql << "TvoTds" << testsupport::tdsPassword();
}

void TestPlugin::serverSourceConnectsWithItsPassword()
{
    QFETCH(testsupport::Engine, engine);
    QFETCH(QString, alias);
    QFETCH(QString, password);
    TERVALO_REQUIRE_ENGINE(engine);
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                                 alias, QStringLiteral("--password"), password});
    QVERIFY2(run.value("window") == "1", qPrintable(run.output));
    // A single connection may be listed, under the alias itself. The password must not occur
    // anywhere in the merged output, even though the connection succeeded.
    QCOMPARE(run.value("connections"), alias);
    QVERIFY(!run.output.contains(password));
}

void TestPlugin::wrongPasswordNeverShows_data()
{
    QTest::addColumn<testsupport::Engine>("engine");
    QTest::addColumn<QString>("alias");
    QTest::newRow("PostgreSQL") << testsupport::Engine::PostgreSql << "TvoPg";
    QTest::newRow("T-SQL") << testsupport::Engine::TransactSql << "TvoTds";
}

void TestPlugin::wrongPasswordNeverShows()
{
    QFETCH(testsupport::Engine, engine);
    QFETCH(QString, alias);
    TERVALO_REQUIRE_ENGINE(engine);
    // The wrong password is short enough for the ten bytes of the block's field, so it arrives
    // whole and the search for its full text below is meaningful.
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                                 alias, QStringLiteral("--password"), QStringLiteral("Wr0ngPw77")});
    // An error has to be reported, since its text is the likeliest place for connection details to
    // turn up. Without this check a silent failure would pass the search for the password.
    QVERIFY2(!run.value("error").isEmpty(), qPrintable(run.output));
    QVERIFY(!run.values.contains("window"));
    QVERIFY2(!run.output.contains(QStringLiteral("Wr0ngPw77")), qPrintable(run.output));
}

// Runs the private slots in the order of their declaration, with initTestCase before them, so the
// configuration file exists by the time the first host starts.
QTEST_MAIN(TestPlugin)
#include "tst_plugin.moc"
