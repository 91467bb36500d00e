#pragma once
#include "report/ReportTable.h"

class DBGridEh;

// The report table of a grid as the user left it: the columns the header shows in its
// order (moved sections in their new place, hidden ones left out), with their two title
// levels and their width on screen; the dataset's visible rows (the grid's filter and sort
// applied), the grid's row looks, the members of a collapsed group out of sight; the
// grid's footer sums. Read through the view, header and model, so printing and export see
// exactly what the screen shows. The table goes stale when the grid's rows change.
ReportTable gridReportTable(const DBGridEh &grid);

// The grid's row looks as a report table's.
std::function<ReportRowLook(int row)> gridRowLooks(const DBGridEh &grid);
