#pragma once
#include "report/ReportTable.h"

#include <QString>
#include <QStringList>

class DBGridEh;
class JobProgress;

// Writes a grid as shown into an .xlsx workbook (writeTableXlsx over the grid's report
// table): the heading lines above (the first one as the report's title), the grid's
// titles, rows as it shows them and footer. A cross table names its totals in totals, by
// the grid's logical columns. With progress, the job stops as cancelled when the grid goes
// meanwhile. Raises std::runtime_error, or JobCancelled.
void writeGridXlsx(const DBGridEh &grid, const QStringList &headLines, const QString &path,
                   JobProgress *progress = nullptr, const GridSumFormulas *totals = nullptr);
