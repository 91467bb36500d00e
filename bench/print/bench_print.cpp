// The report's print preview, PDF and workbook for a large result: time, pages, the ratio
// against the bare cost of reading every shown cell of the grid once, the longest stall of
// the event loop while each job runs (a 10 ms timer; the largest gap between its ticks, as
// a user sees the window freeze), and the job's peak memory above what the process held
// before it (the resident set's high-water mark, reset before each job).
//   bench_print [rows...]     (default: 10000 100000)
#include "BenchSupport.h"
#include "forms/ReportPrintSettings.h"
#include "ResultFixture.h"

#include "db/TQuery.h"
#include "widgets/GridXlsxWriter.h"
#include "widgets/JobProgress.h"
#include "widgets/PrintDBGridEh.h"
#include "output/PrintPages.h"
#include "report/ReportTable.h"
#include "widgets/GridReportTable.h"
#include "widgets/PrintPreviewDialog.h"
#include "widgets/PrintPreviewView.h"
#include "app/PluginContext.h"
#include "support/TestSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

double seconds(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e9; }


void configure(PrintDBGridEh &report)
{
    ApplyReportPrintSettings(report);
    report.PageHeader.CenterText = QStringList{QStringLiteral("商品实收报表")};
    report.PageFooter.LeftText = QStringList{QStringLiteral("打印时间：2026-12-18 09:05:03")};
    report.Title = QStringList{QString(21, QLatin1Char(' ')) + QStringLiteral("部门:全部")};
}

// The largest gap between two ticks of a 10 ms timer of the event loop, from its start
// to the end of the job (a job that never lets the loop run stalls it for all its time).
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
        m_clock.start();
        m_last = 0;
    }
    double longestMs()
    {
        tick();
        return m_longest / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void pdfPrinter(QPrinter &printer, const QString &file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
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
    std::printf("  read every cell (bare)        %7.3f s  (%lld characters)\n", bare, static_cast<long long>(characters));

    PrintDBGridEh report;
    configure(report);
    report.setGrid(result.grid.get());

    // The preview as PrintDBGridEh::Preview opens it: the grid read with progress, the
    // pages laid out, the dialog up with its first page painted; then every page painted
    // as paging through the whole preview would.
    {
        QPrinter printer(QPrinter::HighResolution);
        pdfPrinter(printer, QString());
        report.preparePrinter(printer);
        std::optional<StallMeter> stall(std::in_place);
        const bench::PeakMeter peak;
        timer.restart();
        std::optional<ReportTable> table;
        std::optional<PrintPages> pages;
        {
            JobProgress progress(nullptr, QStringLiteral("打印预览"));
            table.emplace(gridReportTable(*result.grid));
            PrintLayout layout = report;
            layout.gridFont = result.grid->font();
            pages.emplace(*table, layout, &progress);
        }
        pages->layOut(printer);
        PrintPreviewDialog dialog(*pages, &printer);
        dialog.show();
        dialog.view()->viewport()->grab();
        const double first = seconds(timer);
        const double firstStall = stall->longestMs();
        const int paintedAtFirst = dialog.view()->paintedPageCount();
        for (int page = 2; page <= dialog.pageCount(); ++page) {
            dialog.setCurrentPage(page);
            dialog.view()->viewport()->grab();
        }
        const double whole = seconds(timer);
        std::printf("  preview first page            %7.3f s  %5d pages  x%.1f bare  (%d painted)  stall %.0f ms\n", first,
                    dialog.pageCount(), first / bare, paintedAtFirst, firstStall);
        std::printf("  preview every page painted    %7.3f s  %5d pages  x%.1f bare  peak +%.0f MB\n", whole,
                    dialog.view()->paintedPageCount(), whole / bare, peak.addedMb());
    }

    QTemporaryDir out;
    {
        QPrinter printer(QPrinter::HighResolution);
        const QString file = out.filePath(QStringLiteral("report.pdf"));
        pdfPrinter(printer, file);
        report.preparePrinter(printer);
        StallMeter stall;
        const bench::PeakMeter peak;
        timer.restart();
        {
            JobProgress progress(nullptr, QStringLiteral("打印"));
            report.print(printer, &progress);
        }
        const double pdf = seconds(timer);
        std::printf("  PDF file                      %7.3f s  %5.1f MB   x%.1f bare  stall %.0f ms  peak +%.0f MB\n", pdf,
                    QFileInfo(file).size() / 1e6, pdf / bare, stall.longestMs(), peak.addedMb());
    }
    {
        const QString file = out.filePath(QStringLiteral("report.xlsx"));
        StallMeter stall;
        const bench::PeakMeter peak;
        timer.restart();
        {
            JobProgress progress(nullptr, QStringLiteral("输出EXCEL文件"));
            writeGridXlsx(*result.grid, {QStringLiteral("商品实收报表"), report.Title.value(0)}, file, &progress);
        }
        const double xlsx = seconds(timer);
        std::printf("  xlsx file                     %7.3f s  %5.1f MB   x%.1f bare  stall %.0f ms  peak +%.0f MB\n", xlsx,
                    QFileInfo(file).size() / 1e6, xlsx / bare, stall.longestMs(), peak.addedMb());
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
