#pragma once
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

class DBGridEh;
class QPrinter;
class QPainter;

// Prints a grid as shown: its titles, every row over as many pages as needed with the
// titles again on each page, the footer after the last row; page header and footer texts
// at left, centre and right with a double rule, a title above the grid, scaled to the page
// width, margins in millimetres.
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

    DBGridEh *grid() const { return m_grid; }
    void setGrid(DBGridEh *grid) { m_grid = grid; }

    PageBand PageHeader;
    PageBand PageFooter;
    QStringList Title;
    double TopMargin = 5, BottomMargin = 5, LeftMargin = 5, RightMargin = 5; // mm
    bool FitGridToPageWidth = true;

    // Lays the report out on the printer's pages and paints them; raises std::runtime_error.
    void print(QPrinter &printer);
    // Opens the print preview, from which the user prints or saves a PDF; raises
    // std::runtime_error when the preview cannot be prepared.
    void Preview();
    int pageCountFor(QPrinter &printer);

private:
    DBGridEh *m_grid = nullptr;
};
