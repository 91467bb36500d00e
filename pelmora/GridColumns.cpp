/*
 * Gathers what a grid's model and header know about its columns into plain records for the dialogs
 * to list. Reading changes nothing on the grid.
 */
#include "pelmora/GridColumns.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

// A null grid or one without a model gives an empty list, so callers need no test of their own.
std::vector<GridColumn> readGridColumns(const QTableView *grid)
{
    std::vector<GridColumn> columns;
    const QAbstractItemModel *model = grid ? grid->model() : nullptr;
    if (!model)
        return columns;
    const QHeaderView *header = grid->horizontalHeader();
    for (int logical = 0; logical < model->columnCount(); ++logical) {
        GridColumn column;
        column.logical = logical;
        column.visual = header->visualIndex(logical);
        column.title = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        column.field = model->headerData(logical, Qt::Horizontal, Qt::UserRole).toString();
        if (column.field.isEmpty())
            column.field = column.title;
        column.hidden = header->isSectionHidden(logical);
        // A hidden section reports no size; it comes back at the header's default.
        column.width = column.hidden ? header->defaultSectionSize() : header->sectionSize(logical);
        columns.push_back(column);
    }
    // The loop runs in model order; sorting by visual index gives screen order, while logical
    // still leads back to the model's column.
    std::sort(columns.begin(), columns.end(),
              [](const GridColumn &a, const GridColumn &b) { return a.visual < b.visual; });
    return columns;
}

// Each bar is replaced, so 金额|借方 becomes 金额 - 借方.
QString columnCaption(const QString &title)
{
    QString caption = title;
    return caption.replace(QLatin1Char('|'), QStringLiteral(" - "));
}
