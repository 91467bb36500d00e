#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;

// Asks which column to search, for what, and how: case-sensitive or not, whole or
// starting text. The grid itself is not touched; the caller searches its dataset.
class LocateDialog : public QDialog {
    Q_OBJECT
public:
    explicit LocateDialog(const QTableView *grid, QWidget *parent = nullptr);

    // "L|field|value|case|partial", flags "1" or "0".
    QString answer() const;

private:
    void updateButtons();

    QComboBox *m_field;
    QLineEdit *m_value;
    QCheckBox *m_case;
    QCheckBox *m_partial;
    QWidget *m_ok;
};
