#include "cli/ReportCommand.h"

#include "cli/InterruptWatcher.h"
#include "cli/PasswordSource.h"
#include "cli/ReportDocument.h"
#include "cli/ReportExit.h"
#include "cli/ReportLog.h"
#include "cli/ReportOptions.h"
#include "cli/StagedOutput.h"
#include "cli/TableWriters.h"
#include "db/ConnectionCancellation.h"
#include "db/DatabaseConnect.h"
#include "db/DataSetOrder.h"
#include "db/DataSetSums.h"
#include "db/EDatabaseError.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "report/AnalysisRun.h"
#include "report/AnalysisView.h"
#include "report/DetailRun.h"
#include "report/GoodsDetailReport.h"
#include "report/InstallationSettings.h"
#include "report/Lookups.h"
#include "report/ReportVariant.h"
#include "report/ResultColumns.h"
#include "output/ReportPrintTexts.h"

#include <QFile>
#include <QScopeGuard>

#include <memory>
#include <optional>
#include <unistd.h>

namespace {

struct Failure {
    ReportExit exit;
    QString text;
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

QStringList summedFields(const std::vector<ReportColumn> &columns)
{
    QStringList fields;
    for (const ReportColumn &column : columns)
        if (column.footer == ReportColumn::Footer::Sum)
            fields << column.fieldName;
    return fields;
}

// The columns of the CSV and JSON of a result beyond one row per goods: those laid out, with
// the kind of each row ahead of a grouped result's (G goods, S subtotal, T grand total).
std::vector<ReportColumn> tableColumns(const AnalysisView &view, const std::vector<ReportColumn> &laidOut)
{
    std::vector<ReportColumn> columns;
    for (const ReportColumn &column : laidOut)
        if (column.visible)
            columns.push_back(column);
    if (view.shownView() == AnalysisView::View::Grouped)
        columns.insert(columns.begin(), ReportColumn{QStringLiteral("rowkind"), QStringLiteral("行类别"), 40});
    return columns;
}

// The printout and the workbook of a result beyond one row per goods: the table of the shown
// view as the window lays out its grid (the plain result's columns, or the shown view's when one
// was laid out, arranged as asked), its row looks, and the cells of a cross table that total
// others, which the workbook writes as formulas.
ReportLayout analysisLayout(const AnalysisView &view, const TQuery &data, const std::vector<ReportColumn> &laidOut,
                            bool viewLaidOut, const QString &title, const QStringList &titleLines)
{
    ReportLayout layout{laidOut, title, titleLines};
    if (viewLaidOut && view.hasRowLooks())
        layout.rowLook = [&view](int row) { return view.rowLook(row); };
    const std::optional<AnalysisView::PivotTotals> totals = view.pivotTotals();
    if (totals && &data == view.qryPivot()) {
        const auto columnOf = [&laidOut](const QString &field) {
            for (size_t i = 0; i < laidOut.size(); ++i)
                if (laidOut[i].fieldName.compare(field, Qt::CaseInsensitive) == 0)
                    return int(i);
            return -1;
        };
        layout.sumFormulas = GridSumFormulas{columnOf(totals->firstField), columnOf(totals->lastField),
                                             columnOf(totals->totalField), totals->totalRow};
    }
    return layout;
}

// The columns a variant's setup shows, in its order; the table writers write what they are given.
std::vector<ReportColumn> shownColumnsOf(const std::vector<ReportColumn> &columns, const QList<ColumnSetting> &setup)
{
    if (setup.isEmpty())
        return columns;
    std::vector<ReportColumn> shown;
    for (const ReportColumn &column : arrangedColumns(columns, setup))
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
    // The same cancellation as the window's query thread: it interrupts the running statement,
    // ends a wait for a lock, and lets no further statement start.
    std::optional<ConnectionCancellation> cancellable(std::in_place, database);
    watcher.enterPhase(InterruptWatcher::Phase::Querying, QStringLiteral("querying"));
    watcher.setCancellation(&cancellable->request());
    auto forgetCanceller = qScopeGuard([&] { watcher.setCancellation(nullptr); });

    // The analysis result, or the goods detail in its place: named, declared and laid out
    // as the window that shows it.
    TQuery result;
    std::vector<ReportColumn> columns;
    if (options.detailCode) {
        result.setObjectName(QStringLiteral("qryDetail"));
        declareGoodsDetailFields(result);
        columns = goodsDetailGridColumns();
    } else {
        declareAnalysisFields(result, QStringLiteral("Queryhead"));
        // The optional columns not asked for stay out of every format.
        for (const ReportColumn &column : analysisReportColumns(options.columns))
            if (column.visible)
                columns.push_back(column);
    }
    DataSetSums sums;
    sums.setDataSet(&result);
    sums.setFields(summedFields(columns));
    // Grouped, compared or classed, the analysis is laid out as the window's menu lays out the
    // window's: the plain result's columns until a view of its own is laid out.
    const bool analysed = !options.detailCode && !(options.choices == AnalysisChoices{});
    AnalysisView view(&result, &sums);
    view.setChoices(options.choices);
    view.setShownOptionalColumns(options.columns);
    bool viewLaidOut = false;
    view.setShownHandler([&](bool layoutChanged) {
        if (layoutChanged || view.shownDataSet() != &result)
            viewLaidOut = true;
    });
    ReportHeading heading;
    AnalysisCriteria criteria = options.criteria;
    // Asking for neither kind of document means both, as in the window.
    if (!criteria.purchases && !criteria.returns)
        criteria.purchases = criteria.returns = true;
    std::optional<Failure> failure;
    try {
        cancellable->run([&] {
            SystemParameters parameters;
            try {
                readSystemParameters(database.DatabaseName, parameters);
            } catch (const EDatabaseError &e) {
                throw Failure{ReportExit::QueryFailed, QStringLiteral("系统参数读错误!") + e.message()};
            } catch (const std::exception &e) {
                throw Failure{ReportExit::QueryFailed, QStringLiteral("系统参数读错误!") + QString::fromUtf8(e.what())};
            }
            const QString moneyFormat = DisplayFormatForPrecision(parameters.Mprecision);
            const QString quantityFormat = DisplayFormatForPrecision(parameters.Nprecision);
            applyAnalysisDisplayFormats(result, moneyFormat, quantityFormat);
            view.applyDisplayFormats(moneyFormat, quantityFormat);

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
                    view.run(database.DatabaseName, criteria);
                } catch (const EViewNotRemoved &e) {
                    // The result is complete and stands; only the view outlived it.
                    reportlog::message(QStringLiteral("warning: the query's view was not removed: ")
                                       + database.withoutSecret(e.message()));
                }
            }
        });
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
    // The signal came when the statement had already ended.
    if (watcher.interrupted())
        throw Failure{ReportExit(watcher.interruptedStatus()), QStringLiteral("stopped before writing the report")};

    // In the order the grid shows when sorted so; a grouped result keeps its groups whole.
    TQuery &data = analysed ? *view.shownDataSet() : result;
    if (!options.sortKeys.empty())
        data.setRowOrder(DataSetOrder(options.sortKeys, viewLaidOut ? view.sortGroups() : DataSetOrder::Groups{}));
    std::vector<ReportColumn> laidOut = analysed && viewLaidOut ? view.shownReportColumns() : columns;
    if (analysed && !options.columnSetup.isEmpty())
        laidOut = arrangedColumns(laidOut, options.columnSetup);
    const int rows = data.RecordCount();
    if (options.detailCode && !heading.goods)
        reportlog::message(QStringLiteral("note: no goods has the code \"%1\"; the report is empty").arg(*options.detailCode));
    else if (options.detailCode && rows == 0)
        reportlog::message(QStringLiteral("note: %1 (no document line of goods \"%2\" matches the criteria); the "
                                          "report is empty")
                               .arg(goodsDetailEmptyText(), *options.detailCode));
    else if (rows == 0)
        reportlog::message(QStringLiteral("note: %1 (no goods match the criteria); the report is empty")
                               .arg(view.statusText()));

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
    const ReportLayout layout{shownColumnsOf(columns, options.columnSetup), heading.title, QStringList{heading.titleLine}};
    QStringList titleLines{heading.titleLine};
    if (analysed)
        titleLines << describeAnalysisChoices(options.choices, options.firstDay, options.lastDay);
    const std::vector<ReportColumn> shownColumns =
        shownColumnsOf(analysed ? tableColumns(view, laidOut) : columns, options.columnSetup);
    const DataSetSums &shownSums = analysed ? *view.shownSums() : sums;
    const QString writing = QStringLiteral("%1: writing %2").arg(rowsText(rows), formatName(options.format));
    watcher.enterPhase(InterruptWatcher::Phase::Writing, writing);
    reportlog::progress(writing);
    int pages = -1;
    try {
        switch (options.format) {
        case ReportFormat::Xlsx:
            if (analysed)
                writeReportXlsx(data, shownSums, analysisLayout(view, data, laidOut, viewLaidOut, heading.title, titleLines),
                                staged.stagedFile());
            else
                writeReportXlsx(result, sums, layout, staged.stagedFile());
            break;
        case ReportFormat::Pdf:
            pages = analysed ? writeReportPdf(data, shownSums,
                                              analysisLayout(view, data, laidOut, viewLaidOut, heading.title, titleLines),
                                              heading.moment, staged.stagedFile(), reportlog::progressShown())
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
