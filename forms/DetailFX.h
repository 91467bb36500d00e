#pragma once
#include "forms/TemplateFX.h"
#include "contracts/Tervalo.h"

#include <QList>
#include <QPointer>

class DBGridEh;
class DatabaseWorker;
class PrintDBGridEh;
class QToolButton;
class ReportWindowHelper;

// What the two detail windows share: a report window of the analysis, opened beside the
// window it comes from, with the rights of that window, its grid tools, printing and
// export, re-reading on 刷新, and closing with Esc as well as Alt+X. It lives no longer
// than the analysis window it belongs to.
class TfrmDetailFX : public TfrmTemplateFX {
    Q_OBJECT
public:
    explicit TfrmDetailFX(QWidget *parent = nullptr);
    ~TfrmDetailFX() override;

    // The window's own copy of the permission record (it holds its own reference to the
    // record's text).
    const TGrantCtrl &Grant() const { return m_grant; }
    void setGrant(const TGrantCtrl &grant);

    virtual DBGridEh *DBGrid1() const = 0;
    PrintDBGridEh *PrintDBGridEh1() const;
    // The analysis window this one belongs to.
    QWidget *analysisWindow() const { return m_analysisWindow; }

    // Shows the window in the MDI frame that holds origin (as a window of its own when
    // there is none), maximised when origin is, and closes it when analysis goes.
    void showBeside(QWidget *origin, QWidget *analysis);
    // Makes the window the active one of its frame.
    void bringForward();

    // The texts of the printout and the export: the page header, and the title line.
    virtual QString reportTitle() const = 0;
    virtual QString reportTitleLine() const = 0;

    // The window's reading runs on a worker thread of its own: it shows its progress, Esc
    // or the cancel button stops it, and closing the window cancels and waits for it.
    bool queryRunning() const;
    void cancelQuery();
    // Waits, with the event loop running, until nothing is read any more or timeoutMs have
    // passed; true when nothing is.
    bool waitForQuery(int timeoutMs = 60000);
    // The thread and connection of the window's statements; null before the first one.
    DatabaseWorker *queryWorker() const;
    QToolButton *tbtnCancelQuery() const;

public Q_SLOTS:
    void FormShow() override;
    void TBtnRefreshClick();
    void TBtnPrintClick();
    void pmnuExpExcelClick();
    void TBtnPointClick();
    void TBtnFilterClick();
    void TBtnSetClick();

protected:
    // Reads what the database holds now into the window; the query right was checked.
    virtual void reload() = 0;
    virtual void SetDisplayFormats() = 0;
    // Binds the tool bar, the report helper with its print component, and the navigator
    // once the descendant has made its grid and datasets.
    void setupTools();
    // What waits while the window reads, beyond the tool bar's printing and grid tools.
    virtual QList<QObject *> heldWhileQuerying() const { return {}; }
    ReportWindowHelper &report() const { return *m_report; }
    void closeEvent(QCloseEvent *event) override;

private:
    void FormClose();

    TGrantCtrl m_grant{};
    RcText m_grantText; // the window's own reference to the grant's text
    ReportWindowHelper *m_report = nullptr;
    QPointer<QWidget> m_analysisWindow;
};

// Shows "该用户无此权限！" and returns false unless the record grants the query.
bool detailQueryGranted(const TGrantCtrl &grant);
