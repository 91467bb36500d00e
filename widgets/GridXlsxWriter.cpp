/*
 * Exports a grid to a workbook by building its report table, adding headings and optional total
 * formulas, and passing it to writeTableXlsx().
 */
#include "widgets/GridXlsxWriter.h"

#include "output/XlsxWriter.h"
#include "widgets/DBGridEh.h"
#include "widgets/GridReportTable.h"
#include "widgets/JobProgress.h"

#include <stdexcept>

void writeGridXlsx(const DBGridEh &grid, const QStringList &headLines, const QString &path, JobProgress *progress,
                   const GridSumFormulas *totals)
{
    if (!grid.model())
        throw std::runtime_error(QStringLiteral("表格没有数据").toStdString());
    if (progress)
        progress->watch(&grid);
    ReportTable table = gridReportTable(grid);
    // An empty headLines is fine: value(0) then gives an empty title and mid(1) an empty list.
    table.setTitle(headLines.value(0));
    table.setTitleLines(headLines.mid(1));
    if (totals)
        table.setSumFormulas(*totals);
    writeTableXlsx(table, path, progress);
}
