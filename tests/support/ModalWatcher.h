#pragma once
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

namespace testsupport {

// Every modal dialog that comes up while an action runs, by class, each handed to the handler
// and then rejected if the handler left it open, so that the action returns and a failed
// check cannot hang.
class ModalWatcher {
public:
    using Handler = std::function<void(QWidget *)>;
    // A zero interval looks at every turn of the event loop: a job's progress dialog is
    // caught in the first turn it is up.
    explicit ModalWatcher(Handler handler = {}, int interval = 10);
    ModalWatcher(const ModalWatcher &) = delete;
    ModalWatcher &operator=(const ModalWatcher &) = delete;

    QStringList shown;

private:
    Handler m_handler;
    QTimer m_poll;
    QWidget *m_last = nullptr;
};

} // namespace testsupport
