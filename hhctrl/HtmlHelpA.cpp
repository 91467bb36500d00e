// The help control's one entry point, in the shape of the published HTML Help interface.
#include "contracts/HTMLHelp_Decl.h"
#include "hhctrl/ChmArchive.h"
#include "hhctrl/HelpViewer.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPointer>

#include <memory>

namespace {

constexpr uint32_t HH_CLOSE_ALL = 0x0012;
constexpr uint32_t HH_UNINITIALIZE = 0x001D;

// Every initialisation hands out a cookie of its own, never 0.
uint32_t g_initialisations = 0;

// One window per help file, reused by later requests while the user keeps it open.
QHash<QString, QPointer<HelpViewer>> &viewers()
{
    // A closed window that has been destroyed leaves a null pointer under its key; viewerFor
    // treats that as no window and overwrites it.
    static QHash<QString, QPointer<HelpViewer>> open;
    return open;
}

QString decodeArgument(const char *text) { return text ? ChmArchive::decodeText(QByteArray(text)) : QString(); }

// "file.chm", "file.chm::/topic.htm" or "file.chm>window": the file, and the topic if any.
QString splitFileArgument(const char *file, QString *topic)
{
    QString path = file ? QFile::decodeName(file) : QString();
    // The window name is cut off first, or it would end up in the topic: "a.chm::/b.htm>main"
    // becomes "a.chm::/b.htm", then file "a.chm" and topic "/b.htm".
    const qsizetype window = path.indexOf(QLatin1Char('>'));
    if (window >= 0)
        path = path.left(window);
    const qsizetype inside = path.indexOf(QLatin1String("::"));
    if (inside >= 0) {
        if (topic)
            *topic = path.mid(inside + 2);
        path = path.left(inside);
    }
    return path;
}

void showNotice(const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok);
    // The box is not modal and nobody keeps a pointer to it, so it deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

// The window of the file, made when none is open; null when the file cannot be read.
HelpViewer *viewerFor(const QString &fileName, bool *made)
{
    *made = false;
    // Widgets need a QApplication; under a plain QCoreApplication, or none, no window can be made.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    // The absolute path makes a relative and a full name of the same file share one window.
    const QString key = QFileInfo(fileName).absoluteFilePath();
    if (HelpViewer *viewer = viewers().value(key))
        return viewer;
    std::shared_ptr<const ChmArchive> archive = ChmArchive::open(fileName);
    if (!archive) {
        showNotice(QStringLiteral("HTML Help"), QStringLiteral("无法打开文件: ") + fileName);
        return nullptr;
    }
    auto *viewer = new HelpViewer(std::move(archive));
    viewers().insert(key, viewer);
    *made = true;
    return viewer;
}

// Tries the index entry first, then the index itself if fIndexOnFail is set, and otherwise shows
// the caller's message, if there is one, and returns null.
void *keywordLookup(const char *file, const HH_AKLINK *link)
{
    if (!link)
        return nullptr;
    bool made = false;
    HelpViewer *viewer = viewerFor(splitFileArgument(file, nullptr), &made);
    if (!viewer)
        return nullptr;
    const QString keywords = decodeArgument(link->pszKeywords);
    const int entry = viewer->index().find(keywords);
    if (entry >= 0) {
        viewer->showEntry(entry);
    } else if (link->fIndexOnFail) {
        // Only the first keyword goes into the search line: "stock; sales" searches for "stock".
        viewer->showIndex(keywords.section(QLatin1Char(';'), 0, 0).trimmed());
    } else {
        if (link->pszMsgText)
            showNotice(decodeArgument(link->pszMsgTitle), decodeArgument(link->pszMsgText));
        // A window made just for this lookup was never presented, so it goes again; one that was
        // already there stays.
        if (made)
            viewer->deleteLater();
        return nullptr;
    }
    viewer->present();
    return viewer;
}

void *displayTopic(const char *file, uintptr_t data)
{
    QString topic;
    const QString path = splitFileArgument(file, &topic);
    // A topic passed in data wins over one written after "::" in the file argument.
    if (data)
        topic = QFile::decodeName(reinterpret_cast<const char *>(data));
    bool made = false;
    HelpViewer *viewer = viewerFor(path, &made);
    if (!viewer)
        return nullptr;
    // With no topic from either source, the help file's own default topic is shown.
    viewer->showTopic(topic.isEmpty() ? viewer->archive().defaultTopic() : topic);
    viewer->present();
    return viewer;
}

} // namespace

// What dwData holds depends on the command: the address for the cookie, an HH_AKLINK or a topic
// string. The result is the help window for a successful lookup or topic display, null in every
// other case.
extern "C" __attribute__((visibility("default"))) void *HtmlHelpA(void *hwndCaller, const char *pszFile,
                                                                  uint32_t uCommand, uintptr_t dwData)
{
    switch (uCommand) {
    case HH_INITIALIZE:
        // Counting up before storing makes the first cookie 1.
        if (dwData)
            *reinterpret_cast<uint32_t *>(dwData) = ++g_initialisations;
        return nullptr;
    case HH_UNINITIALIZE:
        return nullptr;
    case HH_CLOSE_ALL:
        // The entries stay in the table after closing, so the loop does not change what it walks
        // over.
        for (const QPointer<HelpViewer> &viewer : std::as_const(viewers())) {
            if (viewer)
                viewer->close();
        }
        return nullptr;
    case HH_KEYWORD_LOOKUP:
        return keywordLookup(pszFile, reinterpret_cast<const HH_AKLINK *>(dwData));
    case HH_DISPLAY_TOPIC:
        return displayTopic(pszFile, dwData);
    default:
        return nullptr;
    }
}
