#pragma once
#include <QDialog>

class QTableView;
class QTableWidget;

// Shows the grid's own columns in screen order: whether each is shown, its title and
// width; the order is changed with the up and down buttons. apply() writes the choice
// back onto the grid's header and model.
class ColumnSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit ColumnSetupDialog(QTableView *grid, QWidget *parent = nullptr);

    void apply();

private:
    void moveRow(int delta);

    QTableView *m_grid;
    QTableWidget *m_table;
};
