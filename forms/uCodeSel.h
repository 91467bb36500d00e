#pragma once
#include <QDialog>

class QAction;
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

    // The dialog's help context. The help control finds topics by index keyword, so F1 looks
    // up the dialog's caption, as the analysis window's F1 looks up its own.
    static constexpr int HelpContext = 3;
    QAction *actHelp() const { return m_actHelp; }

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
    QAction *m_actHelp = nullptr;
};
