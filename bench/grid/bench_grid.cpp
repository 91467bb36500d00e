// Times of the tree combo and the grid at two sizes, and how they grow from the smaller to
// the larger: filling a tree combo with a three-level tree of nodes, and showing a fetched
// result in the grid (attaching the model, summing the footers, the first paint).
#include "GridFixture.h"

#include "widgets/TreeCombo.h"
#include "db/DataSetSums.h"
#include "widgets/DBGridEh.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

QTextStream out(stdout);

// Best of a few runs, in milliseconds: the least disturbed one.
double bestOf(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Every hundredth node a top node, every tenth a child of the last top node, the rest
// grandchildren of the last child.
void fillTree(TreeCombo &combo, int count)
{
    combo.clearNodes();
    TreeCombo::Node *top = nullptr;
    TreeCombo::Node *child = nullptr;
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("%1-部门%1").arg(i, 6, 10, QLatin1Char('0'));
        if (i % 100 == 0)
            child = top = combo.addTopNode(text);
        else if (i % 10 == 0)
            child = combo.addChildNode(top, text);
        else
            combo.addChildNode(child, text);
    }
    combo.setText(TreeCombo::nodeText(combo.nodeAt(0)));
}

struct TreeTimes {
    double fill;
    double popup;
};

TreeTimes benchTree(int count)
{
    TreeCombo combo;
    combo.resize(160, 22);
    combo.show();
    TreeTimes times{};
    times.fill = bestOf(3, [] {}, [&] { fillTree(combo, count); });
    times.popup = bestOf(3, [&] { combo.hidePopup(); }, [&] {
        combo.showPopup();
        QApplication::processEvents();
    });
    combo.hidePopup();
    return times;
}

struct GridTimes {
    double open;   // the dataset alone: statement, fetch, calculated fields
    double attach; // the grid takes the open dataset
    double sums;   // the footer sums over every row
    double paint;  // the first paint of the whole grid
};

// The fixture's columns with two-level titles and two footer sums, in a shown grid.
void showResultColumns(DBGridEh &grid)
{
    using Footer = DBGridEh::FooterValueType;
    grid.setColumns({{QStringLiteral("incode"), QStringLiteral("编码"), 80},
                     {QStringLiteral("grp"), QStringLiteral("组"), 40},
                     {QStringLiteral("qty"), QStringLiteral("进货|数量"), 60},
                     {QStringLiteral("iamt"), QStringLiteral("进货|金额"), 90, Footer::Sum},
                     {QStringLiteral("cha"), QStringLiteral("合计|差价"), 90, Footer::Sum}});
    grid.resize(800, 500);
    grid.show();
}

GridTimes benchGrid(GridFixture &fixture, int rows)
{
    TQuery *query = fixture.loadGenerated(rows);
    query->FieldByName(QStringLiteral("iamt"))->setDisplayFormat(QStringLiteral("0.00"));
    query->FieldByName(QStringLiteral("cha"))->setDisplayFormat(QStringLiteral("0.00"));
    DBGridEh grid;
    showResultColumns(grid);
    QApplication::processEvents();

    GridTimes times{};
    times.open = bestOf(3, [&] { query->Close(); }, [&] { query->Open(); });
    times.attach = bestOf(3, [&] { grid.setDataSet(nullptr); }, [&] { grid.setDataSet(query); });
    // Setting the fields again throws the sums away; reading a footer works them out.
    times.sums = bestOf(3, [&] { grid.sums()->setFields(grid.sums()->fields()); }, [&] {
        grid.footerValue(3);
        grid.footerValue(4);
    });
    times.paint = bestOf(3, [&] {
        grid.setDataSet(nullptr);
        grid.setDataSet(query);
    }, [&] { grid.grab(); });
    return times;
}

struct SortTimes {
    double decimal; // 进货|金额, largest first
    double text;    // the codes
    double twoKeys; // the group, then the amount
    double back;    // back to the result's order
};

// A click on a title sorts in the event loop's thread: the time from the click until the
// grid has painted the new order is what the user waits with the window frozen.
SortTimes benchSort(GridFixture &fixture, int rows)
{
    TQuery *query = fixture.loadGenerated(rows);
    DBGridEh grid;
    showResultColumns(grid);
    query->Open();
    grid.setDataSet(query);
    grid.grab();
    const auto click = [&](int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        grid.sortByTitle(column, modifiers);
        grid.grab();
    };
    const auto unsorted = [&] { grid.setSortKeys({}); };
    SortTimes times{};
    times.decimal = bestOf(3, unsorted, [&] { click(3); });
    times.text = bestOf(3, unsorted, [&] { click(0); });
    times.twoKeys = bestOf(3, unsorted, [&] {
        click(1);
        click(3, Qt::ShiftModifier);
    });
    times.back = bestOf(3, [&] { grid.setSortKeys({{QStringLiteral("iamt"), true}}); }, [&] { unsorted(); grid.grab(); });
    return times;
}

QString ms(double value)
{
    return QString::number(value, 'f', 2).rightJustified(10) + QStringLiteral(" ms");
}

QString ratio(double large, double small)
{
    return small > 0 ? QString::number(large / small, 'f', 1) + QStringLiteral("x") : QStringLiteral("-");
}

} // namespace

// The offscreen platform's complaints about popups (raise, keyboard grab) would bury the table.
void quietPlatform(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    QTextStream(stderr) << message << "\n";
    if (type == QtFatalMsg)
        abort();
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietPlatform);
    QApplication app(argc, argv);
    constexpr int Small = 10000;
    constexpr int Large = 100000;

    out << "tree combo, three levels          " << Small << " nodes  " << Large << " nodes  growth (10x is linear)\n";
    const TreeTimes smallTree = benchTree(Small);
    const TreeTimes largeTree = benchTree(Large);
    out << "  fill                        " << ms(smallTree.fill) << ms(largeTree.fill) << "   "
        << ratio(largeTree.fill, smallTree.fill) << "\n";
    out << "  popup, expanded             " << ms(smallTree.popup) << ms(largeTree.popup) << "   "
        << ratio(largeTree.popup, smallTree.popup) << "\n";
    out.flush();

    GridFixture fixture;
    out << "grid                               " << Small << " rows   " << Large << " rows   growth\n";
    const GridTimes smallGrid = benchGrid(fixture, Small);
    const GridTimes largeGrid = benchGrid(fixture, Large);
    auto line = [](const char *name, double small, double large) {
        out << "  " << QString::fromLatin1(name).leftJustified(28) << ms(small) << ms(large) << "   " << ratio(large, small)
            << "\n";
    };
    line("dataset open (baseline)", smallGrid.open, largeGrid.open);
    line("grid attach", smallGrid.attach, largeGrid.attach);
    line("footer sums", smallGrid.sums, largeGrid.sums);
    line("first paint (grab)", smallGrid.paint, largeGrid.paint);
    const double smallShow = smallGrid.attach + smallGrid.sums + smallGrid.paint;
    const double largeShow = largeGrid.attach + largeGrid.sums + largeGrid.paint;
    line("grid total", smallShow, largeShow);
    out << "  grid total against the dataset open: " << ratio(smallShow, smallGrid.open) << " at " << Small << ", "
        << ratio(largeShow, largeGrid.open) << " at " << Large << "\n";

    // The longest the window stands still for a click on a title (aim: at most 50 ms at 100,000).
    constexpr int Half = 50000;
    out << "sort by a click, to the new paint  " << Half << " rows   " << Large << " rows   growth\n";
    const SortTimes smallSort = benchSort(fixture, Half);
    const SortTimes largeSort = benchSort(fixture, Large);
    line("decimals", smallSort.decimal, largeSort.decimal);
    line("texts (codes)", smallSort.text, largeSort.text);
    line("text, then decimals", smallSort.twoKeys, largeSort.twoKeys);
    line("back to the result's order", smallSort.back, largeSort.back);
    return 0;
}
