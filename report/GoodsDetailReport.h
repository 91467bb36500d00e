#pragma once
// The goods detail as a report, apart from its window: its grid's columns and the texts of
// its printout and workbook, for the window and for whatever writes the detail without one.
#include "report/ReportColumn.h"
#include "report/AnalysisCriteria.h"

#include <QString>

#include <vector>

struct GoodsRow;

// "商品实收明细表": the page header of the printout and the first line of the workbook.
QString goodsDetailTitle();

// The goods as the detail names it: code, name, and its specs and unit when it has them.
QString goodsDetailGoodsText(const GoodsRow &row);
// The kinds of document the criteria count: "进货", "退货" or "进货,退货".
QString goodsDetailKindsText(const AnalysisCriteria &criteria);

// The title line above the grid: "商品:" and the goods, "单据:" and the kinds, then the
// title line of the result the detail comes from (supplier, department, days).
QString goodsDetailTitleLine(const GoodsRow &row, const AnalysisCriteria &criteria, const QString &resultTitleLine);

// What a detail without lines says: the goods has gone, or no document of it matches any more.
QString goodsDetailEmptyText();

// Kind, number, day, department and supplier of each line, then the result's measures and
// margin under the result's titles, every one with its sum: the footer is read against the
// result's row column by column.
std::vector<ReportColumn> goodsDetailGridColumns();
