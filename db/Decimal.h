#pragma once
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <compare>
#include <optional>

// Exact fixed point: a 128-bit mantissa and a decimal scale (value = mantissa / 10^scale).
// Money and quantity columns, their sums and footers are computed with it, never in double.
class Decimal {
public:
    using Mantissa = __int128;
    static constexpr int MaxScale = 18;

    constexpr Decimal() = default;
    constexpr Decimal(Mantissa mantissa, int scale)
        : m_low(quint64(mantissa)), m_high(qint64(mantissa >> 64)), m_scale(qint8(scale))
    {
    }

    static Decimal fromInteger(qint64 value) { return Decimal(value, 0); }
    // "123", "-12.3400", "+.5", "1e3"; surrounding blanks allowed. nullopt on anything else.
    static std::optional<Decimal> parse(QStringView text);
    // The same for single-byte text as an engine's client library delivers it, without a
    // QString: the plain forms "-123.4500" of up to 18 digits are read in 64 bits.
    static std::optional<Decimal> parse(QLatin1StringView text);
    // Rounds half away from zero to the given scale.
    static Decimal fromDouble(double value, int scale = 4);
    // Accepts Decimal, integers, doubles and numeric text; a null or unconvertible variant gives 0
    // and sets *ok to false.
    static Decimal fromVariant(const QVariant &value, bool *ok = nullptr);

    Mantissa mantissa() const { return Mantissa((static_cast<unsigned __int128>(quint64(m_high)) << 64) | m_low); }
    int scale() const { return m_scale; }
    bool isZero() const { return m_low == 0 && m_high == 0; }

    // Same value at another scale, rounding half away from zero when the scale shrinks.
    Decimal rescaled(int scale) const;
    // The value times 10^exponent, exactly: the point moves, the digits stay (a percent is
    // a ratio moved by 2). The scale stays within 0 ... MaxScale; nullopt when the mantissa
    // would overflow.
    std::optional<Decimal> movedPoint(int exponent) const;
    // dividend / divisor at the given scale, rounded half away from zero. nullopt when the
    // divisor is zero, when the quotient does not fit, or when the divisor's mantissa is
    // beyond 10^37 (its remainders would overflow while the digits are worked out).
    static std::optional<Decimal> quotient(const Decimal &dividend, const Decimal &divisor, int scale);
    double toDouble() const;
    // Canonical text with every digit of the scale: "12.3400", "-0.50", "7".
    QString toString() const;
    // Text for a display format: "0" (no decimals), "0.00" (two), "0." (none); an empty
    // format gives toString(). Rounds half away from zero.
    QString format(const QString &displayFormat) const;

    Decimal operator-() const { return Decimal(-mantissa(), m_scale); }
    Decimal &operator+=(const Decimal &other);
    Decimal &operator-=(const Decimal &other);
    friend Decimal operator+(Decimal a, const Decimal &b) { return a += b; }
    friend Decimal operator-(Decimal a, const Decimal &b) { return a -= b; }
    friend bool operator==(const Decimal &a, const Decimal &b) { return (a <=> b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b);

private:
    void setMantissa(Mantissa mantissa)
    {
        m_low = quint64(mantissa);
        m_high = qint64(mantissa >> 64);
    }

    // The mantissa in two halves: aligned to 8 bytes, a Decimal fits a QVariant's own
    // storage, and a QVariant of one takes no allocation.
    quint64 m_low = 0;
    qint64 m_high = 0;
    qint8 m_scale = 0;
};

Q_DECLARE_METATYPE(Decimal)
static_assert(sizeof(Decimal) <= 3 * sizeof(void *) && alignof(Decimal) <= alignof(double),
              "a Decimal is held in a QVariant without an allocation");

// Number of decimals that a display format asks for: "0" 0, "0.00" 2, "0." 0.
int decimalsOfDisplayFormat(const QString &displayFormat);
