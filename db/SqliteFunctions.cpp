#include "db/SqliteFunctions.h"

#include "db/EDatabaseError.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// A LIKE pattern taken apart once per statement: each item a folded code point to match,
// or a wildcard.
struct LikePattern {
    static constexpr char32_t AnyOne = 0xFFFFFFFE; // "_"
    static constexpr char32_t AnyRun = 0xFFFFFFFF; // "%"
    std::optional<char32_t> escape;
    std::vector<char32_t> items;
    // The code points of the row's text, kept with the pattern so that each row reuses them.
    // (A thread_local would do as well, but it keeps the library from ever being unloaded.)
    mutable std::vector<char32_t> text;
};

// The code points of UTF-16 text, folded or as they are. A lone surrogate stays itself.
void codePoints(QStringView text, bool fold, std::vector<char32_t> &out)
{
    out.clear();
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        out.push_back(fold ? QChar::toCaseFolded(c) : c);
    }
}

// The escape character stands as it is written, as in the engine's own LIKE; the
// character after it matches itself, folded.
LikePattern compile(QStringView pattern, std::optional<char32_t> escape)
{
    std::vector<char32_t> points;
    codePoints(pattern, false, points);
    LikePattern compiled;
    compiled.escape = escape;
    compiled.items.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (escape && c == *escape && i + 1 < points.size())
            compiled.items.push_back(QChar::toCaseFolded(points[++i]));
        else if (c == U'%')
            compiled.items.push_back(LikePattern::AnyRun);
        else if (c == U'_')
            compiled.items.push_back(LikePattern::AnyOne);
        else
            compiled.items.push_back(QChar::toCaseFolded(c));
    }
    return compiled;
}

// Greedy matching that returns to the last "%" on a mismatch: at worst the product of the
// two lengths, never exponential.
bool matches(const LikePattern &pattern, const std::vector<char32_t> &text)
{
    const auto &items = pattern.items;
    size_t p = 0;
    size_t t = 0;
    size_t runAt = SIZE_MAX;
    size_t runText = 0;
    while (t < text.size()) {
        if (p < items.size() && items[p] == LikePattern::AnyRun) {
            runAt = p++;
            runText = t;
        } else if (p < items.size() && (items[p] == LikePattern::AnyOne || items[p] == text[t])) {
            ++p;
            ++t;
        } else if (runAt != SIZE_MAX) {
            p = runAt + 1;
            t = ++runText;
        } else {
            return false;
        }
    }
    while (p < items.size() && items[p] == LikePattern::AnyRun)
        ++p;
    return p == items.size();
}

QStringView textOf(sqlite3_value *value)
{
    const auto *chars = static_cast<const char16_t *>(sqlite3_value_text16(value));
    return QStringView(chars, sqlite3_value_bytes16(value) / qsizetype(sizeof(char16_t)));
}

// like(pattern, text[, escape]), as the engine calls it for "text LIKE pattern [ESCAPE e]".
void like(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    std::optional<char32_t> escape;
    if (argc == 3) {
        std::vector<char32_t> points;
        codePoints(textOf(argv[2]), false, points);
        if (points.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = points.front();
    }
    // The pattern is the same for every row of a statement: taken apart once and kept with
    // the statement while that argument stays the same. The engine may drop what it is
    // given to keep at once, so it is handed over last.
    const auto *pattern = static_cast<const LikePattern *>(sqlite3_get_auxdata(context, 0));
    std::unique_ptr<LikePattern> fresh;
    if (!pattern || pattern->escape != escape) {
        fresh = std::make_unique<LikePattern>(compile(textOf(argv[0]), escape));
        pattern = fresh.get();
    }
    codePoints(textOf(argv[1]), true, pattern->text);
    sqlite3_result_int(context, matches(*pattern, pattern->text) ? 1 : 0);
    if (fresh)
        sqlite3_set_auxdata(context, 0, fresh.release(), [](void *p) { delete static_cast<LikePattern *>(p); });
}

template <bool Upper> void changeCase(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QStringView text = textOf(argv[0]);
    const QString changed = Upper ? text.toString().toUpper() : text.toString().toLower();
    sqlite3_result_text16(context, changed.utf16(), int(changed.size() * qsizetype(sizeof(char16_t))),
                          SQLITE_TRANSIENT);
}

} // namespace

void registerSqliteFunctions(QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw EDatabaseError(QStringLiteral("no SQLite connection to give its functions"));
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.data());
    if (!connection)
        throw EDatabaseError(QStringLiteral("no SQLite connection to give its functions"));
    constexpr int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    struct Function {
        const char *name;
        int arguments;
        void (*call)(sqlite3_context *, int, sqlite3_value **);
    };
    const Function functions[] = {
        {"like", 2, like}, {"like", 3, like}, {"lower", 1, changeCase<false>}, {"upper", 1, changeCase<true>}};
    for (const Function &function : functions) {
        const int result = sqlite3_create_function_v2(connection, function.name, function.arguments, flags, nullptr,
                                                      function.call, nullptr, nullptr, nullptr);
        if (result != SQLITE_OK)
            throw EDatabaseError(QStringLiteral("%1: %2").arg(QString::fromUtf8(function.name),
                                                              QString::fromUtf8(sqlite3_errmsg(connection))));
    }
}
