#include "GridFixture.h"

#include "db/DataSetSums.h"
#include "widgets/DBGridEh.h"
#include "widgets/DBGridEhFooter.h"
#include "widgets/DBGridEhHeader.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QApplication>

namespace {

using Footer = DBGridEh::FooterValueType;

std::vector<DBGridEh::Column> resultColumns()
{
    return {
        {QStringLiteral("incode"), QStringLiteral("编码"), 70, Footer::None},
        {QStringLiteral("grp"), QStringLiteral("组"), 40, Footer::None},
        {QStringLiteral("qty"), QStringLiteral("进货|数量"), 60, Footer::None},
        {QStringLiteral("iamt"), QStringLiteral("进货|金额"), 80, Footer::Sum},
        {QStringLiteral("cha"), QStringLiteral("合计|差价"), 80, Footer::Sum},
    };
}

// The shown columns left to right as "upper[first-last]/lower", where first and last are the
// visual positions of the columns that share the top cell; "-" for a single-level title.
QString describeTitles(const DBGridEh &grid)
{
    const auto *header = static_cast<const DBGridEhHeader *>(grid.horizontalHeader());
    QStringList parts;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        const QString title = grid.model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        const qsizetype bar = title.indexOf(QLatin1Char('|'));
        if (bar < 0) {
            parts << QStringLiteral("-/") + title;
            continue;
        }
        const auto [first, last] = header->groupOf(logical);
        parts << QStringLiteral("%1[%2-%3]/%4").arg(title.left(bar)).arg(first).arg(last).arg(title.mid(bar + 1));
    }
    return parts.join(QLatin1Char(' '));
}

QStringList columnTexts(const DBGridEh &grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        texts << grid.model()->index(row, column).data().toString();
    return texts;
}

// A user's click on a column's title: on its lower row, or the upper one.
void clickTitle(DBGridEh &grid, int column, bool upper = false, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QHeaderView *header = grid.horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    const int y = upper ? header->height() / 4 : header->height() * 3 / 4;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, QPoint(x, y));
}

} // namespace

class TestDBGridEh : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void titleGroups_data();
    void titleGroups();
    void sharedTopCellIsPaintedWhole();
    void singleLevelTitlesUseOneRow();
    void headerRolesGiveTitleAndField();

    void cellsShowDisplayFormats();
    void footerSums_data();
    void footerSums();
    void footerTakesLaterDisplayFormat();
    void narrowFooterIsShortenedVisibly();
    void columnWidensToItsFooter();
    void footersFollowFilter();
    void clickingTitlesSorts();
    void footerCountsChosenRows();
    void rowLookAndRowsOutOfSight();
    void closedDataSetShowsNothing();
    void headerLayoutSurvivesReopening();

    void frozenColumnStaysWhileScrolled();
    void frozenColumnIsFirstShown();
    void lastRowReachableAboveFooter();
    void currentRowFollowsDataSet();
    void scrollsByWholeRows_data();
    void scrollsByWholeRows();
    void colours();
    void toolTipOverCells();

private:
    std::unique_ptr<GridFixture> m_fixture;
    std::unique_ptr<DBGridEh> m_grid;
};

void TestDBGridEh::init()
{
    m_fixture = std::make_unique<GridFixture>();
    m_grid = std::make_unique<DBGridEh>();
    m_grid->resize(400, 240);
    m_grid->setColumns(resultColumns());
}

void TestDBGridEh::cleanup()
{
    m_grid.reset();
    m_fixture.reset();
}

void TestDBGridEh::titleGroups_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");

    QTest::newRow("as declared") << QString()
                                 << "-/编码 -/组 进货[2-3]/数量 进货[2-3]/金额 合计[4-4]/差价";
    QTest::newRow("hidden member") << "hide 2" << "-/编码 -/组 进货[3-3]/金额 合计[4-4]/差价";
    // A hidden column between two of the same group does not split it.
    QTest::newRow("hidden between") << "move 3 1;hide 1" << "-/编码 进货[1-3]/金额 进货[1-3]/数量 合计[4-4]/差价";
    QTest::newRow("moved apart") << "move 3 0" << "进货[0-0]/金额 -/编码 -/组 进货[3-3]/数量 合计[4-4]/差价";
    QTest::newRow("moved together") << "rename 1 合计|组;move 1 4"
                                    << "-/编码 进货[1-2]/数量 进货[1-2]/金额 合计[3-4]/差价 合计[3-4]/组";
    QTest::newRow("renamed to single") << "rename 3 金额" << "-/编码 -/组 进货[2-2]/数量 -/金额 合计[4-4]/差价";
}

void TestDBGridEh::titleGroups()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    QHeaderView *header = m_grid->horizontalHeader();
    // The same calls a column setup dialog makes through the view's interfaces.
    for (const QString &step : change.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == u"hide")
            header->setSectionHidden(words[1].toInt(), true);
        else if (words[0] == u"move")
            header->moveSection(header->visualIndex(words[1].toInt()), words[2].toInt());
        else if (words[0] == u"rename")
            QVERIFY(m_grid->model()->setHeaderData(words[1].toInt(), Qt::Horizontal, words[2], Qt::DisplayRole));
    }
    QCOMPARE(describeTitles(*m_grid), expected);
    QCOMPARE(m_grid->titleRowCount(), 2);
}

void TestDBGridEh::sharedTopCellIsPaintedWhole()
{
    // Three equal columns under one upper title: the border between them shows in the
    // bottom row only.
    m_grid->setColumns({{QStringLiteral("incode"), QStringLiteral("x"), 60},
                        {QStringLiteral("qty"), QStringLiteral("进货|a"), 60},
                        {QStringLiteral("iamt"), QStringLiteral("进货|b"), 60},
                        {QStringLiteral("cha"), QStringLiteral("进货|c"), 60}});
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QHeaderView *header = m_grid->horizontalHeader();
    const QImage image = header->grab().toImage();
    const int boundary = header->sectionViewportPosition(2) - 1; // last pixel of column 1
    const int top = header->height() / 4;
    const int bottom = header->height() * 3 / 4;
    auto differs = [&](int y) { return image.pixel(boundary, y) != image.pixel(boundary - 10, y); };
    QVERIFY2(differs(bottom), "the bottom row has a border between the columns");
    QVERIFY2(!differs(top), "the top row is one cell over the group");
    // The single-level first column is drawn as one cell through both rows.
    const int inner = header->sectionSize(0) - 1;
    auto line = [&](int x) { return image.pixel(x, header->height() / 2); };
    QCOMPARE(line(inner - 10), line(inner - 20));
}

void TestDBGridEh::singleLevelTitlesUseOneRow()
{
    m_grid->setColumns({{QStringLiteral("incode"), QStringLiteral("编码")}, {QStringLiteral("qty"), QStringLiteral("数量")}});
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QCOMPARE(m_grid->titleRowCount(), 1);
    const int oneRow = m_grid->horizontalHeader()->height();
    // Renaming a title to two levels doubles the header, and the rows move down with it.
    m_grid->model()->setHeaderData(1, Qt::Horizontal, QStringLiteral("进货|数量"), Qt::DisplayRole);
    QTRY_COMPARE(m_grid->horizontalHeader()->height(), 2 * oneRow);
    QCOMPARE(m_grid->titleRowCount(), 2);
    QCOMPARE(m_grid->viewport()->geometry().top(), m_grid->horizontalHeader()->geometry().bottom() + 1);
}

void TestDBGridEh::headerRolesGiveTitleAndField()
{
    const QAbstractItemModel *model = m_grid->model();
    QCOMPARE(model->columnCount(), 5);
    QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("进货|金额"));
    QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::UserRole).toString(), QStringLiteral("iamt"));
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("编码"));
    QCOMPARE(m_grid->columnOfField(QStringLiteral("IAMT")), 3);
    QCOMPARE(m_grid->columnOfField(QStringLiteral("nosuch")), -1);
    // A renamed column keeps its title in the declared columns, which printing reads.
    const_cast<QAbstractItemModel *>(model)->setHeaderData(3, Qt::Horizontal, QStringLiteral("入库|金额"));
    QCOMPARE(m_grid->Columns()[3].title, QStringLiteral("入库|金额"));
}

void TestDBGridEh::cellsShowDisplayFormats()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,A,3,12.345,0.125;A2,B,2.5,null,-1"));
    q->FieldByName(QStringLiteral("qty"))->setDisplayFormat(QStringLiteral("0"));
    q->FieldByName(QStringLiteral("iamt"))->setDisplayFormat(QStringLiteral("0.00"));
    q->FieldByName(QStringLiteral("cha"))->setDisplayFormat(QStringLiteral("0.00"));
    m_grid->setDataSet(q);
    q->Open();
    QCOMPARE(columnTexts(*m_grid, 0), QStringList({"A1", "A2"}));
    QCOMPARE(columnTexts(*m_grid, 2), QStringList({"3", "3"}));
    QCOMPARE(columnTexts(*m_grid, 3), QStringList({"12.35", ""}));
    QCOMPARE(columnTexts(*m_grid, 4), QStringList({"0.13", "-1.00"}));
    auto alignment = [&](int column) {
        return Qt::Alignment(m_grid->model()->index(0, column).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    };
    QCOMPARE(alignment(0), Qt::AlignLeft);
    QCOMPARE(alignment(3), Qt::AlignRight);
    QCOMPARE(alignment(4), Qt::AlignRight);
    QVERIFY(!(m_grid->model()->flags(m_grid->model()->index(0, 3)) & Qt::ItemIsEditable));
}

void TestDBGridEh::footerSums_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("margin");

    // An amount beyond the digits of a double: three of them add up exactly only in decimal
    // (a double sum shows 296296296329629.60).
    QTest::newRow("beyond a double") << "A,A,1,98765432109876.55,1;B,A,1,98765432109876.55,1;C,A,1,98765432109876.55,1"
                                     << "0.00" << "296296296329629.65" << "3.00";
    // Three times 0.7 and a half cent are 2.105 and round up; the float margin over the same
    // values is summed as a double, which falls just short of it.
    QTest::newRow("half cent") << "A,A,1,0.7,0.7;B,A,1,0.7,0.7;C,A,1,0.7,0.7;D,A,1,0.005,0.005" << "0.00" << "2.11"
                               << "2.10";
    QTest::newRow("no decimals") << "A,A,1,2.5,1;B,A,1,0.4,2" << "0" << "3" << "3";
    QTest::newRow("nulls skipped") << "A,A,1,null,null;B,A,1,7.25,0.5" << "0.00" << "7.25" << "0.50";
    QTest::newRow("negative") << "A,A,1,-3.10,1;B,A,1,1.05,-4" << "0.00" << "-2.05" << "-3.00";
    QTest::newRow("no rows") << "" << "0.00" << "0.00" << "0.00";
}

void TestDBGridEh::footerSums()
{
    QFETCH(QString, rows);
    QFETCH(QString, format);
    QFETCH(QString, amount);
    QFETCH(QString, margin);
    TQuery *q = m_fixture->load(rows);
    q->FieldByName(QStringLiteral("iamt"))->setDisplayFormat(format);
    q->FieldByName(QStringLiteral("cha"))->setDisplayFormat(format);
    m_grid->setDataSet(q);
    q->Open();
    QCOMPARE(m_grid->footerText(3), amount);
    QCOMPARE(m_grid->footerText(4), margin);
    // Columns without a sum have an empty footer cell.
    QCOMPARE(m_grid->footerText(0), QString());
    QCOMPARE(m_grid->footerText(2), QString());
}

void TestDBGridEh::footerTakesLaterDisplayFormat()
{
    // The window sets the formats after the grid has its dataset; an open result shows
    // its footer in the format in force.
    TQuery *q = m_fixture->load(QStringLiteral("A,A,1,1.25,0;B,A,1,2,0"));
    m_grid->setDataSet(q);
    q->Open();
    q->FieldByName(QStringLiteral("iamt"))->setDisplayFormat(QStringLiteral("0.00"));
    QCOMPARE(m_grid->footerText(3), QStringLiteral("3.25"));
    q->FieldByName(QStringLiteral("iamt"))->setDisplayFormat(QStringLiteral("0"));
    QCOMPARE(m_grid->footerText(3), QStringLiteral("3"));
}

void TestDBGridEh::narrowFooterIsShortenedVisibly()
{
    TQuery *q = m_fixture->load(QStringLiteral("A,A,1,98765432109876.55,0;B,A,1,1,0"));
    q->FieldByName(QStringLiteral("iamt"))->setDisplayFormat(QStringLiteral("0.00"));
    m_grid->setDataSet(q);
    q->Open();
    const QString sum = QStringLiteral("98765432109877.55");
    QCOMPARE(m_grid->footerText(3), sum);
    auto *footer = m_grid->findChild<DBGridEhFooter *>();
    QVERIFY(footer);
    m_grid->horizontalHeader()->resizeSection(3, 400);
    QCOMPARE(footer->shownText(3), sum);
    // Too narrow: never a clipped number that reads as another amount.
    m_grid->horizontalHeader()->resizeSection(3, 50);
    const QString shown = footer->shownText(3);
    QVERIFY2(shown != sum && shown.contains(QChar(0x2026)), qPrintable(shown));
}

void TestDBGridEh::columnWidensToItsFooter()
{
    // The margin's column too narrow for its sum, as 进销差价's default width was for the
    // demo's 90 days.
    auto columns = resultColumns();
    columns[3].width = 200;
    columns[4].width = 40;
    m_grid->setColumns(columns);
    m_grid->show();
    TQuery *q = m_fixture->load(QStringLiteral("A,A,1,1.5,1160358.2500;B,A,1,2,1"));
    q->FieldByName(QStringLiteral("iamt"))->setDisplayFormat(QStringLiteral("0.00"));
    q->FieldByName(QStringLiteral("cha"))->setDisplayFormat(QStringLiteral("0.00"));
    m_grid->setDataSet(q);
    q->Open();
    auto *footer = m_grid->findChild<DBGridEhFooter *>();
    QVERIFY(footer);
    QHeaderView *header = m_grid->horizontalHeader();
    QTRY_COMPARE(footer->shownText(4), QStringLiteral("1160359.25"));
    QVERIFY(header->sectionSize(4) >= footer->neededWidth(4));
    QVERIFY(header->sectionSize(4) > 40);
    // Wider than its sum, a column keeps the user's width; no sum, no change.
    QCOMPARE(header->sectionSize(3), 200);
    QCOMPARE(header->sectionSize(0), 70);
    // Made narrow by hand (or by a settings file), it comes back to its sum.
    header->resizeSection(4, 20);
    QTRY_COMPARE(footer->shownText(4), QStringLiteral("1160359.25"));
    // A wider display format asks for more room.
    q->FieldByName(QStringLiteral("cha"))->setDisplayFormat(QStringLiteral("0.0000"));
    footer->update();
    QTRY_COMPARE(footer->shownText(4), QStringLiteral("1160359.2500"));
}

void TestDBGridEh::footersFollowFilter()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,A,1,10.10,1;B1,B,1,0.20,2;A2,A,1,5.05,3"));
    q->FieldByName(QStringLiteral("iamt"))->setDisplayFormat(QStringLiteral("0.00"));
    m_grid->setDataSet(q);
    q->Open();
    QCOMPARE(m_grid->footerText(3), QStringLiteral("15.35"));
    q->setFilter(QStringLiteral("grp = 'A'"));
    q->setFiltered(true);
    QCOMPARE(m_grid->model()->rowCount(), 2);
    QCOMPARE(columnTexts(*m_grid, 0), QStringList({"A1", "A2"}));
    QCOMPARE(m_grid->footerText(3), QStringLiteral("15.15"));
    QCOMPARE(m_grid->footerText(4), QStringLiteral("4"));
    q->setFilter(QStringLiteral("grp = 'B'"));
    QCOMPARE(m_grid->footerText(3), QStringLiteral("0.20"));
    q->setFiltered(false);
    QCOMPARE(m_grid->model()->rowCount(), 3);
    QCOMPARE(m_grid->footerText(3), QStringLiteral("15.35"));
}

// Clicks on the lower titles order the rows: figures largest first, then the other way, then
// as the result came; Shift adds a further key. The sums, the current row and the filter stay.
void TestDBGridEh::clickingTitlesSorts()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,A,3,10.10,1;B1,B,1,0.20,2;A2,A,2,5.05,3;C1,B,2,5.05,0"));
    q->FieldByName(QStringLiteral("iamt"))->setDisplayFormat(QStringLiteral("0.00"));
    m_grid->setDataSet(q);
    m_grid->show();
    q->Open();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QVERIFY(q->Locate(QStringLiteral("incode"), QStringLiteral("A2"), {}));
    const auto order = [&] { return columnTexts(*m_grid, 0); };

    clickTitle(*m_grid, 3);
    QCOMPARE(order(), (QStringList{"A1", "A2", "C1", "B1"}));
    QCOMPARE(m_grid->sortKeys(), (std::vector<DataSetOrder::Key>{{QStringLiteral("iamt"), true}}));
    QCOMPARE(m_grid->footerText(3), QStringLiteral("20.40"));
    QCOMPARE(q->FieldByName(QStringLiteral("incode"))->AsString(), QStringLiteral("A2"));
    QCOMPARE(m_grid->currentIndex().row(), 1);
    clickTitle(*m_grid, 3);
    QCOMPARE(order(), (QStringList{"B1", "A2", "C1", "A1"}));
    clickTitle(*m_grid, 3);
    QCOMPARE(order(), (QStringList{"A1", "A2", "B1", "C1"}));
    QVERIFY(m_grid->sortKeys().empty());

    // The shared upper cell is no column's title.
    clickTitle(*m_grid, 3, true);
    QVERIFY(m_grid->sortKeys().empty());

    // A text goes from A; Shift+click orders its ties by a second column.
    clickTitle(*m_grid, 1);
    QCOMPARE(m_grid->sortKeys(), (std::vector<DataSetOrder::Key>{{QStringLiteral("grp"), false}}));
    clickTitle(*m_grid, 3, false, Qt::ShiftModifier);
    QCOMPARE(order(), (QStringList{"A1", "A2", "C1", "B1"}));
    QCOMPARE(m_grid->sortKeys().size(), size_t(2));
    // The filter shows its rows in the order.
    q->setFilter(QStringLiteral("grp = 'B'"));
    q->setFiltered(true);
    QCOMPARE(order(), (QStringList{"C1", "B1"}));
    QCOMPARE(m_grid->footerText(3), QStringLiteral("5.25"));
    // Shift+click turns a key, then drops it.
    clickTitle(*m_grid, 3, false, Qt::ShiftModifier);
    QCOMPARE(order(), (QStringList{"B1", "C1"}));
    clickTitle(*m_grid, 3, false, Qt::ShiftModifier);
    QCOMPARE(m_grid->sortKeys().size(), size_t(1));
    QCOMPARE(order(), (QStringList{"B1", "C1"}));

    // Another dataset shown is sorted alike.
    TQuery *other = m_fixture->load(QStringLiteral("Z1,B,1,1,1;Y1,A,1,1,1"));
    other->Open();
    m_grid->setDataSet(other);
    QCOMPARE(order(), (QStringList{"Y1", "Z1"}));
}

// A result that carries its own subtotal rows: the footer adds up only the rows of one kind,
// with the filter as always.
void TestDBGridEh::footerCountsChosenRows()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,G,1,10.10,1;A9,S,1,10.10,1;B1,G,2,0.20,2;B9,S,2,0.20,2;Z9,T,3,10.30,3"));
    q->FieldByName(QStringLiteral("iamt"))->setDisplayFormat(QStringLiteral("0.00"));
    DataSetSums sums;
    sums.setDataSet(q);
    sums.setFields({QStringLiteral("iamt"), QStringLiteral("cha")});
    sums.setCountedRows(QStringLiteral("grp"), QStringLiteral("G"));
    m_grid->setDataSet(q);
    m_grid->setSums(&sums);
    q->Open();
    QCOMPARE(m_grid->footerText(3), QStringLiteral("10.30"));
    QCOMPARE(m_grid->footerText(4), QStringLiteral("3"));
    q->setFilter(QStringLiteral("incode <> 'B1'"));
    q->setFiltered(true);
    QCOMPARE(m_grid->footerText(3), QStringLiteral("10.10"));
    q->setFiltered(false);
    // Every row again without a condition; none with a condition on a field not there.
    sums.setCountedRows(QString(), QString());
    QCOMPARE(m_grid->footerText(3), QStringLiteral("30.90"));
    sums.setCountedRows(QStringLiteral("nosuch"), QStringLiteral("G"));
    QCOMPARE(m_grid->footerText(3), QString());
    m_grid->setSums(nullptr);
}

// Rows set off by their look, in the grid and its frozen column, and rows kept out of
// sight until the rows are read anew.
void TestDBGridEh::rowLookAndRowsOutOfSight()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,G,1,1,1;A9,S,1,1,1;B1,G,1,2,2;B9,S,1,2,2"));
    m_grid->setDataSet(q);
    q->Open();
    const QModelIndex plain = m_grid->model()->index(0, 2);
    QVERIFY(!plain.data(Qt::FontRole).isValid());
    QVERIFY(!plain.data(Qt::BackgroundRole).isValid());
    QVERIFY(!m_grid->rowLook(1).bold);

    const QColor yellow(0xff, 0xf4, 0xc8);
    m_grid->setRowLook([q](int row) {
        const bool subtotal = q->FieldByName(QStringLiteral("grp"))->valueAt(row).toString() == u"S";
        return DBGridEh::RowLook{subtotal, subtotal ? QColor(0xff, 0xf4, 0xc8) : QColor(), subtotal ? 1 : 2, subtotal};
    });
    for (int row = 0; row < 4; ++row) {
        const bool subtotal = row % 2 == 1;
        const QModelIndex index = m_grid->model()->index(row, 3);
        QCOMPARE(index.data(Qt::FontRole).isValid(), subtotal);
        if (subtotal) {
            QVERIFY(index.data(Qt::FontRole).value<QFont>().bold());
            QCOMPARE(index.data(Qt::BackgroundRole).value<QColor>(), yellow);
        }
        QCOMPARE(m_grid->rowLook(row).outlineLevel, subtotal ? 1 : 2);
    }
    QVERIFY(!m_grid->rowLook(7).summary); // beyond the rows: plain

    QSignalSpy reloaded(m_grid.get(), &DBGridEh::rowsReloaded);
    m_grid->setRowShown(0, false);
    m_grid->setRowShown(9, false); // no such row: nothing happens
    QVERIFY(!m_grid->isRowShown(0));
    QVERIFY(m_grid->isRowHidden(0));
    QVERIFY(m_grid->frozenView()->isRowHidden(0));
    QVERIFY(m_grid->isRowShown(1));
    QVERIFY(!m_grid->isRowShown(9));
    QCOMPARE(reloaded.count(), 0);
    q->setFilter(QStringLiteral("incode <> 'B9'"));
    q->setFiltered(true);
    QCOMPARE(reloaded.count(), 1);
    QVERIFY(m_grid->isRowShown(0));
    QVERIFY(!m_grid->frozenView()->isRowHidden(0));
    m_grid->setRowLook(nullptr);
    QVERIFY(!m_grid->model()->index(1, 0).data(Qt::FontRole).isValid());
}

void TestDBGridEh::closedDataSetShowsNothing()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,A,1,10,1;B1,B,1,2,2"));
    m_grid->setDataSet(q);
    QCOMPARE(m_grid->model()->rowCount(), 0);
    QCOMPARE(m_grid->footerText(3), QString());
    q->Open();
    QCOMPARE(m_grid->model()->rowCount(), 2);
    QVERIFY(!m_grid->footerText(3).isEmpty());
    q->Close();
    QCOMPARE(m_grid->model()->rowCount(), 0);
    QCOMPARE(m_grid->footerText(3), QString());
    QCOMPARE(m_grid->footerText(4), QString());
    QCOMPARE(m_grid->model()->columnCount(), 5);
    // Detaching the dataset, or deleting it, leaves an empty grid rather than a dangling one.
    q->Open();
    m_grid->setDataSet(nullptr);
    QCOMPARE(m_grid->model()->rowCount(), 0);
    m_grid->setDataSet(q);
    QCOMPARE(m_grid->model()->rowCount(), 2);
    m_fixture->load(QString());
    QCOMPARE(m_grid->model()->rowCount(), 0);
    QCOMPARE(m_grid->DataSet(), nullptr);
}

void TestDBGridEh::headerLayoutSurvivesReopening()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,A,1,10,1"));
    m_grid->setDataSet(q);
    q->Open();
    QHeaderView *header = m_grid->horizontalHeader();
    header->resizeSection(3, 123);
    header->moveSection(header->visualIndex(4), 1);
    header->setSectionHidden(1, true);
    q->Close();
    q->Open();
    QCOMPARE(header->sectionSize(3), 123);
    QCOMPARE(header->visualIndex(4), 1);
    QVERIFY(header->isSectionHidden(1));
    QCOMPARE(m_grid->Columns()[3].width, 123);
    QVERIFY(!m_grid->Columns()[1].visible);
}

void TestDBGridEh::frozenColumnStaysWhileScrolled()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,A,1,10,1;B1,B,2,20,2;C1,A,3,30,3"));
    std::vector<DBGridEh::Column> wide = resultColumns();
    for (auto &c : wide)
        c.width = 150;
    m_grid->setColumns(wide);
    m_grid->setDataSet(q);
    q->Open();
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QCOMPARE(m_grid->frozenColumn(), 0);

    const QRect port = m_grid->viewport()->geometry();
    // The frozen column's strip: titles, rows and footer cell.
    const QRect strip(port.left(), m_grid->horizontalHeader()->geometry().top(), 150,
                      m_grid->footer()->geometry().bottom() - m_grid->horizontalHeader()->geometry().top() + 1);
    const QRect beside(port.left() + 160, strip.top(), 100, strip.height());
    const QImage before = m_grid->grab().toImage();
    QScrollBar *bar = m_grid->horizontalScrollBar();
    QVERIFY(bar->maximum() > 200);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const QImage after = m_grid->grab().toImage();
    QCOMPARE(after.copy(strip), before.copy(strip));
    QVERIFY(after.copy(beside) != before.copy(beside));
    QCOMPARE(m_grid->columnAt(port.width() - 5), 4);

    // Moving the cursor to the left edge brings the next column out from under the frozen one.
    m_grid->setFocus();
    m_grid->setCurrentIndex(m_grid->model()->index(0, 1));
    QVERIFY(m_grid->visualRect(m_grid->currentIndex()).left() >= 150);
}

void TestDBGridEh::frozenColumnIsFirstShown()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,A,1,10,1"));
    m_grid->setDataSet(q);
    q->Open();
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QHeaderView *header = m_grid->horizontalHeader();
    QTableView *frozen = m_grid->frozenView();
    QCOMPARE(frozen->model(), m_grid->model());
    QCOMPARE(frozen->selectionModel(), m_grid->selectionModel());

    header->moveSection(header->visualIndex(3), 0);
    QCOMPARE(m_grid->frozenColumn(), 3);
    header->setSectionHidden(3, true);
    QCOMPARE(m_grid->frozenColumn(), 0);
    header->resizeSection(0, 99);
    for (int column = 0; column < 5; ++column)
        QCOMPARE(frozen->isColumnHidden(column), column != 0);
    QCOMPARE(frozen->columnWidth(0), 99);
    QCOMPARE(frozen->width(), 99);
    // The frozen column's header has the same rows as the grid's.
    QCOMPARE(frozen->horizontalHeader()->height(), header->height());
}

void TestDBGridEh::lastRowReachableAboveFooter()
{
    TQuery *q = m_fixture->loadGenerated(200);
    m_grid->setDataSet(q);
    q->Open();
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QVERIFY(m_grid->footer()->isVisible());
    QCOMPARE(m_grid->footer()->geometry().top(), m_grid->viewport()->geometry().bottom() + 1);
    m_grid->verticalScrollBar()->setValue(m_grid->verticalScrollBar()->maximum());
    const QRect last = m_grid->visualRect(m_grid->model()->index(199, 0));
    QVERIFY(last.isValid());
    QVERIFY2(last.bottom() < m_grid->viewport()->height(), "the last row is not hidden under the footer");
}

void TestDBGridEh::scrollsByWholeRows_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("far locate down") << "locate";
    QTest::newRow("locate down, then back up") << "locate back";
    QTest::newRow("to the end") << "end";
    QTest::newRow("dragged") << "drag";
}

// Whatever brings rows into view, the top row stands whole under the titles.
void TestDBGridEh::scrollsByWholeRows()
{
    QFETCH(QString, way);
    TQuery *q = m_fixture->loadGenerated(300);
    m_grid->setDataSet(q);
    q->Open();
    // A viewport that is no whole number of rows high.
    const int row = m_grid->verticalHeader()->defaultSectionSize();
    QVERIFY(row > 0);
    m_grid->resize(500, 7 * row + 5 * row / 3);
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QScrollBar *bar = m_grid->verticalScrollBar();
    int target = -1;
    if (way.startsWith(QLatin1String("locate"))) {
        QVERIFY(q->Locate(QStringLiteral("incode"), QStringLiteral("N000250"), {}));
        target = 250;
        if (way.endsWith(QLatin1String("back"))) {
            QVERIFY(q->Locate(QStringLiteral("incode"), QStringLiteral("N000240"), {}));
            target = 240;
        }
    } else if (way == QLatin1String("end")) {
        bar->setValue(bar->maximum());
        target = 299;
    } else {
        bar->setValue(bar->maximum() / 3 + 7);
    }
    QCoreApplication::processEvents();
    QVERIFY(bar->value() > 0);
    QCOMPARE(bar->value() % row, 0);
    const int top = m_grid->rowAt(0);
    QCOMPARE(m_grid->visualRect(m_grid->model()->index(top, 0)).top(), 0);
    // The frozen column moves with the rows.
    auto *frozen = m_grid->findChild<QTableView *>(QStringLiteral("frozenView"));
    QVERIFY(frozen && frozen->isVisible());
    QCOMPARE(frozen->verticalScrollBar()->value(), bar->value());
    if (target >= 0) {
        const QRect shown = m_grid->visualRect(m_grid->model()->index(target, 0));
        QVERIFY2(shown.top() >= 0 && shown.bottom() < m_grid->viewport()->height(),
                 qPrintable(QStringLiteral("row %1 at %2..%3").arg(target).arg(shown.top()).arg(shown.bottom())));
    }
}

void TestDBGridEh::currentRowFollowsDataSet()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,A,1,1,1;A2,A,1,1,1;A3,B,1,1,1;A4,B,1,1,1"));
    m_grid->setDataSet(q);
    q->Open();
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QCOMPARE(m_grid->currentIndex().row(), 0);

    QVERIFY(q->Locate(QStringLiteral("incode"), QStringLiteral("A3"), {}));
    QCOMPARE(m_grid->currentIndex().row(), 2);
    QCOMPARE(m_grid->selectionModel()->selectedIndexes().size(), 1);

    // The user moves; the dataset follows, and only the new cell stays selected.
    m_grid->setFocus();
    QTest::keyClick(m_grid.get(), Qt::Key_Down);
    QCOMPARE(q->RecNo(), 3);
    QTest::keyClick(m_grid.get(), Qt::Key_Right);
    QTest::keyClick(m_grid.get(), Qt::Key_Up);
    QCOMPARE(q->RecNo(), 2);
    QCOMPARE(m_grid->selectionModel()->selectedIndexes(), QModelIndexList{m_grid->model()->index(2, 1)});

    q->setFilter(QStringLiteral("grp = 'B'"));
    q->setFiltered(true);
    QCOMPARE(m_grid->currentIndex().row(), q->RecNo());
}

void TestDBGridEh::colours()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,A,1,1,1"));
    m_grid->setDataSet(q);
    q->Open();
    m_grid->setColor(QColor(200, 214, 240));
    m_grid->setFooterColor(QColor(255, 0, 0));
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    QCOMPARE(m_grid->Color(), QColor(200, 214, 240));
    QCOMPARE(m_grid->property("FooterColor").value<QColor>(), QColor(255, 0, 0));
    const QImage image = m_grid->grab().toImage();
    const QRect port = m_grid->viewport()->geometry();
    // Below the one row: empty grid body, in the frozen column and beside it.
    QCOMPARE(QColor(image.pixel(port.left() + 30, port.bottom() - 5)), QColor(200, 214, 240));
    QCOMPARE(QColor(image.pixel(port.left() + 200, port.bottom() - 5)), QColor(200, 214, 240));
    const QRect footer = m_grid->footer()->geometry();
    QCOMPARE(QColor(image.pixel(footer.left() + 5, footer.center().y())), QColor(255, 0, 0));
}

void TestDBGridEh::toolTipOverCells()
{
    TQuery *q = m_fixture->load(QStringLiteral("A1,A,1,1,1"));
    m_grid->setDataSet(q);
    q->Open();
    m_grid->setToolTip(QStringLiteral("双击鼠标查看明细数据"));
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    // Over a cell beside the frozen column and over the frozen column itself.
    const QRect cell = m_grid->visualRect(m_grid->model()->index(0, 3));
    for (QWidget *target : {m_grid->viewport(), m_grid->frozenView()->viewport()}) {
        const QPoint pos = target == m_grid->viewport() ? cell.center() : QPoint(10, cell.center().y());
        QHelpEvent event(QEvent::ToolTip, pos, target->mapToGlobal(pos));
        QApplication::sendEvent(target, &event);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("双击鼠标查看明细数据"));
        QToolTip::hideText();
    }
}

QTEST_MAIN(TestDBGridEh)
#include "tst_dbgrideh.moc"
