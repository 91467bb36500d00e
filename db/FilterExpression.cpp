/*
 * Turns the text of a filter into a tree of conditions and tells for one record at a time whether
 * it matches. The text is first cut into tokens, a recursive parser builds the nodes from them,
 * and FilterTree keeps the result behind the FilterExpression interface. The order of calls is
 * parse, then bind, which stores a field index in each node that names a field, then matches,
 * which reads values through those indices. A malformed text, an unknown field and a value that
 * cannot be compared all end in an EDatabaseError.
 */
#include "db/FilterExpression.h"

#include "db/Decimal.h"
#include "contracts/Values.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// ---- tokens --------------------------------------------------------------------

enum class TokenKind { End, Name, String, Number, LParen, RParen, Operator };

// Tokens carry their 0-based place in the source text, so that the parser can still point at the
// spot long after the text was cut up.
struct Token {
    TokenKind kind = TokenKind::End;
    QString text; // a name, the unquoted string, the number's text or the operator
    bool bracketed = false; // a name written as [name]: never a keyword
    qsizetype position = 0;
};

// Being noreturn, this lets functions with a result, such as parseOperand and compareNumber, end
// in a failure without a return value.
[[noreturn]] void fail(const QString &message) { throw EDatabaseError(message); }

// Takes a 0-based position and shows it counted from 1: a bad character at index 0 is reported at
// position 1.
[[noreturn]] void failAt(const QString &message, qsizetype position)
{
    fail(QStringLiteral("Filter expression: %1 at position %2").arg(message).arg(position + 1));
}

bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isNamePart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
// Only ASCII digits start or continue a number. A digit of another script may stand inside a name,
// through isNamePart, but cannot begin a token.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Scans once from left to right; each branch must move i past what it read or throw, otherwise the
// loop would not end. Keywords are not told apart here: they come out as Name tokens and the
// parser decides by their place.
std::vector<Token> tokenize(const QString &text)
{
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token token;
        token.position = i;
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            token.kind = c == QLatin1Char('(') ? TokenKind::LParen : TokenKind::RParen;
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quote inside is written twice, as in SQL.
            token.kind = TokenKind::String;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == c) {
                    // Only the kind of quote that opened the string can end it, so "it's" needs no
                    // doubling, while 'it''s' gives it's. The pair has to be looked for before the
                    // closing quote, or the string would end at its first half.
                    if (i + 1 < n && text.at(i + 1) == c) {
                        token.text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                token.text += text.at(i++);
            }
            if (!closed)
                failAt(QStringLiteral("unterminated string"), token.position);
        } else if (c == QLatin1Char('[')) {
            token.kind = TokenKind::Name;
            token.bracketed = true;
            // Everything up to the first "]" is the name, so [order no] may hold a blank and
            // [null] may be a keyword. A "]" itself cannot be part of a name.
            const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                failAt(QStringLiteral("unterminated field name"), i);
            token.text = text.mid(i + 1, close - i - 1).trimmed();
            if (token.text.isEmpty())
                failAt(QStringLiteral("empty field name"), i);
            i = close + 1;
        } else if (isDigit(c) || (c == QLatin1Char('.') && i + 1 < n && isDigit(text.at(i + 1)))) {
            token.kind = TokenKind::Number;
            const qsizetype start = i;
            while (i < n && isDigit(text.at(i)))
                ++i;
            // Digits may be missing on one side of the point: ".5" and "5." are both read as one
            // number.
            if (i < n && text.at(i) == QLatin1Char('.')) {
                ++i;
                while (i < n && isDigit(text.at(i)))
                    ++i;
            }
            // The exponent is taken only when a digit follows, looked up with j while i stays put.
            // For "1e" or "2e+" i is still at the "e", and the check below rejects the number.
            if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
                qsizetype j = i + 1;
                if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
                    ++j;
                if (j < n && isDigit(text.at(j))) {
                    i = j;
                    while (i < n && isDigit(text.at(i)))
                        ++i;
                }
            }
            // Without this "12abc" would become the number 12 followed by a name, and the error
            // would point at the wrong thing.
            if (i < n && isNamePart(text.at(i)))
                failAt(QStringLiteral("malformed number"), start);
            token.text = text.mid(start, i - start);
        } else if (isNameStart(c)) {
            token.kind = TokenKind::Name;
            const qsizetype start = i;
            while (i < n && isNamePart(text.at(i)))
                ++i;
            token.text = text.mid(start, i - start);
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!')
                   || c == QLatin1Char('-') || c == QLatin1Char('+')) {
            token.kind = TokenKind::Operator;
            const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
            // Two-character operators are tried first, or "<=" would fall apart into "<" and "=".
            // Other pairs stay separate: "a<-1" gives "<", "-" and 1, which the parser joins to a
            // signed number.
            if ((c == QLatin1Char('<') && (next == QLatin1Char('>') || next == QLatin1Char('=')))
                || ((c == QLatin1Char('>') || c == QLatin1Char('!')) && next == QLatin1Char('='))) {
                token.text = QString(c) + next;
                i += 2;
            } else if (c == QLatin1Char('!')) {
                failAt(QStringLiteral("unexpected character '!'"), i);
            } else {
                token.text = QString(c);
                ++i;
            }
        } else {
            failAt(QStringLiteral("unexpected character '%1'").arg(c), i);
        }
        tokens.push_back(std::move(token));
    }
    // The closing End token lets the parser look at the current token without a bounds check. Its
    // position is the length of the text, so an error there points just behind the last character.
    Token end;
    end.position = n;
    tokens.push_back(end);
    return tokens;
}

// ---- the tree ------------------------------------------------------------------

enum class CompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// A number is kept both ways: exact for comparing with decimals and integers, the double for float
// fields and for numbers that have no exact form.
struct Constant {
    bool isNumber = false;
    QString text;        // the string, without a prefix mark; or the number's text
    bool prefix = false; // a string ending in "*" compared with = or <>
    // Empty when Decimal cannot hold the number; comparisons then fall back to the double.
    std::optional<Decimal> exact;
    double number = 0;
};

// One struct serves all kinds, and which members count depends on the kind: operands for And, Or
// and Not, the field members for Compare and IsNull, op and constant for Compare alone. The
// default kind, True, stands for a blank filter.
struct Node {
    enum class Kind { True, And, Or, Not, Compare, IsNull } kind = Kind::True;
    // And, Or: every operand of the chain; Not: the one operand. Chains stay flat, so that
    // a long run of "and" does not deepen the recursion of evaluating and freeing the tree.
    std::vector<std::unique_ptr<Node>> operands;
    QString fieldName;
    // Stays -1 until bindNode has looked the name up.
    int fieldIndex = -1;
    CompareOp op = CompareOp::Equal;
    Constant constant;
    bool negated = false; // IS NOT NULL
};

// Limits parentheses and "not" together, since each level adds calls to the stack while parsing
// and may add a level to the tree that binding, evaluating and freeing descend into.
constexpr int MaxDepth = 200;

// Recursive descent with one method per level of precedence: "or" binds loosest, then "and", then
// "not", then parentheses and comparisons. So "a=1 or b=2 and c=3" becomes Or of a=1 and And(b=2,
// c=3). A parser reads its tokens once and is then used up.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    std::unique_ptr<Node> parseAll()
    {
        // parseOr stops at the first token it cannot use, so leftovers have to be refused here: in
        // "a = 1 b = 2" it returns after the 1, and b is reported.
        auto node = parseOr(0);
        if (peek().kind != TokenKind::End)
            failAt(QStringLiteral("unexpected '%1'").arg(describe(peek())), peek().position);
        return node;
    }

private:
    const Token &peek() const { return m_tokens[m_pos]; }
    // End must not be taken, or peek would read past the vector; the callers take a token only
    // after checking that it is of another kind. The returned reference stays valid because
    // m_tokens does not change while parsing.
    const Token &take() { return m_tokens[m_pos++]; }

    static QString describe(const Token &token)
    {
        switch (token.kind) {
        case TokenKind::End: return QStringLiteral("end of text");
        case TokenKind::LParen: return QStringLiteral("(");
        case TokenKind::RParen: return QStringLiteral(")");
        case TokenKind::String: return QStringLiteral("'") + token.text + QStringLiteral("'");
        default: return token.text;
        }
    }

    // Case does not matter, but the token must be a bare name: neither [and] nor 'and' is a
    // keyword.
    bool isKeyword(const Token &token, const char *keyword) const
    {
        return token.kind == TokenKind::Name && !token.bracketed
            && token.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
    }

    // These five words cannot name a field unless they are bracketed. Without this check "a =
    // null" would be taken as a comparison with a field called null.
    bool isAnyKeyword(const Token &token) const
    {
        for (const char *keyword : {"and", "or", "not", "is", "null"})
            if (isKeyword(token, keyword))
                return true;
        return false;
    }

    // Level 200 still passes and level 201 fails, before the parser goes any deeper.
    static void checkDepth(int depth, qsizetype position)
    {
        if (depth > MaxDepth)
            failAt(QStringLiteral("nested too deeply"), position);
    }

    // Called once the first "and" or "or" has been seen, so a lone condition gets no wrapping
    // node.
    static std::unique_ptr<Node> chain(Node::Kind kind, std::unique_ptr<Node> first)
    {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->operands.push_back(std::move(first));
        return node;
    }

    // The operands of a chain are siblings and get the same depth; only a parenthesis or a "not"
    // raises it.
    std::unique_ptr<Node> parseOr(int depth)
    {
        checkDepth(depth, peek().position);
        auto node = parseAnd(depth);
        if (!isKeyword(peek(), "or"))
            return node;
        node = chain(Node::Kind::Or, std::move(node));
        while (isKeyword(peek(), "or")) {
            take();
            node->operands.push_back(parseAnd(depth));
        }
        return node;
    }

    // The same pattern as parseOr, one level tighter: "a=1 and b=2 and c=3" gives one And with
    // three operands.
    std::unique_ptr<Node> parseAnd(int depth)
    {
        auto node = parseNot(depth);
        if (!isKeyword(peek(), "and"))
            return node;
        node = chain(Node::Kind::And, std::move(node));
        while (isKeyword(peek(), "and")) {
            take();
            node->operands.push_back(parseNot(depth));
        }
        return node;
    }

    // Binds tighter than "and": "not a=1 and b=2" is And(Not(a=1), b=2). It calls itself for "not
    // not a=1", so it has to check the depth on its own, as parseOr is not passed on that way.
    std::unique_ptr<Node> parseNot(int depth)
    {
        if (isKeyword(peek(), "not")) {
            checkDepth(depth + 1, peek().position);
            take();
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::Not;
            node->operands.push_back(parseNot(depth + 1));
            return node;
        }
        return parsePrimary(depth);
    }

    // Parentheses leave no node of their own; they only start again at the loosest level, one
    // deeper.
    std::unique_ptr<Node> parsePrimary(int depth)
    {
        if (peek().kind == TokenKind::LParen) {
            const qsizetype open = take().position;
            auto node = parseOr(depth + 1);
            if (peek().kind != TokenKind::RParen)
                failAt(QStringLiteral("missing ')' for '(' at position %1").arg(open + 1), peek().position);
            take();
            return node;
        }
        return parseComparison();
    }

    // A field, a string or a signed number.
    struct Operand {
        bool isField = false;
        QString name;
        Constant constant;
        qsizetype position = 0;
    };

    Operand parseOperand()
    {
        Operand operand;
        operand.position = peek().position;
        // Refers to the first token even after take() has moved on, which is why the number after
        // a sign is looked up with peek() again.
        const Token &token = peek();
        if (token.kind == TokenKind::Name && !isAnyKeyword(token)) {
            operand.isField = true;
            operand.name = take().text;
            return operand;
        }
        if (token.kind == TokenKind::String) {
            operand.constant.text = take().text;
            return operand;
        }
        QString sign;
        if (token.kind == TokenKind::Operator && (token.text == QLatin1String("-") || token.text == QLatin1String("+"))) {
            sign = take().text;
            if (peek().kind != TokenKind::Number)
                failAt(QStringLiteral("a number must follow '%1'").arg(sign), peek().position);
        }
        if (peek().kind == TokenKind::Number) {
            operand.constant.isNumber = true;
            // A minus becomes part of the text and a plus is dropped, so "- 5" is stored as "-5"
            // and "+5" as "5".
            operand.constant.text = (sign == QLatin1String("-") ? sign : QString()) + take().text;
            operand.constant.exact = Decimal::parse(operand.constant.text);
            bool ok = false;
            operand.constant.number = operand.constant.text.toDouble(&ok);
            // One usable form is enough. A number such as 1e400, too large for both, is refused
            // here rather than compared as infinity.
            if (!ok && !operand.constant.exact)
                failAt(QStringLiteral("number out of range"), operand.position);
            return operand;
        }
        failAt(QStringLiteral("expected a field or a constant, found '%1'").arg(describe(peek())), peek().position);
    }

    // Mirrors the operator for swapped sides: "5 < a" is stored as "a > 5". Equal and NotEqual
    // read the same both ways.
    static CompareOp flipped(CompareOp op)
    {
        switch (op) {
        case CompareOp::Less: return CompareOp::Greater;
        case CompareOp::LessEqual: return CompareOp::GreaterEqual;
        case CompareOp::Greater: return CompareOp::Less;
        case CompareOp::GreaterEqual: return CompareOp::LessEqual;
        default: return op;
        }
    }

    // Reads "field IS [NOT] NULL" or a comparison, and stores the comparison with the field on the
    // left whichever way it was written, so that evaluation knows one direction only.
    std::unique_ptr<Node> parseComparison()
    {
        const Operand left = parseOperand();
        auto node = std::make_unique<Node>();
        if (isKeyword(peek(), "is")) {
            take();
            if (!left.isField)
                failAt(QStringLiteral("IS NULL needs a field"), left.position);
            node->kind = Node::Kind::IsNull;
            node->fieldName = left.name;
            // This "not" belongs to IS and sets a flag; it does not go through parseNot and makes
            // no Not node.
            if (isKeyword(peek(), "not")) {
                take();
                node->negated = true;
            }
            if (!isKeyword(peek(), "null"))
                failAt(QStringLiteral("expected NULL"), peek().position);
            take();
            return node;
        }
        const Token &opToken = peek();
        static const std::pair<const char *, CompareOp> operators[] = {
            {"=", CompareOp::Equal},   {"<>", CompareOp::NotEqual},    {"!=", CompareOp::NotEqual},
            {"<", CompareOp::Less},    {"<=", CompareOp::LessEqual},   {">", CompareOp::Greater},
            {">=", CompareOp::GreaterEqual},
        };
        bool found = false;
        if (opToken.kind == TokenKind::Operator) {
            for (const auto &[text, op] : operators) {
                if (opToken.text == QLatin1String(text)) {
                    node->op = op;
                    found = true;
                }
            }
        }
        if (!found)
            failAt(QStringLiteral("expected a comparison operator, found '%1'").arg(describe(opToken)),
                   opToken.position);
        take();
        const Operand right = parseOperand();
        // Both "a = b" and "1 = 1" are refused, since a node has room for just one field and one
        // constant.
        if (left.isField == right.isField)
            failAt(QStringLiteral("a comparison needs one field and one constant"), left.position);
        node->kind = Node::Kind::Compare;
        if (left.isField) {
            node->fieldName = left.name;
            node->constant = right.constant;
        } else {
            node->fieldName = right.name;
            node->constant = left.constant;
            node->op = flipped(node->op);
        }
        Constant &constant = node->constant;
        // The star means a prefix only for a string with = or <> and only at the very end: name =
        // 'ab*' looks for texts starting with "ab". With < or > it is an ordinary character.
        if (!constant.isNumber && (node->op == CompareOp::Equal || node->op == CompareOp::NotEqual)
            && constant.text.endsWith(QLatin1Char('*'))) {
            constant.prefix = true;
            constant.text.chop(1);
        }
        return node;
    }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
};

// ---- evaluation ----------------------------------------------------------------

bool holds(CompareOp op, int order)
{
    // The order is that of the field against the constant: negative when the field is smaller.
    // Only its sign counts.
    switch (op) {
    case CompareOp::Equal: return order == 0;
    case CompareOp::NotEqual: return order != 0;
    case CompareOp::Less: return order < 0;
    case CompareOp::LessEqual: return order <= 0;
    case CompareOp::Greater: return order > 0;
    case CompareOp::GreaterEqual: return order >= 0;
    }
    return false;
}

template <typename T> int orderOf(const T &a, const T &b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Chosen over the template for decimals, so that the two values are compared once instead of up to
// twice.
int orderOf(const Decimal &a, const Decimal &b)
{
    const auto order = a <=> b;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Shows the constant as held in the node, even when compareString has read it as a number, so that
// the message stays close to the filter's text.
[[noreturn]] void mismatch(const Node &node, const QVariant &value)
{
    // One arg call with all three texts fills the places in a single pass; in a chain of calls, a
    // "%2" inside the field's value would be replaced as well.
    fail(QStringLiteral("Filter expression: the value '%1' of field '%2' cannot be compared with %3")
             .arg(value.toString(), node.fieldName,
                  node.constant.isNumber ? node.constant.text
                                         : QStringLiteral("'") + node.constant.text + QStringLiteral("'")));
}

// Tries the forms with a time first, then the plain dates, which stand for the start of their day.
// A form must fit the whole text, so one with fractions of a second fits none and gives nullopt.
std::optional<QDateTime> dateTimeOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy/MM/dd HH:mm:ss"}) {
        const QDateTime value = QDateTime::fromString(trimmed, QLatin1String(format));
        if (value.isValid())
            return value;
    }
    for (const char *format : {"yyyy-MM-dd", "yyyy/MM/dd", "yyyyMMdd"}) {
        const QDate value = QDate::fromString(trimmed, QLatin1String(format));
        if (value.isValid())
            return value.startOfDay();
    }
    return std::nullopt;
}

// Takes the constant as a parameter of its own because compareString passes one converted from a
// string; only the operator and the names for the message come from the node.
bool compareNumber(const Node &node, const QVariant &value, const Constant &constant)
{
    const int type = value.userType();
    if (type == qMetaTypeId<Decimal>() || isIntegerMetaType(type)) {
        bool ok = false;
        const Decimal field = Decimal::fromVariant(value, &ok);
        // Exact where both sides allow it: 9007199254740993 and 9007199254740992 differ here,
        // though they are the same number as doubles.
        if (ok && constant.exact)
            return holds(node.op, orderOf(field, *constant.exact));
        if (ok)
            return holds(node.op, orderOf(field.toDouble(), constant.number));
        mismatch(node, value);
    }
    if (isFloatMetaType(type)) {
        const double field = value.toDouble();
        // NaN matches no comparison, not even <>. Without this orderOf would find it neither
        // smaller nor greater, return 0, and "=" would hold for any number.
        if (std::isnan(field))
            return false;
        return holds(node.op, orderOf(field, constant.number));
    }
    if (type == QMetaType::Bool)
        return holds(node.op, orderOf(value.toBool() ? 1.0 : 0.0, constant.number));
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        // Text is compared by its numeric value, exactly if possible, else as a double. Text that
        // is no number throws instead of merely not matching.
        const std::optional<Decimal> field = Decimal::parse(value.toString());
        if (field && constant.exact)
            return holds(node.op, orderOf(*field, *constant.exact));
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return holds(node.op, orderOf(number, constant.number));
    }
    mismatch(node, value);
}

// The type of the field decides how the quoted constant is read: as text, as a date, as a truth
// value or, failing these, as a number.
bool compareString(const Node &node, const QVariant &value, const Constant &constant)
{
    const int type = value.userType();
    if (type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QChar) {
        const QString text = value.toString();
        const QStringView field = withoutTrailingBlanks(text);
        // A prefix is compared as written, while a full comparison passes both sides through
        // withoutTrailingBlanks. Upper and lower case differ in both.
        if (constant.prefix) {
            const bool starts = field.startsWith(constant.text);
            return node.op == CompareOp::Equal ? starts : !starts;
        }
        return holds(node.op, orderOf(field.compare(withoutTrailingBlanks(constant.text)), 0));
    }
    // Has to come before the typed branches: in "day = '2024-03*'" the remaining "2024-03" is no
    // complete date and would be refused below.
    if (constant.prefix) {
        // A prefix of a number or a date is a prefix of the text the value is shown as.
        const QString field = type == qMetaTypeId<Decimal>() ? value.value<Decimal>().toString() : value.toString();
        const bool starts = field.startsWith(constant.text);
        return node.op == CompareOp::Equal ? starts : !starts;
    }
    if (type == QMetaType::QDateTime || type == QMetaType::QDate) {
        const std::optional<QDateTime> wanted = dateTimeOf(constant.text);
        if (!wanted)
            mismatch(node, value);
        // Dates are compared as moments, so a field of 2024-03-05 10:30 is greater than
        // '2024-03-05', not equal to it.
        const QDateTime field = type == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
        return holds(node.op, orderOf(field, *wanted));
    }
    if (type == QMetaType::Bool) {
        const QString text = constant.text.trimmed().toLower();
        // -1 marks a text that is none of the accepted words. False orders before true, as 0
        // before 1.
        int wanted = -1;
        if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("y"))
            wanted = 1;
        else if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("n"))
            wanted = 0;
        if (wanted < 0)
            mismatch(node, value);
        return holds(node.op, orderOf(value.toBool() ? 1 : 0, wanted));
    }
    // A number field compared with a quoted number.
    Constant asNumber;
    // Compares by value and not by characters: a field of 10 is greater than '9', although the
    // text "10" sorts before "9". A constant that is no number, such as '10:00' against a time
    // field, is a mismatch.
    asNumber.isNumber = true;
    asNumber.text = constant.text.trimmed();
    asNumber.exact = Decimal::parse(asNumber.text);
    bool ok = false;
    asNumber.number = asNumber.text.toDouble(&ok);
    if (!ok && !asNumber.exact)
        mismatch(node, value);
    return compareNumber(node, value, asNumber);
}

bool isNullValue(const QVariant &value) { return !value.isValid() || value.isNull(); }

// Logic is two-valued. With a missing a, "a = 1" and "a <> 1" are both false, yet "not (a = 1)" is
// true. And and Or stop at the first operand that decides, so a mismatch in a later one throws
// only for records that get that far.
bool evaluate(const Node &node, const std::function<QVariant(int)> &fieldValue)
{
    switch (node.kind) {
    case Node::Kind::True: return true;
    case Node::Kind::And:
        for (const auto &operand : node.operands)
            if (!evaluate(*operand, fieldValue))
                return false;
        return true;
    case Node::Kind::Or:
        for (const auto &operand : node.operands)
            if (evaluate(*operand, fieldValue))
                return true;
        return false;
    case Node::Kind::Not: return !evaluate(*node.operands.front(), fieldValue);
    // The flag inverts the test: for IS NOT NULL, a present value gives false != true, which is
    // true.
    case Node::Kind::IsNull: return isNullValue(fieldValue(node.fieldIndex)) != node.negated;
    case Node::Kind::Compare: {
        const QVariant value = fieldValue(node.fieldIndex);
        // A missing value is neither equal nor unequal to anything.
        if (isNullValue(value))
            return false;
        return node.constant.isNumber ? compareNumber(node, value, node.constant)
                                      : compareString(node, value, node.constant);
    }
    }
    return false;
}

// Walks the whole tree and looks up each field name where it occurs. A negative index from the
// callback means that the field is unknown.
void bindNode(Node &node, const std::function<int(const QString &)> &fieldIndex)
{
    for (const auto &operand : node.operands)
        bindNode(*operand, fieldIndex);
    if (node.kind == Node::Kind::Compare || node.kind == Node::Kind::IsNull) {
        node.fieldIndex = fieldIndex(node.fieldName);
        if (node.fieldIndex < 0)
            fail(QStringLiteral("Filter expression: field '%1' not found").arg(node.fieldName));
    }
}

// Owns the tree. matches leaves it unchanged, so one bound filter serves any number of records.
class FilterTree final : public FilterExpression {
public:
    explicit FilterTree(std::unique_ptr<Node> root) : m_root(std::move(root)) {}

    void bind(const std::function<int(const QString &)> &fieldIndex) override
    {
        bindNode(*m_root, fieldIndex);
        // Set only after the whole tree is bound: if the first bind throws, matches keeps refusing
        // instead of reading a field at index -1.
        m_bound = true;
    }

    bool matches(const std::function<QVariant(int)> &fieldValue) const override
    {
        // A blank filter names no field and therefore works without bind.
        if (!m_bound && m_root->kind != Node::Kind::True)
            fail(QStringLiteral("Filter expression: evaluated before its fields were bound"));
        return evaluate(*m_root, fieldValue);
    }

private:
    std::unique_ptr<Node> m_root;
    bool m_bound = false;
};

} // namespace

std::unique_ptr<FilterExpression> FilterExpression::parse(const QString &text)
{
    // Blank text is a valid filter that matches every record; the parser would reject it for lack
    // of an operand.
    if (text.trimmed().isEmpty())
        return std::make_unique<FilterTree>(std::make_unique<Node>());
    Parser parser(tokenize(text));
    return std::make_unique<FilterTree>(parser.parseAll());
}
