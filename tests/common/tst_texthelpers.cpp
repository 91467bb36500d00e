/*
 * Runs the small text, path and message box helpers against tables of inputs and expected results.
 * A _data slot fills a table, and Qt Test calls the slot of the same name once per row, which
 * fetches the columns by name and compares. The path rows differ by platform because the delimiter
 * does. The message box test puts a recording application in place of the real one, so no window
 * opens and the recorded text, caption and flags can be read back. QTEST_MAIN supplies the
 * application object that the folder test asks for its path.
 */
#include "common/MsgBox.h"
#include "common/TextHelpers.h"
#include "app/PluginContext.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>

class TestTextHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitPart_data();
    void splitPart();
    void textBeforeChar_data();
    void textBeforeChar();
    void joinPath_data();
    void joinPath();
    void exeDirHasNoTrailingDelimiter();
    void boxesGoThroughTheCurrentApplication_data();
    void boxesGoThroughTheCurrentApplication();
};

void TestTextHelpers::splitPart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("expected");
    QTest::newRow("left of a|b|c") << "a|b|c" << "L" << "a";
    // The first separator is the one that splits, so the right part of a|b|c is b|c and not c.
    QTest::newRow("right keeps later separators") << "a|b|c" << "R" << "b|c";
    QTest::newRow("no separator, left") << "abc" << "L" << "abc";
    QTest::newRow("no separator, right") << "abc" << "R" << "abc";
    QTest::newRow("separator first") << "|x" << "L" << "";
    QTest::newRow("separator last") << "x|" << "R" << "";
    QTest::newRow("lower-case side") << "a|b|c" << "r" << "b|c";
    // A letter other than L or R, in either case, picks no side and the text comes back whole.
    QTest::newRow("other side letter") << "a|b|c" << "X" << "a|b|c";
    QTest::newRow("empty, left") << "" << "L" << "";
    QTest::newRow("empty, right") << "" << "R" << "";
    QTest::newRow("empty, other") << "" << "X" << "";
    QTest::newRow("Chinese text") << "01-生鲜部|x" << "R" << "x";
}

void TestTextHelpers::splitPart()
{
    QFETCH(QString, text);
    QFETCH(QString, side);
    QFETCH(QString, expected);
    // The side column needs at least one character in each row, since at(0) on an empty string is
    // out of range.
    QCOMPARE(SplitPart(text, QLatin1Char('|'), side.at(0)), expected);
}

void TestTextHelpers::textBeforeChar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("code and name") << "01-Food" << "01";
    // Unlike SplitPart, which returns the whole text when the separator is absent, TextBeforeChar
    // returns an empty one.
    QTest::newRow("no separator gives empty") << "01" << "";
    QTest::newRow("name holding a dash") << "0101-果-蔬" << "0101";
    QTest::newRow("leading dash") << "-x" << "";
}

void TestTextHelpers::textBeforeChar()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TextBeforeChar(text, QLatin1Char('-')), expected);
}

void TestTextHelpers::joinPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
#if defined(_WIN32)
    QTest::newRow("folder") << "C:\\App" << "Help\\ZorHelp.chm" << "C:\\App\\Help\\ZorHelp.chm";
    QTest::newRow("drive root") << "C:\\" << "x" << "C:\\x";
    // No delimiter goes after a bare drive: on Windows C:x is relative to the drive's current
    // folder, while C:\x would start at its root.
    QTest::newRow("drive only") << "C:" << "x" << "C:x";
#else
    QTest::newRow("folder") << "/opt/app" << "Help/ZorHelp.chm" << "/opt/app/Help/ZorHelp.chm";
    QTest::newRow("root") << "/" << "x" << "/x";
    QTest::newRow("trailing delimiter") << "/opt/app/" << "x" << "/opt/app/x";
#endif
    // A delimiter added here would turn the relative name x into a path from the root.
    QTest::newRow("empty folder") << "" << "x" << "x";
}

void TestTextHelpers::joinPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QCOMPARE(JoinPath(folder, file), expected);
}

void TestTextHelpers::exeDirHasNoTrailingDelimiter()
{
    const QString folder = GetExeDir();
    QCOMPARE(folder, QCoreApplication::applicationDirPath());
    QVERIFY(!folder.endsWith(QLatin1Char('/')));
}

void TestTextHelpers::boxesGoThroughTheCurrentApplication_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<unsigned>("flags");
    QTest::newRow("error") << 0 << "操作失败！x" << 0x10u;
    QTest::newRow("error with empty text") << 0 << "" << 0x10u;
    QTest::newRow("warning") << 1 << "该用户无此权限！" << 0x30u;
    QTest::newRow("information") << 2 << "请选择品类！" << 0x40u;
}

void TestTextHelpers::boxesGoThroughTheCurrentApplication()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(unsigned, flags);
    RecordingApplication application;
    setApplication(&application);
    const uint16_t id = kind == 0 ? ShowErrorMsg(text) : kind == 1 ? ShowWarningMsg(text) : ShowInfoMsg(text);
    // Unset before the checks, because a failing QCOMPARE returns at once and would leave the
    // global pointer aimed at a destroyed local.
    setApplication(nullptr);
    QCOMPARE(id, uint16_t(1));
    // The count is checked first because the next lines index entry 0.
    QCOMPARE(application.boxes.size(), 1);
    QCOMPARE(application.boxes[0].text, text);
    QCOMPARE(application.boxes[0].caption, QStringLiteral("管理系统"));
    QCOMPARE(application.boxes[0].flags, flags);
}

QTEST_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
