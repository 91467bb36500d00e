// The category tree dialog over small ssort tables: the tree by levels, its images, the
// choice and its messages, the level setting's failures, and the window's category button.
#include "forms/FLQuery.h"
#include "forms/JhThSpFX.h"
#include "db/TDatabase.h"
#include "app/PluginContext.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <stdexcept>

namespace {

// The tree as indented lines; a node shows its image and selected image after its text.
void describe(const QTreeWidgetItem *node, int depth, QStringList &lines, bool images)
{
    // One blank per level encodes the nesting, so an expected line such as "  0101-b" means a node
    // two levels below the root.
    QString line = QString(depth, u' ') + node->text(0);
    if (images)
        line += QStringLiteral(" [%1/%2]")
                    .arg(node->data(0, TFenLQueryForm::ImageIndexRole).toInt())
                    .arg(node->data(0, TFenLQueryForm::SelectedIndexRole).toInt());
    lines << line;
    for (int i = 0; i < node->childCount(); ++i)
        describe(node->child(i), depth + 1, lines, images);
}

QStringList treeOf(const TFenLQueryForm &dialog, bool images = false)
{
    // Lines come out in preorder, each parent before its children. A tree without even a root
    // gives an empty list, which is what missingLevelSetting expects.
    auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("tvwView"));
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        describe(tree->topLevelItem(i), 0, lines, images);
    return lines;
}

QTreeWidgetItem *nodeWithText(const TFenLQueryForm &dialog, const QString &text)
{
    auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("tvwView"));
    // The whole label must match, at any depth, so callers pass code and description together, as
    // in "0101-水果". With duplicate labels the first match wins; without a match the result is
    // null.
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Runs handle on the dialog once ShowCategoryDialog has it up; rejects it afterwards if handle
// left it open, so that a failed check cannot hang the test.
void whenDialogShows(const std::function<void(TFenLQueryForm *)> &handle)
{
    // ShowCategoryDialog blocks until the dialog ends, so this must be called before it: the timer
    // then fires inside the dialog's own event loop. The lambda copies handle because it runs
    // after this function has returned.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        auto *dialog = qobject_cast<TFenLQueryForm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before handle runs, since handle may process events and a further timeout would
        // run it a second time. The timer is inside its own signal here, hence deleteLater instead
        // of delete.
        timer->stop();
        timer->deleteLater();
        handle(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}

void select(TFenLQueryForm *dialog, const QString &text)
{
    QTreeWidgetItem *node = nodeWithText(*dialog, text);
    // A failed check returns from this helper only; the caller's next steps still run.
    QVERIFY2(node, qPrintable(text));
    auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("tvwView"));
    tree->setCurrentItem(node);
}

void doubleClick(TFenLQueryForm *dialog, const QString &text)
{
    auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("tvwView"));
    QTreeWidgetItem *node = nodeWithText(*dialog, text);
    QVERIFY2(node, qPrintable(text));
    // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not to
    // the tree widget itself.
    const QPoint centre = tree->visualItemRect(node).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
}

} // namespace

// On each engine: the dialog's two statements run there and give the same tree.
class TestCategoryDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { testsupport::engineGlobalData(); }
    void initTestCase();
    void init() { TERVALO_SKIP_ENGINE_WITHOUT_SERVER(); }
    void cleanup();
    void treeByLevels_data();
    void treeByLevels();
    void images();
    void choosing_data();
    void choosing();
    void missingLevelSetting_data();
    void missingLevelSetting();
    void nonDigitFailsBeforeOpening_data();
    void nonDigitFailsBeforeOpening();
    void categoryButton();

private:
    // A fresh database with the level setting (a null QString: no Important row) and
    // categories "code,description;...", made the plug-in's database.
    void useCategories(const QString &p3, const QString &rows);

    // Declared before m_database and therefore destroyed after it, so the directory outlasts the
    // connection made from it.
    QTemporaryDir m_dir;
    std::unique_ptr<TDatabase> m_database;
    // Stands in for the host application and records the message boxes, whose texts the tests
    // compare.
    RecordingApplication m_application;
    // Raised before each use, giving Category1, Category2 and so on, so no data row meets the
    // alias or the rows of an earlier one.
    int m_serial = 0;
};

void TestCategoryDialog::initTestCase() { setApplication(&m_application); }

void TestCategoryDialog::cleanup()
{
    // The recorder is shared by all tests; without this, boxes from one row would show up in the
    // next row's comparison.
    m_application.boxes.clear();
    // The plug-in lets go of the database before the object is destroyed, so it is not left
    // pointing at a dead one.
    setPluginDatabaseForTests(nullptr);
    m_database.reset();
}

namespace {
// Makes an SQL string constant, doubling inner quotes: a'b becomes 'a''b'. The argument is copied
// because replace works in place.
QString constant(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}
} // namespace

void TestCategoryDialog::useCategories(const QString &p3, const QString &rows)
{
    const QString alias = QStringLiteral("Category%1").arg(++m_serial);
    const testsupport::EngineDatabase database(testsupport::currentEngine(), m_dir.path(), alias);
    QStringList statements = testsupport::hostSchema(database.engine());
    // Tells apart three kinds of setting: a null QString inserts no row, the text NULL inserts an
    // SQL null, and anything else, blanks included, goes in as a quoted string.
    if (!p3.isNull())
        statements << QStringLiteral("insert into Important (p3) values (%1)")
                          .arg(p3 == QStringLiteral("NULL") ? QStringLiteral("NULL") : constant(p3));
    // Skipping empty parts makes an empty rows string mean an empty table; otherwise it would
    // insert one row with an empty code.
    for (const QString &row : rows.split(u';', Qt::SkipEmptyParts)) {
        // Only the first comma separates, and nothing is trimmed: "01  ,a" stores the code with
        // its two trailing blanks.
        const qsizetype comma = row.indexOf(u',');
        statements << QStringLiteral("insert into ssort values (%1, %2)").arg(constant(row.left(comma)), constant(row.mid(comma + 1)));
    }
    database.exec(statements);
    m_database = testsupport::connectPluginDatabase(database, alias);
}

void TestCategoryDialog::treeByLevels_data()
{
    QTest::addColumn<QString>("p3");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("count");

    // Each digit of the setting is the width of one level, so "222" allows code lengths 2, 4 and
    // 6. 010101 hangs under 0101, and that under 01. The first category, not the root, ends up
    // selected.
    QTest::newRow("three levels") << "222" << "01,食品;0101,水果;010101,苹果;02,日用;0201,纸品"
                                  << QStringList{"品类列表", " 01-食品", "  0101-水果", "   010101-苹果", " 02-日用",
                                                 "  0201-纸品"}
                                  << "01-食品" << "5";
    // With lengths 2 and 4, 0301 fits level two but there is no 03, and 123 fits no level. Both go
    // under the root and still count, giving 4.
    QTest::newRow("missing parent and odd length under the root")
        << "22" << "01,a;0101,b;0301,c;123,d"
        << QStringList{"品类列表", " 01-a", "  0101-b", " 0301-c", " 123-d"} << "01-a" << "4";
    // 020101 has the length of level three, but the last level-two node seen is 0101, which is not
    // its prefix. It must land under the root, not under 0101.
    QTest::newRow("stale deeper node is no parent") << "222" << "01,a;0101,b;02,c;020101,d"
                                                    << QStringList{"品类列表", " 01-a", "  0101-b", " 02-c", " 020101-d"}
                                                    << "01-a" << "4";
    // "23" gives the lengths 2 and 2+3=5, so the five-character codes are children of 01.
    QTest::newRow("uneven levels") << "23" << "01,a;01001,b;01002,c"
                                   << QStringList{"品类列表", " 01-a", "  01001-b", "  01002-c"} << "01-a" << "3";
    // "24" gives the lengths 2 and 6. "01  " counts as 2 without its trailing blanks, while "01
    // 01" counts as 6 because inner blanks do count. The labels keep the blanks.
    QTest::newRow("trailing blanks do not count in the length")
        << "24" << "01  ,a;01  01,b" << QStringList{"品类列表", " 01  -a", "  01  01-b"} << "01  -a" << "2";
    QTest::newRow("description holding a dash stays whole") << "2" << "01,食-品"
                                                            << QStringList{"品类列表", " 01-食-品"} << "01-食-品" << "1";
    // The count leaves out the root, so it is 0 here although one node is shown.
    QTest::newRow("empty table: the root alone, selected") << "22" << "" << QStringList{"品类列表"} << "品类列表" << "0";
}

void TestCategoryDialog::treeByLevels()
{
    QFETCH(QString, p3);
    QFETCH(QString, rows);
    QFETCH(QStringList, tree);
    QFETCH(QString, selected);
    QFETCH(QString, count);
    useCategories(p3, rows);

    TFenLQueryForm dialog;
    // Called directly, this builds the tree without entering a modal loop, so the test can inspect
    // the form in a straight line.
    dialog.FormShow();
    QCOMPARE(treeOf(dialog), tree);
    QVERIFY(dialog.selectedNode());
    QCOMPARE(dialog.selectedNode()->text(0), selected);
    QCOMPARE(dialog.statusPanel(1)->text(), count);
    QCOMPARE(m_application.texts(), QStringList{});

    // Showing again rebuilds from scratch.
    dialog.FormShow();
    QCOMPARE(treeOf(dialog), tree);
}

void TestCategoryDialog::images()
{
    useCategories(QStringLiteral("2222"), QStringLiteral("01,a;0101,b;010101,c;01010101,d;02,e"));
    TFenLQueryForm dialog;
    dialog.FormShow();
    // The table holds running totals of the digits: 2, 4, 6, 8. Unused levels stay 0.
    QCOMPARE(dialog.levelTable(), (std::array<int, 10>{2, 4, 6, 8, 0, 0, 0, 0, 0, 0}));
    // A category with children gets image 1 on the first level and 2 below it; one without
    // children gets 3 on whatever level, as 02 shows. The selected image is 4 for categories and 0
    // for the root.
    QCOMPARE(treeOf(dialog, true), (QStringList{"品类列表 [0/0]", " 01-a [1/4]", "  0101-b [2/4]", "   010101-c [2/4]",
                                                "    01010101-d [3/4]", " 02-e [3/4]"}));
}

void TestCategoryDialog::choosing_data()
{
    // An action is a verb, a blank and the node's full label. The chosen column is
    // ShowCategoryDialog's return value: -1 when a category was taken, 0 otherwise.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("choose a category with children") << "choose 01-食品" << -1 << "01" << QStringList{};
    // The code is what stands before the first dash, so the second dash, in the description, must
    // not disturb it.
    QTest::newRow("choose a leaf") << "choose 0101-水-果" << -1 << "0101" << QStringList{};
    QTest::newRow("root refused, then cancel") << "choose 品类列表" << 0 << "" << QStringList{"请选择品类！"};
    QTest::newRow("double-click a category") << "double 0101-水-果" << -1 << "0101" << QStringList{};
    QTest::newRow("double-click the root") << "double 品类列表" << 0 << "" << QStringList{"请选择品类！"};
    // The code is filled in from the selected node even when the dialog is cancelled. Callers must
    // therefore go by the return value and not by whether the code is empty.
    QTest::newRow("cancel") << "cancel 01-食品" << 0 << "01" << QStringList{};
    QTest::newRow("close box") << "close 01-食品" << 0 << "01" << QStringList{};
}

void TestCategoryDialog::choosing()
{
    QFETCH(QString, action);
    QFETCH(int, chosen);
    QFETCH(QString, code);
    QFETCH(QStringList, boxes);
    useCategories(QStringLiteral("22"), QStringLiteral("01,食品;0101,水-果"));

    const QString verb = action.section(u' ', 0, 0);
    const QString node = action.section(u' ', 1);
    bool stillOpenAfterRefusal = false;
    whenDialogShows([&](TFenLQueryForm *dialog) {
        QCOMPARE(FenLQueryForm, dialog);
        select(dialog, node);
        if (verb == QStringLiteral("choose"))
            dialog->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        else if (verb == QStringLiteral("double"))
            doubleClick(dialog, node);
        else if (verb == QStringLiteral("cancel"))
            dialog->findChild<QPushButton *>(QStringLiteral("BitBtn4"))->click();
        else
            dialog->close();
        // A refused choice must leave the dialog open. That is noted first, and then the dialog is
        // cancelled so that ShowCategoryDialog can return.
        if (!boxes.isEmpty()) {
            stillOpenAfterRefusal = dialog->isVisible();
            dialog->findChild<QPushButton *>(QStringLiteral("BitBtn4"))->click();
        }
    });
    // A marker value: the root rows expect an empty code, which shows that the function overwrites
    // the string even when no category was chosen.
    QString result = QStringLiteral("unset");
    QCOMPARE(ShowCategoryDialog(result), chosen);
    QCOMPARE(result, code);
    QCOMPARE(m_application.texts(), boxes);
    QCOMPARE(stillOpenAfterRefusal, !boxes.isEmpty());
    // The global pointer is set while the dialog is up, as checked in the handler, and must be
    // null again once it is gone.
    QCOMPARE(FenLQueryForm, nullptr);
}

void TestCategoryDialog::missingLevelSetting_data()
{
    QTest::addColumn<QString>("p3");
    QTest::newRow("no row") << QString();
    QTest::newRow("null") << "NULL";
    QTest::newRow("blanks") << "  ";
}

// The error box, an empty tree, and a dialog that only lets the user cancel.
void TestCategoryDialog::missingLevelSetting()
{
    QFETCH(QString, p3);
    useCategories(p3, QStringLiteral("01,a"));
    // Filled beforehand because an empty tree is the expected result; if the handler never ran,
    // the comparison would otherwise pass.
    QStringList tree{QStringLiteral("not shown")};
    whenDialogShows([&](TFenLQueryForm *dialog) {
        tree = treeOf(*dialog);
        // With no node to choose, this click brings the second message box and leaves the dialog
        // open for the cancel click after it.
        dialog->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("BitBtn4"))->click();
    });
    QString code;
    QCOMPARE(ShowCategoryDialog(code), 0);
    QCOMPARE(tree, QStringList{});
    QCOMPARE(m_application.texts(), (QStringList{"未设置品类系统参数！", "请选择品类！"}));
    QCOMPARE(m_application.boxes.first().flags, 0x10u);
    QCOMPARE(code, QString());
}

void TestCategoryDialog::nonDigitFailsBeforeOpening_data()
{
    QTest::addColumn<QString>("p3");
    QTest::newRow("letter") << "2a";
    QTest::newRow("inner blank") << "2 2";
    // A blank beside digits is an error, whereas a setting of blanks alone counts as missing and
    // still opens the dialog.
    QTest::newRow("trailing blank") << "22 ";
}

void TestCategoryDialog::nonDigitFailsBeforeOpening()
{
    QFETCH(QString, p3);
    useCategories(p3, QStringLiteral("01,a"));
    bool opened = false;
    // whenDialogShows does not suit a dialog that should not appear: its timer would keep polling
    // and catch a later test's dialog. This one is owned here and only records whether a modal
    // window came up.
    auto *watch = new QTimer;
    watch->setInterval(5);
    connect(watch, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget())
            opened = true;
    });
    watch->start();
    QString code;
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ShowCategoryDialog(code));
    // The lambda refers to the local flag, so the timer has to go before the function ends.
    delete watch;
    QVERIFY(!opened);
    QCOMPARE(FenLQueryForm, nullptr);
    // The exception must not leave a form behind, not even a hidden one.
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TFenLQueryForm *>(widget));
}

// The window's button puts a chosen code into Edit_stype and ticks the category box; a
// cancelled dialog changes nothing.
void TestCategoryDialog::categoryButton()
{
    useCategories(QStringLiteral("22"), QStringLiteral("01,食品;0101,水果"));
    TfrmJhThSpFX window;
    auto *edit = window.findChild<QLineEdit *>(QStringLiteral("Edit_stype"));
    auto *box = window.findChild<QCheckBox *>(QStringLiteral("CheckBox_Type"));
    // Neither category has this code. Since a cancelled dialog still reports the selected node's
    // code, an unchanged 99 shows that the window looked at the return value.
    edit->setText(QStringLiteral("99"));

    whenDialogShows([](TFenLQueryForm *dialog) { dialog->findChild<QPushButton *>(QStringLiteral("BitBtn4"))->click(); });
    window.SpeedButton2Click();
    QCOMPARE(edit->text(), QStringLiteral("99"));
    QVERIFY(!box->isChecked());

    // Each handler serves one opening only, so the second click needs its own.
    whenDialogShows([](TFenLQueryForm *dialog) {
        select(dialog, QStringLiteral("0101-水果"));
        dialog->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    });
    window.SpeedButton2Click();
    QCOMPARE(edit->text(), QStringLiteral("0101"));
    QVERIFY(box->isChecked());
    QCOMPARE(m_application.texts(), QStringList{});
}

QTEST_MAIN(TestCategoryDialog)
#include "tst_categorydialog.moc"
