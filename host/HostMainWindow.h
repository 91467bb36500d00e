#pragma once
#include <QByteArray>
#include <QMainWindow>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMdiArea;
class HostApplication;
class PluginLibrary;

// The host's MDI frame: opens analysis windows of the plug-in and counts the open ones
// by the plug-in's destroy notifications.
class HostMainWindow : public QMainWindow {
    Q_OBJECT
public:
    HostMainWindow(const PluginLibrary &plugin, const QByteArray &queryRight, const QByteArray &printRight,
                   QWidget *parent = nullptr);
    ~HostMainWindow() override;

    QMdiArea *mdiArea() const { return m_area; }
    // Windows opened and not yet destroyed, as the notifications tell.
    static int openWindows();

    // Opens one analysis window; null with the plug-in's message when it refuses.
    QWidget *openAnalysisWindow(QString *error);
    // Boxes of the plug-in go to the error output instead of waiting for a user.
    void setUnattended(bool on);
    QStringList unattendedBoxes() const;

public slots:
    void openAnalysisFromMenu();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The plug-in calls a plain procedure without arguments, so the window it reports to
    // is found through a static.
    static void windowDestroyed();
    void showCount();
    // Lists the open windows at the end of the 窗口 menu, each of which activates its window.
    void listWindows(QMenu *menu);

    const PluginLibrary &m_plugin;
    QByteArray m_queryRight;
    QByteArray m_printRight;
    QMdiArea *m_area;
    QLabel *m_countLabel;
    HostApplication *m_application;
    QActionGroup *m_windowList = nullptr;
    QAction *m_windowSeparator = nullptr;

    static HostMainWindow *s_instance;
    static int s_openWindows;
};
