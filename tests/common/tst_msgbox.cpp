// Message boxes: what reaches the box of the current application object, and how the
// default box shows it.
#include "common/MsgBox.h"
#include "app/PluginContext.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

// An application object with the default box of the host's header.
class DefaultBoxApplication : public TApplication {
public:
    QMdiArea *mdiArea() const override { return nullptr; }
};

// Keeps the box's own properties apart from those of the label that paints the text, so both can
// be checked.
struct ShownBox {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QString labelText;
    Qt::TextFormat labelFormat = Qt::AutoText;
};

// Shows an error box through the library and reads it while it is open.
ShownBox showAndRead(const QString &text)
{
    ShownBox shown;
    // Queued before the box opens, because ShowErrorMsg blocks until it is closed; the timer then
    // fires inside the box's own event loop. Capturing by reference works since shown outlives
    // that loop.
    QTimer::singleShot(0, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown.text = box->text();
        shown.format = box->textFormat();
        // This is the object name Qt gives the label inside a message box. If it is not found,
        // labelText stays empty and the comparison in the test fails.
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            shown.labelText = label->text();
            shown.labelFormat = label->textFormat();
        }
        // Closes the box; without this ShowErrorMsg would not return and the test would hang.
        box->accept();
    });
    ShowErrorMsg(text);
    return shown;
}

} // namespace

class TestMsgBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The application objects are locals of the tests, so the pointer to them is cleared after
    // each one.
    void cleanup() { setApplication(nullptr); }
    void boxText_data();
    void boxText();
    void libraryCutsWhatItHandsToTheHost();
    void defaultBoxShowsPlainText();
    void defaultBoxCutsHugeTexts();
};

void TestMsgBox::boxText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("short") << "操作失败！no such table" << "操作失败！no such table";
    QTest::newRow("exactly the limit") << QString(1000, u'x') << QString(1000, u'x');
    // The ellipsis comes on top of the limit, so a cut text is 1001 characters long.
    QTest::newRow("one past the limit") << QString(1001, u'x') << QString(1000, u'x') + ellipsis;
    QTest::newRow("ten megabytes in one line") << QString(10 * 1024 * 1024, u'a') << QString(1000, u'a') + ellipsis;
    QString lines;
    for (int i = 1; i <= 30; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    // Sections 0 to 19 are the first twenty lines without the line break after the twentieth; the
    // ellipsis follows directly.
    QTest::newRow("too many lines") << lines << lines.section(u'\n', 0, 19) + ellipsis;
    // A character outside the basic plane on the limit is dropped whole.
    const QString wide = QString(999, u'x') + QStringLiteral("\U0001F600") + QStringLiteral("tail");
    // The emoji takes two UTF-16 units, the 1000th and 1001st. Cutting at 1000 would leave half a
    // character, so 999 units are kept.
    QTest::newRow("surrogate pair on the limit") << wide << QString(999, u'x') + ellipsis;
}

void TestMsgBox::boxText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(BoxText(text), shown);
}

void TestMsgBox::libraryCutsWhatItHandsToTheHost()
{
    RecordingApplication host;
    setApplication(&host);
    ShowErrorMsg(QStringLiteral("操作失败！") + QString(10 * 1024 * 1024, u'v'));
    QCOMPARE(host.boxes.size(), 1);
    // 1000 characters and the ellipsis: the prefix takes five, which leaves room for 995 of the
    // v's.
    QCOMPARE(host.boxes.first().text.size(), 1001);
    QVERIFY(host.boxes.first().text.startsWith(QStringLiteral("操作失败！vvv")));
    QVERIFY(host.boxes.first().text.endsWith(QChar(0x2026)));
}

void TestMsgBox::defaultBoxShowsPlainText()
{
    DefaultBoxApplication host;
    setApplication(&host);
    // With automatic format detection these tags could be rendered as markup and vanish from the
    // message.
    const QString message = QStringLiteral("操作失败！column <b>x</b> & <i>y</i> not found");
    const ShownBox shown = showAndRead(message);
    QCOMPARE(shown.text, message);
    QCOMPARE(shown.format, Qt::PlainText);
    QCOMPARE(shown.labelText, message);
    QCOMPARE(shown.labelFormat, Qt::PlainText);
}

void TestMsgBox::defaultBoxCutsHugeTexts()
{
    // The host shows its own errors through this box too, with whatever the plug-in raised.
    DefaultBoxApplication host;
    QString shownText;
    QTimer::singleShot(0, [&shownText] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shownText = box->text();
            box->accept();
        }
    });
    // Calls the box directly, not through ShowErrorMsg, so the cut seen here is the one made by
    // the box itself.
    host.messageBox(QString(10 * 1024 * 1024, u'z'), QStringLiteral("商业管理系统"), 0x10);
    QCOMPARE(shownText, QString(1000, u'z') + QChar(0x2026));
}

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
