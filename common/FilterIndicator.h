#pragma once
#include <QWidget>

class DBGridEh;
class QLabel;
class QToolButton;

// A panel of a window's status bar that is there only while the grid's rows are filtered:
// how many of the rows are shown ("已过滤: 12/300记录"), the filter itself, and a button that
// shows every row again. It follows whatever dataset the grid shows.
class FilterIndicator : public QWidget {
    Q_OBJECT
public:
    explicit FilterIndicator(DBGridEh *grid, QWidget *parent = nullptr);

    QString text() const;

public Q_SLOTS:
    void refresh();
    void clearFilter();

private:
    DBGridEh *m_grid;
    QLabel *m_state;
    QToolButton *m_clear;
};
