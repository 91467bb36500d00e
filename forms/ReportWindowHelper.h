#pragma once
// What every report window does with its queries and its result apart from what it asks for
// and how it shows the rows: the statements on a worker thread of the window, their progress
// in status panel 1 with a "取消查询" button, the cancel, the wait when the window closes;
// and printing, the print preview and the export to a workbook under the window's rights.
#include "db/DatabaseWorker.h"
#include "widgets/GridXlsxWriter.h"
#include "contracts/Tervalo.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DBGridEh;
class PrintDBGridEh;
class QTimer;
class QToolButton;
class TfrmTemplateFX;

class ReportWindowHelper : public QObject {
    Q_OBJECT
public:
    // One piece of work for the worker: work runs in the worker's thread on the worker's own
    // connection (registered under the name it is given) and touches nothing of the window;
    // finish runs in the window's thread afterwards with work's exception (null when it
    // succeeded). For a query finish shows the outcome and returns the status text, or raises
    // the failure for the helper to show.
    struct Job {
        DatabaseWorker::Job work;
        std::function<QString(std::exception_ptr error)> finish;
    };
    // The report's texts at the moment of printing: the page header, the lines above the grid.
    struct Texts {
        std::function<QString()> title;
        std::function<QStringList()> titleLines;
        // Totals the workbook writes as formulas over their cells (none: plain values).
        std::function<std::optional<GridSumFormulas>()> sumFormulas = {};
    };

    // queryButton is the tool button that starts a query (TBtnQuery, or TBtnRefresh in a
    // window that reads one thing), disabled while a query runs; grant is the window's own
    // permission record, read at each print and export. The print component PrintDBGridEh1
    // is made here as a child of window, bound to grid.
    ReportWindowHelper(TfrmTemplateFX &window, const TGrantCtrl &grant, QToolButton *queryButton, DBGridEh *grid,
                       Texts texts);
    ~ReportWindowHelper() override;

    // The controls that wait while a query runs: disabled at its start, given back their
    // state at its end. Asked for at each start.
    void setHeldWhileQuerying(std::function<QList<QObject *>()> controls) { m_heldControls = std::move(controls); }

    // Starts a query: prepare runs here (it may raise, which is that query's failure), its
    // job on the worker. Nothing happens while a query runs. finished() tells when the
    // outcome is on screen, however it ended.
    void start(const std::function<Job()> &prepare);
    // A read for the window's own use (what a menu offers), without progress and without a
    // box: finish is told the outcome and its text is ignored. Skipped while a query runs or
    // while no connection can be made. A query started meanwhile waits for it.
    void read(Job job);

    bool queryRunning() const { return m_query != nullptr; }
    // Stops a query that runs; it ends as cancelled, without an error box.
    void cancel();
    // Waits, with the event loop running, until neither a query nor a read runs or
    // timeoutMs have passed; true when none runs.
    bool wait(int timeoutMs);
    // The window closes: a query is cancelled and waited for, bounded, long enough for it to
    // clean up on its connection; one that does not end in time is left to its thread, which
    // the library's unload waits for.
    void closing();
    // Lets go of the worker, waiting for its thread (bounded): no job tells this window
    // anything any more. For a window's destructor, before what the jobs read goes.
    void abandon();

    // The thread and connection of the window's statements; null before the first one.
    DatabaseWorker *worker() const { return m_worker; }
    QToolButton *tbtnCancelQuery() const { return m_tbtnCancelQuery; }
    PrintDBGridEh *printer() const { return m_print; }

    // "打印": the print preview of the grid with the report's texts and the print time.
    void print();
    // "输出EXCEL文件": the grid as a workbook, to a file the user chooses.
    void exportWorkbook();
    // Offers the export menu as the drop-down of the print button and binds its item.
    void offerExportMenu();

Q_SIGNALS:
    // A query has ended, however it ended, and the window shows its outcome.
    void finished();

private:
    struct Pending;
    DatabaseWorker &ensureWorker();
    void launch();
    void finishQuery(const std::shared_ptr<Pending> &query, std::exception_ptr error);
    void failedToStart(const std::exception &error);
    void setRunning(bool running);
    void showQueryTime();
    bool printAllowed() const;
    bool hasRows() const;

    TfrmTemplateFX &m_window;
    const TGrantCtrl &m_grant;
    QPointer<QToolButton> m_queryButton;
    DBGridEh *m_grid;
    Texts m_texts;
    PrintDBGridEh *m_print = nullptr;
    std::function<QList<QObject *>()> m_heldControls;

    DatabaseWorker *m_worker = nullptr;
    std::shared_ptr<Pending> m_query; // the query that runs or waits for a read to end
    std::shared_ptr<Pending> m_read;  // the read that runs
    QTimer *m_queryClock = nullptr;
    QElapsedTimer m_queryTime;
    QToolButton *m_tbtnCancelQuery = nullptr;
    QList<QPair<QPointer<QObject>, bool>> m_held;
};
