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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintCell(QPainter &painter, const QRect &rect, int logical) const;
    DBGridEh *m_grid;
};
