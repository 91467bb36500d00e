/*
 * Builds a dept table from a compact text of rows, fills a combo's tree from it and compares the
 * nodes with an expected list. Each test goes through useDepartments first, because the fill reads
 * whatever database is then connected for the plug-in. In the expected lists the leading spaces
 * give the depth: none for the root, one for a node directly under it.
 */
#include "common/DeptTree.h"
#include "widgets/TreeCombo.h"
#include "db/TDatabase.h"
#include "app/PluginContext.h"
#include "support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>

// On each engine: the tree is built from what the engine returns, in its order.
class TestDeptTree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { testsupport::engineGlobalData(); }
    void init() { TERVALO_SKIP_ENGINE_WITHOUT_SERVER(); }
    void cleanup();
    void fillsByLevel_data();
    void fillsByLevel();
    void refillingStartsAfresh();

private:
    void useDepartments(const QString &rows);
    QTemporaryDir m_dir;
    std::unique_ptr<TDatabase> m_database;
    int m_serial = 0;
};

void TestDeptTree::cleanup()
{
    // The plug-in lets go of the database first, so that it is not left referring to a destroyed
    // object.
    setPluginDatabaseForTests(nullptr);
    m_database.reset();
}

void TestDeptTree::useDepartments(const QString &rows)
{
    // A new alias for each call keeps the tables of the data rows apart, since they share one
    // directory.
    const QString alias = QStringLiteral("Dept%1").arg(++m_serial);
    const testsupport::EngineDatabase database(testsupport::currentEngine(), m_dir.path(), alias);
    QStringList statements{
        QStringLiteral("create table dept (code varchar(12), describ varchar(30), dtype varchar(2), dclass integer)")};
    // Skipping empty parts makes an empty text mean an empty table. A name may hold a dash, but
    // not a comma, semicolon or quote, which would break the split or the SQL literal.
    for (const QString &row : rows.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = row.split(QLatin1Char(','));
        statements << QStringLiteral("insert into dept values ('%1', '%2', 'A', %3)").arg(parts[0], parts[1], parts[2]);
    }
    database.exec(statements);
    m_database = testsupport::connectPluginDatabase(database, alias);
}

void TestDeptTree::fillsByLevel_data()
{
    QTest::addColumn<QString>("rows"); // code,name,class;...
    QTest::addColumn<QStringList>("tree");
    QTest::newRow("three levels under two tops")
        << "01,生鲜部,1;0101,蔬菜组,2;010101,叶菜,3;02,食品部,1;0201,粮油组,2"
        << QStringList{"全部", " 01-生鲜部", "  0101-蔬菜组", "   010101-叶菜", " 02-食品部", "  0201-粮油组"};
    QTest::newRow("level two without a level one")
        << "0301,孤儿,2" << QStringList{"全部", " 0301-孤儿"};
    // 02 opens a new top, so 0101 no longer counts as level two for 020101, which hangs from the
    // root instead.
    QTest::newRow("stale level two is no parent")
        << "01,a,1;0101,b,2;02,c,1;020101,d,3"
        << QStringList{"全部", " 01-a", "  0101-b", " 02-c", " 020101-d"};
    QTest::newRow("levels out of range")
        << "00,零,0;01,a,1;0101,b,7" << QStringList{"全部", " 00-零", " 01-a", " 0101-b"};
    QTest::newRow("empty table") << "" << QStringList{"全部"};
    QTest::newRow("name holding a dash")
        << "01,果-蔬,1;0101,x-y-z,2" << QStringList{"全部", " 01-果-蔬", "  0101-x-y-z"};
    QTest::newRow("rows come by code, not by insertion")
        << "02,b,1;01,a,1;0101,c,2" << QStringList{"全部", " 01-a", "  0101-c", " 02-b"};
}

void TestDeptTree::fillsByLevel()
{
    QFETCH(QString, rows);
    QFETCH(QStringList, tree);
    useDepartments(rows);
    TreeCombo combo;
    FillDeptTree(&combo, QString());
    QCOMPARE(combo.Text(), QStringLiteral("全部"));
    QCOMPARE(combo.nodeCount(), tree.size());
    QCOMPARE(testsupport::describeTree(combo.nodeAt(0)), tree);
}

void TestDeptTree::refillingStartsAfresh()
{
    useDepartments(QStringLiteral("01,a,1;0101,b,2"));
    TreeCombo combo;
    FillDeptTree(&combo, QString());
    combo.setText(QStringLiteral("0101-b"));
    // The root and 01 make two nodes; nodes left from the first fill would raise the count.
    FillDeptTree(&combo, QStringLiteral(" where dclass = 1 "));
    QCOMPARE(combo.nodeCount(), 2);
    QCOMPARE(combo.Text(), QStringLiteral("全部"));
}

QTEST_MAIN(TestDeptTree)
#include "tst_depttree.moc"
