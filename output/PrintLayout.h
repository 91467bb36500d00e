#pragma once
#include <QFont>
#include <QStringList>

// What a printout shows besides the table: the page header and footer texts at left,
// centre and right with their fonts and rules, the title lines above the table on every
// page, the margins, and the font the table is printed in.
struct PrintLayout {
    enum class LineType { None, SingleLine, DoubleLine };
    struct PageBand {
        QStringList LeftText, CenterText, RightText;
        QFont Font;
        LineType lineType = LineType::None;
    };

    PageBand PageHeader;
    PageBand PageFooter;
    QStringList Title; // one line each, above the table on every page
    double TopMargin = 5, BottomMargin = 5, LeftMargin = 5, RightMargin = 5; // mm
    bool FitGridToPageWidth = true;
    // The table's font as on screen; a point size is taken at the 96 dpi of the screen.
    QFont gridFont;
};
