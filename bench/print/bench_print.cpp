// Time to lay out the print preview's pages and to write the report files, for a large
// result, against the bare cost of reading every shown cell of the grid once.
//   bench_print [rows...]     (default: 10000 100000)
#include "forms/ReportPrintSettings.h"
#include "ResultFixture.h"

#include "platform/db/TQuery.h"
#include "platform/grid/GridXlsxWriter.h"
#include "platform/grid/PrintDBGridEh.h"
#include "plugin/PluginContext.h"
#include "support/TestSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double seconds(QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e9; }

void configure(PrintDBGridEh &report)
{
    ApplyReportPrintSettings(report);
    report.PageHeader.CenterText = QStringList{QStringLiteral("商品实收报表")};
    report.PageFooter.LeftText = QStringList{QStringLiteral("打印时间：2026-12-18 09:05:03")};
    report.Title = QStringList{QString(21, QLatin1Char(' ')) + QStringLiteral("部门:全部")};
}

void run(int rows)
{
    QElapsedTimer timer;
    timer.start();
    ResultFixture fixture(rows, QStringLiteral("BenchPrint%1").arg(rows));
    ResultGrid result;
    std::printf("%d rows: fixture and query %.2f s\n", rows, seconds(timer));

    // The bare engine: every shown cell read once through the grid's model.
    timer.restart();
    const QAbstractItemModel *model = result.grid->model();
    qsizetype characters = 0;
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            characters += model->data(model->index(r, c), Qt::DisplayRole).toString().size();
    const double bare = seconds(timer);
    std::printf("  read every cell (bare)     %7.3f s  (%lld characters)\n", bare, static_cast<long long>(characters));

    PrintDBGridEh report;
    configure(report);
    report.setGrid(result.grid.get());

    // The preview's pages, painted exactly as the preview dialog has them painted.
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        report.preparePrinter(printer);
        QPrintPreviewWidget preview(&printer);
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&](QPrinter *target) { report.print(*target); });
        timer.restart();
        preview.updatePreview();
        const double laidOut = seconds(timer);
        std::printf("  preview pages              %7.3f s  %5d pages  x%.1f bare\n", laidOut, preview.pageCount(),
                    laidOut / bare);
    }

    QTemporaryDir out;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.filePath(QStringLiteral("report.pdf")));
        report.preparePrinter(printer);
        timer.restart();
        report.print(printer);
        const double pdf = seconds(timer);
        std::printf("  PDF file                   %7.3f s  %5.1f MB   x%.1f bare\n", pdf,
                    QFileInfo(out.filePath(QStringLiteral("report.pdf"))).size() / 1e6, pdf / bare);
    }
    {
        const QString file = out.filePath(QStringLiteral("report.xlsx"));
        timer.restart();
        writeGridXlsx(*result.grid, {QStringLiteral("商品实收报表"), report.Title.value(0)}, file);
        const double xlsx = seconds(timer);
        std::printf("  xlsx file                  %7.3f s  %5.1f MB   x%.1f bare\n", xlsx, QFileInfo(file).size() / 1e6,
                    xlsx / bare);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RecordingApplication application;
    setApplication(&application);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {10000, 100000};
    for (int rows : counts)
        run(rows);
    setApplication(nullptr);
    return 0;
}
