#pragma once
#include <QString>
#include <cstdint>

// HTML Help commands and the keyword link record, as the help control expects them.
enum : uint32_t { HH_DISPLAY_TOPIC = 0x0000, HH_KEYWORD_LOOKUP = 0x000D, HH_INITIALIZE = 0x001C };

struct HH_AKLINK {
    int32_t cbStruct;
    int32_t fReserved;
    const char *pszKeywords;
    const char *pszUrl;
    const char *pszMsgText;
    const char *pszMsgTitle;
    const char *pszWindow;
    int32_t fIndexOnFail;
};

using HtmlHelpAProc = void *(*)(void *hwndCaller, const char *pszFile, uint32_t uCommand, uintptr_t dwData);

// Texts cross to the control in UTF-8, the code page of this system.

// Opens the host's help file at the index entry of keyword. Errors pass to the caller.
void ShowContextHelp(const QString &Keyword);
// Loads and initialises the help control on first use, then forwards the request.
// Raises std::runtime_error when the control or its entry point is missing.
void *CallHtmlHelp(void *hwndCaller, const QString &File, uint32_t Command, uintptr_t Data);

// The help file ShowContextHelp opens: Help/ZorHelp.chm beside the host's executable.
QString ContextHelpFile();

// The cookie the control's initialisation filled in; 0 while not initialised.
uint32_t HtmlHelpCookie();

// Tests point the loader at another folder than the plug-in's own (empty: the plug-in's
// folder again) and forget the loaded control, so that each state can be reached. A
// forgotten control stays mapped: windows it made may still exist.
void setHelpControlDirectoryForTests(const QString &folder);
void resetHtmlHelpForTests();
