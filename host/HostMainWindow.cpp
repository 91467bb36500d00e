/*
 * Shows the MDI frame and opens the plug-in's analysis windows in it. A menu choice leads through
 * openAnalysisWindow() to PluginLibrary::callForm(), which receives the application object, a
 * destroy callback and a permission record. The number of open windows goes up when that call
 * returns a window and down when the plug-in calls windowDestroyed(). That callback takes no
 * arguments, so the count and the pointer to the current frame are static. The PluginLibrary is
 * held by reference and must outlive the frame.
 */
#include "host/HostMainWindow.h"

#include "host/HostApplication.h"
#include "host/PluginLibrary.h"

#include <QAction>
#include <QActionGroup>
#include <QMdiSubWindow>
#include <QPointer>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>

#include <exception>

// Set at the end of the constructor and cleared first in the destructor, so the callback finds
// either a fully built frame or null. With several frames, the one built last is shown the count.
HostMainWindow *HostMainWindow::s_instance = nullptr;
// Static, so that notifications arriving after the frame has begun to go can still be counted.
int HostMainWindow::s_openWindows = 0;

namespace {

// The permission record for one call; its text is the host's own reference, released when
// the call is over (the plug-in keeps its own).
class GrantForCall {
public:
    GrantForCall(const QByteArray &queryRight, const QByteArray &printRight)
    {
        static const char operatorName[] = "zorhost";
        // The length leaves out the terminating zero: the array has 8 bytes, the text 7.
        m_text = RcText::fromBytes(operatorName, int32_t(sizeof operatorName - 1));
        // The record only borrows the pointer; m_text holds the reference, so the record must not
        // be used after this object is gone.
        m_grant.text = m_text.get();
        setFlag(m_grant.QueryFlag, queryRight);
        setFlag(m_grant.PrintFlag, printRight);
    }
    const TGrantCtrl &grant() const { return m_grant; }

private:
    // Fills a short text of at most one character: first the length, then the character. "Y" gives
    // {1, 'Y'} and an empty right gives {0, 0}. Characters after the first are dropped.
    static void setFlag(uint8_t (&flag)[2], const QByteArray &value)
    {
        flag[0] = uint8_t(value.size() > 0 ? 1 : 0);
        flag[1] = value.isEmpty() ? 0 : uint8_t(value.at(0));
    }
    RcText m_text;
    // The braces zero the record, so fields that the constructor does not set are not left
    // undefined.
    TGrantCtrl m_grant{};
};

} // namespace

// The application object is given m_area in the initialiser list. Members are initialised in the
// order the class declares them, so m_area must stay declared before m_application.
HostMainWindow::HostMainWindow(const PluginLibrary &plugin, const QByteArray &queryRight, const QByteArray &printRight,
                               QWidget *parent)
    : QMainWindow(parent), m_plugin(plugin), m_queryRight(queryRight), m_printRight(printRight),
      m_area(new QMdiArea(this)), m_countLabel(new QLabel(this)), m_application(new HostApplication(m_area))
{
    setObjectName(QStringLiteral("zorhost"));
    setWindowTitle(QStringLiteral("商业管理系统"));
    m_area->setObjectName(QStringLiteral("mdiArea"));
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_area);

    QMenu *system = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    QAction *quit = system->addAction(QStringLiteral("退出(&X)"));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu *query = menuBar()->addMenu(QStringLiteral("查询(&Q)"));
    QAction *analysis = query->addAction(QStringLiteral("商品实收货查询(&J)"));
    analysis->setObjectName(QStringLiteral("actionAnalysis"));
    // Without a loaded plug-in the entry is greyed out, and the status bar says why.
    analysis->setEnabled(plugin.isLoaded());
    connect(analysis, &QAction::triggered, this, &HostMainWindow::openAnalysisFromMenu);

    QMenu *window = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
    window->setObjectName(QStringLiteral("menuWindow"));
    connect(window->addAction(QStringLiteral("层叠(&C)")), &QAction::triggered, m_area, &QMdiArea::cascadeSubWindows);
    connect(window->addAction(QStringLiteral("平铺(&T)")), &QAction::triggered, m_area, &QMdiArea::tileSubWindows);
    window->addSeparator();
    connect(window->addAction(QStringLiteral("关闭全部(&A)")), &QAction::triggered, m_area,
            &QMdiArea::closeAllSubWindows);
    // The open windows follow, by their captions, the active one ticked.
    m_windowList = new QActionGroup(this);
    m_windowList->setExclusive(true);
    // The list is rebuilt each time the menu is about to open, so captions and tick are current
    // without following every change of a window.
    connect(window, &QMenu::aboutToShow, this, [this, window] { listWindows(window); });

    m_countLabel->setObjectName(QStringLiteral("openWindowsLabel"));
    statusBar()->addPermanentWidget(m_countLabel);
    if (!plugin.isLoaded())
        statusBar()->showMessage(QStringLiteral("插件未加载"));

    s_instance = this;
    showCount();
}

HostMainWindow::~HostMainWindow()
{
    // Windows still open are destroyed with the frame, after this; their notifications
    // must not reach a half-destroyed window.
    s_instance = nullptr;
    // The application object was created without a parent, so the frame deletes it itself.
    delete m_application;
}

int HostMainWindow::openWindows() { return s_openWindows; }

QWidget *HostMainWindow::openAnalysisWindow(QString *error)
{
    // Lives until the function returns, so the record and its text stay valid throughout the call
    // into the plug-in.
    const GrantForCall grant(m_queryRight, m_printRight);
    try {
        QWidget *window = m_plugin.callForm(m_application, &HostMainWindow::windowDestroyed, grant.grant());
        // Counted only when a window came back. A refusal that arrives as an exception leaves the
        // count alone and puts its text into *error.
        if (window) {
            ++s_openWindows;
            showCount();
        }
        return window;
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
        return nullptr;
    }
}

void HostMainWindow::setUnattended(bool on) { m_application->setUnattended(on); }

QStringList HostMainWindow::unattendedBoxes() const { return m_application->unattendedBoxes(); }

// Because the failure goes through the application object, in unattended mode it ends up in
// unattendedBoxes() and does not wait for a user.
void HostMainWindow::openAnalysisFromMenu()
{
    QString error;
    // Through the same box as the plug-in's: plain text, cut to what a box can show.
    if (!openAnalysisWindow(&error))
        m_application->messageBox(error, windowTitle(), 0x10);
}

// The menu entry 退出 calls close() and so passes through here as well.
void HostMainWindow::closeEvent(QCloseEvent *event)
{
    // A window that is busy refuses to close; the frame then stays as well.
    m_area->closeAllSubWindows();
    if (!m_area->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Once the frame is going, s_instance is null and only the number is kept up to date, as the label
// can no longer be used.
void HostMainWindow::windowDestroyed()
{
    // A window whose creation failed half-way may notify without having been counted.
    if (s_openWindows > 0)
        --s_openWindows;
    if (s_instance)
        s_instance->showCount();
}

void HostMainWindow::listWindows(QMenu *menu)
{
    // actions() returns a list of its own, so deleting the actions does not disturb the loop.
    for (QAction *action : m_windowList->actions()) {
        menu->removeAction(action);
        delete action;
    }
    const QList<QMdiSubWindow *> windows = m_area->subWindowList(QMdiArea::CreationOrder);
    // The separator is made once, when there is first a window to list, and afterwards only shown
    // or hidden. New entries are appended to the menu and so always land below it.
    if (!windows.isEmpty() && !m_windowSeparator)
        m_windowSeparator = menu->addSeparator();
    if (m_windowSeparator)
        m_windowSeparator->setVisible(!windows.isEmpty());
    int number = 0;
    for (QMdiSubWindow *subWindow : windows) {
        // The ninth window gets "&9 " and the tenth "10 ", without an accelerator. Creation order
        // keeps a window's number from changing when another one is activated.
        ++number;
        // The first nine get their digit as the accelerator, as in any window list.
        const QString prefix = number <= 9 ? QStringLiteral("&%1 ").arg(number) : QStringLiteral("%1 ").arg(number);
        QString caption = subWindow->windowTitle();
        // A single & in a menu text marks an accelerator, so a caption such as A&B is passed as
        // A&&B to show as written.
        caption.replace(u'&', QStringLiteral("&&"));
        QAction *action = menu->addAction(prefix + caption);
        action->setObjectName(QStringLiteral("actionWindow%1").arg(number));
        action->setCheckable(true);
        action->setChecked(subWindow == m_area->activeSubWindow());
        m_windowList->addAction(action);
        // The entry stays until the menu is next opened, and its window may be destroyed before
        // that. The QPointer is then null and the entry does nothing.
        const QPointer<QMdiSubWindow> target(subWindow);
        connect(action, &QAction::triggered, this, [this, target] {
            if (target)
                m_area->setActiveSubWindow(target);
        });
    }
}

void HostMainWindow::showCount() { m_countLabel->setText(QStringLiteral("打开窗口: %1").arg(s_openWindows)); }
