#include "widgets/JobProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>

namespace {

// Work between two turns of the event loop: short enough that a repaint or a timer never
// waits noticeably, long enough that the turns cost next to nothing.
constexpr qint64 EventInterval = 8; // ms

constexpr int DefaultShowDelay = 500; // ms

// Room for the longest label, "正在打印第 12345 页，共 12345 页", beside the margins.
constexpr int DialogMinimumWidth = 360;

} // namespace

JobProgress::JobProgress(QWidget *parent, const QString &title) : m_parent(parent), m_title(title), m_delay(showDelay())
{
    m_running.start();
    m_sinceEvents.start();
    watch(parent);
}

JobProgress::~JobProgress() { delete m_dialog.data(); }

int JobProgress::showDelay()
{
    bool ok = false;
    const int configured = qEnvironmentVariableIntValue("TERVALO_PROGRESS_DELAY_MS", &ok);
    return ok && configured >= 0 ? configured : DefaultShowDelay;
}

void JobProgress::start(const QString &labelFormat, int total)
{
    m_labelFormat = labelFormat;
    m_total = std::max(total, 0);
    m_done = 0;
    m_counting = true;
    // A new phase shows at once: its label says what the job does now.
    turn();
}

void JobProgress::startWaiting(const QString &label)
{
    m_labelFormat = label;
    m_total = 0;
    m_done = 0;
    m_counting = false;
    turn();
}

void JobProgress::advance(int done)
{
    m_done = done;
    keepAlive();
}

void JobProgress::watch(const QObject *object)
{
    if (object)
        m_watched.append(QPointer<const QObject>(object));
}

bool JobProgress::dialogShown() const { return m_dialog && m_dialog->isVisible(); }

void JobProgress::keepAlive()
{
    if (m_sinceEvents.elapsed() >= EventInterval || (m_delay == 0 && !m_dialogMade))
        turn();
    else if (m_cancelled)
        throw JobCancelled();
}

void JobProgress::turn()
{
    runEvents();
    m_sinceEvents.restart();
    throwIfStopped();
}

void JobProgress::runEvents()
{
    if (!m_dialogMade && m_running.elapsed() >= m_delay)
        showDialog();
    if (m_dialog)
        updateDialog();
    // Before the dialog is up nothing blocks the windows' input, which the job must not
    // take: a second print or a close in the middle of this one.
    QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void JobProgress::showDialog()
{
    m_dialogMade = true;
    m_dialog = new QProgressDialog(m_parent);
    m_dialog->setObjectName(QStringLiteral("JobProgressDialog"));
    m_dialog->setWindowTitle(m_title);
    m_dialog->setCancelButtonText(QStringLiteral("取消"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(0);
    m_dialog->setMinimumWidth(DialogMinimumWidth);
    // The cancel button, the close box and Esc (which rejects the dialog) all stop the job.
    QObject::connect(m_dialog.data(), &QProgressDialog::canceled, m_dialog.data(), [this] { m_cancelled = true; });
    QObject::connect(m_dialog.data(), &QDialog::rejected, m_dialog.data(), [this] { m_cancelled = true; });
    updateDialog();
    m_dialog->show();
}

void JobProgress::updateDialog()
{
    if (m_counting && m_total > 0) {
        m_dialog->setRange(0, m_total);
        m_dialog->setValue(std::clamp(m_done, 0, m_total));
        m_dialog->setLabelText(m_labelFormat.arg(std::clamp(m_done, 1, m_total)).arg(m_total));
    } else {
        // A busy bar: no count to show.
        m_dialog->setRange(0, 0);
        m_dialog->setLabelText(m_labelFormat);
    }
}

void JobProgress::throwIfStopped() const
{
    if (m_cancelled)
        throw JobCancelled();
    for (const QPointer<const QObject> &object : m_watched)
        if (!object)
            throw JobCancelled();
}
