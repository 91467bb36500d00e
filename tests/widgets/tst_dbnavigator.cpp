/*
 * Checks a DBNavigator first on its own, then attached to a query loaded by GridFixture. The
 * second test is table-driven: each row gives the data, a string of one-letter steps, and the
 * record number and button states expected after the last step. Steps act either on the query
 * directly or through mouse clicks, so both directions of the link are exercised.
 */
#include "GridFixture.h"

#include "widgets/DBNavigator.h"

#include <QTest>
#include <QToolButton>

class TestDBNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttons();
    void drivesDataSet_data();
    void drivesDataSet();
};

void TestDBNavigator::buttons()
{
    DBNavigator navigator;
    QCOMPARE(navigator.size(), QSize(200, 24));
    QStringList tips;
    for (int i = 0; i < 4; ++i) {
        QVERIFY(navigator.button(i));
        QVERIFY(!navigator.button(i)->toolTip().isEmpty());
        tips << navigator.button(i)->toolTip();
        // Without a dataset there is nothing to move through.
        QVERIFY(!navigator.button(i)->isEnabled());
    }
    // Dropping duplicates must leave four entries, so two buttons sharing a tooltip would fail
    // here.
    tips.removeDuplicates();
    QCOMPARE(tips.size(), 4);
    QCOMPARE(navigator.button(4), nullptr);
}

void TestDBNavigator::drivesDataSet_data()
{
    // Steps: o open, c close, f/p/n/l the buttons, r<n> the dataset moved to row n by
    // the program. Enabled buttons as a mask first-prior-next-last.
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QString>("enabled");
    const QString three = QStringLiteral("A,A,1,1,1;B,A,1,1,1;C,A,1,1,1");
    QTest::newRow("closed") << three << "" << -1 << "0000";
    QTest::newRow("opened at first") << three << "o" << 0 << "0011";
    QTest::newRow("next") << three << "on" << 1 << "1111";
    QTest::newRow("last") << three << "ol" << 2 << "1100";
    // The second n reaches row 2 and disables Next, so the third click must leave the record
    // number at 2.
    QTest::newRow("next at end") << three << "onnn" << 2 << "1100";
    QTest::newRow("prior") << three << "olp" << 1 << "1111";
    QTest::newRow("first") << three << "onnf" << 0 << "0011";
    QTest::newRow("moved elsewhere") << three << "or2" << 2 << "1100";
    QTest::newRow("closed again") << three << "onc" << -1 << "0000";
    // A single row is both first and last, so no button has anywhere to go.
    QTest::newRow("one row") << "A,A,1,1,1" << "o" << 0 << "0000";
    QTest::newRow("no rows") << "" << "o" << -1 << "0000";
}

void TestDBNavigator::drivesDataSet()
{
    QFETCH(QString, rows);
    QFETCH(QString, steps);
    QFETCH(int, recNo);
    QFETCH(QString, enabled);
    GridFixture fixture;
    TQuery *q = fixture.load(rows);
    DBNavigator navigator;
    navigator.setDataSet(q);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QChar step = steps[i];
        if (step == u'o')
            q->Open();
        else if (step == u'c')
            q->Close();
        else if (step == u'r')
            q->setRecNo(steps[++i].digitValue());
        else {
            // The position in "fpnl" is the button index, e.g. n gives 2, matching the mask order.
            QToolButton *button = navigator.button(QStringLiteral("fpnl").indexOf(step));
            // A disabled button does nothing when clicked, as on screen.
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    QCOMPARE(q->RecNo(), recNo);
    QString mask;
    for (int i = 0; i < 4; ++i)
        mask += navigator.button(i)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(mask, enabled);
}

QTEST_MAIN(TestDBNavigator)
#include "tst_dbnavigator.moc"
