#pragma once
#include <QString>
#include <Qt>

#include <vector>

class DBGridEh;

// What a report takes from a grid: the columns the user sees, in the order the header
// shows them (moved sections in their new place, hidden ones left out), with their two
// title levels and their width on screen. Read through the view, header and model only,
// so printing and export see exactly what the screen shows.
struct ShownColumn {
    int logical = -1; // model column
    QString fieldName;
    QString upper; // empty for a single-level title
    QString lower;
    int width = 0; // pixels on screen
};

// Adjacent shown columns sharing one upper title: one header cell over all of them.
// A single-level column forms a group of its own with an empty upper text.
struct TitleGroup {
    int first = 0;
    int count = 1;
    QString upper;
};

std::vector<ShownColumn> shownColumns(const DBGridEh &grid);
std::vector<TitleGroup> titleGroups(const std::vector<ShownColumn> &columns);
bool hasUpperTitles(const std::vector<ShownColumn> &columns);
// "upper|lower" split at the first "|"; a title without one has no upper part.
void splitTitle(const QString &title, QString *upper, QString *lower);
