#pragma once
#include <QDialog>

#include <vector>

class QComboBox;
class QLineEdit;
class QTableView;

// Builds a filter expression from rows of field, operator and value joined by and/or,
// shows the filter in force and lets the expression be edited before it is applied.
class FilterDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int RowCount = 4;

    // currentFilter: the expression in force on the grid's dataset (empty for none).
    FilterDialog(const QTableView *grid, const QString &currentFilter, QWidget *parent = nullptr);

    // "F|expression"; "F|" removes the filter.
    QString answer() const;

    // The expression of one condition: a field name, an operator key of the list, a value.
    static QString condition(const QString &field, const QString &op, const QString &value);

private:
    struct Row {
        QComboBox *join = nullptr; // null on the first row
        QComboBox *field;
        QComboBox *op;
        QLineEdit *value;
    };
    void rebuild();

    std::vector<Row> m_rows;
    QLineEdit *m_expression;
    bool m_clear = false;
};
