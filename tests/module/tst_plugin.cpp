// The plug-in as a host sees it: the built libTervalo.so loaded by a separate test host.
#include "support/TestFixtures.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QMultiMap>
#include <QRegularExpression>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct HostRun {
    QMultiMap<QString, QString> values;
    QString output;
    int exitCode = -1;
    QString value(const QString &key) const { return values.value(key); }
};

constexpr const char *BlockName = "/ZorNewVirual";

// A block as a process leaves it that ended without closing it: nobody holds it.
void plantBlock(const QByteArray &password, const QByteArray &alias, uid_t owner)
{
    shm_unlink(BlockName);
    const int fd = shm_open(BlockName, O_RDWR | O_CREAT | O_EXCL, 0666);
    QVERIFY(fd >= 0);
    QCOMPARE(ftruncate(fd, 488), 0);
    QByteArray bytes(488, '\0');
    bytes.replace(63, password.size(), password);
    bytes.replace(73, alias.size(), alias);
    QCOMPARE(pwrite(fd, bytes.constData(), bytes.size(), 0), ssize_t(bytes.size()));
    QCOMPARE(fchmod(fd, 0666), 0);
    if (owner != geteuid())
        QCOMPARE(fchown(fd, owner, owner), 0);
    ::close(fd);
}

// The block's bytes as they are now; empty when there is none.
QByteArray blockBytes()
{
    const int fd = shm_open(BlockName, O_RDONLY, 0);
    if (fd < 0)
        return {};
    QByteArray bytes(488, '\0');
    const ssize_t read = pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    bytes.truncate(read < 0 ? 0 : read);
    return bytes;
}

bool isBlank(const QByteArray &field)
{
    return std::all_of(field.begin(), field.end(), [](char c) { return uint8_t(c) <= 32; });
}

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

// The grid's first row of a query over March on Documents, receipts and returns.
const QString FirstRow = QStringLiteral("G001|6901|苹果|500g|袋|12|100.50|150.25|2|20.10|30.00|10|80.40|120.25|39.85");

} // namespace

class TestPlugin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void exportsOnlyTheTwoEntryPoints();
    void startUpRunsAfterTheStaticInitialisation();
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
    void readingLoginWithoutReadOnly();
    void serverSourceConnectsWithItsPassword_data();
    void serverSourceConnectsWithItsPassword();
    void wrongPasswordNeverShows_data();
    void wrongPasswordNeverShows();
    void hostsStartedTogetherKeepTheirOwnSources_data();
    void anotherUsersBlockIsRefused_data();
    void anotherUsersBlockIsRefused();
    void leftOverBlockIsClearedAndRemoved_data();
    void leftOverBlockIsClearedAndRemoved();
    void contractHostKeepsItsBlock_data();
    void contractHostKeepsItsBlock();
    void contractHostsWithTheLocksKeepTheirOwnSources();
    void contractHostBesideOurHost();
    void passwordIsBlankedBeforeTheConnectionIsMade();
    void laterWindowConnectsAfterAnOutage();
    void reloadingMeetsNoConnectionOfTheLastLoad();
    void hostsStartedTogetherKeepTheirOwnSources();
    void lostConnectionIsMadeAgain();
    void setOldApplicationDuringAQuery();
    void hostEndsDuringAQuery();

private:
    void startHost(QProcess &process, const QStringList &arguments, const QString &password,
                   const QString &program = QStringLiteral("tervalo_test_host"));
    static HostRun finishHost(QProcess &process);
    HostRun runHost(const QStringList &arguments, const QString &password = QString());
    QTemporaryDir m_dir;
    QString m_sqliteFile;
    QString m_odbcIni;
    QString m_postgresDatabase;
};

void TestPlugin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sqliteFile = m_dir.filePath(QStringLiteral("host.db"));
    {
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
    QList<QPair<QString, QStringList>> sources{testsupport::sqliteSource(QStringLiteral("Tvo"), m_sqliteFile),
                                               testsupport::sqliteSource(QStringLiteral("Tvo2"), m_sqliteFile),
                                               testsupport::sqliteSource(QStringLiteral("Later"), m_dir.filePath(QStringLiteral("later.db"))),
                                               testsupport::sqliteSource(QStringLiteral("SysDB"),
                                                                         m_dir.filePath(QStringLiteral("none.db")))};
    if (testsupport::postgresAvailable()) {
        const QString database = testsupport::createPostgresDatabase(QStringLiteral("tst_plugin"));
        m_postgresDatabase = database;
        QSqlDatabase db = testsupport::openPostgresFixture(QStringLiteral("pgfixture"), database);
        testsupport::createHostSchema(db);
        testsupport::execScript(db, QStringLiteral(
            "insert into Important (shopno, Mprecision, Nprecision) values ('P01', 2, 0);"
            "insert into dept values ('01', '生鲜部', 'A', 1)"));
        testsupport::execScript(db, Documents);
        // A role of its own: the host block holds at most ten bytes of password.
        bool roleExists = false;
        {
            QSqlQuery role(db);
            QVERIFY(role.exec(QStringLiteral("select 1 from pg_roles where rolname = 'tvpw'")));
            roleExists = role.next();
        }
        if (!roleExists)
            testsupport::execScript(db, QStringLiteral("create role tvpw login password 'Pw-2026x'"));
        testsupport::execScript(db, QStringLiteral("grant select on all tables in schema public to tvpw"));
        db.close();
        QSqlDatabase::removeDatabase(QStringLiteral("pgfixture"));
        auto source = testsupport::postgresSource(QStringLiteral("TvoPg"), database);
        source.second.replaceInStrings(QRegularExpression(QStringLiteral("^Username=.*")), QStringLiteral("Username=tvpw"));
        sources << source;
    }
    if (testsupport::tdsAvailable()) {
        const QString database = testsupport::createTdsDatabase(QStringLiteral("tst_plugin"));
        {
            QSqlDatabase db = testsupport::openTdsFixture(QStringLiteral("tdsfixture"), database);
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
        // The login that may only read, with ReadOnly=Yes and without it.
        testsupport::grantTdsReader(database);
        sources << testsupport::tdsSource(QStringLiteral("TvoTdsReader"), database, true);
        auto withView = testsupport::tdsSource(QStringLiteral("TvoTdsWithView"), database, true);
        withView.second.removeAll(QStringLiteral("ReadOnly=Yes"));
        sources << withView;
    }
    testsupport::writeOdbcIni(m_dir.path(), sources);
    m_odbcIni = m_dir.filePath(QStringLiteral("odbc.ini"));
}

void TestPlugin::startHost(QProcess &process, const QStringList &arguments, const QString &password,
                           const QString &program)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ODBCINI"), m_odbcIni);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The way zorhost takes the password, so that it never shows in the process list.
    if (password.isEmpty())
        environment.remove(QStringLiteral("TERVALO_DB_PASSWORD"));
    else
        environment.insert(QStringLiteral("TERVALO_DB_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qEnvironmentVariable("TERVALO_BIN_DIR") + QLatin1Char('/') + program, arguments);
}

HostRun TestPlugin::finishHost(QProcess &process)
{
    HostRun run;
    if (!process.waitForFinished(60000))
        process.kill();
    run.output = QString::fromUtf8(process.readAll());
    run.exitCode = process.exitCode();
    for (const QString &line : run.output.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            run.values.insert(line.left(equals), line.mid(equals + 1));
    }
    return run;
}

HostRun TestPlugin::runHost(const QStringList &arguments, const QString &password)
{
    QProcess process;
    startHost(process, arguments, password);
    return finishHost(process);
}

void TestPlugin::exportsOnlyTheTwoEntryPoints()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/libTervalo.so")});
    QVERIFY(nm.waitForFinished());
    QStringList symbols;
    for (const QString &line : QString::fromLatin1(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        symbols << line.section(QLatin1Char(' '), -1);
    symbols.sort();
    QCOMPARE(symbols, (QStringList{QStringLiteral("CallFormJhThFX"), QStringLiteral("SetOldApplication")}));
}

namespace {

QString toolOutput(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromLatin1(process.readAllStandardOutput());
}

} // namespace

// The loader runs the library's initialisers in the order of its .init_array: the start-up
// (process attach) must come after every initialiser of the library's own namespace-scope
// objects, or one of them could reset what the start-up has set.
void TestPlugin::startUpRunsAfterTheStaticInitialisation()
{
    const QString library = qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/libTervalo.so");
    // Where .init_array lies.
    qulonglong arrayStart = 0, arraySize = 0;
    const QRegularExpression section(QStringLiteral(R"(\.init_array\s+INIT_ARRAY\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+))"));
    const QRegularExpressionMatch sectionMatch =
        section.match(toolOutput(QStringLiteral("readelf"), {QStringLiteral("-SW"), library}));
    QVERIFY(sectionMatch.hasMatch());
    arrayStart = sectionMatch.captured(1).toULongLong(nullptr, 16);
    arraySize = sectionMatch.captured(2).toULongLong(nullptr, 16);
    // Its entries, in order: the loader fills them in by relative relocations.
    QMap<qulonglong, qulonglong> entries;
    const QRegularExpression relocation(QStringLiteral(R"(^([0-9a-f]+)\s+[0-9a-f]+\s+R_\w+_RELATIVE\s+([0-9a-f]+))"),
                                        QRegularExpression::MultilineOption);
    auto relocations = relocation.globalMatch(toolOutput(QStringLiteral("readelf"), {QStringLiteral("-rW"), library}));
    while (relocations.hasNext()) {
        const QRegularExpressionMatch match = relocations.next();
        const qulonglong offset = match.captured(1).toULongLong(nullptr, 16);
        if (offset >= arrayStart && offset < arrayStart + arraySize)
            entries.insert(offset, match.captured(2).toULongLong(nullptr, 16));
    }
    // What the addresses are.
    QMap<qulonglong, QString> functions;
    const QRegularExpression symbol(QStringLiteral(R"(^([0-9a-f]+) [tT] (.+)$)"), QRegularExpression::MultilineOption);
    auto symbols = symbol.globalMatch(toolOutput(QStringLiteral("nm"), {QStringLiteral("-C"), library}));
    while (symbols.hasNext()) {
        const QRegularExpressionMatch match = symbols.next();
        functions.insert(match.captured(1).toULongLong(nullptr, 16), match.captured(2));
    }
    QStringList order;
    for (const qulonglong address : std::as_const(entries))
        order << functions.value(address, QStringLiteral("?"));
    QVERIFY2(order.size() > 2, qPrintable(order.join(u',')));
    QVERIFY2(order.last().contains(QStringLiteral("processAttach")), qPrintable(order.join(u',')));
    QCOMPARE(order.count(order.last()), 1);
}

void TestPlugin::opensTheWindowInTheFrame()
{
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                                 QStringLiteral("Tvo")});
    QVERIFY2(run.value("window") == "1", qPrintable(run.output));
    // The window's name and the days its pickers propose, today to today.
    QVERIFY2(run.value("caption").startsWith(QStringLiteral("商品实收货查询 ")), qPrintable(run.value("caption")));
    QVERIFY(run.value("caption").endsWith(QStringLiteral("至") + QDate::currentDate().toString(Qt::ISODate))
            || run.value("caption").endsWith(QStringLiteral("至") + QDate::currentDate().addDays(-1).toString(Qt::ISODate)));
    QCOMPARE(run.value("objectName"), QStringLiteral("frmJhThSpFX"));
    QCOMPARE(run.value("inSubWindow"), QStringLiteral("1"));
    QCOMPARE(run.value("maximized"), QStringLiteral("1"));
    QCOMPARE(run.value("visible"), QStringLiteral("1"));
    QCOMPARE(run.value("tools"), QStringLiteral("TBtnClose,TBtnFilter,TBtnPoint,TBtnPrint,TBtnQuery,TBtnSet"));
    QCOMPARE(run.value("refCount"), QStringLiteral("1"));
    // Datasets reach the database by its alias, never by a name of their own.
    QCOMPARE(run.value("connections"), QStringLiteral("Tvo"));
    QVERIFY2(!run.values.contains("box"), qPrintable(run.output));
    QCOMPARE(run.value("blockAfterUnload"), QStringLiteral("1"));
}

void TestPlugin::blockFieldsAreTrimmed_data()
{
    QTest::addColumn<QString>("pad");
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
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                                 QStringLiteral("Tvo"), QStringLiteral("--host-value"), QStringLiteral("4242")});
    QCOMPARE(run.value("hostValue"), QStringLiteral("4242"));
}

void TestPlugin::missingBlockIsCreatedAndTheConnectionFails()
{
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--no-block")});
    QCOMPARE(run.value("loaded"), QStringLiteral("1"));
    QCOMPARE(run.value("blockExists"), QStringLiteral("1"));
    QCOMPARE(run.value("hostValue"), QStringLiteral("0"));
    QVERIFY2(!run.value("error").isEmpty(), qPrintable(run.output));
    QVERIFY(!run.values.contains("window"));
    QCOMPARE(run.value("refCount"), QStringLiteral("0"));
    // The library made the block, so it goes with the library.
    QCOMPARE(run.value("blockAfterUnload"), QStringLiteral("0"));
}

void TestPlugin::startUpErrors_data()
{
    QTest::addColumn<QString>("alias");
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
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.db"))));
}

void TestPlugin::reservedChangesNothing()
{
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                                 QStringLiteral("Tvo"), QStringLiteral("--reserved"), QStringLiteral("-123456")});
    QCOMPARE(run.value("window"), QStringLiteral("1"));
    QCOMPARE(run.value("maximized"), QStringLiteral("1"));
}

void TestPlugin::setOldApplicationBeforeAnyCall()
{
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("set-old-first"),
                                 QStringLiteral("--alias"), QStringLiteral("Tvo")});
    QVERIFY2(run.value("window") == "1", qPrintable(run.output));
    QCOMPARE(run.value("inSubWindow"), QStringLiteral("1"));
}

void TestPlugin::noFrameRaisesAndReleasesTheReference()
{
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("no-frame"), QStringLiteral("--alias"),
                                 QStringLiteral("Tvo")});
    QVERIFY2(!run.value("error").isEmpty(), qPrintable(run.output));
    QCOMPARE(run.value("refCount"), QStringLiteral("0"));
    QCOMPARE(run.exitCode, 0);
}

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
    QCOMPARE(run.value("busyClose"), QStringLiteral("0,1"));
    QCOMPARE(run.value("readyClose"), QStringLiteral("1,0"));
    QVERIFY2(!run.values.contains("box"), qPrintable(run.output));
}

void TestPlugin::detailOfARowAndItsDocument_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("password");
    QTest::newRow("SQLite") << QStringLiteral("Tvo") << QString();
    QTest::newRow("PostgreSQL") << QStringLiteral("TvoPg") << QStringLiteral("Pw-2026x");
    QTest::newRow("T-SQL") << QStringLiteral("TvoTds") << testsupport::tdsPassword();
    QTest::newRow("T-SQL reader") << QStringLiteral("TvoTdsReader") << testsupport::tdsReaderPassword();
}

// The real library in a host frame: a double click on a row opens its detail, one on a line
// of the detail its document; closing the analysis window closes both before the library is
// unloaded, and the host hears of the one window it opened.
void TestPlugin::detailOfARowAndItsDocument()
{
    QFETCH(QString, alias);
    QFETCH(QString, password);
    if (alias == QLatin1String("TvoPg"))
        TERVALO_REQUIRE_POSTGRES();
    if (alias.startsWith(QLatin1String("TvoTds")))
        TERVALO_REQUIRE_TDS();
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("detail"), QStringLiteral("--alias"),
                                 alias},
                                password);
    QCOMPARE(run.value("result"), QStringLiteral("查询完成,共:1记录"));
    // R1 with its gift, less T1; R2 has status 0.
    QCOMPARE(run.value("firstRow"), FirstRow);
    QCOMPARE(run.value("detail"), QStringLiteral("商品实收明细 G001 苹果"));
    QCOMPARE(run.value("detailStatus"), QStringLiteral("查询完成,共:2记录"));
    QCOMPARE(run.value("document"), QStringLiteral("进货单 R1"));
    QCOMPARE(run.value("documentStatus"), QStringLiteral("查询完成,共:1记录"));
    QCOMPARE(run.value("subWindows"), QStringLiteral("3"));
    QCOMPARE(run.value("afterClose"), QStringLiteral("1,0"));
    QVERIFY2(!run.values.contains("box"), qPrintable(run.output));
    // Unloaded after that, the library left nothing behind that would run.
    QVERIFY(run.values.contains("blockAfterUnload"));
    QCOMPARE(run.exitCode, 0);
}

// The login that may only read, on a data source without ReadOnly=Yes: the query's one error
// box says that the server refused the view and names the entry that lets the report run.
void TestPlugin::readingLoginWithoutReadOnly()
{
    TERVALO_REQUIRE_TDS();
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("detail"), QStringLiteral("--alias"),
                                 QStringLiteral("TvoTdsWithView")},
                                testsupport::tdsReaderPassword());
    const QString box = run.value("box");
    QVERIFY2(box.contains(QStringLiteral("|操作失败！The server refused to create the report's view")), qPrintable(run.output));
    QVERIFY2(box.contains(QStringLiteral("ReadOnly=Yes in the data source \"TvoTdsWithView\"")), qPrintable(box));
    QCOMPARE(run.values.count("box"), 1);
    QVERIFY(!run.values.contains("firstRow"));
    QCOMPARE(run.exitCode, 0);
}

void TestPlugin::serverSourceConnectsWithItsPassword_data()
{
    QTest::addColumn<testsupport::Engine>("engine");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("password");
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
                                 alias},
                                password);
    QVERIFY2(run.value("window") == "1", qPrintable(run.output));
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
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                                 alias},
                                QStringLiteral("Wr0ngPw77"));
    QVERIFY2(!run.value("error").isEmpty(), qPrintable(run.output));
    QVERIFY(!run.values.contains("window"));
    QVERIFY2(!run.output.contains(QStringLiteral("Wr0ngPw77")), qPrintable(run.output));
}

void TestPlugin::hostsStartedTogetherKeepTheirOwnSources_data()
{
    QTest::addColumn<QString>("firstAlias");
    QTest::addColumn<QString>("firstPassword");
    QTest::addColumn<QString>("secondAlias");
    QTest::newRow("two SQLite sources") << "Tvo2" << "" << "Tvo";
    QTest::newRow("PostgreSQL with a password and SQLite") << "TvoPg" << "Pw-2026x" << "Tvo";
}

// Two hosts write the one named block within the same millisecond; each plug-in must
// connect with its own host's alias and password, never the other's.
void TestPlugin::hostsStartedTogetherKeepTheirOwnSources()
{
    QFETCH(QString, firstAlias);
    QFETCH(QString, firstPassword);
    QFETCH(QString, secondAlias);
    if (!firstPassword.isEmpty())
        TERVALO_REQUIRE_POSTGRES();
    constexpr int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        // Time enough for both processes to start before the moment they write at.
        const QString moment = QString::number(QDateTime::currentMSecsSinceEpoch() + 500);
        QProcess first, second;
        startHost(first, {QStringLiteral("--scenario"), QStringLiteral("load"), QStringLiteral("--alias"), firstAlias,
                          QStringLiteral("--start-at"), moment},
                  firstPassword);
        startHost(second, {QStringLiteral("--scenario"), QStringLiteral("load"), QStringLiteral("--alias"), secondAlias,
                           QStringLiteral("--start-at"), moment},
                  QString());
        const HostRun firstRun = finishHost(first);
        const HostRun secondRun = finishHost(second);
        QVERIFY2(firstRun.value("connections") == firstAlias,
                 qPrintable(QStringLiteral("round %1: ").arg(round) + firstRun.output));
        QVERIFY2(secondRun.value("connections") == secondAlias,
                 qPrintable(QStringLiteral("round %1: ").arg(round) + secondRun.output));
    }
}

void TestPlugin::anotherUsersBlockIsRefused_data()
{
    QTest::addColumn<bool>("hostWrites");
    QTest::newRow("by the host") << true;
    QTest::newRow("by the plug-in") << false;
}

// Another local user made the block first, open to everyone, to read what goes into it.
void TestPlugin::anotherUsersBlockIsRefused()
{
    QFETCH(bool, hostWrites);
    if (geteuid() != 0)
        QSKIP("a block of another user can only be made by root here");
    const uid_t nobody = 65534;
    plantBlock("squat", "Tvo2", nobody);
    QStringList arguments{QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                          QStringLiteral("Tvo")};
    if (!hostWrites)
        arguments << QStringLiteral("--no-block");
    const HostRun run = runHost(arguments, QStringLiteral("Pw-2026x"));
    const QString refusal = hostWrites ? run.value("fatal") : run.value("error");
    QVERIFY2(refusal.contains(QStringLiteral("/ZorNewVirual belongs to another user")), qPrintable(run.output));
    QVERIFY(!run.values.contains("window"));
    // The block is left as its owner made it, and no password went into it.
    const QByteArray bytes = blockBytes();
    QCOMPARE(bytes.mid(63, 5), QByteArray("squat"));
    QVERIFY(!bytes.contains("Pw-2026x"));
    struct stat info {};
    const int fd = shm_open(BlockName, O_RDONLY, 0);
    QVERIFY(fd >= 0 && fstat(fd, &info) == 0);
    ::close(fd);
    QCOMPARE(info.st_uid, nobody);
    shm_unlink(BlockName);
}

void TestPlugin::leftOverBlockIsClearedAndRemoved_data()
{
    QTest::addColumn<bool>("hostWrites");
    QTest::newRow("found by the host") << true;
    QTest::newRow("found by the plug-in") << false;
}

// A host died with its password in the block. Our host clears it, uses none of it, and
// removes it when done. The plug-in cannot tell it from the block of a host that takes no
// locks: it reads it as a host's, and writes, clears and removes nothing.
void TestPlugin::leftOverBlockIsClearedAndRemoved()
{
    QFETCH(bool, hostWrites);
    plantBlock("stale-pw", "Tvo2", geteuid());
    const QByteArray planted = blockBytes();
    QStringList arguments{QStringLiteral("--scenario"), QStringLiteral("open"), QStringLiteral("--alias"),
                          QStringLiteral("Tvo"), QStringLiteral("--host-value"), QStringLiteral("0")};
    if (!hostWrites)
        arguments << QStringLiteral("--no-block");
    const HostRun run = runHost(arguments);
    QVERIFY2(run.value("window") == "1", qPrintable(run.output));
    if (hostWrites) {
        QCOMPARE(run.value("connections"), QStringLiteral("Tvo"));
        QCOMPARE(run.value("blockAfterUnload"), QStringLiteral("1"));
        QCOMPARE(blockBytes(), QByteArray());
    } else {
        QCOMPARE(run.value("connections"), QStringLiteral("Tvo2"));
        QCOMPARE(run.value("blockAfterUnload"), QStringLiteral("1"));
        QCOMPARE(blockBytes(), planted);
        shm_unlink(BlockName);
    }
}

void TestPlugin::contractHostKeepsItsBlock_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("closeFirst");
    for (const bool closeFirst : {false, true}) {
        const char *variant = closeFirst ? "closed before the load" : "kept mapped";
        QTest::addRow("SQLite, %s", variant) << "Tvo" << int(testsupport::Engine::Sqlite) << closeFirst;
        QTest::addRow("PostgreSQL, %s", variant) << "TvoPg" << int(testsupport::Engine::PostgreSql) << closeFirst;
        QTest::addRow("T-SQL, %s", variant) << "TvoTds" << int(testsupport::Engine::TransactSql) << closeFirst;
    }
}

// A host that knows the block's layout and nothing else: no lock, no hook. Its every byte,
// the password at rest included, is its own business; the plug-in reads and never writes.
void TestPlugin::contractHostKeepsItsBlock()
{
    QFETCH(QString, alias);
    QFETCH(int, engine);
    QFETCH(bool, closeFirst);
    const auto kind = testsupport::Engine(engine);
    if (kind == testsupport::Engine::PostgreSql)
        TERVALO_REQUIRE_POSTGRES();
    if (kind == testsupport::Engine::TransactSql)
        TERVALO_REQUIRE_TDS();
    shm_unlink(BlockName);
    QStringList arguments{QStringLiteral("--alias"), alias};
    if (closeFirst)
        arguments << QStringLiteral("--close-first");
    const QString password = kind == testsupport::Engine::PostgreSql ? QStringLiteral("Pw-2026x")
                             : kind == testsupport::Engine::TransactSql ? testsupport::serverPassword(kind)
                                                                        : QString();
    QProcess host;
    startHost(host, arguments, password, QStringLiteral("tervalo_contract_host"));
    const HostRun run = finishHost(host);
    QVERIFY2(run.value("window") == "1", qPrintable(run.output));
    QCOMPARE(run.value("rows"), QStringLiteral("1"));
    QCOMPARE(run.value("connections"), alias);
    QCOMPARE(run.value("destroyed"), QStringLiteral("1"));
    QCOMPARE(run.value("blockExists"), QStringLiteral("1"));
    QVERIFY2(run.value("blockUnchanged") == "1", qPrintable(run.output));
    QCOMPARE(run.value("passwordKept"), QStringLiteral("1"));
    QCOMPARE(blockBytes(), QByteArray());
}

// Two hosts of the layout alone that take the locks write the one block within the same
// millisecond; each plug-in connects with its own host's source.
void TestPlugin::contractHostsWithTheLocksKeepTheirOwnSources()
{
    constexpr int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        const QString moment = QString::number(QDateTime::currentMSecsSinceEpoch() + 500);
        QProcess first, second;
        startHost(first, {QStringLiteral("--alias"), QStringLiteral("Tvo2"), QStringLiteral("--lock"),
                          QStringLiteral("--start-at"), moment},
                  QString(), QStringLiteral("tervalo_contract_host"));
        startHost(second, {QStringLiteral("--alias"), QStringLiteral("Tvo"), QStringLiteral("--lock"),
                           QStringLiteral("--start-at"), moment},
                  QString(), QStringLiteral("tervalo_contract_host"));
        const HostRun firstRun = finishHost(first);
        const HostRun secondRun = finishHost(second);
        QVERIFY2(firstRun.value("connections") == "Tvo2", qPrintable(QStringLiteral("round %1: ").arg(round) + firstRun.output));
        QVERIFY2(secondRun.value("connections") == "Tvo", qPrintable(QStringLiteral("round %1: ").arg(round) + secondRun.output));
        QCOMPARE(firstRun.value("rows"), QStringLiteral("1"));
        QCOMPARE(secondRun.value("rows"), QStringLiteral("1"));
        // The last to go removed it.
        QCOMPARE(blockBytes(), QByteArray());
    }
}

// Our host is up with its plug-in loaded; a host of the layout alone comes, works and goes.
// Neither disturbs the other: the contract host finds its bytes as it wrote them, and our
// host's next window still queries its own source.
void TestPlugin::contractHostBesideOurHost()
{
    shm_unlink(BlockName);
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go"));
    QProcess ours;
    startHost(ours, {QStringLiteral("--scenario"), QStringLiteral("hold-open"), QStringLiteral("--alias"),
                     QStringLiteral("Tvo2"), QStringLiteral("--go-file"), go},
              QString());
    QByteArray seen;
    const QDeadlineTimer deadline(60000);
    while (!seen.contains("ready=") && !deadline.hasExpired() && ours.state() != QProcess::NotRunning) {
        ours.waitForReadyRead(100);
        seen += ours.readAll();
    }
    QVERIFY2(seen.contains("ready=1"), seen.constData());

    QProcess contract;
    startHost(contract, {QStringLiteral("--alias"), QStringLiteral("Tvo")}, QString(),
              QStringLiteral("tervalo_contract_host"));
    const HostRun contractRun = finishHost(contract);
    QFile(go).open(QIODevice::WriteOnly);
    HostRun ourRun = finishHost(ours);
    ourRun.output.prepend(QString::fromUtf8(seen));

    QCOMPARE(contractRun.value("connections"), QStringLiteral("Tvo"));
    QCOMPARE(contractRun.value("rows"), QStringLiteral("1"));
    QVERIFY2(contractRun.value("blockUnchanged") == "1", qPrintable(contractRun.output));
    QVERIFY2(ourRun.value("result").contains(QLatin1Char('1')), qPrintable(ourRun.output));
    QCOMPARE(ourRun.value("connections"), QStringLiteral("Tvo2"));
    QCOMPARE(blockBytes(), QByteArray());
}

// The plug-in may wait long for a server that does not answer; the password must not wait
// in the block meanwhile.
void TestPlugin::passwordIsBlankedBeforeTheConnectionIsMade()
{
    // Takes the connection and then says nothing.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    testsupport::writeOdbcIni(dir.path(), {{QStringLiteral("Silent"),
                                            {QStringLiteral("Driver=PostgreSQL Unicode"),
                                             QStringLiteral("Servername=127.0.0.1"),
                                             QStringLiteral("Port=") + QString::number(silent.serverPort()),
                                             QStringLiteral("Database=none"), QStringLiteral("Username=tvpw"),
                                             QStringLiteral("ConnectTimeout=3")}}});
    const QString ownIni = m_odbcIni;
    m_odbcIni = dir.filePath(QStringLiteral("odbc.ini"));
    QProcess host;
    startHost(host, {QStringLiteral("--scenario"), QStringLiteral("load"), QStringLiteral("--alias"),
                     QStringLiteral("Silent")},
              QStringLiteral("Pw-2026x"));
    m_odbcIni = ownIni;
    qputenv("ODBCINI", ownIni.toUtf8());
    // The plug-in is connecting once the server sees it knock.
    QVERIFY(silent.waitForNewConnection(30000));
    const QByteArray whileConnecting = blockBytes();
    const HostRun run = finishHost(host);
    QCOMPARE(whileConnecting.size(), 488);
    QVERIFY2(isBlank(whileConnecting.mid(63, 10)), whileConnecting.mid(63, 10).constData());
    QCOMPARE(whileConnecting.mid(73, 6), QByteArray("Silent"));
    QCOMPARE(run.value("connections"), QString());
}

// The database was away while the plug-in loaded; once it is back, the next window opens.
void TestPlugin::laterWindowConnectsAfterAnOutage()
{
    const QString later = m_dir.filePath(QStringLiteral("later.db"));
    QFile::remove(later);
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("outage"), QStringLiteral("--alias"),
                                 QStringLiteral("Later"), QStringLiteral("--appear-from"), m_sqliteFile,
                                 QStringLiteral("--appear-at"), later});
    // The first window gets the start-up's own error.
    QCOMPARE(run.value("firstWindow"), QStringLiteral("0"));
    QVERIFY2(run.values.values("error").join(QString()).contains(QStringLiteral("later.db")), qPrintable(run.output));
    QVERIFY2(run.value("secondWindow") == "1", qPrintable(run.output));
    QCOMPARE(run.value("connections"), QStringLiteral("Later"));
    QFile::remove(later);
}

// SetOldApplication and unloading leave no connection of the plug-in in the host, so loading
// it again sets one up afresh, without a warning about a name in use.
void TestPlugin::reloadingMeetsNoConnectionOfTheLastLoad()
{
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("reload"), QStringLiteral("--alias"),
                                 QStringLiteral("Tvo")});
    QVERIFY2(run.value("firstWindow") == "1", qPrintable(run.output));
    QCOMPARE(run.value("connectionsAfterUnload"), QString());
    QVERIFY2(run.value("secondWindow") == "1", qPrintable(run.output));
    QCOMPARE(run.value("connections"), QStringLiteral("Tvo"));
    QVERIFY2(!run.output.contains(QStringLiteral("duplicate connection name")), qPrintable(run.output));
    QVERIFY2(!run.output.contains(QStringLiteral("still in use")), qPrintable(run.output));
}

// The server ends the plug-in's connection between two queries of a window, as a restart of
// the server does: the second query shows its rows as the first did, and no box.
void TestPlugin::lostConnectionIsMadeAgain()
{
    TERVALO_REQUIRE_POSTGRES();
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("connection-lost"),
                                 QStringLiteral("--alias"), QStringLiteral("TvoPg"), QStringLiteral("--pg-database"),
                                 m_postgresDatabase},
                                QStringLiteral("Pw-2026x"));
    QVERIFY2(run.value("result") == QStringLiteral("查询完成,共:1记录"), qPrintable(run.output));
    QVERIFY2(run.value("ended").toInt() >= 1, qPrintable(run.output));
    QCOMPARE(run.value("resultAfter"), QStringLiteral("查询完成,共:1记录"));
    QVERIFY2(!run.values.contains("box"), qPrintable(run.output));
    QCOMPARE(run.exitCode, 0);
}

// The host hands its application object back while a window's query waits on the server:
// the query is cancelled and its thread ended before SetOldApplication returns, the window
// says that its query was cancelled and takes queries again, and closing it afterwards
// notifies the host once; the library then unloads cleanly.
void TestPlugin::setOldApplicationDuringAQuery()
{
    TERVALO_REQUIRE_POSTGRES();
    const HostRun run = runHost({QStringLiteral("--scenario"), QStringLiteral("set-old-during-query"),
                                 QStringLiteral("--alias"), QStringLiteral("TvoPg"), QStringLiteral("--pg-database"),
                                 m_postgresDatabase},
                                QStringLiteral("Pw-2026x"));
    QVERIFY2(run.value("running") == QStringLiteral("1"), qPrintable(run.output));
    QCOMPARE(run.value("threadsDuring"), QStringLiteral("1"));
    QCOMPARE(run.value("threadsAfterSetOld"), QStringLiteral("0"));
    QCOMPARE(run.value("statusAfterSetOld"), QStringLiteral("查询已取消"));
    QCOMPARE(run.value("queryEnabled"), QStringLiteral("1"));
    QCOMPARE(run.value("afterClose"), QStringLiteral("1,0"));
    QVERIFY2(!run.values.contains("box"), qPrintable(run.output));
    QVERIFY(run.values.contains("blockAfterUnload"));
    QCOMPARE(run.exitCode, 0);
}

// The host ends while a window's query waits on the server, its windows still open: the
// exit cancels the query and waits for its thread, and closes the plug-in's database, before
// the process's static objects go, so the process ends normally, without a crash or Qt's
// complaint about a thread or connection still in use.
void TestPlugin::hostEndsDuringAQuery()
{
    TERVALO_REQUIRE_POSTGRES();
    QProcess host;
    startHost(host, {QStringLiteral("--scenario"), QStringLiteral("exit-during-query"), QStringLiteral("--alias"),
                     QStringLiteral("TvoPg"), QStringLiteral("--pg-database"), m_postgresDatabase},
              QStringLiteral("Pw-2026x"));
    const HostRun run = finishHost(host);
    QVERIFY2(run.value("running") == QStringLiteral("1"), qPrintable(run.output));
    QCOMPARE(run.value("threadsDuring"), QStringLiteral("1"));
    QCOMPARE(run.value("exiting"), QStringLiteral("1"));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    for (const char *complaint : {"QThread", "still in use", "still running"})
        QVERIFY2(!run.output.contains(QLatin1String(complaint)), qPrintable(run.output));
    QVERIFY2(!run.values.contains("box"), qPrintable(run.output));
}

QTEST_MAIN(TestPlugin)
#include "tst_plugin.moc"
