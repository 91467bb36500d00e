#pragma once
#include <QString>

// One column of a report as it is laid out for showing, printing and export: the result's
// field, its title, its width and its footer. The grid is set up from these, and a report
// made without a window lays its tables out from the same.
struct ReportColumn {
    enum class Footer { None, Sum };
    // Screen pixels of a column whose width is not given.
    static constexpr int DefaultWidth = 64;

    QString fieldName;
    QString title; // "lower" or "upper|lower"
    int width = -1; // -1: the default width
    Footer footer = Footer::None;
    bool visible = true;
    // Added up in the summary rows of an outline, and then in an exported footer, though
    // the footer shows no sum for it (the quantities of a grouped result); a column with a
    // footer sum always is.
    bool subtotalled = false;
};
