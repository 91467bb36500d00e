/*
 * Drives a TreeCombo the way a program and a user would: by text, by node, by keys, by typing and
 * through its popup tree. Each test starts from a new, empty combo, and nearly all its checks
 * refer to the seven nodes that fill() adds, addressed by nodeAt() in the order of adding. A
 * QSignalSpy on textChanged, where one is used, counts how often the choice was reported. The
 * popup tests show the combo and wait for its window to be exposed before they open the popup,
 * since the tree's rectangles mean something only once it is laid out.
 */
#include "widgets/TreeCombo.h"
#include "support/TestFixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTest>
#include <QTreeView>

class TestTreeCombo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void nodesKeepAddingOrder();
    void textChoosesNode_data();
    void textChoosesNode();
    void signalOnEveryNodeChange();
    void keysWalkTheTree_data();
    void keysWalkTheTree();
    void popupShowsWholeTree();
    void popupShowsLongNodesWhole();
    void typingChoosesTheMatchingNode_data();
    void typingChoosesTheMatchingNode();
    void choosingInPopup();
    void tickingSeveralInPopup();

private:
    // 全部 / 01-a / 0101-b / 010101-c / 02-d / 0201-e / 0102-f (a late child of 01-a)
    void fill();
    std::unique_ptr<TreeCombo> m_combo;
};

// QTest calls init and cleanup around each test function and each of its data rows, so no choice
// or tick carries over from one to the next.
void TestTreeCombo::init()
{
    m_combo = std::make_unique<TreeCombo>();
    m_combo->resize(160, 22);
}

void TestTreeCombo::cleanup()
{
    m_combo.reset();
}

// The nodes get the numbers 0 to 6 in the order of these calls. 0102-f comes last on purpose: it
// is number 6 but stands before 02-d, number 4, in the tree, so a mix-up of adding order and tree
// order shows.
void TestTreeCombo::fill()
{
    TreeCombo &c = *m_combo;
    TreeCombo::Node *root = c.addTopNode(QStringLiteral("全部"));
    TreeCombo::Node *a = c.addChildNode(root, QStringLiteral("01-a"));
    TreeCombo::Node *b = c.addChildNode(a, QStringLiteral("0101-b"));
    c.addChildNode(b, QStringLiteral("010101-c"));
    TreeCombo::Node *d = c.addChildNode(root, QStringLiteral("02-d"));
    c.addChildNode(d, QStringLiteral("0201-e"));
    c.addChildNode(a, QStringLiteral("0102-f"));
}

void TestTreeCombo::nodesKeepAddingOrder()
{
    QSignalSpy changes(m_combo.get(), &TreeCombo::textChanged);
    // A node added and cleared beforehand must leave nothing behind: the count below is 7, not 8,
    // and number 0 is 全部.
    m_combo->addTopNode(QStringLiteral("z"));
    m_combo->clearNodes();
    fill();
    QCOMPARE(m_combo->nodeCount(), 7);
    QStringList added;
    for (int i = 0; i < m_combo->nodeCount(); ++i)
        added << TreeCombo::nodeText(m_combo->nodeAt(i));
    QCOMPARE(added, QStringList({"全部", "01-a", "0101-b", "010101-c", "02-d", "0201-e", "0102-f"}));
    // Shown unsorted: children in the order they were added, not by text.
    QCOMPARE(testsupport::describeTree(m_combo->nodeAt(0)), QStringList({"全部", " 01-a", "  0101-b", "   010101-c", "  0102-f", " 02-d", "  0201-e"}));
    // One past the last node and a negative number both give null instead of failing.
    QCOMPARE(m_combo->nodeAt(7), nullptr);
    QCOMPARE(m_combo->nodeAt(-1), nullptr);
    // Without a parent nothing is added; the node does not turn into a top node.
    QCOMPARE(m_combo->addChildNode(nullptr, QStringLiteral("x")), nullptr);
    // Adding nodes chooses none; only the user or the program does.
    QCOMPARE(m_combo->Text(), QString());
    QCOMPARE(changes.count(), 0);
    QVERIFY(!m_combo->isEditable());
}

void TestTreeCombo::textChoosesNode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("node");
    QTest::newRow("top") << "全部" << 0;
    QTest::newRow("deep") << "010101-c" << 3;
    QTest::newRow("late child") << "0102-f" << 6;
    // nodeAt(-1) is null, so -1 stands for no node and the same comparison serves all rows.
    QTest::newRow("unknown") << "03-x" << -1;
}

void TestTreeCombo::textChoosesNode()
{
    QFETCH(QString, text);
    QFETCH(int, node);
    fill();
    // Another node is chosen first, so an unknown text has to clear a choice that exists, not
    // merely find none.
    m_combo->setText(QStringLiteral("02-d"));
    m_combo->setText(text);
    QCOMPARE(m_combo->selectedNode(), m_combo->nodeAt(node));
    QCOMPARE(m_combo->Text(), node < 0 ? QString() : text);
    QCOMPARE(m_combo->currentText(), m_combo->Text());
}

void TestTreeCombo::signalOnEveryNodeChange()
{
    fill();
    QSignalSpy changes(m_combo.get(), &TreeCombo::textChanged);
    m_combo->setText(QStringLiteral("0201-e"));
    m_combo->setText(QStringLiteral("0201-e"));
    // Setting the text that is already chosen is no change, so two calls count once.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.last().at(0).toString(), QStringLiteral("0201-e"));
    // Two nodes in the same row of different parents are different nodes.
    m_combo->setText(QStringLiteral("010101-c"));
    // 0201-e and 010101-c are each the first child of their parent, so a comparison by row number
    // alone would miss this change.
    QCOMPARE(changes.count(), 2);
    m_combo->selectNode(m_combo->nodeAt(0));
    QCOMPARE(changes.count(), 3);
    QCOMPARE(changes.last().at(0).toString(), QStringLiteral("全部"));
    m_combo->clearNodes();
    // Clearing reports an empty text here because a node was chosen. In nodesKeepAddingOrder,
    // where none was, the same call reports nothing.
    QCOMPARE(changes.count(), 4);
    QCOMPARE(changes.last().at(0).toString(), QString());
    QCOMPARE(m_combo->nodeCount(), 0);
    // A refill followed by choosing the first node again is a change again.
    fill();
    m_combo->setText(QStringLiteral("全部"));
    QCOMPARE(changes.count(), 5);
}

// The keys follow the tree as it is shown, not the order of adding. From 010101-c the first Down
// goes to 0102-f, the second to 02-d.
void TestTreeCombo::keysWalkTheTree_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::newRow("down into children") << "全部" << "DDD" << "010101-c";
    QTest::newRow("down out of a subtree") << "010101-c" << "DD" << "02-d";
    QTest::newRow("up into a subtree") << "02-d" << "U" << "0102-f";
    QTest::newRow("up to parent") << "0101-b" << "U" << "01-a";
    // Down stays on 0201-e, the last node. Of the ten Ups six are needed to reach 全部, and the
    // other four stay there.
    QTest::newRow("past the ends") << "0201-e" << "DDUUUUUUUUUU" << "全部";
    QTest::newRow("home and end") << "0101-b" << "EH" << "全部";
    QTest::newRow("end") << "全部" << "E" << "0201-e";
}

void TestTreeCombo::keysWalkTheTree()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    fill();
    m_combo->setText(start);
    for (QChar key : keys) {
        const Qt::Key code = key == u'D' ? Qt::Key_Down : key == u'U' ? Qt::Key_Up : key == u'H' ? Qt::Key_Home : Qt::Key_End;
        QTest::keyClick(m_combo.get(), code);
    }
    QCOMPARE(m_combo->Text(), expected);
}

void TestTreeCombo::popupShowsWholeTree()
{
    fill();
    // The ten extra nodes take the numbers 7 to 16, so the numbers from fill() still hold and the
    // tree has seventeen nodes.
    for (int i = 0; i < 10; ++i)
        m_combo->addChildNode(m_combo->nodeAt(4), QStringLiteral("02%1-more").arg(i + 10));
    m_combo->setText(QStringLiteral("0201-e"));
    m_combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_combo.get()));
    m_combo->showPopup();
    auto *tree = qobject_cast<QTreeView *>(m_combo->view());
    QVERIFY(tree);
    QTRY_VERIFY(tree->isVisible());
    for (int i = 0; i < m_combo->nodeCount(); ++i)
        if (m_combo->nodeAt(i)->hasChildren())
            QVERIFY2(tree->isExpanded(m_combo->nodeAt(i)->index()), qPrintable(TreeCombo::nodeText(m_combo->nodeAt(i))));
    // The popup opens on the chosen node, number 5, and not on the first one.
    QCOMPARE(tree->currentIndex(), m_combo->nodeAt(5)->index());
    // Eight rows in view of the seventeen, scrolling for the rest.
    const int row = tree->visualRect(m_combo->nodeAt(0)->index()).height();
    QVERIFY(row > 0);
    // Whole division, so a row cut off at the bottom does not count as shown.
    const int shown = tree->viewport()->height() / row;
    QCOMPARE(shown, 8);
    m_combo->hidePopup();
}

void TestTreeCombo::popupShowsLongNodesWhole()
{
    // As narrow as the department selector, with a deep name far wider than the box.
    m_combo->resize(121, 20);
    fill();
    // A child of 010101-c stands on the fifth level, so the indentation takes width as well as the
    // text.
    m_combo->addChildNode(m_combo->nodeAt(3), QStringLiteral("01010101-进口精品水果专柜"));
    m_combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_combo.get()));
    m_combo->showPopup();
    auto *tree = qobject_cast<QTreeView *>(m_combo->view());
    QTRY_VERIFY(tree->isVisible());
    const QFontMetrics metrics(tree->font());
    for (int i = 0; i < m_combo->nodeCount(); ++i) {
        const QModelIndex index = m_combo->nodeAt(i)->index();
        const QRect rect = tree->visualRect(index);
        const QString text = TreeCombo::nodeText(m_combo->nodeAt(i));
        // The left edge of the node's rectangle already contains its indentation; adding the
        // text's width gives the point up to which the view has to reach.
        QVERIFY2(rect.left() + metrics.horizontalAdvance(text) <= tree->viewport()->width(), qPrintable(text));
    }
    QVERIFY(tree->window()->width() > m_combo->width());
    m_combo->hidePopup();
}

// The characters of one word have to count together: after "0", a "2" taken alone would match
// nothing, as no node begins with it.
void TestTreeCombo::typingChoosesTheMatchingNode_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("top node") << "0101-b" << "全" << "全部";
    QTest::newRow("child") << "全部" << "02" << "02-d";
    QTest::newRow("grandchild") << "全部" << "0101" << "0101-b";
    QTest::newRow("deepest") << "全部" << "010101" << "010101-c";
    QTest::newRow("late child") << "全部" << "0102" << "0102-f";
    QTest::newRow("no match keeps the choice") << "02-d" << "9" << "02-d";
}

void TestTreeCombo::typingChoosesTheMatchingNode()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    fill();
    m_combo->setText(start);
    m_combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_combo.get()));
    // Made after the start node is chosen, so that choice is not among the changes counted.
    QSignalSpy changes(m_combo.get(), &TreeCombo::textChanged);
    for (const QChar c : typed) {
        // The character travels as the event's text with an unknown key code, because one such as
        // 全 has no key of its own.
        QTest::sendKeyEvent(QTest::Press, m_combo.get(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, m_combo.get(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(m_combo->Text(), chosen);
    QCOMPARE(TreeCombo::nodeText(m_combo->selectedNode()), chosen);
    // Each character shows the node it leads to, and the last change names the final one.
    QCOMPARE(changes.isEmpty(), chosen == start);
    if (!changes.isEmpty())
        QCOMPARE(changes.last().at(0).toString(), chosen);
}

void TestTreeCombo::choosingInPopup()
{
    fill();
    m_combo->setText(QStringLiteral("全部"));
    m_combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_combo.get()));
    QSignalSpy changes(m_combo.get(), &TreeCombo::textChanged);
    m_combo->showPopup();
    QAbstractItemView *tree = m_combo->view();
    QTRY_VERIFY(tree->isVisible());
    // Down twice in the popup goes through the children; Enter chooses.
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Return);
    QTRY_VERIFY(!tree->isVisible());
    QCOMPARE(m_combo->Text(), QStringLiteral("0101-b"));
    QCOMPARE(m_combo->selectedNode(), m_combo->nodeAt(2));
    // One change for the whole visit: passing through 01-a on the way reports nothing, and only
    // Enter does.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.last().at(0).toString(), QStringLiteral("0101-b"));
}

// A click on a node's check box ticks it and keeps the tree open; the first tick adds to the
// node chosen before. A click on a node's text chooses it alone.
void TestTreeCombo::tickingSeveralInPopup()
{
    m_combo->setNodesCheckable(true);
    fill();
    m_combo->setText(QStringLiteral("01-a"));
    m_combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_combo.get()));
    QSignalSpy changes(m_combo.get(), &TreeCombo::textChanged);
    m_combo->showPopup();
    QTreeView *tree = m_combo->treeView();
    QTRY_VERIFY(tree->isVisible());
    // A point 8 pixels inside the node's left edge and halfway down, where its check box is drawn.
    // The rectangle is read at each call, so the node has to be in view then.
    const auto checkBoxOf = [&](int node) {
        const QRect rect = tree->visualRect(m_combo->nodeAt(node)->index());
        return QPoint(rect.left() + 8, rect.center().y());
    };
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, checkBoxOf(4)); // 02-d
    QVERIFY(tree->isVisible());
    QCOMPARE(m_combo->checkedNodes(), (QList<TreeCombo::Node *>{m_combo->nodeAt(1), m_combo->nodeAt(4)}));
    QCOMPARE(m_combo->Text(), QStringLiteral("01-a、02-d"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.last().at(0).toString(), QStringLiteral("01-a、02-d"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, checkBoxOf(2)); // 0101-b
    // The count includes 01-a, which was chosen by text before the popup opened and became ticked
    // with the first click.
    QCOMPARE(m_combo->chosenNodes().size(), 3);
    // Space unticks the current node.
    tree->setCurrentIndex(m_combo->nodeAt(2)->index());
    QTest::keyClick(tree, Qt::Key_Space);
    QCOMPARE(m_combo->Text(), QStringLiteral("01-a、02-d"));
    // Two clicks and the Space make three; moving the current index there adds none.
    QCOMPARE(changes.count(), 3);

    // Unticking down to one is that node chosen alone.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, checkBoxOf(1));
    QCOMPARE(m_combo->Text(), QStringLiteral("02-d"));
    QCOMPARE(m_combo->selectedNode(), m_combo->nodeAt(4));

    // Ticks 01-a again, so the click on a text below has two ticks to clear.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, checkBoxOf(1));
    QCOMPARE(m_combo->checkedNodes().size(), 2);
    const QRect text = tree->visualRect(m_combo->nodeAt(5)->index());
    // Near the right end of the text, well away from the check box at its left.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(text.right() - 4, text.center().y()));
    QTRY_VERIFY(!tree->isVisible());
    QCOMPARE(m_combo->checkedNodes(), QList<TreeCombo::Node *>{});
    QCOMPARE(m_combo->Text(), QStringLiteral("0201-e"));
    // chosenNodes also covers a node chosen alone, while checkedNodes is empty then.
    QCOMPARE(m_combo->chosenNodes(), QList<TreeCombo::Node *>{m_combo->nodeAt(5)});
}

QTEST_MAIN(TestTreeCombo)
#include "tst_treecombo.moc"
