/*
 * A repeating timer looks for the active modal widget, records its class, lets the handler act on
 * it and rejects a dialog still visible.
 */
#include "support/ModalWatcher.h"

#include <QApplication>
#include <QDialog>

testsupport::ModalWatcher::ModalWatcher(Handler handler, int interval) : m_handler(std::move(handler))
{
    m_poll.setInterval(interval);
    QObject::connect(&m_poll, &QTimer::timeout, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        // Set before the handler runs: if the handler spins the event loop, the timer must not
        // hand it the same widget again.
        m_last = modal;
        shown << QString::fromLatin1(modal->metaObject()->className());
        if (m_handler)
            m_handler(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal); dialog && dialog->isVisible())
            dialog->reject();
        m_last = nullptr;
    });
    m_poll.start();
}
