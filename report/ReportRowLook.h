#pragma once
#include <optional>

// How a row stands out beyond its texts, and where it stands in an outline of groups:
// subtotal and total rows bold on a colour of their own (0xRRGGBB; none: the report's own
// colour); level 0 the top, a summary row closing the rows of deeper level just above it,
// the way spreadsheet subtotals stand below their rows.
struct ReportRowLook {
    bool bold = false;
    std::optional<unsigned> background;
    int outlineLevel = 0;
    bool summary = false;
};
