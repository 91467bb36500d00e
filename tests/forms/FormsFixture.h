#pragma once
// A host for the analysis window in the test process: an MDI frame, a recording
// application object and a plug-in database on an SQLite file with the host's tables.
#include "support/TestSupport.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TDatabase;
class TfrmJhThSpFX;
class QMdiSubWindow;

class FormsFixture {
public:
    using Engine = testsupport::Engine;
    // A server engine needs its test server (TERVALO_REQUIRE_ENGINE() before constructing).
    // On PostgreSQL the fixture is made on the server; the plug-in reads it where the engine
    // says (the server, its replica, or under the reporting role).
    explicit FormsFixture(Engine engine = Engine::Sqlite);
    ~FormsFixture();

    // Runs statements on the fixture database through a connection of its own; returns once
    // the plug-in's server (the replica, say) has them.
    void exec(const QStringList &statements);

    // Opens a window the way the plug-in entry does: the pending DestroyNotify set, the
    // window made, put into a subwindow of the frame and shown maximised.
    TfrmJhThSpFX *openWindow(void (*destroyNotify)() = nullptr);
    QMdiSubWindow *subWindowOf(TfrmJhThSpFX *window) const;
    // Destroys every open window without asking them.
    void closeAllWindows();

    // Fills the window's result dataset with two known rows (see the fixture's
    // fixture_result table), as a successful query would.
    static void openKnownResult(TfrmJhThSpFX *window);
    // Until the window's reads on its worker (a supplier's name, a list) have ended and what
    // they read is shown.
    static void settle(TfrmJhThSpFX *window);

    RecordingApplication &application() { return *m_application; }
    QMdiArea *area() const { return m_area; }
    QMainWindow &frame() { return m_frame; }

private:
    QSqlDatabase openFixture(const QString &connectionName) const;

    Engine m_engine;
    QTemporaryDir m_dir;
    QString m_file;     // the SQLite file
    QString m_serverName; // the server's database
    QMainWindow m_frame;
    QMdiArea *m_area;
    std::unique_ptr<RecordingApplication> m_application;
    std::unique_ptr<TDatabase> m_database;
};

// Calls handle with the modal dialog once it is up, while the caller's action (which opens
// it) blocks in exec(). The dialog is rejected afterwards if handle left it open, so a
// failing check inside handle cannot hang the test.
void whenModalShows(const std::function<void(QWidget *)> &handle);
