#pragma once
// What the tests of the plug-in, the services and the windows share besides the fixtures: a
// recording application object and the plug-in database.
#include "contracts/Tervalo.h"
#include "support/TestFixtures.h"

#include <QList>
#include <QMdiArea>
#include <QString>
#include <QStringList>

#include <memory>

class TDatabase;

// An application object whose boxes are recorded instead of shown; answers IDOK.
class RecordingApplication : public TApplication {
public:
    struct Box {
        QString text;
        QString caption;
        unsigned flags;
    };
    explicit RecordingApplication(QMdiArea *area = nullptr) : m_area(area) {}
    QMdiArea *mdiArea() const override { return m_area; }
    int messageBox(const QString &text, const QString &caption, unsigned flags) override
    {
        boxes.append({text, caption, flags});
        return 1;
    }
    QStringList texts() const;
    QList<Box> boxes;

private:
    QMdiArea *m_area;
};

namespace testsupport {

// A plug-in database on an SQLite file reached through the alias, as start-up would set
// it up, made the plug-in's database for the test. The odbc.ini goes into folder.
std::unique_ptr<TDatabase> connectPluginDatabase(const QString &folder, const QString &alias, const QString &file);
// The same on a database of any engine, with the password the host block carries for it; the
// odbc.ini goes into the database's folder.
std::unique_ptr<TDatabase> connectPluginDatabase(const EngineDatabase &database, const QString &alias);

// A permission record with the query and print flags set to these letters ('Y', 'N').
TGrantCtrl grant(char query, char print);

} // namespace testsupport
