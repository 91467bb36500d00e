#pragma once
#include "output/PrintLayout.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

class DBGridEh;
class JobProgress;
class PrintPages;
class QPrinter;
class QWidget;

// Prints a grid as shown: its titles, every row over as many pages as needed with the
// titles again on each page, the footer after the last row; page header and footer texts
// at left, centre and right with a double rule, a title above the grid, scaled to the page
// width, margins in millimetres.
//
// The widget side of the output layer's printout (PrintPages): it reads the grid as the
// user left it into a report table, and brings the printer, its dialog and the preview.
class PrintDBGridEh : public QObject, public PrintLayout {
    Q_OBJECT
public:
    using LineType = PrintLayout::LineType;
    using PageBand = PrintLayout::PageBand;

    explicit PrintDBGridEh(QObject *parent = nullptr);
    ~PrintDBGridEh() override;

    DBGridEh *grid() const { return m_grid; }
    void setGrid(DBGridEh *grid) { m_grid = grid; }

    // Puts the margins on the printer's page layout; the preview does it for its own
    // printer, a caller printing directly does it before print().
    void preparePrinter(QPrinter &printer) const;
    // Lays the report out on the printer's pages and paints them, honouring a page range
    // chosen in the printer dialog; raises std::runtime_error. A PDF file is replaced only
    // once it is complete. With progress, the rows read and the pages printed are counted
    // there, and a cancel raises JobCancelled.
    void print(QPrinter &printer, JobProgress *progress = nullptr);
    // Opens the print preview (PrintPreviewDialog), from which the user prints or saves a
    // PDF; raises std::runtime_error when the preview cannot be prepared or its pages not
    // printed, and JobCancelled when the user cancelled its preparation. Without an
    // installed printer the preview renders for PDF output.
    void Preview(QWidget *parent = nullptr);
    int pageCountFor(QPrinter &printer);

private:
    // The layout with the grid's font, as the pages print it.
    PrintLayout layoutOfGrid() const;

    DBGridEh *m_grid = nullptr;
};

// Prints pages on a printer (laid out for it first), honouring a page range chosen in the
// printer dialog; counts pages on progress when given. A PDF file is written beside its
// name and takes its place when complete. Raises std::runtime_error, or JobCancelled.
void printPagesOn(PrintPages &pages, QPrinter &printer, JobProgress *progress = nullptr);
