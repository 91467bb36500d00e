// What zorhost writes for the plug-in to find: the data source entry in odbc.ini and the
// host shared block.
#include "host/HostSharedBlock.h"
#include "host/OdbcIniFile.h"
#include "os/SharedBlock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as a null string, which QCOMPARE treats as equal to an empty
// one, so a missing file shows up as a mismatch against any expected text that is not empty.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeAll(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// A block name of this test alone, so that it never meets the plug-in's.
QByteArray testBlockName() { return "/tervalo-hostfiles-" + QByteArray::number(getpid()); }

} // namespace

class TestHostFiles : public QObject {
    Q_OBJECT

private slots:
    void odbcIniSection_data();
    void odbcIniSection();
    void odbcIniRefusesWhatWouldOpenAnotherSection_data();
    void odbcIniRefusesWhatWouldOpenAnotherSection();
    void blockFields_data();
    void blockFields();
    void blockIsPrivateAndGoesWithItsCreator();
    void leftOverBlockIsClearedAndTakenOver();
    void blockGoesWithTheLastToClose();
    void readerTakesTheBlockAsItFindsIt_data();
    void readerTakesTheBlockAsItFindsIt();
    void hostLockOutlivesItsReader();
};

void TestHostFiles::odbcIniSection_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // The section as the writer must lay it out: the header in the case passed in, the entries in
    // the order passed in, each line ended, and no blank line after the last.
    const QString ours = QStringLiteral("[TervaloDemo]\nDriver=SQLite3\nDatabase=/data/demo.db\n");
    QTest::newRow("no file") << QString() << ours;
    // The comment and the foreign section come through byte for byte, and one blank line is put
    // between them and the new section.
    QTest::newRow("others kept, ours appended")
        << "; the user's sources\n[Shop]\nDriver=FreeTDS\nServer=10.0.0.5\n"
        << "; the user's sources\n[Shop]\nDriver=FreeTDS\nServer=10.0.0.5\n\n" + ours;
    // The header matches whatever its case, but is rewritten as TervaloDemo. The whole body is
    // replaced rather than merged, so Port=5432 disappears, while [A] and [B] keep their places
    // around it.
    QTest::newRow("ours replaced in place, any case")
        << "[A]\nDriver=x\n\n[tervalodemo]\nDriver=PostgreSQL Unicode\nDatabase=old\nPort=5432\n\n[B]\nDriver=y\n"
        << "[A]\nDriver=x\n\n" + ours + "\n[B]\nDriver=y\n";
    // The first match keeps the position and the later one is removed with its entries. The
    // rewritten section is followed by a blank line even though the input had none there.
    QTest::newRow("duplicate of ours dropped")
        << "[TervaloDemo]\nDatabase=first\n[Other]\nk=v\n[TervaloDemo]\nDatabase=second\n"
        << ours + "\n[Other]\nk=v\n";
}

void TestHostFiles::odbcIniSection()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odbc.ini"));
    // The "no file" row holds a null string, so nothing is written and the writer has to create
    // the file itself.
    if (!before.isNull())
        writeAll(path, before);
    QString error;
    QVERIFY2(writeOdbcIniSection(path, QStringLiteral("TervaloDemo"),
                                 {{QStringLiteral("Driver"), QStringLiteral("SQLite3")},
                                  {QStringLiteral("Database"), QStringLiteral("/data/demo.db")}},
                                 &error),
             qPrintable(error));
    QCOMPARE(readAll(path), after);
}

void TestHostFiles::odbcIniRefusesWhatWouldOpenAnotherSection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // Put between brackets, this name would give the two lines [Demo] and [Shop], and the entries
    // would land in the user's own section.
    QTest::newRow("name closing the header") << "Demo]\n[Shop" << "/data/demo.db";
    QTest::newRow("name with a bracket") << "Demo]" << "/data/demo.db";
    // Written as it stands, the value would end its line early and add a second [Shop] with a
    // driver of its own.
    QTest::newRow("value with a new line") << "Demo" << "/data/demo.db\n[Shop]\nDriver=evil";
    QTest::newRow("empty name") << "" << "/data/demo.db";
}

void TestHostFiles::odbcIniRefusesWhatWouldOpenAnotherSection()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odbc.ini"));
    const QString before = QStringLiteral("[Shop]\nDriver=FreeTDS\n");
    writeAll(path, before);
    QString error;
    QVERIFY(!writeOdbcIniSection(path, name, {{QStringLiteral("Database"), value}}, &error));
    QVERIFY(!error.isEmpty());
    // A refusal must come before the file is touched: the old content has to be there unchanged,
    // not truncated or half written.
    QCOMPARE(readAll(path), before);
}

void TestHostFiles::blockFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("fits");
    QTest::newRow("ascii, space padded") << "Demo" << QByteArray("Demo      ") << true;
    // Two bytes a character in the host's code page.
    QTest::newRow("chinese in GB18030") << QStringLiteral("演示") << QByteArray("\xD1\xDD\xCA\xBE      ") << true;
    // The field has no terminator, so a text may use all ten bytes.
    QTest::newRow("exactly the width") << "0123456789" << QByteArray("0123456789") << true;
    QTest::newRow("one byte too many") << "0123456789A" << QByteArray() << false;
    // Six characters at two bytes each make 12 bytes, over the width of 10, although the character
    // count alone would fit.
    QTest::newRow("chinese past the width") << QStringLiteral("演示数据库名") << QByteArray() << false;
    // An empty text is valid and overwrites the field with spaces.
    QTest::newRow("empty") << "" << QByteArray(10, ' ') << true;
}

void TestHostFiles::blockFields()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QFETCH(bool, fits);
    HostSharedBlock block;
    QString error;
    QVERIFY2(block.open(testBlockName(), 488, &error), qPrintable(error));
    // Filling the field with a visible byte first shows two things: that the padding is really
    // written, and that a refused text changes nothing.
    std::memset(block.data() + 63, 'x', 10);
    QCOMPARE(block.writeText(63, 10, text), fits);
    const QByteArray stored(reinterpret_cast<const char *>(block.data()) + 63, 10);
    // A text that does not fit leaves the field as it was.
    QCOMPARE(stored, fits ? field : QByteArray(10, 'x'));
    // The field covers bytes 63 to 72, so 62 and 73 are its neighbours. Both are still zero from
    // the opening of the new block unless the write ran over an edge.
    QCOMPARE(block.data()[62], uint8_t(0));
    QCOMPARE(block.data()[73], uint8_t(0));
}

void TestHostFiles::blockIsPrivateAndGoesWithItsCreator()
{
    const QByteArray name = testBlockName();
    {
        HostSharedBlock block;
        QString error;
        QVERIFY2(block.open(name, 488, &error), qPrintable(error));
        QVERIFY(block.created());
        QVERIFY(block.writeText(73, 30, QStringLiteral("TervaloDemo")));

        // Another process sees the same bytes, and only the owner may open it.
        const int fd = shm_open(name.constData(), O_RDONLY, 0);
        QVERIFY(fd >= 0);
        struct stat info {};
        QCOMPARE(fstat(fd, &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);
        QCOMPARE(qint64(info.st_size), qint64(488));
        char alias[11] = {};
        QCOMPARE(pread(fd, alias, 11, 73), ssize_t(11));
        ::close(fd);
        QCOMPARE(QByteArray(alias, 11), QByteArray("TervaloDemo"));

        // Opening it again while it exists takes the same block, once the first has handed
        // it over, and leaves it to its creator.
        block.handOver();
        HostSharedBlock second;
        QVERIFY(second.open(name, 488, &error));
        QVERIFY(!second.created());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(second.data()) + 73, 11), QByteArray("TervaloDemo"));
        second.close();
        const int stillThere = shm_open(name.constData(), O_RDONLY, 0);
        QVERIFY(stillThere >= 0);
        ::close(stillThere);
    }
    QCOMPARE(shm_open(name.constData(), O_RDONLY, 0), -1);
}

namespace {

// A block as a process that ended without closing it leaves it: there, and held by nobody.
void plantLeftOver(const QByteArray &name)
{
    // O_EXCL makes this fail if an earlier test left its block behind. The mode asked for is wider
    // than 0600, so that the caller can check that a takeover narrows it.
    const int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    // Bytes other than zero, so that clearing them can be seen.
    QByteArray bytes(488, 'x');
    QCOMPARE(pwrite(fd, bytes.constData(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
}

bool exists(const QByteArray &name)
{
    const int fd = shm_open(name.constData(), O_RDONLY, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

} // namespace

void TestHostFiles::leftOverBlockIsClearedAndTakenOver()
{
    const QByteArray name = testBlockName();
    plantLeftOver(name);
    {
        HostSharedBlock block;
        QString error;
        QVERIFY2(block.open(name, 488, &error), qPrintable(error));
        // Taking over a block that nobody holds counts as creating it, although the name already
        // existed.
        QVERIFY(block.created());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(block.data()), 488), QByteArray(488, '\0'));
        struct stat info {};
        const int fd = shm_open(name.constData(), O_RDONLY, 0);
        QVERIFY(fd >= 0 && fstat(fd, &info) == 0);
        ::close(fd);
        QCOMPARE(int(info.st_mode & 0777), 0600);
    }
    QVERIFY(!exists(name));
}

void TestHostFiles::blockGoesWithTheLastToClose()
{
    const QByteArray name = testBlockName();
    // Held by pointer so that the reader can be destroyed in the middle of the test, before the
    // host.
    auto reader = std::make_unique<SharedBlock>();
    reader->open(QString::fromLatin1(name), 488);
    QVERIFY(reader->created());
    // The mark is written before unlock(), so it is in place when the host opens the block; its
    // survival shows that the host did not clear a block in use.
    std::memset(reader->data() + 73, 'T', 3);
    reader->unlock();

    // A block that another open holds is taken as it is.
    HostSharedBlock host;
    QString error;
    QVERIFY2(host.open(name, 488, &error), qPrintable(error));
    QVERIFY(!host.created());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(host.data()) + 73, 3), QByteArray("TTT"));

    // Its creator goes first; the block stays for the one still holding it.
    reader.reset();
    QVERIFY(exists(name));
    host.close();
    // The host did not create the block, yet its close removes it: removal falls to whoever closes
    // last, not to the creator.
    QVERIFY(!exists(name));
}

void TestHostFiles::readerTakesTheBlockAsItFindsIt_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("opens");
    // Nobody holds either: they could be a host's that takes no locks as well as left-overs.
    QTest::newRow("a host's block") << 488 << true;
    QTest::newRow("left empty by a process that ended before sizing it") << 0 << false;
    QTest::newRow("shorter than the layout") << 100 << false;
}

// The plug-in's side: a block it finds is read, never written, cleared, grown, re-moded or
// removed, whoever made it and whether anybody holds it.
void TestHostFiles::readerTakesTheBlockAsItFindsIt()
{
    QFETCH(int, size);
    QFETCH(bool, opens);
    const QByteArray name = testBlockName();
    const int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0640);
    QVERIFY(fd >= 0);
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    QCOMPARE(pwrite(fd, bytes.constData(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
    {
        SharedBlock reader;
        QString error;
        try {
            reader.open(QString::fromLatin1(name), 488);
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
        QCOMPARE(error.isEmpty(), opens);
        if (opens) {
            QVERIFY(!reader.created());
            QVERIFY(!reader.writable());
            QCOMPARE(reader.data(), nullptr);
            QCOMPARE(reader.bytes(0, 488), bytes);
        } else {
            QCOMPARE(error, QStringLiteral("Error Mapping the memory file"));
        }
    }
    const int after = shm_open(name.constData(), O_RDONLY, 0);
    QVERIFY(after >= 0);
    struct stat info {};
    QCOMPARE(fstat(after, &info), 0);
    QByteArray now(size, '\0');
    QCOMPARE(pread(after, now.data(), now.size(), 0), ssize_t(size));
    ::close(after);
    shm_unlink(name.constData());
    QCOMPARE(qint64(info.st_size), qint64(size));
    QCOMPARE(int(info.st_mode & 0777), 0640);
    QCOMPARE(now, bytes);
}

// The host keeps its block locked while its plug-in loads; the plug-in's open and close of
// the same block in the same process must not end that lock.
void TestHostFiles::hostLockOutlivesItsReader()
{
    const QByteArray name = testBlockName();
    HostSharedBlock host;
    QString error;
    QVERIFY2(host.open(name, 488, &error), qPrintable(error));
    {
        SharedBlock reader;
        reader.open(QString::fromLatin1(name), 488);
        QVERIFY(!reader.created());
    }
    // Another host would still wait: the lock is the host's open's, not the process's.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    const int fd = shm_open(name.constData(), O_RDWR, 0);
    QVERIFY(fd >= 0);
    QCOMPARE(fcntl(fd, F_OFD_GETLK, &probe), 0);
    ::close(fd);
    QCOMPARE(probe.l_type, short(F_WRLCK));
    host.handOver();
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestHostFiles)
#include "tst_hostfiles.moc"
