#include "forms/ReportWindowHelper.h"

#include "common/ErrorReport.h"
#include "common/MsgBox.h"
#include "forms/ReportPrintSettings.h"
#include "forms/TemplateFX.h"
#include "db/EDatabaseError.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "widgets/JobProgress.h"
#include "widgets/PrintDBGridEh.h"
#include "app/GrantFlags.h"
#include "app/PluginContext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// How long closing a window waits for a cancelled query to end.
constexpr int CloseWaitMs = 5000;

const QString FailureText = QStringLiteral("操作失败！");
const QString QueryFailedText = QStringLiteral("查询失败");
const QString QueryRunningText = QStringLiteral("正在查询...");
const QString QueryCancelledText = QStringLiteral("查询已取消");
const QString NoRightText = QStringLiteral("该用户无此权限！");

} // namespace

struct ReportWindowHelper::Pending {
    Job job;
    bool cancelled = false; // asked for before its job could reach the worker
};

ReportWindowHelper::ReportWindowHelper(TfrmTemplateFX &window, const TGrantCtrl &grant, QToolButton *queryButton,
                                       DBGridEh *grid, Texts texts)
    : QObject(&window), m_window(window), m_grant(grant), m_queryButton(queryButton), m_grid(grid),
      m_texts(std::move(texts))
{
    m_print = new PrintDBGridEh(&window);
    m_print->setObjectName(QStringLiteral("PrintDBGridEh1"));
    ApplyReportPrintSettings(*m_print);
    m_print->setGrid(grid);

    m_queryClock = new QTimer(this);
    m_queryClock->setObjectName(QStringLiteral("QueryClock"));
    m_queryClock->setInterval(1000);
    connect(m_queryClock, &QTimer::timeout, this, &ReportWindowHelper::showQueryTime);

    m_tbtnCancelQuery = new QToolButton(window.StatusBar1());
    m_tbtnCancelQuery->setObjectName(QStringLiteral("tbtnCancelQuery"));
    m_tbtnCancelQuery->setText(QStringLiteral("取消查询"));
    m_tbtnCancelQuery->setToolTip(QStringLiteral("取消正在运行的查询 Esc"));
    m_tbtnCancelQuery->setAutoRaise(true);
    m_tbtnCancelQuery->setFocusPolicy(Qt::NoFocus);
    window.StatusBar1()->addPermanentWidget(m_tbtnCancelQuery);
    m_tbtnCancelQuery->hide();
    connect(m_tbtnCancelQuery, &QToolButton::clicked, this, &ReportWindowHelper::cancel);
}

ReportWindowHelper::~ReportWindowHelper() { abandon(); }

DatabaseWorker &ReportWindowHelper::ensureWorker()
{
    TDatabase *database = PluginDatabase();
    if (!database)
        throw EDatabaseError(QStringLiteral("database not found: \"%1\"").arg(PluginDatabaseName()));
    // The worker's connection follows the plug-in database's settings; a window whose
    // plug-in database was replaced since its last statement gets a new one.
    if (m_worker && m_worker->modelName() != database->DatabaseName) {
        delete m_worker;
        m_worker = nullptr;
        m_read.reset();
    }
    if (!m_worker)
        m_worker = new DatabaseWorker(*database, this);
    return *m_worker;
}

void ReportWindowHelper::start(const std::function<Job()> &prepare)
{
    if (m_query)
        return;
    m_window.statusPanel(1)->setText(QueryRunningText);
    m_window.StatusBar1()->repaint();
    if (m_queryButton)
        m_queryButton->setEnabled(false);
    try {
        ensureWorker();
        auto query = std::make_shared<Pending>();
        query->job = prepare();
        m_query = query;
        setRunning(true);
        // A read under way ends first; its end starts the query.
        if (!m_read)
            launch();
    } catch (const std::exception &error) {
        failedToStart(error);
    }
}

void ReportWindowHelper::failedToStart(const std::exception &error)
{
    m_query.reset();
    setRunning(false);
    // Nothing runs any more: the status must not go on saying that it does.
    m_window.statusPanel(1)->setText(QueryFailedText);
    ShowErrorMsg(FailureText + errorMessage(error));
    if (m_queryButton)
        m_queryButton->setEnabled(true);
    Q_EMIT finished();
}

void ReportWindowHelper::launch()
{
    const std::shared_ptr<Pending> query = m_query;
    try {
        m_worker->start(query->job.work, [this, query](std::exception_ptr error) { finishQuery(query, error); });
    } catch (...) {
        finishQuery(query, std::current_exception());
        return;
    }
    if (query->cancelled)
        m_worker->cancel();
}

void ReportWindowHelper::finishQuery(const std::shared_ptr<Pending> &query, std::exception_ptr error)
{
    if (query != m_query)
        return;
    m_query.reset();
    setRunning(false);
    QLabel *status = m_window.statusPanel(1);
    try {
        status->setText(query->job.finish(error));
    } catch (const EQueryCancelled &) {
        // Asked for: no box, and the status says what became of the query.
        status->setText(QueryCancelledText);
    } catch (const std::exception &failure) {
        status->setText(QueryFailedText);
        ShowErrorMsg(FailureText + errorMessage(failure));
    }
    if (m_queryButton)
        m_queryButton->setEnabled(true);
    Q_EMIT finished();
}

void ReportWindowHelper::read(Job job)
{
    if (m_query || m_read)
        return;
    try {
        ensureWorker();
    } catch (const std::exception &) {
        return; // nothing to read from: the window offers what it knows
    }
    auto read = std::make_shared<Pending>();
    read->job = std::move(job);
    m_read = read;
    try {
        m_worker->start(read->job.work, [this, read](std::exception_ptr error) {
            if (read != m_read)
                return;
            m_read.reset();
            try {
                read->job.finish(error);
            } catch (const std::exception &) {
                // A read that failed offers nothing; the window goes on as it was.
            }
            if (m_query)
                launch();
        });
    } catch (const std::exception &) {
        m_read.reset();
    }
}

void ReportWindowHelper::cancel()
{
    if (!m_query)
        return;
    m_query->cancelled = true;
    // While the query waits for a read, the read is what stops.
    if (m_worker)
        m_worker->cancel();
}

bool ReportWindowHelper::wait(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while ((m_query || m_read) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return !m_query && !m_read;
}

void ReportWindowHelper::closing()
{
    if (!m_query && !m_read)
        return;
    if (m_query)
        m_query->cancelled = true;
    if (m_worker)
        m_worker->cancel();
    const QDeadlineTimer deadline(CloseWaitMs);
    while ((m_query || m_read) && m_worker && !deadline.hasExpired()) {
        if (m_query)
            m_query->cancelled = true;
        if (!m_worker->waitForJob(int(std::max<qint64>(0, deadline.remainingTime()))))
            break;
    }
    if (m_query || m_read) {
        m_query.reset();
        m_read.reset();
        setRunning(false);
    }
}

void ReportWindowHelper::abandon()
{
    m_query.reset();
    m_read.reset();
    delete m_worker;
    m_worker = nullptr;
}

void ReportWindowHelper::showQueryTime()
{
    if (m_query)
        m_window.statusPanel(1)->setText(
            QStringLiteral("%1 已用%2秒").arg(QueryRunningText).arg(m_queryTime.elapsed() / 1000));
}

void ReportWindowHelper::setRunning(bool running)
{
    if (!running) {
        m_queryClock->stop();
        m_tbtnCancelQuery->hide();
        for (const auto &[control, enabled] : std::as_const(m_held))
            if (control)
                control->setProperty("enabled", enabled);
        m_held.clear();
        return;
    }
    if (!m_held.isEmpty())
        return;
    // What the query reads stays as it is, so that the result that comes matches what the
    // window shows; printing, export and the grid's tools wait for that result.
    if (m_heldControls) {
        for (QObject *control : m_heldControls()) {
            if (!control)
                continue;
            m_held << qMakePair(QPointer<QObject>(control), control->property("enabled").toBool());
            control->setProperty("enabled", false);
        }
    }
    m_queryTime.start();
    m_queryClock->start();
    m_tbtnCancelQuery->show();
}

bool ReportWindowHelper::printAllowed() const
{
    if (FlagGrants(m_grant.PrintFlag))
        return true;
    ShowWarningMsg(NoRightText);
    return false;
}

bool ReportWindowHelper::hasRows() const
{
    const TQuery *data = m_grid->DataSet();
    return data && data->Active() && data->RecordCount() > 0;
}

void ReportWindowHelper::print()
{
    if (!printAllowed())
        return;
    try {
        if (!hasRows())
            return;
        const QStringList lines = m_texts.titleLines();
        m_print->setGrid(m_grid);
        setReportTexts(*m_print, m_texts.title(), lines.value(0), QDateTime::currentDateTime());
        m_print->Title << lines.mid(1);
        m_print->Preview(&m_window);
    } catch (const JobCancelled &) {
        // The user stopped preparing the preview: nothing to report.
    } catch (const std::exception &error) {
        ShowErrorMsg(QStringLiteral("打印预览失败！") + errorMessage(error));
    }
}

void ReportWindowHelper::exportWorkbook()
{
    // Writing the report out is a way of printing it, under the same right.
    if (!printAllowed())
        return;
    try {
        if (!hasRows())
            return;
        // The texts as they stand at the command, before the dialog.
        const QString title = m_texts.title();
        const QStringList lines = m_texts.titleLines();
        const QString path = askWorkbookPath(&m_window, title);
        if (path.isEmpty())
            return;
        JobProgress progress(&m_window, QStringLiteral("输出EXCEL文件"));
        const std::optional<GridSumFormulas> totals = m_texts.sumFormulas ? m_texts.sumFormulas() : std::nullopt;
        writeReportWorkbook(*m_grid, title, lines, path, &progress, totals ? &*totals : nullptr);
    } catch (const JobCancelled &) {
        // Cancelled by the user: no file was written, an existing one is as it was.
    } catch (const std::exception &error) {
        ShowErrorMsg(QStringLiteral("输出EXCEL文件失败！") + errorMessage(error));
    }
}

void ReportWindowHelper::offerExportMenu()
{
    QToolButton *print = m_window.TBtnPrint();
    if (!print || !m_window.pExpMenus() || !m_window.pmnuExpExcel())
        return;
    if (print->menu() != m_window.pExpMenus()) {
        print->setMenu(m_window.pExpMenus());
        print->setPopupMode(QToolButton::MenuButtonPopup);
        // Room for the drop-down arrow beside the caption.
        print->setFixedWidth(std::max(print->minimumWidth(), print->sizeHint().width()) + 14);
    }
    connect(m_window.pmnuExpExcel(), &QAction::triggered, this, &ReportWindowHelper::exportWorkbook,
            Qt::UniqueConnection);
}
