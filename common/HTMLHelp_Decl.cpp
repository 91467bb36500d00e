#include "contracts/HTMLHelp_Decl.h"

#include "common/TextHelpers.h"
#include "os/DynamicLibrary.h"

#include <QByteArray>
#include <QFile>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

const char *const ControlFileName = "libhhctrl.so";

// Once loaded the control stays loaded and initialised for the rest of the process: its
// viewer windows live on after the call that opened them.
struct HelpControl {
    DynamicLibrary library;
    HtmlHelpAProc entry = nullptr;
    uint32_t cookie = 0;
    QString directoryOverride;
};

HelpControl &control()
{
    static HelpControl state;
    return state;
}

QString controlDirectory()
{
    const HelpControl &state = control();
    return state.directoryOverride.isEmpty() ? DynamicLibrary::pluginDirectory() : state.directoryOverride;
}

void ensureLoaded()
{
    HelpControl &state = control();
    if (state.library.isLoaded())
        return;
    DynamicLibrary library;
    if (!library.loadFile(JoinPath(controlDirectory(), QString::fromLatin1(ControlFileName))))
        throw std::runtime_error(std::string("HHCtrl.OCX not installed!") + '\r' + " HTMLHELP cannot displayed!");
    // Held from here on even without its entry point: every later call then fails the same
    // way instead of loading again.
    state.library = std::move(library);
    state.entry = state.library.function<HtmlHelpAProc>("HtmlHelpA");
    if (!state.entry)
        throw std::runtime_error("Function HTMLHELP cannot loaded!");
    state.entry(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<uintptr_t>(&state.cookie));
}

} // namespace

void *CallHtmlHelp(void *hwndCaller, const QString &File, uint32_t Command, uintptr_t Data)
{
    ensureLoaded();
    HelpControl &state = control();
    if (!state.entry)
        throw std::runtime_error("Function HTMLHELP cannot loaded!");
    const QByteArray file = QFile::encodeName(File);
    return state.entry(hwndCaller, file.constData(), Command, Data);
}

QString ContextHelpFile() { return JoinPath(GetExeDir(), QStringLiteral("Help/ZorHelp.chm")); }

void ShowContextHelp(const QString &Keyword)
{
    const QByteArray keyword = Keyword.toUtf8();
    HH_AKLINK link{};
    link.cbStruct = sizeof(HH_AKLINK);
    link.fReserved = 0;
    link.pszKeywords = keyword.constData();
    link.pszUrl = nullptr;
    link.pszMsgText = nullptr;
    link.pszMsgTitle = nullptr;
    link.pszWindow = nullptr;
    link.fIndexOnFail = -1;
    CallHtmlHelp(nullptr, ContextHelpFile(), HH_KEYWORD_LOOKUP, reinterpret_cast<uintptr_t>(&link));
}

uint32_t HtmlHelpCookie() { return control().cookie; }

void setHelpControlDirectoryForTests(const QString &folder) { control().directoryOverride = folder; }

void resetHtmlHelpForTests()
{
    HelpControl &state = control();
    if (state.library.isLoaded()) {
        // Left mapped on purpose: code and windows of the control may still be in use.
        new DynamicLibrary(std::move(state.library));
    }
    state.library = DynamicLibrary();
    state.entry = nullptr;
    state.cookie = 0;
}
