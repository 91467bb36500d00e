// The tree of a coded list, apart from the department and category trees that use it.
#include "common/CodedTree.h"

#include <QTest>

// QTest keeps column values in a table typed by meta-type, so the enum is declared as one before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(EmptyParentCode)

namespace {

// "code:level" entries separated by blanks; ":1" is an empty code.
std::vector<CodedEntry> entriesOf(const QString &list)
{
    std::vector<CodedEntry> entries;
    for (const QString &item : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Empty parts are kept here, unlike in the split at blanks, so ":1" gives "" and level 1.
        // An entry must have its colon, since parts.at(1) is read unchecked.
        const QStringList parts = item.split(QLatin1Char(':'));
        entries.push_back({parts.at(0), parts.at(1).toInt()});
    }
    return entries;
}

} // namespace

class TestCodedTree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parents_data();
    void parents();
};

void TestCodedTree::parents_data()
{
    QTest::addColumn<QString>("entries");
    QTest::addColumn<int>("depth");
    QTest::addColumn<EmptyParentCode>("emptyParent");
    QTest::addColumn<QList<int>>("parents");

    const auto every = EmptyParentCode::MatchesEveryCode;
    const auto none = EmptyParentCode::MatchesNone;
    // Parents are indexes into the entry list, -1 being the root: 0101 finds 01 at index 0, 010101
    // finds 0101 at index 1, 0201 finds 02 at index 3.
    QTest::newRow("three levels under two tops")
        << "01:1 0101:2 010101:3 02:1 0201:2" << 3 << every << QList<int>{-1, 0, 1, -1, 3};
    QTest::newRow("no current entry of the level above")
        << "0101:2 01:1 010101:3" << 3 << every << QList<int>{-1, -1, -1};
    QTest::newRow("a stale entry of another branch is no parent")
        << "01:1 0101:2 02:1 020101:3" << 3 << every << QList<int>{-1, 0, -1, -1};
    // 02 replaces 01 on level 1, but 0101 stays the current entry of level 2, so 010102 still goes
    // under index 1.
    QTest::newRow("a stale entry whose code fits still is")
        << "01:1 0101:2 02:1 010102:3" << 3 << every << QList<int>{-1, 0, -1, 1};
    QTest::newRow("an entry under the root changes no current entry")
        << "01:1 0101:2 0299:2 010101:3" << 3 << every << QList<int>{-1, 0, -1, 1};
    // With a depth of 3, levels 0 and 4 are unknown. 01 stays current past both, so 0102 gets
    // index 0 and 010201 gets index 3.
    QTest::newRow("unknown levels go under the root and change nothing")
        << "01:1 02:0 0101:4 0102:2 010201:3" << 3 << every << QList<int>{-1, -1, -1, 0, 3};
    QTest::newRow("the deepest level is known") << "0:1 01:2 012:3" << 3 << none << QList<int>{-1, 0, 1};
    QTest::newRow("an empty code matches every code") << ":1 05:2" << 3 << every << QList<int>{-1, 0};
    QTest::newRow("or makes no parent") << ":1 05:2" << 3 << none << QList<int>{-1, -1};
    QTest::newRow("nothing") << "" << 3 << none << QList<int>{};
}

void TestCodedTree::parents()
{
    QFETCH(QString, entries);
    QFETCH(int, depth);
    QFETCH(EmptyParentCode, emptyParent);
    QFETCH(QList<int>, parents);
    const std::vector<int> found = codedTreeParents(entriesOf(entries), depth, emptyParent);
    QCOMPARE(QList<int>(found.begin(), found.end()), parents);
}

QTEST_APPLESS_MAIN(TestCodedTree)
#include "tst_codedtree.moc"
