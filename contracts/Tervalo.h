#pragma once
// The host's header: everything a host needs to load the plug-in and open its window.
// Host, plug-in and grid library are built with the same compiler against the same Qt,
// so C++ objects and exceptions cross the boundary as they are.

#include <QMdiArea>
#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(_WIN32)
#define TERVALO_EXPORT __declspec(dllexport)
#else
#define TERVALO_EXPORT __attribute__((visibility("default")))
#endif

// ---- Counted texts -------------------------------------------------------------
// A counted text is the address of its first byte. The 32-bit reference count and the
// 32-bit length stand in the eight bytes before it, a zero byte after its last byte.
// Null is the empty text; a count of -1 marks a constant, which is never freed.

namespace tervalo_detail {
struct RcTextHeader {
    int32_t refCount;
    int32_t length;
};
inline RcTextHeader *rcTextHeader(const char *text)
{
    return reinterpret_cast<RcTextHeader *>(const_cast<char *>(text) - sizeof(RcTextHeader));
}
} // namespace tervalo_detail

inline char *RcTextNew(const char *bytes, int32_t length)
{
    if (length <= 0)
        return nullptr;
    auto *block = static_cast<char *>(std::malloc(sizeof(tervalo_detail::RcTextHeader) + size_t(length) + 1));
    if (!block)
        return nullptr;
    auto *header = reinterpret_cast<tervalo_detail::RcTextHeader *>(block);
    header->refCount = 1;
    header->length = length;
    char *text = block + sizeof(tervalo_detail::RcTextHeader);
    if (bytes)
        std::memcpy(text, bytes, size_t(length));
    else
        std::memset(text, 0, size_t(length));
    text[length] = '\0';
    return text;
}

inline void RcTextAddRef(char *text)
{
    if (!text)
        return;
    auto *header = tervalo_detail::rcTextHeader(text);
    if (header->refCount >= 0)
        ++header->refCount;
}

inline void RcTextRelease(char *text)
{
    if (!text)
        return;
    auto *header = tervalo_detail::rcTextHeader(text);
    if (header->refCount < 0)
        return;
    if (--header->refCount == 0)
        std::free(header);
}

inline int32_t RcTextLength(const char *text)
{
    return text ? tervalo_detail::rcTextHeader(text)->length : 0;
}

// One reference to a counted text, released when it goes: copies take references of their
// own, moves hand the one over. It is exactly the text's address, so a cell that a library
// hands out by address (char **) can be one of these.
class RcText {
public:
    RcText() noexcept = default;
    // Takes over the reference the caller holds, such as the one RcTextNew returns.
    static RcText adopt(char *text) noexcept
    {
        RcText owned;
        owned.m_text = text;
        return owned;
    }
    // Takes a reference of its own to a text held elsewhere.
    static RcText retain(char *text) noexcept
    {
        RcTextAddRef(text);
        return adopt(text);
    }
    // A new text of the bytes; null for none.
    static RcText fromBytes(const char *bytes, int32_t length) { return adopt(RcTextNew(bytes, length)); }
    // A new text of QString's UTF-8, the code page of the texts this system exchanges.
    static RcText fromString(const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        return fromBytes(bytes.constData(), int32_t(bytes.size()));
    }

    RcText(const RcText &other) noexcept : m_text(other.m_text) { RcTextAddRef(m_text); }
    RcText(RcText &&other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
    RcText &operator=(RcText other) noexcept
    {
        std::swap(m_text, other.m_text);
        return *this;
    }
    ~RcText() { RcTextRelease(m_text); }

    char *get() const noexcept { return m_text; }
    // The cell itself, for an export that answers with the address of its text.
    char **cell() noexcept { return &m_text; }
    int32_t length() const noexcept { return RcTextLength(m_text); }
    QString toString() const { return QString::fromUtf8(m_text, RcTextLength(m_text)); }

private:
    char *m_text = nullptr;
};

static_assert(sizeof(RcText) == sizeof(char *) && std::is_standard_layout_v<RcText>);

// ---- The permission record -----------------------------------------------------
// Passed by value. The text is carried along with its own counted reference in every
// copy the plug-in keeps; the flags are short texts: a length byte, then the character.
struct TGrantCtrl {
    char *text;
    uint8_t hostData1[8];
    uint8_t QueryFlag[2];
    uint8_t PrintFlag[2];
    uint8_t hostData2[4];
};

static_assert(std::is_standard_layout_v<TGrantCtrl> && std::is_trivially_copyable_v<TGrantCtrl>);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(TGrantCtrl) == 20 && offsetof(TGrantCtrl, QueryFlag) == 12 && offsetof(TGrantCtrl, PrintFlag) == 14);
#else
static_assert(sizeof(TGrantCtrl) == 24 && offsetof(TGrantCtrl, QueryFlag) == 16 && offsetof(TGrantCtrl, PrintFlag) == 18);
#endif

// ---- Box texts -----------------------------------------------------------------
// What a box shows of a text: an engine's message may quote a value of any size, and laying
// out megabytes in a label stalls the program for minutes. Longer texts are cut, visibly.
inline constexpr qsizetype BoxTextMaxCharacters = 1000;
inline constexpr qsizetype BoxTextMaxLines = 20;

inline QString BoxText(const QString &text)
{
    qsizetype end = qMin(text.size(), BoxTextMaxCharacters);
    qsizetype lines = 1;
    for (qsizetype i = 0; i < end; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++lines > BoxTextMaxLines) {
            end = i;
            break;
        }
    }
    if (end == text.size())
        return text;
    // Never half a character: a surrogate pair stays whole or goes.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

// ---- The application object ----------------------------------------------------
// The host passes its own; the plug-in's windows become children of mdiArea() and
// every message box the plug-in shows goes through messageBox().
class TApplication {
public:
    virtual ~TApplication() = default;
    // The host's MDI frame, or null for an application without one.
    virtual QMdiArea *mdiArea() const = 0;
    // Shows a modal box with the icon and buttons that the Windows flags (MB_*) ask for
    // and returns the Windows id of the button that closed it (IDOK is 1).
    virtual int messageBox(const QString &text, const QString &caption, unsigned flags);
};

inline int TApplication::messageBox(const QString &text, const QString &caption, unsigned flags)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & 0xF0u) {
    case 0x10: icon = QMessageBox::Critical; break;
    case 0x20: icon = QMessageBox::Question; break;
    case 0x30: icon = QMessageBox::Warning; break;
    case 0x40: icon = QMessageBox::Information; break;
    default: break;
    }
    // MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO, MB_RETRYCANCEL,
    // each button with its Windows id (IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4,
    // IDIGNORE 5, IDYES 6, IDNO 7).
    struct Choice { QMessageBox::StandardButton button; int id; };
    static const Choice layouts[6][3] = {
        {{QMessageBox::Ok, 1}},
        {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}},
        {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}},
        {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}, {QMessageBox::Cancel, 2}},
        {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}},
        {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}},
    };
    const unsigned layout = (flags & 0x0Fu) < 6 ? (flags & 0x0Fu) : 0;
    QWidget *parent = mdiArea() ? mdiArea()->window() : nullptr;
    // Messages quote values from the database and the user: never markup.
    QMessageBox box(icon, caption, BoxText(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    for (const Choice &choice : layouts[layout])
        if (choice.id)
            box.addButton(choice.button);
    const auto clicked = QMessageBox::StandardButton(box.exec());
    for (const Choice &choice : layouts[layout])
        if (choice.id && choice.button == clicked)
            return choice.id;
    return layout == 0 ? 1 : 2;
}

// ---- The grid library -----------------------------------------------------------
// The filter in force on a grid handed to the grid library's filter dialog, as the grid's
// dynamic property of this name (a QString, empty for none).
inline constexpr char GridFilterProperty[] = "tervaloFilter";

// ---- The exports ---------------------------------------------------------------
extern "C" {
// Opens one analysis window inside the host's MDI frame and returns it; raises a
// std::exception when the plug-in did not start or the window cannot be created.
TERVALO_EXPORT QWidget *CallFormJhThFX(TApplication *HostApplication, void (*DestroyNotify)(), TGrantCtrl Grant,
                                       int32_t Reserved);
// Makes the plug-in's own application object current again; call it before unloading.
TERVALO_EXPORT void SetOldApplication();
}

using CallFormJhThFXProc = QWidget *(*)(TApplication *, void (*)(), TGrantCtrl, int32_t);
using SetOldApplicationProc = void (*)();
