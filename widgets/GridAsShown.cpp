/*
 * Turns a grid's header into plain lists for a report. shownColumns() walks the header in visual
 * order and splits each title in two; its result is the input of titleGroups() and
 * hasUpperTitles(), which need that order because only neighbours can share an upper cell.
 */
#include "widgets/GridAsShown.h"

#include "widgets/DBGridEh.h"

#include <QAbstractItemModel>
#include <QHeaderView>

void splitTitle(const QString &title, QString *upper, QString *lower)
{
    // Only the first bar splits: "A|B|C" gives "A" and "B|C". title must not be the string upper
    // points to, since upper is written before title is last read.
    const qsizetype bar = title.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        upper->clear();
        *lower = title;
    } else {
        *upper = title.left(bar);
        *lower = title.mid(bar + 1);
    }
}

std::vector<ShownColumn> shownColumns(const DBGridEh &grid)
{
    std::vector<ShownColumn> result;
    const QAbstractItemModel *model = grid.model();
    const QHeaderView *header = grid.horizontalHeader();
    if (!model || !header)
        return result;
    const auto &declared = grid.Columns();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        ShownColumn column;
        column.logical = logical;
        column.fieldName = model->headerData(logical, Qt::Horizontal, Qt::UserRole).toString();
        column.width = header->sectionSize(logical);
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
        result.push_back(std::move(column));
    }
    return result;
}

std::vector<TitleGroup> titleGroups(const std::vector<ShownColumn> &columns)
{
    std::vector<TitleGroup> groups;
    for (int i = 0; i < int(columns.size()); ++i) {
        const QString &upper = columns[size_t(i)].upper;
        // Uppers A, A, empty, B, A give the groups (0, 2), (2, 1), (3, 1) and (4, 1) as first and
        // count: the last A starts anew because B lies between. The numbers are positions in
        // columns, not model columns.
        if (!upper.isEmpty() && !groups.empty() && groups.back().upper == upper
            && groups.back().first + groups.back().count == i) {
            ++groups.back().count;
            continue;
        }
        groups.push_back({i, 1, upper});
    }
    return groups;
}

bool hasUpperTitles(const std::vector<ShownColumn> &columns)
{
    // A title such as "|Qty" has an empty upper part and does not count.
    for (const auto &c : columns)
        if (!c.upper.isEmpty())
            return true;
    return false;
}
