/*
 * Checks the start-up helpers from tables of rows: that the loader's detach and thread reasons
 * leave no plugin database, which flag bytes grant a right, and how bytes from the host's blocks
 * are trimmed and decoded. A _data slot fills the table, and the slot of the same name runs once
 * for each of its rows.
 */
#include "app/GrantFlags.h"
#include "contracts/HostBlock.h"
#include "app/PluginContext.h"
#include "app/Startup.h"
#include "support/TestSupport.h"

#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void otherLoaderReasonsDoNothing_data();
    void otherLoaderReasonsDoNothing();
    void flags_data();
    void flags();
    void blockBytesAreTrimmed_data();
    void blockBytesAreTrimmed();
};

void TestStartup::otherLoaderReasonsDoNothing_data()
{
    QTest::addColumn<int>("reason");
    QTest::newRow("process detach") << 0;
    QTest::newRow("thread attach") << 2;
    QTest::newRow("thread detach") << 3;
}

void TestStartup::otherLoaderReasonsDoNothing()
{
    QFETCH(int, reason);
    LibraryProc(reason);
    QCOMPARE(PluginDatabase(), nullptr);
}

void TestStartup::flags_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<char>("character");
    QTest::addColumn<bool>("grants");
    QTest::newRow("Y") << 1 << 'Y' << true;
    QTest::newRow("lower-case y") << 1 << 'y' << false;
    QTest::newRow("N") << 1 << 'N' << false;
    // The length byte decides here: the character is 'Y', yet a length of 0 or 3 grants nothing.
    QTest::newRow("empty") << 0 << 'Y' << false;
    QTest::newRow("three characters") << 3 << 'Y' << false;
}

void TestStartup::flags()
{
    QFETCH(int, length);
    QFETCH(char, character);
    QFETCH(bool, grants);
    const uint8_t flag[2] = {uint8_t(length), uint8_t(character)};
    QCOMPARE(FlagGrants(flag), grants);
}

void TestStartup::blockBytesAreTrimmed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("spaces") << QByteArray("abc                           ") << "abc";
    // The length is given because the constructor would otherwise stop at the first zero byte and
    // leave nothing to trim.
    QTest::newRow("zero bytes") << QByteArray("abc\0\0\0\0", 7) << "abc";
    QTest::newRow("control bytes around") << QByteArray("\t\x01 Tvo \r\n") << "Tvo";
    QTest::newRow("inner blank kept") << QByteArray(" a b ") << "a b";
    QTest::newRow("all blank") << QByteArray("    ") << "";
    QTest::newRow("Chinese in the host code page") << QByteArray("\xc9\xcc\xc6\xb7  ") << "商品";
}

void TestStartup::blockBytesAreTrimmed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Trimming works on the raw bytes and comes before decoding.
    QCOMPARE(DecodeHostText(TrimBlockBytes(bytes)), text);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
