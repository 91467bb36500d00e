// The analysis beyond one row per goods against the plain one, on demo data over a year.
//
//   bench_analysis [--engine sqlite|postgres|both] [--lines 1000000] [--goods 50000] [--keep DIR]
//
// --keep: the SQLite file stays in DIR, for a look at its plans with the sqlite3 shell (the
// PostgreSQL database stays in the server anyway). --reuse NAME: no new demo, the SQLite file
// or PostgreSQL database of that name made by an earlier run of the same day instead (with one
// engine). --explain yes: the plan of each grouped statement first, as the engine tells it
// (EXPLAIN QUERY PLAN, EXPLAIN): what it materialises and how often it runs a subquery.
// --only statements: the statements' times without the window's; --only plans: the plans alone;
// --only window: the window's times alone; --only memory: the supplier grouping's peak memory
// alone.
//
// Per engine and size, each time the median of five runs after one warm-up:
//   u   the plain analysis of the year (both kinds of document), through the report layer
//   g   each grouping with its subtotal rows and grand total: g/u (aim: at most 1.3), g0
//       the same groups without those rows in one statement, and t the groups' sums alone
//       as a folded grouping reads them
//   p   the plain analysis of the last half year, and k the same half year beside the half
//       year before it, per goods and per supplier: k/p (aim: at most 2.2 for two periods)
//   m   the supplier grouping once, its groups' sums alone and whole, with the peak memory
//       each adds (the high-water mark of the process, reset before, and the peak of its own
//       memory without the mapped database file)
//   w   the window end to end, plain and grouped by category, with ABC classes on the plain
//       result: the grid shown, the classes set, the count in the status bar; and the first
//       screen by supplier (folded from FoldedGroupsFrom documents on)
//   the chart of all the goods of the plain result (bars and Pareto, 20 and 1000 items):
//       the window's chart made from the result, and drawn once
#include "BenchSupport.h"
#include "forms/AnalysisChart.h"
#include "report/StoredChoices.h"
#include "forms/AnalysisViews.h"
#include "forms/JhThSpFX.h"
#include "host/DemoDatabase.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "app/PluginContext.h"
#include "app/Startup.h"
#include "report/AnalysisRun.h"
#include "report/GroupedRun.h"
#include "report/GroupedStatements.h"
#include "report/ResultColumns.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::medianMs;

AnalysisCriteria period(const QDate &first, const QDate &last)
{
    AnalysisCriteria criteria;
    criteria.purchases = true;
    criteria.returns = true;
    criteria.firstDay = QDateTime(first, QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(last, QTime(0, 0), Qt::UTC);
    return criteria;
}

double plainMs(const AnalysisCriteria &criteria, int *rows)
{
    return medianMs([&] {
        TQuery result;
        declareAnalysisFields(result, QStringLiteral("plain"));
        runAnalysisQuery(PluginDatabaseName(), criteria, result);
        *rows = result.RecordCount();
    });
}

// The supplier grouping of the year, once each way, with the peak memory it adds: the
// groups' sums a folded window shows first, and the whole grouping with its goods rows.
void benchSupplierMemory(const QDate &today)
{
    const AnalysisCriteria year = period(today.addDays(-364), today);
    const Grouping supplier{GroupKind::Supplier, 1};
    const auto measure = [&](const char *what, const std::function<void(TQuery &)> &run) {
        const bench::PeakMeter peak;
        const bench::AnonymousPeakMeter own;
        QElapsedTimer timer;
        timer.start();
        TQuery result;
        declareGroupedFields(result, QStringLiteral("grouped"));
        run(result);
        std::printf("  m  supplier, %-26s %9.1f ms  %8d rows   peak +%.0f MB, of it the process's own +%.0f MB\n",
                    what, timer.nsecsElapsed() / 1e6, result.RecordCount(), peak.addedMb(), own.addedMb());
    };
    measure("the groups' sums alone", [&](TQuery &result) { runGroupTotalsQuery(PluginDatabaseName(), year, supplier, result); });
    measure("the whole grouping", [&](TQuery &result) { runGroupedQuery(PluginDatabaseName(), year, supplier, result); });
}

void benchStatements(const QDate &today)
{
    const AnalysisCriteria year = period(today.addDays(-364), today);
    int plainRows = 0;
    const double u = plainMs(year, &plainRows);
    std::printf("  u  plain, the year               %9.1f ms  %7d rows\n", u, plainRows);

    const struct {
        const char *name;
        Grouping grouping;
    } groupings[] = {{"category level 1", {GroupKind::Category, 2}}, {"category level 3", {GroupKind::Category, 6}},
                     {"supplier", {GroupKind::Supplier, 1}},        {"department level 1", {GroupKind::Department, 1}},
                     {"department level 3", {GroupKind::Department, 3}}};
    for (const auto &[name, grouping] : groupings) {
        int rows = 0;
        const double g = medianMs([&] {
            TQuery result;
            declareGroupedFields(result, QStringLiteral("grouped"));
            runGroupedQuery(PluginDatabaseName(), year, grouping, result);
            rows = result.RecordCount();
        });
        // The same groups without their subtotal and total rows, in one statement.
        const double g0 = medianMs([&] {
            TQuery result;
            result.setDatabaseName(PluginDatabaseName());
            const GroupedStatement statement = buildGroupedStatement(result.Dialect(), year, grouping);
            openResultStatement(PluginDatabaseName(), statement.lines, statement.params, result);
        });
        // The groups' sums alone, as the window reads a folded grouping (in parts where the
        // range splits): what a reader sees first of a grouping too large to read whole.
        int groups = 0;
        const double t = medianMs([&] {
            TQuery result;
            declareGroupedFields(result, QStringLiteral("grouped"));
            runGroupTotalsQuery(PluginDatabaseName(), year, grouping, result);
            groups = std::max(0, result.RecordCount() - 1);
        });
        std::printf("  g  %-28s %9.1f ms  %7d rows   g/u %5.2f   without subtotals %9.1f ms (g0/u %5.2f)"
                    "   the %d groups' sums alone %8.1f ms (t/u %5.2f)\n",
                    name, g, rows, g / u, g0, g0 / u, groups, t, t / u);
    }

    const AnalysisCriteria half = period(today.addDays(-181), today);
    const auto earlier = earlierPeriodOf(EarlierPeriod::Preceding, half.firstDay.date(), half.lastDay.date());
    int halfRows = 0;
    const double p = plainMs(half, &halfRows);
    std::printf("  p  plain, the last half year     %9.1f ms  %7d rows\n", p, halfRows);
    for (const auto &[name, grouping] :
         {std::pair{"per goods", Grouping{}}, std::pair{"per category 1", Grouping{GroupKind::Category, 2}},
          std::pair{"per supplier", Grouping{GroupKind::Supplier, 1}},
          std::pair{"per department 1", Grouping{GroupKind::Department, 1}}}) {
        int rows = 0;
        const double k = medianMs([&] {
            TQuery result;
            declareComparisonFields(result, QStringLiteral("compared"), grouping.kind != GroupKind::None);
            runComparisonQuery(PluginDatabaseName(), half, earlier.first, earlier.second, grouping, result);
            rows = result.RecordCount();
        });
        std::printf("  k  beside the half before, %-16s %9.1f ms  %7d rows   k/p %5.2f  k/u %5.2f\n", name, k, rows, k / p,
                    k / u);
    }
}

// The plans of the grouped statements, with subtotals where the engine sums them itself.
void explainGroupings(const QDate &today, bool postgres)
{
    const AnalysisCriteria year = period(today.addDays(-364), today);
    for (const auto &[name, grouping] : {std::pair{"supplier", Grouping{GroupKind::Supplier, 1}},
                                         std::pair{"department level 1", Grouping{GroupKind::Department, 1}},
                                         std::pair{"category level 1", Grouping{GroupKind::Category, 2}}})
        for (const Subtotals subtotals : {Subtotals::Left, Subtotals::Included}) {
            TQuery plan;
            plan.setDatabaseName(PluginDatabaseName());
            const GroupedStatement statement = buildGroupedStatement(plan.Dialect(), year, grouping, subtotals);
            plan.SQL() << (postgres ? QStringLiteral("explain") : QStringLiteral("explain query plan"));
            plan.SQL() << statement.lines;
            for (const auto &[param, value] : statement.params)
                plan.setParam(param, value);
            plan.Open();
            std::printf("  %s%s:\n    %s\n", name, subtotals == Subtotals::Included ? ", subtotals included" : "",
                        qPrintable(statement.lines.join(u' ')));
            for (int row = 0; row < plan.RecordCount(); ++row) {
                QStringList values;
                for (int field = 0; field < plan.FieldCount(); ++field)
                    values << plan.valueAt(row, field).toString();
                std::printf("    %s\n", qPrintable(values.join(u' ')));
            }
        }
}

void benchWindow(const QDate &today)
{
    TfrmJhThSpFX window;
    TGrantCtrl grant{};
    grant.QueryFlag[0] = grant.PrintFlag[0] = 1;
    grant.QueryFlag[1] = grant.PrintFlag[1] = 'Y';
    window.setGrant(grant);
    window.resize(1000, 700);
    window.show();
    window.findChild<QCheckBox *>(QStringLiteral("chkBoxTH"))->setChecked(true);
    window.findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(today.addDays(-364));
    window.findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(today);

    const auto run = [&](const AnalysisChoices &choices) {
        window.applyAnalysisChoices(choices);
        return medianMs([&] { window.TBtnQueryClick();
            window.waitForQuery();
        });
    };
    const double plain = run(AnalysisChoices{});
    AnalysisChoices byCategory;
    byCategory.grouping = GroupKind::Category;
    const double grouped = run(byCategory);
    AnalysisChoices classes;
    classes.abc = true;
    const double classed = run(classes);
    std::printf("  w  window: plain %9.1f ms, by category %9.1f ms (x%.2f), with ABC classes %9.1f ms (x%.2f): %s\n",
                plain, grouped, grouped / plain, classed, classed / plain,
                qPrintable(window.findChild<QLabel *>(QStringLiteral("StatusPanelAbc"))->text()));

    // The chart of every goods of the plain result.
    const int goods = window.Queryhead()->RecordCount();
    for (const auto kind : {TfrmAnalysisChart::Kind::Bars, TfrmAnalysisChart::Kind::Pareto})
        for (const int top : {20, 1000}) {
            const double made = medianMs([&] {
                TfrmAnalysisChart *chart = window.openAnalysisChart();
                chart->setChoice(kind, QStringLiteral("iamt3"), top);
                chart->resize(1000, 700);
                (void)chart->chartView()->grab();
                delete chart;
            });
            std::printf("  chart of %d goods, %-6s top %4d: made and drawn in %8.1f ms\n", goods,
                        kind == TfrmAnalysisChart::Kind::Bars ? "bars" : "Pareto", top, made);
        }
    // Last, as it closes the plain result the chart reads: by supplier the window's first
    // screen, folded from FoldedGroupsFrom documents on.
    AnalysisChoices bySupplier;
    bySupplier.grouping = GroupKind::Supplier;
    const double supplier = run(bySupplier);
    std::printf("  w  window by supplier, first screen %9.1f ms (x%.2f of plain): %d rows, %s\n", supplier,
                supplier / plain, window.analysisViews()->qryGrouped()->RecordCount(),
                qPrintable(window.statusPanel(1)->text()));
    window.applyAnalysisChoices(AnalysisChoices{});
}

struct Choices {
    QString reuse;
    bool explain = false;
    bool window = true;
    bool timed = true;
    bool memory = true;
};

void benchEngine(testsupport::Engine engine, int lines, int goods, const QString &keep, const Choices &choices)
{
    const bool postgres = engine == testsupport::Engine::PostgreSql;
    QTemporaryDir temporary;
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    const QDate today = QDate::currentDate();
    bench::Demo demo;
    if (choices.reuse.isEmpty())
        demo = bench::makeDemo(engine, folder, lines, goods, today, QStringLiteral("bench"));
    else if (postgres)
        demo.serverDatabase = choices.reuse;
    else
        demo.sqliteFile = choices.reuse;

    const QString alias = postgres ? QStringLiteral("BenchAnalysisPostgres") : QStringLiteral("BenchAnalysisSqlite");
    testsupport::writeOdbcIni(temporary.path(), {postgres ? testsupport::postgresSource(alias, demo.serverDatabase)
                                                    : testsupport::sqliteSource(alias, demo.sqliteFile)});
    TDatabase database;
    ConnectDatabase(&database, alias, QString());
    setPluginDatabase(&database);
    if (choices.explain)
        explainGroupings(today, postgres);
    if (choices.timed)
        benchStatements(today);
    if (choices.memory)
        benchSupplierMemory(today);
    if (choices.window)
        benchWindow(today);
    setPluginDatabase(nullptr);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A line at a time, so that a long run shows how far it is.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::PrintingApplication application;
    setApplication(&application);
    // The window's choices are a user's settings: not the settings of whoever runs this.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());

    const bench::Options options = bench::parseOptions(app.arguments());
    Choices choices;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == u"--explain" && i + 1 < arguments.size())
            choices.explain = arguments[++i] == u"yes";
        else if (arguments[i] == u"--reuse" && i + 1 < arguments.size())
            choices.reuse = arguments[++i];
        else if (arguments[i] == u"--only" && i + 1 < arguments.size()) {
            const QString only = arguments[++i];
            choices.window = only == u"window";
            choices.timed = only == u"statements";
            choices.memory = only == u"memory";
            choices.explain = choices.explain || only == u"plans";
        }
    }
    for (const int lines : options.sizes)
        bench::forEachEngine(options, [&](testsupport::Engine engine) {
            benchEngine(engine, lines, options.goods, options.keep, choices);
        });
    return 0;
}
