/*
 * Stores one column of a result in vectors chosen by its type, and converts values on their way in
 * and out. A successful append adds one row: a null flag in m_nulls and an entry in the type's
 * vector, where m_integers also serves booleans, date-times and decimal mantissas, and text lies
 * end to end with its end offsets in m_ends. append() and set() fall back on convert() for values
 * that have no direct route, and value() reads a row back. Columns for which usesVariants() holds
 * keep QVariants instead; a staged one keeps raw values until inferredType() and typed() make a
 * packed column of them.
 */
#include "db/QueryColumn.h"

#include "db/EDatabaseError.h"
#include "contracts/Values.h"

#include <QLocale>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 MsecsPerDay = 86400000;

// Date-times are kept as they read, without a time zone: day number and time of day.
qint64 packDateTime(const QDateTime &value)
{
    // A value in UTC or another zone is first moved to local time, since only the day and the time
    // of day are kept. 2000-01-01 00:00:01 has Julian day 2451545 and becomes 2451545 * 86400000 +
    // 1000 = 211813488001000, so packed values also sort by time.
    const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
    return local.date().toJulianDay() * MsecsPerDay + local.time().msecsSinceStartOfDay();
}

QDateTime unpackDateTime(qint64 packed)
{
    // The inverse of packDateTime(): the quotient is the day, the remainder the milliseconds since
    // its midnight. The result is in local time.
    return QDateTime(QDate::fromJulianDay(packed / MsecsPerDay), QTime::fromMSecsSinceStartOfDay(int(packed % MsecsPerDay)));
}

// SQLite keeps date-times as text "YYYY-MM-DD HH:MM:SS" (fractions and a "T" allowed);
// a date alone is its midnight.
QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Exactly ten characters can only be a date. From there "2024-05-01 13:45", with 16, is the
    // shortest text accepted; lengths in between give an invalid QDateTime, which convert()
    // reports as a failure. The length test also keeps the indexing of t[4], t[7] and iso[10]
    // within the text.
    if (t.size() == 10) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        return date.isValid() ? date.startOfDay() : QDateTime();
    }
    if (t.size() < 16 || t[4] != u'-' || t[7] != u'-')
        return QDateTime();
    QString iso = t;
    if (iso[10] == u' ')
        iso[10] = u'T';
    QDateTime value = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(iso, Qt::ISODate);
    return value;
}

// The fewest digits that read back as the same double, so 0.1 gives "0.1" and not a long tail of
// binary error.
QString numberText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

} // namespace

// A fixed scale applies to BCD alone; for other types m_fixedScale is -1, meaning none, and set()
// relies on that before it reads a value as a Decimal. Without a fixed scale m_scale starts at 0
// and grows with the values appended.
QueryColumn::QueryColumn(TFieldType type, bool calculated, int fixedScale)
    : m_type(type), m_calculated(calculated), m_scale(std::max(fixedScale, 0)),
      m_fixedScale(type == TFieldType::BCD ? fixedScale : -1)
{
}

// Calculated text and decimals are kept as QVariants because set() replaces rows in place: packed
// text has no room for a longer value, and a finer decimal would mean rescaling the whole column.
// The answer must stay the same for the life of the column, as it decides which vectors hold the
// rows.
bool QueryColumn::usesVariants() const
{
    if (m_staged || m_type == TFieldType::Unknown)
        return true;
    return m_calculated && (m_type == TFieldType::String || m_type == TFieldType::FixedChar || m_type == TFieldType::BCD);
}

// Text is kept at one byte per character as long as every character is below 256. "é" (U+00E9)
// still fits; the first "€" (U+20AC) turns the whole column to UTF-16, and it stays so.
void QueryColumn::appendText(QStringView text)
{
    if (!m_wideText) {
        const bool narrow = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 256; });
        if (narrow) {
            for (const QChar c : text)
                m_narrow.push_back(char(c.unicode()));
            m_ends.push_back(quint32(m_narrow.size()));
            m_nulls.push_back(false);
            return;
        }
        // Each stored byte becomes exactly one UTF-16 unit, so the offsets already in m_ends
        // remain right and need no change.
        m_chars.reserve(m_narrow.size() + size_t(text.size()));
        // Through unsigned char, because char may be signed: byte 0xE9 would otherwise widen to
        // 0xFFE9.
        for (const char c : m_narrow)
            m_chars.push_back(char16_t(static_cast<unsigned char>(c)));
        m_narrow.clear();
        m_narrow.shrink_to_fit();
        m_wideText = true;
    }
    const auto *begin = reinterpret_cast<const char16_t *>(text.utf16());
    m_chars.insert(m_chars.end(), begin, begin + text.size());
    m_ends.push_back(quint32(m_chars.size()));
    m_nulls.push_back(false);
}

void QueryColumn::squeeze()
{
    m_nulls.shrink_to_fit();
    m_integers.shrink_to_fit();
    m_wide.shrink_to_fit();
    m_doubles.shrink_to_fit();
    m_narrow.shrink_to_fit();
    m_chars.shrink_to_fit();
    m_ends.shrink_to_fit();
    m_variants.shrink_to_fit();
}

// The Unknown type makes usesVariants() true, and m_staged makes append() keep each value as
// delivered, without conversion.
QueryColumn QueryColumn::staged()
{
    QueryColumn column(TFieldType::Unknown);
    column.m_staged = true;
    return column;
}

void QueryColumn::reserve(int rows)
{
    const auto n = size_t(rows);
    m_nulls.reserve(n);
    if (usesVariants()) {
        m_variants.reserve(n);
        return;
    }
    // For text only the offsets can be reserved, as the row count does not tell the number of
    // characters. BCD falls under the default because its mantissas start out in m_integers.
    switch (m_type) {
    case TFieldType::String:
    case TFieldType::FixedChar:
        m_ends.reserve(n);
        break;
    case TFieldType::Float:
        m_doubles.reserve(n);
        break;
    default:
        m_integers.reserve(n);
        break;
    }
}

// Turns a value into the form the type's column expects. Null gives a null QVariant with *ok true;
// a value that cannot be converted also gives null, but with *ok false, so callers must look at ok
// before they take the result for a null.
QVariant QueryColumn::convert(const QVariant &value, TFieldType type, bool *ok)
{
    *ok = true;
    if (value.isNull())
        return QVariant();
    const int id = value.metaType().id();
    const bool isDecimal = value.metaType() == QMetaType::fromType<Decimal>();
    switch (type) {
    case TFieldType::String:
    case TFieldType::FixedChar: {
        QString text;
        if (isDecimal)
            text = value.value<Decimal>().toString();
        else if (isFloatMetaType(id))
            text = numberText(value.toDouble());
        else if (id == QMetaType::QDateTime)
            text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        else if (value.canConvert<QString>())
            text = value.toString();
        else {
            *ok = false;
            return QVariant();
        }
        return type == TFieldType::FixedChar ? withoutTrailingBlanks(text).toString() : text;
    }
    case TFieldType::Integer: {
        if (isIntegerMetaType(id) || id == QMetaType::Bool)
            return QVariant(value.toLongLong());
        if (isFloatMetaType(id)) {
            // The limit lies just under the largest qint64 (about 9.22e18), since llround() has no
            // defined result beyond the range. Halves go away from zero: 2.5 gives 3 and -2.5
            // gives -3.
            const double d = value.toDouble();
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18) {
                *ok = false;
                return QVariant();
            }
            return QVariant(qlonglong(std::llround(d)));
        }
        // Decimals, texts and the remaining types go through Decimal. Its mantissa can be wider
        // than 64 bits, hence the range check before the narrowing cast.
        bool good = false;
        const Decimal d = Decimal::fromVariant(value, &good);
        const Decimal whole = d.rescaled(0);
        if (!good || whole.mantissa() > std::numeric_limits<qint64>::max()
            || whole.mantissa() < std::numeric_limits<qint64>::min()) {
            *ok = false;
            return QVariant();
        }
        return QVariant(qlonglong(whole.mantissa()));
    }
    case TFieldType::Float: {
        if (isDecimal)
            return QVariant(value.value<Decimal>().toDouble());
        if (isIntegerMetaType(id) || isFloatMetaType(id))
            return QVariant(value.toDouble());
        bool good = false;
        const double d = value.toString().trimmed().toDouble(&good);
        if (!good) {
            *ok = false;
            return QVariant();
        }
        return QVariant(d);
    }
    case TFieldType::BCD: {
        bool good = false;
        const Decimal d = Decimal::fromVariant(value, &good);
        if (!good) {
            *ok = false;
            return QVariant();
        }
        return QVariant::fromValue(d);
    }
    case TFieldType::DateTime: {
        QDateTime dt;
        if (id == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (id == QMetaType::QDate)
            dt = value.toDate().startOfDay();
        else if (id == QMetaType::QString || id == QMetaType::QByteArray)
            dt = parseDateTime(value.toString());
        if (!dt.isValid()) {
            *ok = false;
            return QVariant();
        }
        // Whatever zone the value came with, callers get local time, the form packDateTime()
        // stores.
        return QVariant(dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime());
    }
    case TFieldType::Boolean: {
        if (id == QMetaType::Bool || isIntegerMetaType(id) || isFloatMetaType(id))
            return QVariant(value.toBool());
        // Text counts as a boolean only in these spellings, whatever their case and surrounding
        // blanks; "yes" or an empty text is a failure, not false.
        const QString t = value.toString().trimmed().toUpper();
        if (t == u"1" || t == u"T" || t == u"TRUE" || t == u"Y")
            return QVariant(true);
        if (t == u"0" || t == u"F" || t == u"FALSE" || t == u"N")
            return QVariant(false);
        *ok = false;
        return QVariant();
    }
    case TFieldType::Unknown:
        break;
    }
    return value;
}

// A null still takes an entry in the type's vector, so that the row number stays the index
// everywhere. For text the previous end is repeated, which makes the row an empty span: after ends
// 3 and 7 a null adds another 7.
void QueryColumn::appendNull()
{
    m_nulls.push_back(true);
    if (usesVariants()) {
        m_variants.emplace_back();
        return;
    }
    switch (m_type) {
    case TFieldType::String:
    case TFieldType::FixedChar:
        m_ends.push_back(m_ends.empty() ? 0 : m_ends.back());
        break;
    case TFieldType::Float:
        m_doubles.push_back(0);
        break;
    case TFieldType::BCD:
        if (m_isWide)
            m_wide.push_back(0);
        else
            m_integers.push_back(0);
        break;
    default:
        m_integers.push_back(0);
        break;
    }
}

void QueryColumn::appendDecimal(const Decimal &delivered)
{
    // With a fixed scale the value is brought to it here, so it never exceeds m_scale and the
    // rescaling of earlier rows below is not needed.
    const Decimal value = m_fixedScale >= 0 ? delivered.rescaled(m_fixedScale) : delivered;
    using Mantissa = Decimal::Mantissa;
    constexpr Mantissa Low = std::numeric_limits<qint64>::min();
    constexpr Mantissa High = std::numeric_limits<qint64>::max();
    // Moves the mantissas unchanged to the wider vector. From then on the column uses m_wide
    // alone, and a column never goes back.
    const auto goWide = [this] {
        m_wide.assign(m_integers.begin(), m_integers.end());
        m_integers.clear();
        m_integers.shrink_to_fit();
        m_isWide = true;
    };
    // All rows share m_scale. With 1.50 stored as 150 at scale 2, appending 1.234 gives a factor
    // of 10: the old row becomes 1500, the new one 1234, and the scale 3.
    if (value.scale() > m_scale) {
        // A finer value than the ones before: bring the column to its scale.
        Mantissa factor = 1;
        for (int i = m_scale; i < value.scale(); ++i)
            factor *= 10;
        // This pass only tests. Rows must be scaled all or not at all, so nothing is multiplied
        // until it is known whether 64 bits suffice. The break after goWide() is essential,
        // because goWide() empties the vector being walked.
        if (!m_isWide) {
            for (const qint64 m : m_integers) {
                const Mantissa widened = Mantissa(m) * factor;
                if (widened < Low || widened > High) {
                    goWide();
                    break;
                }
            }
        }
        if (m_isWide) {
            for (Mantissa &m : m_wide)
                m *= factor;
        } else {
            for (qint64 &m : m_integers)
                m = qint64(Mantissa(m) * factor);
        }
        m_scale = value.scale();
    }
    const Mantissa mantissa = value.rescaled(m_scale).mantissa();
    // The earlier rows may fit in 64 bits while the new mantissa does not.
    if (!m_isWide && (mantissa < Low || mantissa > High))
        goWide();
    if (m_isWide)
        m_wide.push_back(mantissa);
    else
        m_integers.push_back(qint64(mantissa));
    m_nulls.push_back(false);
}

// Doubles far from a rounding half are scaled directly; the rest take the exact route
// through their shortest text, so that 2.675 still rounds to 2.68.
static Decimal decimalOfDouble(double value, int scale)
{
    // With scale 2, 2.674 scales to about 267.4, whose fraction is 0.1 away from a half, so
    // llround() surely gives 267. 2.675 lands within 1e-6 of 267.5, where binary error could tip
    // the result, and goes to fromDouble(). The bounds on value and scale keep the product below
    // 1e17, well inside llround()'s range.
    static constexpr double Powers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (scale >= 0 && scale <= 8 && std::isfinite(value) && std::fabs(value) < 1e9) {
        const double scaled = value * Powers[scale];
        const double fraction = std::fabs(scaled - std::trunc(scaled));
        if (std::fabs(fraction - 0.5) > 1e-6)
            return Decimal(Decimal::Mantissa(std::llround(scaled)), scale);
    }
    return Decimal::fromDouble(value, scale);
}

void QueryColumn::appendFrom(const QueryColumn &source, int row)
{
    const auto r = size_t(row);
    if (source.m_nulls[r]) {
        appendNull();
        return;
    }
    // Entries can be copied directly only between packed columns of the same type; otherwise the
    // value goes through a QVariant and append(), which converts it and may raise EDatabaseError.
    if (m_staged || usesVariants() || source.usesVariants() || source.m_type != m_type) {
        append(source.value(row));
        return;
    }
    switch (m_type) {
    case TFieldType::String:
    case TFieldType::FixedChar: {
        const quint32 begin = r == 0 ? 0 : source.m_ends[r - 1];
        const auto length = qsizetype(source.m_ends[r] - begin);
        if (source.m_wideText) {
            appendText(QStringView(source.m_chars.data() + begin, length));
        } else if (!m_wideText) {
            // Both columns are narrow, so the bytes are copied without looking at the characters
            // again.
            m_narrow.insert(m_narrow.end(), source.m_narrow.begin() + begin, source.m_narrow.begin() + begin + length);
            m_ends.push_back(quint32(m_narrow.size()));
            m_nulls.push_back(false);
        } else {
            appendText(QString::fromLatin1(source.m_narrow.data() + begin, length));
        }
        return;
    }
    case TFieldType::BCD:
        // Not a plain copy of the mantissa: the two columns may differ in scale and width, which
        // appendDecimal() settles.
        appendDecimal(source.decimal(row));
        return;
    case TFieldType::Float:
        m_doubles.push_back(source.m_doubles[r]);
        break;
    default:
        m_integers.push_back(source.m_integers[r]);
        break;
    }
    m_nulls.push_back(false);
}

// A shortcut for numbers delivered as text. False means that nothing was appended, and the caller
// has to deliver the value another way.
bool QueryColumn::appendNumberText(QLatin1StringView text)
{
    if (usesVariants())
        return false;
    if (m_type == TFieldType::BCD) {
        const std::optional<Decimal> parsed = Decimal::parse(text);
        if (!parsed)
            return false;
        appendDecimal(*parsed);
        return true;
    }
    // Eighteen digits stay below 10^18 and cannot overflow a qint64, so the loop needs no check.
    // The sign counts as a character, which leaves seventeen digits for a negative number.
    if (m_type != TFieldType::Integer || text.isEmpty() || text.size() > 18)
        return false;
    const char *c = text.data();
    const char *const end = c + text.size();
    const bool negative = *c == '-';
    // A lone "-" is no number. Only a minus is taken as a sign: "+5" or " 5" fails at the digit
    // test.
    if (negative && ++c == end)
        return false;
    qint64 value = 0;
    for (; c != end; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + (*c - '0');
    }
    m_integers.push_back(negative ? -value : value);
    m_nulls.push_back(false);
    return true;
}

// False, with nothing appended, for a column that is not packed text. An empty text, or a
// FixedChar one of blanks only, becomes an empty row and not a null.
bool QueryColumn::appendUtf8(QByteArrayView text)
{
    if (usesVariants() || (m_type != TFieldType::String && m_type != TFieldType::FixedChar))
        return false;
    if (m_type == TFieldType::FixedChar)
        while (!text.isEmpty() && text.back() == ' ')
            text.chop(1);
    // ASCII bytes are the same in UTF-8 and in the narrow form, so they are copied as they are.
    // Once the column is wide even ASCII has to be decoded, as the offsets then count UTF-16
    // units.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && !m_wideText) {
        m_narrow.insert(m_narrow.end(), text.begin(), text.end());
        m_ends.push_back(quint32(m_narrow.size()));
        m_nulls.push_back(false);
        return true;
    }
    // Decoded on the stack for the usual lengths. (No thread_local buffer: one would keep the
    // plug-in's library loaded after its host unloads it.)
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // requiredSpace() is an upper bound; the end that appendToBuffer() returns gives the real
    // length.
    QVarLengthArray<QChar, 256> decoded(toUtf16.requiredSpace(text.size()));
    const QChar *end = toUtf16.appendToBuffer(decoded.data(), text);
    appendText(QStringView(decoded.data(), end - decoded.data()));
    return true;
}

void QueryColumn::append(const QVariant &value)
{
    // The value itself is kept, with its own type, because inferredType() judges the column by the
    // types delivered.
    if (m_staged) {
        m_nulls.push_back(value.isNull());
        m_variants.push_back(value);
        return;
    }
    if (value.isNull()) {
        appendNull();
        return;
    }
    // The common deliveries go straight into the column, without a converted QVariant
    // (a decimal one would take an allocation per value).
    if (!m_calculated) {
        const int id = value.metaType().id();
        switch (m_type) {
        case TFieldType::String:
        case TFieldType::FixedChar:
            if (id == QMetaType::QString) {
                const QStringView text = *static_cast<const QString *>(value.constData());
                appendText(m_type == TFieldType::FixedChar ? withoutTrailingBlanks(text) : text);
                return;
            }
            break;
        case TFieldType::BCD:
            if (isFloatMetaType(id)) {
                // Without a fixed scale a double gets at least four decimals: 2.5 is stored as
                // 25000 at scale 4, and a 1 stored before it becomes 10000.
                appendDecimal(decimalOfDouble(value.toDouble(), m_fixedScale >= 0 ? m_fixedScale : std::max(m_scale, 4)));
                return;
            }
            if (id == QMetaType::LongLong || id == QMetaType::Int) {
                appendDecimal(Decimal(value.toLongLong(), 0));
                return;
            }
            // A text that does not parse here is left to convert() below, which decides whether it
            // is an error.
            if (id == QMetaType::QString) {
                if (const std::optional<Decimal> parsed = Decimal::parse(*static_cast<const QString *>(value.constData()))) {
                    appendDecimal(*parsed);
                    return;
                }
            }
            break;
        case TFieldType::Integer:
            if (id == QMetaType::LongLong || id == QMetaType::Int) {
                m_integers.push_back(value.toLongLong());
                m_nulls.push_back(false);
                return;
            }
            break;
        case TFieldType::Float:
            if (isFloatMetaType(id)) {
                m_doubles.push_back(value.toDouble());
                m_nulls.push_back(false);
                return;
            }
            break;
        default:
            break;
        }
    }
    // Conversion comes before any vector is touched, so a refused value raises without leaving a
    // half-added row.
    bool ok = true;
    const QVariant converted = convert(value, m_type, &ok);
    if (!ok)
        throw EDatabaseError(QStringLiteral("'%1' is not a valid value of its field").arg(value.toString()));
    if (converted.isNull()) {
        appendNull();
        return;
    }
    if (usesVariants()) {
        m_nulls.push_back(false);
        m_variants.push_back(converted);
        return;
    }
    switch (m_type) {
    case TFieldType::String:
    case TFieldType::FixedChar: {
        appendText(converted.toString());
        break;
    }
    case TFieldType::Integer:
        m_integers.push_back(converted.toLongLong());
        m_nulls.push_back(false);
        break;
    case TFieldType::Boolean:
        m_integers.push_back(converted.toBool() ? 1 : 0);
        m_nulls.push_back(false);
        break;
    case TFieldType::DateTime:
        m_integers.push_back(packDateTime(converted.toDateTime()));
        m_nulls.push_back(false);
        break;
    case TFieldType::Float:
        m_doubles.push_back(converted.toDouble());
        m_nulls.push_back(false);
        break;
    case TFieldType::BCD:
        appendDecimal(converted.value<Decimal>());
        break;
    case TFieldType::Unknown:
        break;
    }
}

// Replaces a row that has already been appended; row is not checked. As in append(), a value that
// does not convert raises before the row changes.
void QueryColumn::set(int row, const QVariant &value)
{
    bool ok = true;
    QVariant converted;
    if (m_type == TFieldType::BCD && value.metaType() == QMetaType::fromType<Decimal>()) {
        // What a calculation of decimals sets on every row: no conversion to make.
        const Decimal &decimal = *static_cast<const Decimal *>(value.constData());
        converted = m_fixedScale >= 0 ? QVariant::fromValue(decimal.rescaled(m_fixedScale)) : value;
    } else {
        converted = convert(value, m_type, &ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid value of its field").arg(value.toString()));
        // m_fixedScale is negative for types other than BCD, so the converted value is certain to
        // hold a Decimal here.
        if (m_fixedScale >= 0 && !converted.isNull())
            converted = QVariant::fromValue(converted.value<Decimal>().rescaled(m_fixedScale));
    }
    const auto r = size_t(row);
    // A null also resets the number to 0 below, as appendNull() does, so no old value lingers
    // behind the flag.
    m_nulls[r] = converted.isNull();
    if (usesVariants()) {
        m_variants[r] = converted;
        return;
    }
    switch (m_type) {
    case TFieldType::Float:
        m_doubles[r] = converted.isNull() ? 0 : converted.toDouble();
        break;
    case TFieldType::Integer:
        m_integers[r] = converted.isNull() ? 0 : converted.toLongLong();
        break;
    case TFieldType::Boolean:
        m_integers[r] = converted.toBool() ? 1 : 0;
        break;
    case TFieldType::DateTime:
        m_integers[r] = converted.isNull() ? 0 : packDateTime(converted.toDateTime());
        break;
    default:
        break;
    }
}

// Meant for packed text columns; it does not look at the null flag, and a null row reads as an
// empty string. Latin-1 maps each byte to the character of the same code, which exactly undoes the
// narrowing in appendText().
QString QueryColumn::text(int row) const
{
    const auto r = size_t(row);
    const quint32 begin = r == 0 ? 0 : m_ends[r - 1];
    const auto length = qsizetype(m_ends[r] - begin);
    if (!m_wideText)
        return QString::fromLatin1(m_narrow.data() + begin, length);
    return QString(reinterpret_cast<const QChar *>(m_chars.data() + begin), length);
}

Decimal QueryColumn::decimal(int row) const
{
    const auto r = size_t(row);
    // The column's present scale holds for every row, which is why appendDecimal() rescales the
    // earlier ones. A null row reads as zero.
    return m_isWide ? Decimal(m_wide[r], m_scale) : Decimal(m_integers[r], m_scale);
}

QVariant QueryColumn::value(int row) const
{
    // The flag has to be tested first: the entry of a null row holds 0 or an empty span, which
    // would pass for a real value.
    if (m_nulls[size_t(row)])
        return QVariant();
    if (usesVariants())
        return m_variants[size_t(row)];
    switch (m_type) {
    case TFieldType::String:
    case TFieldType::FixedChar:
        return text(row);
    case TFieldType::Integer:
        return QVariant(qlonglong(m_integers[size_t(row)]));
    case TFieldType::Boolean:
        return QVariant(m_integers[size_t(row)] != 0);
    case TFieldType::DateTime:
        return unpackDateTime(m_integers[size_t(row)]);
    case TFieldType::Float:
        return m_doubles[size_t(row)];
    case TFieldType::BCD:
        return QVariant::fromValue(decimal(row));
    case TFieldType::Unknown:
        break;
    }
    return QVariant();
}

std::size_t QueryColumn::byteSize() const
{
    // Counts entries in use, not reserved capacity, with a null flag taken as one bit. Memory that
    // the QVariants themselves allocate is not included.
    return m_nulls.size() / 8 + m_integers.size() * sizeof(qint64) + m_wide.size() * sizeof(Decimal::Mantissa)
        + m_doubles.size() * sizeof(double) + m_narrow.size() + m_chars.size() * sizeof(char16_t)
        + m_ends.size() * sizeof(quint32)
        + m_variants.size() * sizeof(QVariant);
}

// Chooses a type from the values a staged column holds, ignoring nulls. 1 and 2 give Integer, 1
// and 2.5 give BCD, date-times alone give DateTime, and a mix of numbers and date-times gives
// String, as does a column without values.
TFieldType QueryColumn::inferredType() const
{
    bool any = false;
    bool allIntegers = true;
    bool allNumbers = true;
    bool allDateTimes = true;
    for (const QVariant &v : m_variants) {
        if (v.isNull())
            continue;
        any = true;
        const int id = v.metaType().id();
        if (isIntegerMetaType(id)) {
            allDateTimes = false;
        } else if (isFloatMetaType(id)) {
            allIntegers = false;
            allDateTimes = false;
        } else {
            allIntegers = false;
            allNumbers = false;
            // Only the full form SQLite keeps date-times in counts: a text that merely looks
            // like a date (a code, say) stays text.
            if (allDateTimes && id != QMetaType::QDateTime) {
                const QString text = v.toString();
                if (text.size() < 16 || !parseDateTime(text).isValid())
                    allDateTimes = false;
            }
        }
        // Neither numbers nor date-times are possible any more, so the remaining rows cannot
        // change the answer.
        if (!allNumbers && !allDateTimes)
            return TFieldType::String;
    }
    if (!any)
        return TFieldType::String;
    if (allIntegers)
        return TFieldType::Integer;
    if (allNumbers)
        return TFieldType::BCD;
    return allDateTimes ? TFieldType::DateTime : TFieldType::String;
}

// Builds a packed copy and leaves this column as it is. It reads m_variants, so this column must
// be one that keeps its rows there; append() converts each value and raises for one that does not
// fit the type.
QueryColumn QueryColumn::typed(TFieldType type) const
{
    QueryColumn column(type);
    column.reserve(rowCount());
    for (const QVariant &v : m_variants)
        column.append(v);
    return column;
}
