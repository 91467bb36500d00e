#pragma once
#include "output/PrintLayout.h"

#include <QString>

#include <functional>
#include <memory>

class OutputProgress;
class QPagedPaintDevice;
class QPainter;
class ReportTable;

// The pages of one printout: a report table with the bands and title of its layout, laid
// out on a paged device's paper (a printer, a PDF writer). Laying out only counts rows, so
// the page count is known at once; a page is painted when it is asked for, any number of
// times and in any order. The rows shown and their looks are read once; the texts are read
// from the table as a page is painted, so a large result costs no copy of its texts. The
// table must outlive the pages; once it is stale, pages paint without texts and print()
// fails.
class PrintPages {
public:
    // Reads which rows the table shows, counting them on progress when given (a large
    // result takes a moment); raises std::runtime_error, or JobCancelled.
    PrintPages(const ReportTable &table, const PrintLayout &layout, OutputProgress *progress = nullptr);
    ~PrintPages();
    PrintPages(const PrintPages &) = delete;
    PrintPages &operator=(const PrintPages &) = delete;

    // Places the report on the device's printable area; again after its page layout
    // changed. Raises std::runtime_error when the page cannot hold it.
    void layOut(const QPagedPaintDevice &device);
    int pageCount() const;
    int rowCount() const;

    // Paints page (1-based) in device pixels of the device the pages were laid out for,
    // the origin at the top left of its printable area. The painter's device may be
    // another one of the same resolution (a preview's image, scaled down).
    void paintPage(QPainter &painter, int page);

    // Lays the pages out on device and paints pages first to last (1-based, within the
    // pages; 0 for either end: the first or the last page), counting pages on progress when
    // given. A failure or a cancel calls abandon (a printer drops what it has not taken
    // yet) before the painter ends. Raises std::runtime_error, or JobCancelled.
    void print(QPagedPaintDevice &device, int first = 0, int last = 0, OutputProgress *progress = nullptr,
               const std::function<void()> &abandon = {});

    struct Snapshot;
    struct Geometry;
    struct Painting;

private:
    const ReportTable &m_table;
    std::unique_ptr<Snapshot> m_snapshot;
    std::unique_ptr<Geometry> m_geometry;
    std::unique_ptr<Painting> m_painting;
};

// Whether a PDF file ends with its trailer: the PDF engine does not tell when its file could
// not be written (a full disk), and a complete file ends so.
bool endsWithPdfTrailer(const QString &path);
