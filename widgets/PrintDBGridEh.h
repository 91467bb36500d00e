#pragma once
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

class DBGridEh;
class JobProgress;
class QPrinter;
class QWidget;

// Prints a grid as shown: its titles, every row over as many pages as needed with the
// titles again on each page, the footer after the last row; page header and footer texts
// at left, centre and right with a double rule, a title above the grid, scaled to the page
// width, margins in millimetres.
//
// The grid is read once per print or preview (texts, titles, widths, footer; see
// PrintPages), so the pages show one consistent state of it however often the preview
// repaints.
class PrintDBGridEh : public QObject {
    Q_OBJECT
public:
    enum class LineType { None, SingleLine, DoubleLine };
    struct PageBand {
        QStringList LeftText, CenterText, RightText;
        QFont Font;
        LineType lineType = LineType::None;
    };

    explicit PrintDBGridEh(QObject *parent = nullptr);
    ~PrintDBGridEh() override;

    DBGridEh *grid() const { return m_grid; }
    void setGrid(DBGridEh *grid) { m_grid = grid; }

    PageBand PageHeader;
    PageBand PageFooter;
    QStringList Title; // one line each, above the grid on every page
    double TopMargin = 5, BottomMargin = 5, LeftMargin = 5, RightMargin = 5; // mm
    bool FitGridToPageWidth = true;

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
    DBGridEh *m_grid = nullptr;
};
