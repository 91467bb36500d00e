#pragma once
#include <QMainWindow>

#include <array>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QToolBar;
class QFrame;
class QKeyEvent;
class DBNavigator;
class QStatusBar;

namespace Ui { class frmTemplateFX; }

// The frame every analysis window shares: tool bar, navigator, two-panel status bar,
// F1 help, the colour scheme on each showing and the close guard of the busy state.
class TfrmTemplateFX : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmTemplateFX(QWidget *parent = nullptr);
    ~TfrmTemplateFX() override;

    virtual void DisableToolButtons();
    virtual void EnableToolButtons();

    // The area between the tool bar and the navigator panel, for the descendant's content.
    QWidget *clientArea() const;

    QToolButton *TBtnClose() const;
    QToolButton *TBtnQuery() const;
    QToolButton *TBtnPrint() const;
    QToolButton *TBtnSet() const;
    QToolButton *TBtnPoint() const;
    QToolButton *TBtnFilter() const;
    QToolButton *TBtnRefresh() const;
    QAction *separator(const QString &name) const; // "TBtnSep1" ... "TBtnSep8"
    DBNavigator *DBNavigator1() const;
    QStatusBar *StatusBar1() const;
    // Status panel 0 (" 提示信息") and 1 (the descendant's status).
    QLabel *statusPanel(int index) const;
    QMenu *pExpMenus() const;
    QAction *pmnuExpExcel() const;
    QAction *actHelp() const;
    // Shows or hides a tool button or separator by its name; a tool bar item is hidden
    // through its action, which also takes its accelerator out of play.
    void setToolItemVisible(const QString &name, bool visible);
    // What F1 looks up in the help index: the caption, unless a descendant whose caption
    // holds more than its name (the days it shows) sets its name here.
    QString helpKeyword() const { return m_helpKeyword.isEmpty() ? windowTitle() : m_helpKeyword; }
    void setHelpKeyword(const QString &keyword) { m_helpKeyword = keyword; }

public Q_SLOTS:
    virtual void FormShow();
    virtual void TBtnCloseClick();
    void actHelpExecute();

protected:
    // Sets *canClose to the current Enabled state of TBtnClose.
    void FormCloseQuery(bool *canClose);
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setupToolBar();
    void setupStatusBar();
    QAction *toolAction(const QString &name) const;
    // Every tool button, left to right.
    std::array<QToolButton *, 7> toolButtons() const;
    // The visible, enabled tool button whose caption marks key (with Alt) as its accelerator.
    QToolButton *acceleratedButton(const QKeyEvent *key) const;

    Ui::frmTemplateFX *ui;
    QToolBar *m_toolBar = nullptr;
    QToolButton *m_btnClose = nullptr;
    QToolButton *m_btnQuery = nullptr;
    QToolButton *m_btnPrint = nullptr;
    QToolButton *m_btnSet = nullptr;
    QToolButton *m_btnPoint = nullptr;
    QToolButton *m_btnFilter = nullptr;
    QToolButton *m_btnRefresh = nullptr;
    QLabel *m_statusPanels[2] = {};
    QMenu *m_expMenus = nullptr;
    // Set by a hide that was no hiding of the form itself, so that the show undoing it
    // does not run FormShow again.
    bool m_hiddenInPassing = false;
    QString m_helpKeyword;
};
