// Where tervalo-report puts its report: a link that another user planted where a scheduled
// job writes is not followed, a device or a FIFO stays what it is and gets the report, and
// a full disk is named as what failed. On a small SQLite database of its own.
#include "ReportProcess.h"

#include "support/TestFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::Engine;

namespace {

const QString Alias = QStringLiteral("OutputSqlite");
// A user who owns nothing of the test's.
constexpr uid_t OtherUser = 65534;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The command behind which the program runs on a small file system of its own, mounted on
// folder for as long as the run lasts (so that nothing the run does reaches the machine's own
// files): the shell commands before run there first ("$0" is the folder), those after once it
// has ended, and the run's exit status is kept.
QStringList onOwnFileSystem(const QString &folder, const QString &before, const QString &after = QString())
{
    QDir().mkpath(folder);
    return {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("mount -t tmpfs -o size=256k none \"$0\" && ") + before
                + QStringLiteral(" && \"$@\"; status=$?; ") + after + QStringLiteral(" exit $status"),
            folder};
}

// Another user's entries need root to be made, and a file system mounted; CI runs as root.
#define REQUIRE_ROOT()                                                                             \
    do {                                                                                           \
        if (::geteuid() != 0) {                                                                    \
            if (qEnvironmentVariableIsSet("CI"))                                                   \
                QFAIL("this test makes files of another user and needs root");                     \
            QSKIP("this test makes files of another user and needs root");                         \
        }                                                                                          \
    } while (false)

} // namespace

class TestReportOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void linksOfAnotherUser_data();
    void linksOfAnotherUser();
    void ownLinks();
    void devicesStayDevices_data();
    void devicesStayDevices();
    void fifoGetsTheReport();
    void standardOutputIntoAPipe();
    void fullDisk_data();
    void fullDisk();
    void csvLinesEndInCrLf();

private:
    ReportRun run(const QStringList &arguments, const QStringList &wrapper = {});
    QStringList csvTo(const QString &output) const
    {
        return {"--alias", Alias, "--from", "2026-03-01", "--to", "2026-03-31", "--format", "csv", "--output", output};
    }

    QTemporaryDir m_dir;
    QByteArray m_expected; // the CSV report, as written to standard output
};

void TestReportOutput::initTestCase()
{
    const testsupport::EngineDatabase database(Engine::Sqlite, m_dir.path(), QStringLiteral("output"));
    QStringList statements = testsupport::hostSchema(Engine::Sqlite);
    statements << QStringLiteral("insert into Important (p3, Mprecision, Nprecision) values ('22', 2, 0)")
               << QStringLiteral("insert into goods values ('G1', '6901', '苹果', '', '个', '01')")
               << QStringLiteral("insert into sptoxs values ('R1', '2026-03-02 00:00:00', '1', '01', 'S1')")
               << QStringLiteral("insert into sptoxsitem values ('R1', 'G1', '6901', '苹果', '', '个', 2, 0, 3.5, 5)")
               << QStringLiteral("insert into sptoxsitem values ('R1', 'G1', '6901', '苹果', '', '个', 1, 1, 1.5, 2)");
    database.exec(statements);
    testsupport::writeOdbcIni(m_dir.path(), {database.source(Alias)});
    const ReportRun result = run(csvTo(QStringLiteral("-")));
    QCOMPARE(result.exitCode, 0);
    m_expected = result.out;
    QVERIFY(m_expected.contains("G1,6901"));
}

ReportRun TestReportOutput::run(const QStringList &arguments, const QStringList &wrapper)
{
    return runReport(arguments, QProcessEnvironment::systemEnvironment(), wrapper);
}

void TestReportOutput::linksOfAnotherUser_data()
{
    QTest::addColumn<bool>("sharedFolder");
    QTest::addColumn<bool>("targetOfTheirs");
    // The cron job's own example: a report under /var/tmp, where anyone may make entries.
    QTest::newRow("in a shared folder, to a file of the user's") << true << false;
    // Followed, the report would land, readable and writable, in the other user's file.
    QTest::newRow("in a shared folder, to a file of theirs") << true << true;
    QTest::newRow("in a folder of theirs, to a file of the user's") << false << false;
}

void TestReportOutput::linksOfAnotherUser()
{
    QFETCH(bool, sharedFolder);
    QFETCH(bool, targetOfTheirs);
    REQUIRE_ROOT();
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("links"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), sharedFolder ? 01777 : 0755) == 0);
    if (!sharedFolder)
        QVERIFY(::chown(QFile::encodeName(folder).constData(), OtherUser, OtherUser) == 0);
    // The file the link leads to: the user's start-up file, or one the other user made
    // for everyone to write.
    const QString target = work.filePath(QStringLiteral("target"));
    QVERIFY(writeFile(target, "export PATH=/usr/bin\n"));
    if (targetOfTheirs) {
        QVERIFY(::chown(QFile::encodeName(target).constData(), OtherUser, OtherUser) == 0);
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0666) == 0);
    }
    const QString link = QDir(folder).filePath(QStringLiteral("receipts.csv"));
    QVERIFY(QFile::link(target, link));
    QVERIFY(::lchown(QFile::encodeName(link).constData(), OtherUser, OtherUser) == 0);

    const ReportRun result = run(csvTo(link));
    QCOMPARE(result.exitCode, 5);
    QVERIFY2(result.errors.contains(QStringLiteral("symbolic link of another user")), qPrintable(result.errors));
    QCOMPARE(readAll(target), QByteArray("export PATH=/usr/bin\n"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             QStringList{QStringLiteral("receipts.csv")});
}

void TestReportOutput::ownLinks()
{
    QTemporaryDir work;
    // The user's own link is followed: the file it leads to gets the report, the link stays.
    const QString target = work.filePath(QStringLiteral("latest-target.csv"));
    QVERIFY(writeFile(target, "old"));
    const QString link = work.filePath(QStringLiteral("latest.csv"));
    QVERIFY(QFile::link(target, link));
    ReportRun result = run(csvTo(link));
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QCOMPARE(readAll(target), m_expected);
    QVERIFY(QFileInfo(link).isSymLink());
    // One that leads nowhere is replaced by the report.
    const QString dangling = work.filePath(QStringLiteral("dangling.csv"));
    QVERIFY(QFile::link(work.filePath(QStringLiteral("gone")), dangling));
    result = run(csvTo(dangling));
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QVERIFY(!QFileInfo(dangling).isSymLink());
    QCOMPARE(readAll(dangling), m_expected);
    QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("gone"))));
}

void TestReportOutput::devicesStayDevices_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    // A dry run.
    QTest::newRow("null") << "null" << 0 << QString();
    QTest::newRow("full") << "full" << 5 << QStringLiteral("the disk is full");
}

// The devices are made on a file system of the run's own, so that a program that replaced
// them could not touch the machine's /dev/null.
void TestReportOutput::devicesStayDevices()
{
    QFETCH(QString, device);
    QFETCH(int, status);
    QFETCH(QString, says);
    REQUIRE_ROOT();
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("dev"));
    const QString state = work.filePath(QStringLiteral("state"));
    const QStringList wrapper = onOwnFileSystem(
        folder, QStringLiteral("mknod -m 666 \"$0/null\" c 1 3 && mknod -m 666 \"$0/full\" c 1 7"),
        QStringLiteral("stat -c '%F %t,%T %a' \"$0/%1\" > \"$0/../state\"; ls -A \"$0\" >> \"$0/../state\";").arg(device));
    const ReportRun result = run(csvTo(QDir(folder).filePath(device)), wrapper);
    QVERIFY2(result.exitCode == status, qPrintable(result.errors));
    QVERIFY2(result.errors.contains(says), qPrintable(result.errors));
    const QString expected = device == u"null" ? QStringLiteral("character special file 1,3 666")
                                               : QStringLiteral("character special file 1,7 666");
    QCOMPARE(QString::fromUtf8(readAll(state)).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{expected, QStringLiteral("full"), QStringLiteral("null")}));
}

void TestReportOutput::fifoGetsTheReport()
{
    QTemporaryDir work;
    const QString fifo = work.filePath(QStringLiteral("report.fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QByteArray received;
    QThread *reader = QThread::create([&] {
        QFile file(fifo);
        if (file.open(QIODevice::ReadOnly))
            received = file.readAll();
    });
    reader->start();
    const ReportRun result = run(csvTo(fifo));
    // A run that never opened the FIFO leaves the reader waiting for a writer: this one.
    const int unblock = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0)
        ::close(unblock);
    QVERIFY(reader->wait(60000));
    delete reader;
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QCOMPARE(received, m_expected);
    struct stat after {};
    QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &after) == 0);
    QVERIFY(S_ISFIFO(after.st_mode));
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             QStringList{QStringLiteral("report.fifo")});
}

void TestReportOutput::standardOutputIntoAPipe()
{
    // QProcess reads the program's standard output through a pipe. The link that names it
    // is the run's own, as /dev/stdout is the system's.
    REQUIRE_ROOT();
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("dev"));
    const QStringList wrapper = onOwnFileSystem(folder, QStringLiteral("ln -s /proc/self/fd/1 \"$0/stdout\""),
                                                QStringLiteral("ls -l \"$0\" >&2;"));
    const ReportRun result = run(csvTo(QDir(folder).filePath(QStringLiteral("stdout"))), wrapper);
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QCOMPARE(result.out, m_expected);
    QVERIFY2(result.errors.contains(QStringLiteral("stdout -> /proc/self/fd/1")), qPrintable(result.errors));
}

void TestReportOutput::fullDisk_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"csv", "json", "xlsx", "pdf"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void TestReportOutput::fullDisk()
{
    QFETCH(QString, format);
    REQUIRE_ROOT();
    // A small file system of the program's own, filled up before it runs.
    QTemporaryDir work;
    const QString disk = work.filePath(QStringLiteral("disk"));
    const QString output = QDir(disk).filePath(QStringLiteral("r.") + format);
    const QStringList wrapper =
        onOwnFileSystem(disk, QStringLiteral("{ dd if=/dev/zero of=\"$0/fill\" bs=4k status=none 2>/dev/null; true; }"),
                        QStringLiteral("rm -f \"$0/fill\"; ls -A \"$0\" >&2;"));
    const ReportRun result = run({"--alias", Alias, "--from", "2026-03-01", "--to", "2026-03-31", "--format", format,
                                  "--output", output},
                                 wrapper);
    QVERIFY2(result.exitCode == 5, qPrintable(result.errors));
    // The last line is the program's (the workbook's library says its own before it), and
    // nothing is left behind: the listing after the run, with the filling gone, is empty.
    QVERIFY2(result.errors.trimmed().section(u'\n', -1).startsWith(
                 QStringLiteral("tervalo-report: cannot write the %1 report: the disk is full").arg(format)),
             qPrintable(result.errors));
}

// RFC 4180 and the spreadsheets users open the file in end each record in CRLF.
void TestReportOutput::csvLinesEndInCrLf()
{
    QVERIFY(m_expected.startsWith("\xEF\xBB\xBF"));
    QVERIFY(m_expected.endsWith("\r\n"));
    QCOMPARE(m_expected.count("\n"), 2);
    QCOMPARE(m_expected.count("\r\n"), 2);
}

QTEST_GUILESS_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
