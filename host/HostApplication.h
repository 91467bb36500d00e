#pragma once
#include "contracts/Tervalo.h"

#include <QStringList>

#include <cstdio>

// The host's application object as the plug-in sees it: the MDI frame its windows go into.
// Boxes take the default look, parented to the host's main window; unattended (taking a
// screenshot) they are written to the error output and answered with OK instead, so that
// nothing waits for a user.
class HostApplication : public TApplication {
public:
    explicit HostApplication(QMdiArea *area) : m_area(area) {}
    QMdiArea *mdiArea() const override { return m_area; }
    int messageBox(const QString &text, const QString &caption, unsigned flags) override
    {
        if (!m_unattended)
            return TApplication::messageBox(text, caption, flags);
        const QString shown = BoxText(text);
        std::fprintf(stderr, "zorhost: box \"%s\": %s\n", qPrintable(caption), qPrintable(shown));
        m_unattendedBoxes << shown;
        return 1;
    }
    void setUnattended(bool on) { m_unattended = on; }
    // The texts of the boxes answered unattended, oldest first.
    const QStringList &unattendedBoxes() const { return m_unattendedBoxes; }

private:
    QMdiArea *m_area;
    bool m_unattended = false;
    QStringList m_unattendedBoxes;
};
