// zorhost run as a user runs it, with the built plug-in beside it: the demo database is
// made once, the data source entry joins the user's others, a window opens and is shown;
// and what the host refuses to hand on, it refuses before loading anything.
#include "support/TestFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Negative exit codes are the helper's own: -1 stays when the host did not run to its end in time,
// and -2 stands for a crash. Zero and above come from zorhost itself.
struct Run {
    int exitCode = -1;
    QString errors;
};

// One user's surroundings: a temporary home with its own odbc.ini, and the environment each start
// gets. Both outlast a single run, so a second run on the same Host finds what the first one left;
// the folder goes with the object.
class Host {
public:
    Host()
    {
        // The tester's environment is the base, so library paths and the like still reach the
        // host; the changes below must come after this line or they would be overwritten.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("HOME"), m_home.path());
        // ODBCINI points the ODBC driver manager at the private file, which keeps the tester's own
        // data sources out of the test.
        m_env.insert(QStringLiteral("ODBCINI"), iniPath());
        // A password set in the tester's shell would otherwise reach runs that are meant to have
        // none; a test that needs one puts it back through setEnv.
        m_env.remove(QStringLiteral("TERVALO_DB_PASSWORD"));
    }
    QString iniPath() const { return m_home.filePath(QStringLiteral("odbc.ini")); }
    QString path(const QString &name) const { return m_home.filePath(name); }
    void setEnv(const QString &name, const QString &value) { m_env.insert(name, value); }

    // Blocks until zorhost ends, for at most 120 seconds, and keeps its standard error, where the
    // tests look for its messages.
    Run run(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/zorhost"), arguments);
        Run result;
        // The wait also returns false when the program could not be started, so a missing zorhost
        // gives the same message and the same -1.
        if (!process.waitForFinished(120000)) {
            process.kill();
            // The killed process is waited for, so that the QProcess is not destroyed while its
            // child still runs.
            process.waitForFinished();
            result.errors = QStringLiteral("zorhost did not finish");
            return result;
        }
        // After a crash exitCode() means nothing; -2 fails a test that wants 0, one that wants 1
        // and one that wants a positive code.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
};

// Opens without O_CREAT, so asking cannot make the block. Closing gives back the descriptor and
// leaves the block itself in place.
bool blockExists()
{
    const int fd = shm_open("/ZorNewVirual", O_RDONLY, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// The share of the picture painted in the grid colour the demo database keeps
// (0x00E8F8FF in Windows order): only a window that read its data has it.
double gridColouredShare(const QString &shot)
{
    // A missing or unreadable picture gives a null image, and the -1 returned for it fails the
    // comparison with 0.2 just as a blank window would.
    const QImage image(shot);
    if (image.isNull())
        return -1;
    // Every fifth pixel of every fifth row is enough: 800 by 500 gives 160 * 100 = 16000 samples.
    // An image that is not null has at least the pixel at 0,0, so the division below never meets
    // zero.
    int samples = 0;
    int coloured = 0;
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5) {
            ++samples;
            // Windows order keeps red in the lowest byte, so 0x00E8F8FF is red FF, green F8, blue
            // E8. The match is exact; a blended or smoothed pixel does not count.
            if (image.pixelColor(x, y) == QColor(0xFF, 0xF8, 0xE8))
                ++coloured;
        }
    return double(coloured) / samples;
}

// A file that cannot be opened reads as empty text, so a test that looks for an entry in it fails
// there.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Each test builds its own Host, so homes and entries are not shared between tests; the one thing
// carried across them is m_blockBefore.
class TestZorhost : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void demoMadeOnceAndWindowShown();
    void postgresDemoShown();
    void tdsDemoShown();
    void pluginFailureReported();
    void refusedBeforeLoading_data();
    void refusedBeforeLoading();

private:
    // Set once, before the first host starts. When true, the checks that the block is gone are
    // left out, since its presence would prove nothing about our host.
    bool m_blockBefore = false;
};

// A failure here stops the whole class, so a plug-in that was not built shows up once instead of
// as a failure in each test.
void TestZorhost::initTestCase()
{
    QVERIFY(QFileInfo::exists(qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/libTervalo.so")));
    // A block left by another host stays; only one this host made must go with it.
    m_blockBefore = blockExists();
}

void TestZorhost::demoMadeOnceAndWindowShown()
{
    Host host;
    QFile ini(host.iniPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The entry is there before the host starts, and must still open the file afterwards: the host
    // has to add its own entry behind it.
    ini.write("[Shop]\nDriver=FreeTDS\nServer=127.0.0.1\n");
    ini.close();

    const QString demoDir = host.path(QStringLiteral("demo"));
    const QString shot = host.path(QStringLiteral("shot.png"));
    const Run first = host.run({QStringLiteral("--demo"), demoDir, QStringLiteral("--demo-size"), QStringLiteral("3000"),
                                QStringLiteral("--screenshot"), shot});
    QVERIFY2(first.exitCode == 0, qPrintable(first.errors));
    QVERIFY2(first.errors.contains(QStringLiteral("demo database made")), qPrintable(first.errors));

    const QString database = QDir(demoDir).filePath(QStringLiteral("tervalo-demo.db"));
    QVERIFY(QFileInfo::exists(database));
    // No file with the .part ending may remain beside the finished database.
    QVERIFY(!QFileInfo::exists(database + QStringLiteral(".part")));
    const QString entries = readAll(host.iniPath());
    QVERIFY2(entries.startsWith(QStringLiteral("[Shop]\nDriver=FreeTDS\n")), qPrintable(entries));
    QVERIFY2(entries.contains(QStringLiteral("[TervaloDemo]\nDriver=SQLite3\nDatabase=") + database), qPrintable(entries));

    const QImage image(shot);
    QVERIFY(image.width() >= 800 && image.height() >= 500);
    // More than a fifth of the samples must have the grid colour; of 16000 that is over 3200.
    QVERIFY2(gridColouredShare(shot) > 0.2, qPrintable(QString::number(gridColouredShare(shot))));

    // A second start takes the database that is there.
    const QDateTime made = QFileInfo(database).lastModified();
    // The same Host and folder as before, so the database is found; the unchanged modification
    // time below shows that it was not written again.
    const Run second = host.run({QStringLiteral("--demo"), demoDir, QStringLiteral("--screenshot"), shot});
    QVERIFY2(second.exitCode == 0, qPrintable(second.errors));
    QVERIFY2(second.errors.contains(QStringLiteral("using the demo database")), qPrintable(second.errors));
    QCOMPARE(QFileInfo(database).lastModified(), made);

    // The block goes with the host that made it.
    if (!m_blockBefore)
        QVERIFY(!blockExists());
}

void TestZorhost::postgresDemoShown()
{
    TERVALO_REQUIRE_POSTGRES();
    Host host;
    // The process id in the name keeps test runs that share a server apart.
    const QString database = QStringLiteral("zorhost_demo_%1").arg(QCoreApplication::applicationPid());
    const QString shot = host.path(QStringLiteral("shot.png"));
    const Run run = host.run({QStringLiteral("--alias"), QStringLiteral("PgDemo"), QStringLiteral("--demo-postgres"),
                              database, QStringLiteral("--demo-size"), QStringLiteral("800"), QStringLiteral("--screenshot"),
                              shot});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const QString entries = readAll(host.iniPath());
    QVERIFY2(entries.contains(QStringLiteral("[PgDemo]\nDriver=PostgreSQL Unicode\nServername=%1\nPort=%2\nDatabase=%3\n")
                                  .arg(testsupport::postgresHost())
                                  .arg(testsupport::postgresPort())
                                  .arg(database)),
             qPrintable(entries));
    QVERIFY2(gridColouredShare(shot) > 0.2, qPrintable(QString::number(gridColouredShare(shot))));
}

// The demo on the Transact-SQL server: the data source names the user, never the password,
// which reaches the plug-in through the host block only.
void TestZorhost::tdsDemoShown()
{
    TERVALO_REQUIRE_TDS();
    Host host;
    // The constructor took this variable out, so it has to be set before run for the host to log
    // in.
    host.setEnv(QStringLiteral("TERVALO_DB_PASSWORD"), testsupport::tdsPassword());
    const QString database = QStringLiteral("zorhost_demo_%1").arg(QCoreApplication::applicationPid());
    const QString shot = host.path(QStringLiteral("shot.png"));
    const Run run = host.run({QStringLiteral("--alias"), QStringLiteral("TdsDemo"), QStringLiteral("--demo-tds"), database,
                              QStringLiteral("--demo-size"), QStringLiteral("800"), QStringLiteral("--screenshot"), shot});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const QString entries = readAll(host.iniPath());
    QVERIFY2(entries.contains(QStringLiteral("[TdsDemo]\nDriver=FreeTDS\nServer=%1\nPort=%2\nDatabase=%3\nTDS_Version=7.4\n"
                                             "ClientCharset=UTF-8\nUID=%4\n")
                                  .arg(testsupport::tdsHost())
                                  .arg(testsupport::tdsPort())
                                  .arg(database, testsupport::tdsUser())),
             qPrintable(entries));
    // The entry was matched above, so the text is known to have been read and the absence of the
    // password in it means something.
    QVERIFY(!entries.contains(testsupport::tdsPassword()));
    QVERIFY(!run.errors.contains(testsupport::tdsPassword()));
    QVERIFY2(gridColouredShare(shot) > 0.2, qPrintable(QString::number(gridColouredShare(shot))));
}

// What the plug-in raises instead of opening a window reaches the user.
void TestZorhost::pluginFailureReported()
{
    // The new home has no odbc.ini at all, so the alias cannot be found there.
    Host host;
    const Run run = host.run({QStringLiteral("--alias"), QStringLiteral("NoSuchSource"), QStringLiteral("--screenshot"),
                              host.path(QStringLiteral("shot.png"))});
    QCOMPARE(run.exitCode, 1);
    // The \S asks for a reason after the colon; a bare "opened no window: " would not pass.
    QVERIFY2(run.errors.contains(QRegularExpression(QStringLiteral("opened no window: \\S"))), qPrintable(run.errors));
    QVERIFY(!QFileInfo::exists(host.path(QStringLiteral("shot.png"))));
}

// Each row gives the command line, the password for the environment, empty for none, and a piece
// of the message expected back.
void TestZorhost::refusedBeforeLoading_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // Thirty-one one-byte letters are the shortest alias over the limit.
    QTest::newRow("alias past 30 bytes") << QStringList{"--alias", QString(31, QLatin1Char('a')), "--screenshot", "x.png"}
                                         << QString() << "alias takes more than 30 bytes";
    // Fifteen Chinese characters are thirty bytes in the host's code page; sixteen are not.
    QTest::newRow("chinese alias past 30 bytes")
        << QStringList{"--alias", QString(16, QChar(0x6F14)), "--screenshot", "x.png"} << QString()
        << "alias takes more than 30 bytes";
    // Fourteen bytes against a limit of ten. The text is distinctive enough to be searched for in
    // the host's messages.
    QTest::newRow("password past 10 bytes") << QStringList{"--screenshot", "x.png"} << "secret-pass-42"
                                            << "password in TERVALO_DB_PASSWORD takes more than 10 bytes";
    QTest::newRow("right of two characters") << QStringList{"--query-right", "YY"} << QString() << "--query-right";
    QTest::newRow("folder without --demo") << QStringList{"somewhere"} << QString() << "only taken after --demo";
}

void TestZorhost::refusedBeforeLoading()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, password);
    QFETCH(QString, message);
    Host host;
    if (!password.isEmpty())
        host.setEnv(QStringLiteral("TERVALO_DB_PASSWORD"), password);
    const Run run = host.run(arguments);
    // A positive code is the host's own refusal; the -1 of a timeout and the -2 of a crash do not
    // pass for one.
    QVERIFY(run.exitCode > 0);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    // Every string contains the empty one, so the search makes sense just for rows that have a
    // password.
    if (!password.isEmpty())
        QVERIFY2(!run.errors.contains(password), "the password was shown");
    if (!m_blockBefore)
        QVERIFY(!blockExists());
}

// No GUI application is needed here: the windows belong to the zorhost process, and QImage reads
// the screenshot without one.
QTEST_GUILESS_MAIN(TestZorhost)
#include "tst_zorhost.moc"
