/*
 * Builds a report table from a grid's header, model and declared columns. The column list is a
 * snapshot taken here, while row looks and row visibility are asked of the grid through callbacks
 * whenever the table needs them. Those callbacks hold the grid by reference, so the grid has to
 * outlive both the table and any function from gridRowLooks().
 */
#include "widgets/GridReportTable.h"

#include "widgets/DBGridEh.h"

#include <QAbstractItemModel>
#include <QHeaderView>

std::function<ReportRowLook(int row)> gridRowLooks(const DBGridEh &grid)
{
    return [&grid](int row) {
        const DBGridEh::RowLook look = grid.rowLook(row);
        ReportRowLook result;
        result.bold = look.bold;
        // rgb() carries alpha in its top byte; the mask keeps red, green and blue, so 0xffffff00
        // becomes 0xffff00. Without a valid colour the report's default stays.
        if (look.background.isValid())
            result.background = unsigned(look.background.rgb() & 0xffffff);
        result.outlineLevel = look.outlineLevel;
        result.summary = look.summary;
        return result;
    };
}

ReportTable gridReportTable(const DBGridEh &grid)
{
    ReportTable table;
    const QAbstractItemModel *model = grid.model();
    const QHeaderView *header = grid.horizontalHeader();
    if (!model || !header)
        return table;
    const auto &declared = grid.Columns();
    std::vector<ReportTableColumn> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        ReportTableColumn column;
        column.declared = logical;
        column.fieldName = model->headerData(logical, Qt::Horizontal, Qt::UserRole).toString();
        column.width = header->sectionSize(logical);
        // The first row's cell decides the alignment for the whole column, with the vertical part
        // masked off. A model without rows falls through to left below.
        if (model->rowCount() > 0) {
            const QVariant a = model->data(model->index(0, logical), Qt::TextAlignmentRole);
            if (a.isValid())
                column.alignment = Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask;
        }
        if (!(column.alignment & Qt::AlignHorizontal_Mask))
            column.alignment = Qt::AlignLeft;
        // The declared title keeps both levels; the header's display text may show only
        // the lower one, so it is the fallback for a column the grid did not declare.
        QString title;
        bool found = false;
        for (const auto &c : declared) {
            if (!column.fieldName.isEmpty() && c.fieldName.compare(column.fieldName, Qt::CaseInsensitive) == 0) {
                title = c.title;
                found = true;
                break;
            }
        }
        if (!found)
            title = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        splitTitle(title, &column.upper, &column.lower);
        // Footer settings are found by model column number, not by field name as the title is; a
        // column past the declared ones keeps the defaults.
        if (logical < int(declared.size())) {
            const ReportColumn &c = declared[size_t(logical)];
            column.footer = c.footer;
            // A column with a sum footer is subtotalled even when its own flag is off.
            column.subtotalled = c.footer == ReportColumn::Footer::Sum || c.subtotalled;
        }
        columns.push_back(std::move(column));
    }
    table.setData(grid.DataSet(), grid.sums(), std::move(columns));
    table.setRowLook(gridRowLooks(grid));
    table.setRowShown([&grid](int row) { return grid.isRowShown(row); });
    // These signals come before the model changes its rows. DBGridEhModel sends the first one,
    // through beginResetModel() in setColumns() and reload().
    table.watch(model, &QAbstractItemModel::modelAboutToBeReset);
    table.watch(model, &QAbstractItemModel::rowsAboutToBeRemoved);
    table.watch(model, &QAbstractItemModel::rowsAboutToBeInserted);
    table.watch(model, &QAbstractItemModel::layoutAboutToBeChanged);
    return table;
}
