#pragma once
#include <QWidget>

class DBGridEh;

// The footer row below the grid's rows: one cell per shown column, aligned with the header's
// sections and scrolled sideways with them, the frozen column's cell held in place.
class DBGridEhFooter : public QWidget {
    Q_OBJECT
public:
    explicit DBGridEhFooter(DBGridEh *grid);

    // The text drawn in a column's cell at its present width: the sum, shortened visibly
    // when the column is too narrow for it.
    QString shownText(int logical) const;
    // The width a column needs for its whole sum; 0 for a column without one.
    int neededWidth(int logical) const;
    // Widens, soon, every shown column too narrow for its sum; a wider column keeps the
    // width it has.
    void requestFit();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintCell(QPainter &painter, const QRect &rect, int logical) const;
    void fitColumns();
    DBGridEh *m_grid;
    bool m_fitRequested = false;
};
