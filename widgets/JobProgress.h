#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>

#include "output/OutputProgress.h"

class QObject;
class QProgressDialog;
class QWidget;

// The progress of a long job that runs on the user-interface thread (printing, the export):
// every few milliseconds of work the event loop runs, so the windows repaint and timers
// fire; once the job has run for showDelay() a modal progress dialog ("JobProgressDialog")
// shows how far it is, with a cancel button. Until the dialog is up, input events wait, so a
// click cannot start a second job inside the first one.
//
// One object per job; each phase (reading rows, painting pages) restarts the count.
class JobProgress final : public OutputProgress {
public:
    JobProgress(QWidget *parent, const QString &title);
    ~JobProgress() override;
    JobProgress(const JobProgress &) = delete;
    JobProgress &operator=(const JobProgress &) = delete;

    // A phase of total steps; labelFormat takes the step (%1) and the total (%2).
    void start(const QString &labelFormat, int total) override;
    // Steps done so far in the phase; raises JobCancelled when the job is to stop.
    void advance(int done) override;
    // A phase without steps the job can count (writing the file out at the end).
    void startWaiting(const QString &label) override;
    // Runs the event loop if it is due; raises JobCancelled as advance() does.
    void keepAlive() override;
    // The job stops, as cancelled, when object is destroyed before the job ends.
    void watch(const QObject *object);

    bool dialogShown() const;

    // Milliseconds a job runs before its dialog shows: TERVALO_PROGRESS_DELAY_MS when set
    // (0 shows it at the first step), else half a second.
    static int showDelay();

private:
    void turn();
    void runEvents();
    void showDialog();
    void updateDialog();
    void throwIfStopped() const;

    QPointer<QWidget> m_parent;
    QString m_title;
    QString m_labelFormat;
    int m_total = 0;
    int m_done = 0;
    bool m_counting = true;
    int m_delay = 0;
    QElapsedTimer m_running;
    QElapsedTimer m_sinceEvents;
    // Owned here, but a child of the parent window, which may take it along when it goes.
    QPointer<QProgressDialog> m_dialog;
    bool m_dialogMade = false;
    bool m_cancelled = false;
    QList<QPointer<const QObject>> m_watched;
};
