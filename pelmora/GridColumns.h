#pragma once
#include <QString>

#include <vector>

class QTableView;

// A column of the caller's grid as its header shows it.
struct GridColumn {
    int logical = 0;  // the model's column
    int visual = 0;   // its place on screen
    QString field;    // the header's Qt::UserRole, or the title where a view has none
    QString title;    // the header's Qt::DisplayRole ("upper|lower" for a two-level title)
    bool hidden = false;
    int width = 0;    // the width it has when shown
};

// Every column of the grid, in the order they stand on screen.
std::vector<GridColumn> readGridColumns(const QTableView *grid);
// A title for lists: the two levels of "upper|lower" side by side.
QString columnCaption(const QString &title);
