#include "db/Decimal.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

using Mantissa = Decimal::Mantissa;

constexpr Mantissa MantissaMax = std::numeric_limits<Mantissa>::max();

constexpr Mantissa powerOfTen(int exponent)
{
    Mantissa result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

// Divides and rounds half away from zero.
Mantissa divideRounded(Mantissa value, Mantissa divisor)
{
    Mantissa quotient = value / divisor;
    Mantissa remainder = value % divisor;
    if (remainder < 0)
        remainder = -remainder;
    if (remainder >= divisor - remainder)
        quotient += value < 0 ? -1 : 1;
    return quotient;
}

// The magnitude as decimal digits; __int128 has no standard text conversion.
QString magnitudeDigits(Mantissa value)
{
    // The most negative value has no positive counterpart: take the digits of its
    // unsigned magnitude.
    unsigned __int128 magnitude = value < 0 ? static_cast<unsigned __int128>(-(value + 1)) + 1
                                            : static_cast<unsigned __int128>(value);
    char buffer[48];
    int position = int(sizeof buffer);
    do {
        buffer[--position] = char('0' + int(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return QString::fromLatin1(buffer + position, int(sizeof buffer) - position);
}

// Brings both to the larger scale; false when a mantissa would overflow.
bool align(Decimal &a, Decimal &b)
{
    const int scale = std::max(a.scale(), b.scale());
    const auto widen = [scale](Decimal &d) {
        const Mantissa factor = powerOfTen(scale - d.scale());
        if (d.mantissa() > MantissaMax / factor || d.mantissa() < -MantissaMax / factor)
            return false;
        d = Decimal(d.mantissa() * factor, scale);
        return true;
    };
    return widen(a) && widen(b);
}

// Qt's type registry outlives the library: when the library is unloaded, the type goes
// from it, or loading the library again would meet a registration pointing into unmapped
// memory. Defined before the registration below, so that it is destroyed after the
// converters are (their own guards remove them while the type is still known).
struct DecimalTypeRemoval {
    ~DecimalTypeRemoval() { QMetaType::unregisterMetaType(QMetaType::fromType<Decimal>()); }
};
[[maybe_unused]] const DecimalTypeRemoval decimalTypeRemoval;

[[maybe_unused]] const int registeredDecimal = [] {
    qRegisterMetaType<Decimal>();
    QMetaType::registerConverter<Decimal, QString>(&Decimal::toString);
    QMetaType::registerConverter<Decimal, double>(&Decimal::toDouble);
    QMetaType::registerConverter<Decimal, qlonglong>(
        [](const Decimal &d) { return qlonglong(d.rescaled(0).mantissa()); });
    QMetaType::registerConverter<Decimal, int>([](const Decimal &d) { return int(d.rescaled(0).mantissa()); });
    return 0;
}();

} // namespace

std::optional<Decimal> Decimal::parse(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    Mantissa mantissa = 0;
    int scale = 0;
    int digits = 0;
    bool afterPoint = false;
    bool roundUp = false; // first dropped digit beyond MaxScale was 5 or more
    bool dropped = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.') {
            if (afterPoint)
                return std::nullopt;
            afterPoint = true;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9')
            break;
        ++digits;
        const int digit = c.unicode() - '0';
        if (afterPoint && scale >= MaxScale) {
            if (!dropped)
                roundUp = digit >= 5;
            dropped = true;
            continue;
        }
        if (mantissa > (MantissaMax - digit) / 10)
            return std::nullopt;
        mantissa = mantissa * 10 + digit;
        if (afterPoint)
            ++scale;
    }
    if (digits == 0)
        return std::nullopt;
    if (roundUp)
        mantissa += 1;
    int exponent = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
            expNegative = t[i] == u'-';
            ++i;
        }
        int expDigits = 0;
        for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
            exponent = exponent * 10 + (t[i].unicode() - '0');
            if (exponent > 100)
                return std::nullopt;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != t.size())
        return std::nullopt;
    Decimal result(negative ? -mantissa : mantissa, scale);
    if (exponent > 0) {
        // A positive exponent first uses up the decimals, then multiplies.
        const int fromScale = std::min(exponent, scale);
        Mantissa m = result.mantissa();
        for (int e = fromScale; e < exponent; ++e) {
            if (m > MantissaMax / 10 || m < -MantissaMax / 10)
                return std::nullopt;
            m *= 10;
        }
        result = Decimal(m, scale - fromScale);
    } else if (exponent < 0) {
        const int newScale = scale - exponent;
        if (newScale <= MaxScale) {
            result = Decimal(result.mantissa(), newScale);
        } else {
            const int excess = newScale - MaxScale;
            result = excess > 38 ? Decimal(0, MaxScale)
                                 : Decimal(divideRounded(result.mantissa(), powerOfTen(excess)), MaxScale);
        }
    }
    return result;
}

std::optional<Decimal> Decimal::parse(QLatin1StringView text)
{
    const char *c = text.data();
    const char *const end = c + text.size();
    bool negative = false;
    if (c != end && (*c == '-' || *c == '+')) {
        negative = *c == '-';
        ++c;
    }
    quint64 mantissa = 0;
    int digits = 0;
    int scale = 0;
    bool afterPoint = false;
    for (; c != end; ++c) {
        if (*c == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (*c < '0' || *c > '9' || ++digits > 18)
            break;
        mantissa = mantissa * 10 + quint64(*c - '0');
        scale += afterPoint ? 1 : 0;
    }
    if (c == end && digits > 0 && scale <= MaxScale)
        return Decimal(negative ? -Mantissa(mantissa) : Mantissa(mantissa), scale);
    // Blanks, exponents, more digits: the general reading.
    return parse(QStringView(QString(text)));
}

Decimal Decimal::fromDouble(double value, int scale)
{
    if (!std::isfinite(value))
        return Decimal(0, scale);
    scale = std::clamp(scale, 0, int(MaxScale));
    // The shortest text that reads back as the same double is what the value was meant to
    // be (2.675, not 2.67499999...); rounding that text keeps halves where people see them.
    const QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    const std::optional<Decimal> parsed = parse(text);
    if (!parsed)
        return Decimal(0, scale);
    return parsed->rescaled(scale);
}

Decimal Decimal::fromVariant(const QVariant &value, bool *ok)
{
    const auto result = [ok](Decimal d, bool good) {
        if (ok)
            *ok = good;
        return d;
    };
    if (value.isNull())
        return result(Decimal(), false);
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return result(Decimal(value.toLongLong(), 0), true);
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return result(Decimal(Mantissa(value.toULongLong()), 0), true);
    case QMetaType::Double:
    case QMetaType::Float:
        return result(fromDouble(value.toDouble()), true);
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const std::optional<Decimal> parsed = parse(value.toString());
        return parsed ? result(*parsed, true) : result(Decimal(), false);
    }
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return result(value.value<Decimal>(), true);
    return result(Decimal(), false);
}

Decimal Decimal::rescaled(int scale) const
{
    scale = std::clamp(scale, 0, int(MaxScale));
    if (scale == m_scale)
        return *this;
    if (scale > m_scale) {
        const Mantissa factor = powerOfTen(scale - m_scale);
        return Decimal(mantissa() * factor, scale);
    }
    return Decimal(divideRounded(mantissa(), powerOfTen(m_scale - scale)), scale);
}

std::optional<Decimal> Decimal::movedPoint(int exponent) const
{
    int scale = m_scale - exponent;
    Mantissa mantissa = this->mantissa();
    if (scale < 0) {
        if (-scale > 38)
            return mantissa == 0 ? std::optional<Decimal>(Decimal(0, 0)) : std::nullopt;
        const Mantissa factor = powerOfTen(-scale);
        if (mantissa > MantissaMax / factor || mantissa < -MantissaMax / factor)
            return std::nullopt;
        return Decimal(mantissa * factor, 0);
    }
    if (scale > MaxScale)
        return Decimal(scale - MaxScale > 38 ? 0 : divideRounded(mantissa, powerOfTen(scale - MaxScale)), MaxScale);
    return Decimal(mantissa, scale);
}

std::optional<Decimal> Decimal::quotient(const Decimal &dividend, const Decimal &divisor, int scale)
{
    using Magnitude = unsigned __int128;
    constexpr Magnitude MagnitudeMax = std::numeric_limits<Magnitude>::max();
    if (divisor.isZero())
        return std::nullopt;
    scale = std::clamp(scale, 0, int(MaxScale));
    const auto magnitude = [](Mantissa m) {
        return m < 0 ? static_cast<Magnitude>(-(m + 1)) + 1 : static_cast<Magnitude>(m);
    };
    // The quotient's mantissa is dividend.m * 10^shift / divisor.m.
    const int shift = scale + divisor.scale() - dividend.scale();
    const Magnitude numerator = magnitude(dividend.mantissa());
    Magnitude denominator = magnitude(divisor.mantissa());
    if (denominator > static_cast<Magnitude>(powerOfTen(37)))
        return std::nullopt;
    int digits = shift;
    if (shift < 0) {
        // The divisor takes the tens instead; one too large to hold has a quotient under a half.
        for (int i = 0; i < -shift; ++i) {
            if (denominator > MagnitudeMax / 10)
                return Decimal(0, scale);
            denominator *= 10;
        }
        digits = 0;
    }
    // Long division, one decimal digit at a time, so that no intermediate product overflows.
    Magnitude q = numerator / denominator;
    Magnitude r = numerator % denominator;
    for (int i = 0; i < digits; ++i) {
        if (q > (MagnitudeMax / 10 - 9) || r > MagnitudeMax / 10)
            return std::nullopt;
        r *= 10;
        q = q * 10 + r / denominator;
        r %= denominator;
    }
    if (r >= denominator - r)
        ++q;
    if (q > static_cast<Magnitude>(MantissaMax))
        return std::nullopt;
    const bool negative = (dividend.mantissa() < 0) != (divisor.mantissa() < 0);
    const Mantissa result = static_cast<Mantissa>(q);
    return Decimal(negative ? -result : result, scale);
}

double Decimal::toDouble() const
{
    // The double nearest to the decimal, so that 0.1 becomes the double nearest to 0.1. A
    // mantissa of at most 53 bits and a power of ten up to 10^22 are doubles exactly, and
    // their quotient is rounded once, to the nearest: the same double as the text would
    // read as, without writing and reading it.
    constexpr Mantissa ExactLimit = Mantissa(1) << 53;
    static_assert(MaxScale <= 22);
    static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (mantissa() >= -ExactLimit && mantissa() <= ExactLimit && m_scale >= 0)
        return double(qint64(mantissa())) / Powers[m_scale];
    return toString().toDouble();
}

QString Decimal::toString() const
{
    QString digits = magnitudeDigits(mantissa());
    if (m_scale > 0) {
        if (digits.size() <= m_scale)
            digits.prepend(QString(m_scale - digits.size() + 1, u'0'));
        digits.insert(digits.size() - m_scale, u'.');
    }
    if (mantissa() < 0)
        digits.prepend(u'-');
    return digits;
}

QString Decimal::format(const QString &displayFormat) const
{
    if (displayFormat.isEmpty())
        return toString();
    return rescaled(decimalsOfDisplayFormat(displayFormat)).toString();
}

Decimal &Decimal::operator+=(const Decimal &other)
{
    Decimal b = other;
    align(*this, b);
    setMantissa(mantissa() + b.mantissa());
    return *this;
}

Decimal &Decimal::operator-=(const Decimal &other)
{
    Decimal b = other;
    align(*this, b);
    setMantissa(mantissa() - b.mantissa());
    return *this;
}

std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
{
    if (a.scale() == b.scale())
        return a.mantissa() <=> b.mantissa();
    // Integer parts first, then the fractions at a common scale: no product can overflow.
    const Mantissa unitA = powerOfTen(a.scale());
    const Mantissa unitB = powerOfTen(b.scale());
    const Mantissa wholeA = a.mantissa() / unitA;
    const Mantissa wholeB = b.mantissa() / unitB;
    if (wholeA != wholeB)
        return wholeA <=> wholeB;
    const int scale = std::max(a.scale(), b.scale());
    const Mantissa fractionA = (a.mantissa() % unitA) * powerOfTen(scale - a.scale());
    const Mantissa fractionB = (b.mantissa() % unitB) * powerOfTen(scale - b.scale());
    return fractionA <=> fractionB;
}

int decimalsOfDisplayFormat(const QString &displayFormat)
{
    // Only the first section counts (the one for positive numbers); the digits after the
    // point are the decimals shown, "0." having none.
    const QString section = displayFormat.section(u';', 0, 0);
    const qsizetype point = section.indexOf(u'.');
    if (point < 0)
        return 0;
    int decimals = 0;
    for (qsizetype i = point + 1; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'0' || c == u'#')
            ++decimals;
        else if (c == u'e' || c == u'E')
            break;
    }
    return std::min(decimals, int(Decimal::MaxScale));
}
