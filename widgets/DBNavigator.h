#pragma once
#include <QWidget>

class TQuery;
class QToolButton;

// First, prior, next and last over a dataset, each button with its tool tip; disabled
// while the dataset is closed or at the matching end.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DBNavigator(QWidget *parent = nullptr);
    void setDataSet(TQuery *dataSet);
    TQuery *DataSet() const { return m_dataSet; }
    QToolButton *button(int index) const; // 0 first, 1 prior, 2 next, 3 last

private:
    void updateButtons();
    TQuery *m_dataSet = nullptr;
    QToolButton *m_buttons[4] = {};
};
