#pragma once
#include <QDialog>

class QKeyEvent;
class QLineEdit;
class QListWidget;

namespace Ui { class fmCodeSel; }

// The code list dialog: codes typed one at a time, each kept once, between double quotes.
// It starts empty at every showing; OK or Cancel end it through the dialog's result.
class TfmCodeSel : public QDialog {
    Q_OBJECT
public:
    explicit TfmCodeSel(QWidget *parent = nullptr);
    ~TfmCodeSel() override;

    QLineEdit *Edit1() const;
    QListWidget *ListBox1() const;

public Q_SLOTS:
    void bbtnAddClick();
    void bbtnDelClick();
    void ListBox1DblClick();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void Edit1KeyDown(QKeyEvent *event);

    Ui::fmCodeSel *ui;
};
