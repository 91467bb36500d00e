#pragma once
#include "widgets/PrintDBGridEh.h"

#include <memory>

class JobProgress;
class QPainter;
class QPrinter;

// The pages of one printout: the grid as read once (texts, titles, widths, footer, the
// report's bands and title), laid out on a printer's paper. Laying out only counts rows,
// so the page count is known at once; a page is painted when it is asked for, any number
// of times and in any order, always from the same reading of the grid.
class PrintPages {
public:
    // Reads the grid of the report, counting its rows on progress when given (reading a
    // large result takes a moment); raises std::runtime_error, or JobCancelled.
    explicit PrintPages(const PrintDBGridEh &report, JobProgress *progress = nullptr);
    ~PrintPages();
    PrintPages(const PrintPages &) = delete;
    PrintPages &operator=(const PrintPages &) = delete;

    // Places the report on the printer's printable area; again after its page layout
    // changed. Raises std::runtime_error when the page cannot hold it.
    void layOut(QPrinter &printer);
    int pageCount() const;
    int rowCount() const;

    // Paints page (1-based) in device pixels of the printer the pages were laid out for,
    // the origin at the top left of its printable area. The painter's device may be
    // another one of the same resolution (a preview's image, scaled down).
    void paintPage(QPainter &painter, int page);

    // Prints the pages on the printer (laid out for it first), honouring a page range
    // chosen in the printer dialog; counts pages on progress when given. A PDF file is
    // written beside its name and takes its place when complete. Raises
    // std::runtime_error, or JobCancelled.
    void print(QPrinter &printer, JobProgress *progress = nullptr);

    struct Snapshot;
    struct Geometry;
    struct Painting;

private:
    void printPages(QPrinter &printer, JobProgress *progress);

    std::unique_ptr<Snapshot> m_snapshot;
    std::unique_ptr<Geometry> m_geometry;
    std::unique_ptr<Painting> m_painting;
};
