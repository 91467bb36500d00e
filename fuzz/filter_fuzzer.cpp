// Any text must either parse or raise EDatabaseError; a parsed expression must bind or
// raise, and evaluate over rows of every value kind or raise. Nothing else may happen.
#include "db/Decimal.h"
#include "db/FilterExpression.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstdint>

namespace {

const QStringList &fieldNames()
{
    // A name's position is its column in each row of rows(), so both need the same order and
    // length: "incode" is 6, the seventh value. Names stay lower case because the lookup lowers
    // what it is given.
    static const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                   QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
                                   QStringLiteral("incode"), QStringLiteral("单位")};
    return names;
}

const QList<QVariantList> &rows()
{
    // One row of ordinary values, one of nulls, NaN and empty strings, one of extremes. The
    // smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    static const QList<QVariantList> values{
        {QStringLiteral("A001  "), 7, 3.5, QVariant::fromValue(Decimal(125, 1)), QDateTime(QDate(2026, 1, 2), QTime(3, 4)),
         true, QStringLiteral("x|y"), QStringLiteral("个")},
        {QVariant(), QVariant(QMetaType::fromType<QString>()), qQNaN(), QVariant::fromValue(Decimal(-1, 18)),
         QDateTime(), false, QString(), QStringLiteral("")},
        {QStringLiteral("*"), -2147483647 - 1, 1e308, QVariant::fromValue(Decimal(Decimal::Mantissa(1) << 100, 0)),
         QDate(1, 1, 1), QVariant(QMetaType::fromType<bool>()), QStringLiteral("''"), QByteArray("\xff\xfe")},
    };
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Invalid UTF-8 turns into replacement characters, so any input bytes give a text to parse.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    std::unique_ptr<FilterExpression> expression;
    try {
        expression = FilterExpression::parse(text);
    } catch (const EDatabaseError &) {
        return 0;
    }
    try {
        // An unknown name gives -1; "INCODE" gives 6.
        expression->bind([](const QString &name) {
            return int(fieldNames().indexOf(name.toLower()));
        });
    } catch (const EDatabaseError &) {
        return 0;
    }
    for (const QVariantList &row : rows()) {
        // The try sits inside the loop so that a row that raises does not keep the later rows from
        // being evaluated.
        try {
            expression->matches([&row](int index) { return row.at(index); });
        } catch (const EDatabaseError &) {
        }
    }
    return 0;
}
