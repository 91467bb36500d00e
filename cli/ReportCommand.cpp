#include "cli/ReportCommand.h"

#include "cli/InterruptWatcher.h"
#include "cli/PasswordSource.h"
#include "cli/ReportDocument.h"
#include "cli/ReportExit.h"
#include "cli/ReportLog.h"
#include "cli/ReportLookups.h"
#include "cli/ReportOptions.h"
#include "cli/StagedOutput.h"
#include "cli/TableWriters.h"
#include "common/SystemParameters.h"
#include "forms/GoodsDetailReport.h"
#include "forms/AnalysisViews.h"
#include "forms/ReportPrintSettings.h"
#include "forms/ReportVariant.h"
#include "db/DataSetSums.h"
#include "db/ConnectionCancellation.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "app/PluginContext.h"
#include "app/Startup.h"
#include "report/AnalysisRun.h"
#include "report/DetailRun.h"
#include "report/ResultColumns.h"

#include <QFile>
#include <QScopeGuard>

#include <optional>
#include <unistd.h>

namespace {

struct Failure {
    ReportExit exit;
    QString text;
};

// The common services report a failure (reading the system parameters) with a box; here
// nobody could close one, so its text becomes the command's error instead.
class CommandApplication final : public TApplication {
public:
    QMdiArea *mdiArea() const override { return nullptr; }
    int messageBox(const QString &text, const QString &, unsigned) override
    {
        texts << text;
        return 1; // IDOK
    }
    QStringList texts;
};

QString password(const ReportOptions &options)
{
    const PasswordResult result =
        options.passwordFile.isEmpty() ? passwordFromEnvironment() : readPasswordFile(options.passwordFile);
    if (!result.password)
        throw Failure{ReportExit::BadArguments, result.error};
    reportlog::addSecret(*result.password);
    return *result.password;
}

bool binaryFormat(ReportFormat format) { return format == ReportFormat::Xlsx || format == ReportFormat::Pdf; }

void writeTable(const QString &path, const std::function<void(QIODevice &)> &write)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(file.errorString().toStdString());
    write(file);
    if (!file.flush())
        throw std::runtime_error(file.errorString().toStdString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(file.errorString().toStdString());
}

QStringList summedFields(const std::vector<DBGridEh::Column> &columns)
{
    QStringList fields;
    for (const DBGridEh::Column &column : columns)
        if (column.footer == DBGridEh::FooterValueType::Sum)
            fields << column.fieldName;
    return fields;
}

// The columns of the CSV and JSON of a result beyond one row per goods: the grid's, with the
// kind of each row ahead of a grouped result's (G goods, S subtotal, T grand total).
std::vector<DBGridEh::Column> tableColumns(const AnalysisViews &views, const DBGridEh &grid)
{
    std::vector<DBGridEh::Column> columns;
    for (const DBGridEh::Column &column : grid.Columns())
        if (column.visible)
            columns.push_back(column);
    if (views.shownView() == AnalysisViews::View::Grouped)
        columns.insert(columns.begin(), DBGridEh::Column{QStringLiteral("rowkind"), QStringLiteral("行类别"), 40});
    return columns;
}

// The columns a variant's setup shows, in its order; the table writers write what they are given.
std::vector<DBGridEh::Column> shownColumnsOf(const std::vector<DBGridEh::Column> &columns, const QList<ColumnSetting> &setup)
{
    if (setup.isEmpty())
        return columns;
    std::vector<DBGridEh::Column> shown;
    for (const DBGridEh::Column &column : arrangedColumns(columns, setup))
        if (column.visible)
            shown.push_back(column);
    return shown;
}

QString rowsText(int rows) { return rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows); }

int run(const ReportOptions &options, InterruptWatcher &watcher)
{
    const QString secret = password(options);

    if (options.output.isEmpty() || options.output == u"-") {
        if (binaryFormat(options.format) && ::isatty(STDOUT_FILENO) == 1)
            throw Failure{ReportExit::BadArguments,
                          QStringLiteral("a %1 report is not for a terminal: name a file with --output")
                              .arg(formatName(options.format))};
    }
    // The output is checked before the query runs, which may take long.
    StagedOutput staged(options.output, u'.' + formatName(options.format));
    QString error;
    if (!staged.prepare(&error))
        throw Failure{ReportExit::OutputFailed, error};
    watcher.setStagingFolder(staged.folder());

    watcher.enterPhase(InterruptWatcher::Phase::Preparing, QStringLiteral("connecting to ") + options.alias);
    reportlog::progress(QStringLiteral("connecting to ") + options.alias);
    TDatabase database;
    if (options.readOnly)
        database.Params.insert(QStringLiteral("ReadOnly"), QStringLiteral("Yes"));
    try {
        ConnectDatabase(&database, options.alias, secret);
    } catch (const EDatabaseError &e) {
        throw Failure{ReportExit::ConnectionFailed,
                      QStringLiteral("cannot connect to %1: %2").arg(options.alias, database.withoutSecret(e.message()))};
    }
    // The common services (system parameters) find the database as the plug-in's.
    setPluginDatabase(&database);
    auto forgetDatabase = qScopeGuard([] { setPluginDatabase(nullptr); });
    CommandApplication application;
    setApplication(&application);
    auto forgetApplication = qScopeGuard([] { setApplication(nullptr); });

    // The same cancellation as the window's query thread: it interrupts the running statement,
    // ends a wait for a lock, and lets no further statement start.
    std::optional<ConnectionCancellation> cancellable(std::in_place, database);
    watcher.enterPhase(InterruptWatcher::Phase::Querying, QStringLiteral("querying"));
    watcher.setCancellation(&cancellable->request());
    auto forgetCanceller = qScopeGuard([&] { watcher.setCancellation(nullptr); });

    // The analysis result, or the goods detail in its place: named, declared and laid out
    // as the window that shows it.
    TQuery result;
    std::vector<DBGridEh::Column> columns;
    if (options.detailCode) {
        result.setObjectName(QStringLiteral("qryDetail"));
        declareGoodsDetailFields(result);
        columns = goodsDetailGridColumns();
    } else {
        declareAnalysisFields(result, QStringLiteral("Queryhead"));
        // The optional columns not asked for stay out of every format.
        for (const DBGridEh::Column &column : analysisGridColumns(options.columns))
            if (column.visible)
                columns.push_back(column);
    }
    DataSetSums sums;
    sums.setDataSet(&result);
    sums.setFields(summedFields(columns));
    // Grouped, compared or classed, the analysis is laid out in a grid as the window's menu
    // lays out the window's, and the printout and the workbook are made from that grid.
    const bool analysed = !options.detailCode && !(options.choices == AnalysisChoices{});
    DBGridEh grid;
    setupReportGridColumns(grid, columns);
    grid.setDataSet(&result);
    grid.setSums(&sums);
    AnalysisViews views(&grid, nullptr, &result, &sums, nullptr);
    views.setChoices(options.choices);
    views.setShownOptionalColumns(options.columns);
    ReportHeading heading;
    AnalysisCriteria criteria = options.criteria;
    // Asking for neither kind of document means both, as in the window.
    if (!criteria.purchases && !criteria.returns)
        criteria.purchases = criteria.returns = true;
    std::optional<Failure> failure;
    try {
        ReadSystemParameters();
        if (!application.texts.isEmpty())
            throw Failure{ReportExit::QueryFailed, application.texts.join(u' ')};
        applyAnalysisDisplayFormats(result, DisplayFormatForPrecision(SysParams().Mprecision),
                                    DisplayFormatForPrecision(SysParams().Nprecision));
        views.applyDisplayFormats(DisplayFormatForPrecision(SysParams().Mprecision),
                                  DisplayFormatForPrecision(SysParams().Nprecision));

        // The root node of the department selector, which means every department.
        heading.departmentText = QStringLiteral("全部");
        QStringList departmentTexts;
        for (const QString &code : criteria.departmentCodes) {
            const std::optional<QString> text = lookUpDepartmentText(database.DatabaseName, code);
            if (!text)
                throw Failure{ReportExit::BadArguments,
                              QStringLiteral("--dept: no department has the code \"%1\"").arg(code)};
            departmentTexts << *text;
        }
        if (!departmentTexts.isEmpty())
            heading.departmentText = listedNames(departmentTexts);
        QStringList supplierNames;
        for (const QString &code : criteria.supplierCodes) {
            const std::optional<QString> name = lookUpSupplierName(database.DatabaseName, code);
            // The window, too, queries a supplier code that no supplier has, and finds nothing.
            if (!name)
                reportlog::message(QStringLiteral("note: no supplier has the code \"%1\"").arg(code));
            supplierNames << name.value_or(QString());
        }
        if (!criteria.supplierCodes.isEmpty())
            heading.supplierName = listedNames(supplierNames);
        if (options.detailCode) {
            heading.goods = lookUpGoods(database.DatabaseName, *options.detailCode);
            // Read all the same: the statement, not a guess, says that nothing matches.
            openGoodsDetail(database.DatabaseName, criteria, *options.detailCode, result);
        } else {
            try {
                views.run(database.DatabaseName, criteria);
            } catch (const EViewNotRemoved &e) {
                // The result is complete and stands; only the view outlived it.
                reportlog::message(QStringLiteral("warning: the query's view was not removed: ")
                                   + database.withoutSecret(e.message()));
            }
        }
    } catch (const EDatabaseError &e) {
        failure = Failure{ReportExit::QueryFailed, QStringLiteral("the query failed: ") + database.withoutSecret(e.message())};
    } catch (const Failure &f) {
        failure = f;
    }
    // A statement stopped by the cancel fails like any other; the signal is what ended it.
    if (failure && watcher.interrupted())
        throw Failure{ReportExit(watcher.interruptedStatus()), QStringLiteral("the query was cancelled")};
    if (failure)
        throw *failure;
    forgetCanceller.dismiss();
    watcher.setCancellation(nullptr);
    cancellable.reset();
    // In the order the grid shows when sorted so; a grouped result keeps its groups whole.
    grid.setSortKeys(options.sortKeys);
    if (analysed && !options.columnSetup.isEmpty())
        grid.setColumns(arrangedColumns(grid.Columns(), options.columnSetup));
    // The signal came when the statement had already ended.
    if (watcher.interrupted())
        throw Failure{ReportExit(watcher.interruptedStatus()), QStringLiteral("stopped before writing the report")};

    const TQuery &data = analysed ? *views.shownDataSet() : result;
    const int rows = data.RecordCount();
    if (options.detailCode && !heading.goods)
        reportlog::message(QStringLiteral("note: no goods has the code \"%1\"; the report is empty").arg(*options.detailCode));
    else if (options.detailCode && rows == 0)
        reportlog::message(QStringLiteral("note: %1 (no document line of goods \"%2\" matches the criteria); the "
                                          "report is empty")
                               .arg(goodsDetailEmptyText(), *options.detailCode));
    else if (rows == 0)
        reportlog::message(QStringLiteral("note: %1 (no goods match the criteria); the report is empty")
                               .arg(views.statusText()));

    heading.moment = QDateTime::currentDateTime();
    const QString resultTitleLine =
        reportTitleLine(heading.supplierName, heading.departmentText, options.firstDay, options.lastDay);
    if (options.detailCode) {
        heading.title = goodsDetailTitle();
        // A goods that has gone is named by its code alone.
        const GoodsRow goods = heading.goods.value_or(GoodsRow{*options.detailCode, {}, {}, {}, {}, {}});
        heading.titleLine = goodsDetailTitleLine(goods, criteria, resultTitleLine);
    } else {
        heading.title = reportTitle();
        heading.titleLine = resultTitleLine;
    }
    const ReportLayout layout{shownColumnsOf(columns, options.columnSetup), heading.title, heading.titleLine};
    QStringList titleLines{heading.titleLine};
    if (analysed)
        titleLines << describeAnalysisChoices(options.choices, options.firstDay, options.lastDay);
    const std::vector<DBGridEh::Column> shownColumns =
        shownColumnsOf(analysed ? tableColumns(views, grid) : columns, options.columnSetup);
    const DataSetSums &shownSums = analysed ? *grid.sums() : sums;
    const QString writing = QStringLiteral("%1: writing %2").arg(rowsText(rows), formatName(options.format));
    watcher.enterPhase(InterruptWatcher::Phase::Writing, writing);
    reportlog::progress(writing);
    int pages = -1;
    try {
        switch (options.format) {
        case ReportFormat::Xlsx:
            if (analysed) {
                const std::optional<GridSumFormulas> totals = views.sumFormulas();
                writeGridReportXlsx(grid, heading.title, titleLines, staged.stagedFile(), totals ? &*totals : nullptr);
            }
            else
                writeReportXlsx(result, sums, layout, staged.stagedFile());
            break;
        case ReportFormat::Pdf:
            pages = analysed ? writeGridReportPdf(grid, heading.title, titleLines, heading.moment, staged.stagedFile(),
                                                  reportlog::progressShown())
                             : writeReportPdf(result, sums, layout, heading.moment, staged.stagedFile(),
                                              reportlog::progressShown());
            break;
        case ReportFormat::Csv:
            writeTable(staged.stagedFile(), [&](QIODevice &device) { writeReportCsv(device, data, shownColumns); });
            break;
        case ReportFormat::Json:
            writeTable(staged.stagedFile(), [&](QIODevice &device) {
                writeReportJson(device, data, shownSums, shownColumns, options, heading);
            });
            break;
        }
    } catch (const std::exception &e) {
        throw Failure{ReportExit::OutputFailed,
                      QStringLiteral("cannot write the %1 report: %2")
                          .arg(formatName(options.format), staged.writeFailure(QString::fromUtf8(e.what())))};
    }
    if (!watcher.finishUninterrupted([&] { return staged.commit(&error); }))
        throw Failure{ReportExit::OutputFailed, error};

    if (reportlog::progressShown()) {
        QString done = QStringLiteral("wrote %1: %2").arg(staged.toStandardOutput() ? QStringLiteral("the report")
                                                                                   : staged.target(),
                                                         rowsText(rows));
        if (pages > 0)
            done += pages == 1 ? QStringLiteral(", 1 page") : QStringLiteral(", %1 pages").arg(pages);
        reportlog::message(done);
    }
    return exitStatus(ReportExit::Success);
}

} // namespace

int runReportCommand(const ReportOptions &options, InterruptWatcher &watcher)
{
    try {
        return run(options, watcher);
    } catch (const Failure &failure) {
        reportlog::message(failure.text);
        return int(failure.exit);
    } catch (const std::exception &e) {
        reportlog::message(QStringLiteral("unexpected error: ") + QString::fromUtf8(e.what()));
        return exitStatus(ReportExit::Internal);
    }
}
