/*
 * Checks the decimal type: reading and writing text, conversion from doubles and variants,
 * arithmetic, division, moving the point, ordering, and conversion to double. Most tests are
 * tables whose numbers are written as text, parsed into decimals, worked on, and compared as text,
 * so a wrong scale fails just as a wrong value does. Parsing therefore underlies the other tables,
 * and a fault there shows up in them too. Two tests go beyond tables and compare many generated
 * values with a second way of computing the same result. Their generators have fixed seeds, so a
 * failure comes back on the next run.
 */
#include "db/Decimal.h"

#include <QTest>

#include <cstring>
#include <random>

class TestDecimal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsing_data();
    void parsing();
    // Both parsing tests share one table, so a row added there covers the QString and the
    // single-byte reading.
    void parsingSingleByteText_data() { parsing_data(); }
    void parsingSingleByteText();
    void formatting_data();
    void formatting();
    void fromDouble_data();
    void fromDouble();
    void fromVariant_data();
    void fromVariant();
    void arithmetic_data();
    void arithmetic();
    void ordering_data();
    void ordering();
    void quotient_data();
    void quotient();
    void quotientAgainstLongDivision();
    void movedPoint_data();
    void movedPoint();
    void travelsInVariants();
    void toDoubleIsTheNearestDouble();
};

void TestDecimal::parsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("canonical");

    QTest::newRow("integer") << "123" << true << "123";
    QTest::newRow("negative with scale") << "-12.3400" << true << "-12.3400";
    QTest::newRow("plus and bare point") << "+.5" << true << "0.5";
    QTest::newRow("blanks around") << "  7.25 " << true << "7.25";
    QTest::newRow("exponent") << "1e3" << true << "1000";
    // The exponent moves the point and uses up decimals: 1.25 has two, E1 takes one, and 12.5
    // keeps one.
    QTest::newRow("exponent eats decimals") << "1.25E1" << true << "12.5";
    QTest::newRow("negative exponent") << "-25e-3" << true << "-0.025";
    // Zero has no sign, yet the two decimals that were written are kept.
    QTest::newRow("negative zero") << "-0.00" << true << "0.00";
    QTest::newRow("38 digits") << "12345678901234567890123456789012345678" << true
                               << "12345678901234567890123456789012345678";
    // 42 nines exceed the largest signed 128-bit number, about 1.7 * 10^38, and the parse fails
    // instead of wrapping round.
    QTest::newRow("beyond 128 bits") << "999999999999999999999999999999999999999999" << false << "";
    // Nineteen decimals are cut to eighteen, and the dropped 5 rounds the last kept digit from 8
    // to 9. Too many decimals are no error, unlike too many digits before the point.
    QTest::newRow("decimals beyond the scale round") << "0.1234567890123456785" << true << "0.123456789012345679";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("sign only") << "-" << false << "";
    QTest::newRow("two points") << "1.2.3" << false << "";
    QTest::newRow("letters after") << "12abc" << false << "";
    QTest::newRow("dangling exponent") << "1e" << false << "";
    // Grouping is refused and not skipped over, so a text with a comma never turns into a number
    // by accident.
    QTest::newRow("thousands separator") << "1,000" << false << "";
}

void TestDecimal::parsing()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, canonical);
    const std::optional<Decimal> parsed = Decimal::parse(text);
    QCOMPARE(parsed.has_value(), valid);
    // A refused text has no value to print; its canonical column is an unused filler.
    if (valid)
        QCOMPARE(parsed->toString(), canonical);
}

// The text a client library hands over reads as the same text in a QString does.
void TestDecimal::parsingSingleByteText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, canonical);
    // The bytes need a name of their own: the view below does not own them and would dangle on a
    // temporary.
    const QByteArray bytes = text.toLatin1();
    const std::optional<Decimal> parsed = Decimal::parse(QLatin1StringView(bytes.constData(), bytes.size()));
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(parsed->toString(), canonical);
}

void TestDecimal::formatting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("displayFormat");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no format keeps the scale") << "12.3400" << "" << "12.3400";
    QTest::newRow("0 rounds half up") << "2.5" << "0" << "3";
    // Halves go away from zero, so a negative value rounds to the mirror image of the positive
    // one: 2.5 gives 3 and -2.5 gives -3.
    QTest::newRow("0 rounds half away from zero") << "-2.5" << "0" << "-3";
    QTest::newRow("0 below half") << "2.4999" << "0" << "2";
    QTest::newRow("0. shows no point") << "7.5" << "0." << "8";
    QTest::newRow("0.00 pads") << "3" << "0.00" << "3.00";
    QTest::newRow("0.00 rounds the third decimal") << "1.005" << "0.00" << "1.01";
    QTest::newRow("0.00 negative half") << "-1.005" << "0.00" << "-1.01";
    // The sign is decided after rounding. -0.004 becomes zero at two decimals, and -0.00 would
    // look like an amount owed.
    QTest::newRow("tiny negative shows no minus") << "-0.004" << "0.00" << "0.00";
    QTest::newRow("0.0000") << "0.12345" << "0.0000" << "0.1235";
    // The value has 28 digits, more than a double or a 64-bit integer can hold, so formatting has
    // to stay in the decimal's own arithmetic.
    QTest::newRow("big value") << "123456789012345678901234.5678" << "0.00" << "123456789012345678901234.57";
}

void TestDecimal::formatting()
{
    QFETCH(QString, value);
    QFETCH(QString, displayFormat);
    QFETCH(QString, expected);
    // The optional is dereferenced unchecked, so each value in the table must be one that parses.
    QCOMPARE(Decimal::parse(value)->format(displayFormat), expected);
}

void TestDecimal::fromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");

    // Binary doubles sit just below many halves; the value meant is the one written.
    QTest::newRow("2.675 to cents") << 2.675 << 2 << "2.68";
    QTest::newRow("-2.675 to cents") << -2.675 << 2 << "-2.68";
    // The double sum is slightly more than 0.3; rounding to the four decimals asked for removes
    // the excess.
    QTest::newRow("0.1 + 0.2") << (0.1 + 0.2) << 4 << "0.3000";
    QTest::newRow("whole") << 42.0 << 0 << "42";
    QTest::newRow("half to whole") << 0.5 << 0 << "1";
    QTest::newRow("large") << 1e15 << 2 << "1000000000000000.00";
    // Not a number has no decimal form and becomes zero, still with the requested two decimals.
    QTest::newRow("not a number") << std::nan("") << 2 << "0.00";
}

void TestDecimal::fromDouble()
{
    QFETCH(double, value);
    QFETCH(int, scale);
    QFETCH(QString, expected);
    QCOMPARE(Decimal::fromDouble(value, scale).toString(), expected);
}

void TestDecimal::fromVariant_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");

    // The constructor takes the mantissa and the scale: -1234 with 2 decimals is -12.34.
    QTest::newRow("decimal") << QVariant::fromValue(Decimal(-1234, 2)) << true << "-12.34";
    QTest::newRow("int") << QVariant(17) << true << "17";
    QTest::newRow("longlong") << QVariant(qlonglong(-9000000000LL)) << true << "-9000000000";
    // A double carries no scale of its own, so the conversion gives it four decimals, while
    // integers get none and text keeps those it was written with.
    QTest::newRow("double") << QVariant(12.5) << true << "12.5000";
    QTest::newRow("numeric text as PostgreSQL sends it") << QVariant(QStringLiteral("98765432109876.1234")) << true
                                                          << "98765432109876.1234";
    // A failed conversion yields plain zero, so the ok flag is what tells it from a real 0.
    QTest::newRow("null") << QVariant() << false << "0";
    QTest::newRow("text that is no number") << QVariant(QStringLiteral("abc")) << false << "0";
    QTest::newRow("date") << QVariant(QDate(2024, 1, 1)) << false << "0";
}

void TestDecimal::fromVariant()
{
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    // Starts as the opposite of what is expected, so a conversion that forgets to set the flag
    // fails in both directions.
    bool converted = !ok;
    QCOMPARE(Decimal::fromVariant(value, &converted).toString(), expected);
    QCOMPARE(converted, ok);
}

void TestDecimal::arithmetic_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("difference");

    // The result takes the larger of the two scales: 1.5 is read as 1.50 before 2.25 is added,
    // which gives 3.75.
    QTest::newRow("scales align") << "1.5" << "2.25" << "3.75" << "-0.75";
    QTest::newRow("integer and decimals") << "10" << "0.0001" << "10.0001" << "9.9999";
    QTest::newRow("negatives") << "-3.10" << "-4.905" << "-8.005" << "1.805";
    // Summing tenths in double drifts; the decimal sum must not.
    QTest::newRow("tenths") << "0.1" << "0.2" << "0.3" << "-0.1";
    // With four decimals the mantissa is the number times 10000, far past 64 bits, although the
    // whole part of the first operand still fits.
    QTest::newRow("beyond 64 bits") << "9223372036854775807.0000" << "1.0000" << "9223372036854775808.0000"
                                    << "9223372036854775806.0000";
}

void TestDecimal::arithmetic()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, sum);
    QFETCH(QString, difference);
    const Decimal x = *Decimal::parse(a);
    const Decimal y = *Decimal::parse(b);
    QCOMPARE((x + y).toString(), sum);
    QCOMPARE((x - y).toString(), difference);
    // Swapping the operands and negating must give the same difference, which covers the unary
    // minus without a column of its own.
    QCOMPARE((-(y - x)).toString(), difference);
}

void TestDecimal::quotient_data()
{
    QTest::addColumn<QString>("dividend");
    QTest::addColumn<QString>("divisor");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("quotient"); // empty: none

    QTest::newRow("exact") << "3830.4000" << "12.0000" << 4 << "319.2000";
    QTest::newRow("a third, rounded down") << "1" << "3" << 4 << "0.3333";
    QTest::newRow("two thirds, rounded up") << "2" << "3" << 4 << "0.6667";
    QTest::newRow("half away from zero") << "1" << "8" << 2 << "0.13";
    QTest::newRow("negative half away from zero") << "-1" << "8" << 2 << "-0.13";
    // 10.00 / -4 is exactly -2.5, so no rounding takes part and the row tests the sign alone.
    QTest::newRow("negative divisor") << "10.00" << "-4" << 1 << "-2.5";
    // The exact quotient is 2.5. At no decimals it rounds away from zero to 3, and the two minus
    // signs cancel.
    QTest::newRow("both negative") << "-10.00" << "-4" << 0 << "3";
    QTest::newRow("divisor with more decimals") << "1.5" << "0.0003" << 2 << "5000.00";
    QTest::newRow("scale below the dividend's") << "7.123456" << "1" << 2 << "7.12";
    // 0.0001 / 1000000 is 10^-10, far below half of the last place at four decimals, so the result
    // is a zero that keeps its scale.
    QTest::newRow("quotient under a half unit") << "0.0001" << "1000000" << 4 << "0.0000";
    QTest::newRow("zero dividend") << "0.0000" << "5.00" << 4 << "0.0000";
    QTest::newRow("zero divisor") << "5" << "0.0000" << 4 << "";
    // The 30 decimals asked for are cut to 18, and the call still succeeds.
    QTest::newRow("scale is clamped") << "1" << "3" << 30 << "0.333333333333333333";
    QTest::newRow("beyond 64 bits") << "92233720368547758070000" << "0.5" << 0 << "184467440737095516140000";
    // Dividing by 0.1 multiplies by ten, and the dividend is already the largest signed 128-bit
    // number. An overflow gives no result, just as a zero divisor does.
    QTest::newRow("does not fit") << "170141183460469231731687303715884105727" << "0.1" << 0 << "";
    // The quotient itself would round to 0.00; it is the size of the divisor that leaves this
    // division without a result.
    QTest::newRow("divisor too large") << "1" << "99999999999999999999999999999999999999" << 2 << "";
}

void TestDecimal::quotient()
{
    QFETCH(QString, dividend);
    QFETCH(QString, divisor);
    QFETCH(int, scale);
    QFETCH(QString, quotient);
    const std::optional<Decimal> result = Decimal::quotient(*Decimal::parse(dividend), *Decimal::parse(divisor), scale);
    // QCOMPARE treats a null and an empty QString as equal, so a missing result matches the empty
    // column.
    QCOMPARE(result ? result->toString() : QString(), quotient);
}

void TestDecimal::quotientAgainstLongDivision()
{
    // Against the schoolbook on 64-bit integers, where no step overflows: q = round(a*10^s / b).
    std::mt19937_64 random(20260411);
    for (int i = 0; i < 20000; ++i) {
        const qint64 a = qint64(random() % 2000000001) - 1000000000;
        qint64 b = qint64(random() % 20001) - 10000;
        // A zero divisor has no quotient to compare, so another number takes its place.
        if (b == 0)
            b = 7;
        const int scaleA = int(random() % 5);
        const int scaleB = int(random() % 5);
        const int scale = int(random() % 5);
        // a/10^scaleA / (b/10^scaleB) * 10^scale = a * 10^(scale + scaleB - scaleA) / b
        int shift = scale + scaleB - scaleA;
        // The shift runs from -4 to 8, so the numerator stays within 10^9 * 10^8 = 10^17 and the
        // denominator within 10^4 * 10^4 = 10^8.
        __int128 numerator = a;
        __int128 denominator = b;
        for (; shift > 0; --shift)
            numerator *= 10;
        for (; shift < 0; ++shift)
            denominator *= 10;
        __int128 q = numerator / denominator;
        __int128 r = numerator % denominator;
        // In C++ the remainder takes the sign of the numerator; its size alone decides the
        // rounding.
        if (r < 0)
            r = -r;
        const __int128 d = denominator < 0 ? -denominator : denominator;
        // Half or more moves q one step away from zero. For -1 / 8 at two decimals, -100 / 8 gives
        // q = -12 and r = 4; 2 * 4 reaches 8, so q becomes -13. The direction comes from the
        // operands and not from q, which has no sign when it is 0: -1 / 2 at no decimals must end
        // at -1.
        if (2 * r >= d)
            q += (numerator < 0) != (denominator < 0) ? -1 : 1;
        const std::optional<Decimal> result = Decimal::quotient(Decimal(a, scaleA), Decimal(b, scaleB), scale);
        QVERIFY(result);
        // Mantissa and scale are compared directly, and texts are built just for the failure
        // message, which keeps 20000 rounds cheap.
        if (result->mantissa() != q || result->scale() != scale)
            QFAIL(qPrintable(QStringLiteral("%1 / %2 at %3: %4").arg(Decimal(a, scaleA).toString(),
                                                                   Decimal(b, scaleB).toString())
                                 .arg(scale)
                                 .arg(result->toString())));
    }
}

void TestDecimal::movedPoint_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<QString>("moved"); // empty: none

    // Moving the point two places right lowers the scale from 4 to 2 and leaves the digits 1250
    // alone, so nothing is rounded.
    QTest::newRow("a ratio to percent") << "0.1250" << 2 << "12.50";
    // The one decimal is used up after the first place; the other two places append zeros, giving
    // 1500.
    QTest::newRow("past the decimals") << "1.5" << 3 << "1500";
    QTest::newRow("to the left") << "-12.5" << -2 << "-0.125";
    // 1.5 moved 18 places left would need 19 decimals. The last one, a 5, is rounded away and
    // turns the 1 before it into 2.
    QTest::newRow("beyond the largest scale rounds") << "1.5" << -18 << "0.000000000000000002";
    QTest::newRow("overflow") << "170141183460469231731687303715884105727" << 1 << "";
    // Zero stays zero however far the point moves, so an exponent that would overflow another
    // value still has a result here.
    QTest::newRow("zero far to the right") << "0" << 50 << "0";
}

void TestDecimal::movedPoint()
{
    QFETCH(QString, value);
    QFETCH(int, exponent);
    QFETCH(QString, moved);
    const std::optional<Decimal> result = Decimal::parse(value)->movedPoint(exponent);
    QCOMPARE(result ? result->toString() : QString(), moved);
}

void TestDecimal::ordering_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");

    QTest::newRow("equal at other scales") << "1.50" << "1.5" << 0;
    // The fractions must be brought to one scale first: .05 against .50. Taken as bare digits, 05
    // and 5 would look equal.
    QTest::newRow("fraction decides") << "1.05" << "1.5" << -1;
    QTest::newRow("negative fraction") << "-1.05" << "-1.5" << 1;
    QTest::newRow("whole part decides") << "2" << "1.9999" << 1;
    // The values differ only in the eighteenth decimal, a difference that a comparison through
    // doubles would lose.
    QTest::newRow("big values at other scales") << "99999999999999999999.000000000000000001"
                                                << "99999999999999999999.0000" << 1;
    QTest::newRow("zero and negative zero") << "0.000" << "-0" << 0;
}

void TestDecimal::ordering()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const std::strong_ordering result = *Decimal::parse(a) <=> *Decimal::parse(b);
    // An ordering cannot be stored in an int column, so it is folded to -1, 0 or 1.
    QCOMPARE(result < 0 ? -1 : (result > 0 ? 1 : 0), order);
    // Equality must agree with the ordering, so 1.50 and 1.5 are equal although they print
    // differently.
    QCOMPARE(*Decimal::parse(a) == *Decimal::parse(b), order == 0);
}

void TestDecimal::travelsInVariants()
{
    const QVariant v = QVariant::fromValue(*Decimal::parse(u"-12.345"));
    QCOMPARE(v.metaType(), QMetaType::fromType<Decimal>());
    QCOMPARE(v.value<Decimal>(), *Decimal::parse(u"-12.345"));
    // Text and number both come straight from the variant, so the conversions have to be known to
    // Qt's meta-type system.
    QCOMPARE(v.toString(), QStringLiteral("-12.345"));
    QCOMPARE(v.toDouble(), -12.345);
    // Counts the places after the point: none for a format that ends in it, three for .000,
    // whatever the grouping in front.
    QCOMPARE(decimalsOfDisplayFormat(QStringLiteral("0.")), 0);
    QCOMPARE(decimalsOfDisplayFormat(QStringLiteral("#,##0.000")), 3);
}

// A decimal becomes the double that its text reads as (the nearest one), however it is
// computed: at every scale, at the edge of what a double holds exactly and past it.
void TestDecimal::toDoubleIsTheNearestDouble()
{
    std::vector<Decimal> values;
    // A double has 53 significant bits, so whole numbers up to 2^53 are exact and 2^53 + 1 is the
    // first that is not. The list below steps across that edge on both sides of zero.
    const Decimal::Mantissa exact = Decimal::Mantissa(1) << 53;
    for (int scale = 0; scale <= Decimal::MaxScale; ++scale) {
        for (const Decimal::Mantissa m : {Decimal::Mantissa(0), Decimal::Mantissa(1), Decimal::Mantissa(-1),
                                          Decimal::Mantissa(2675), Decimal::Mantissa(-33330000), exact - 1, exact,
                                          exact + 1, -exact - 1, exact * 1000 + 7, Decimal::Mantissa(999999999999999999)})
            values.emplace_back(m, scale);
    }
    std::mt19937_64 random(20260318);
    for (int i = 0; i < 200000; ++i) {
        const int bits = int(random() % 64);
        // Shifting by 63 - bits leaves the top bits + 1 bits of the random number, which spreads
        // the values over all magnitudes. Unshifted numbers would nearly all be close to the
        // 64-bit limit.
        const auto m = Decimal::Mantissa(qint64(random() >> (63 - bits))) * (random() % 2 ? 1 : -1);
        values.emplace_back(m, int(random() % (Decimal::MaxScale + 1)));
    }
    for (const Decimal &value : values) {
        const double computed = value.toDouble();
        const double read = value.toString().toDouble();
        // Compares the bits and not the values, because == would accept a negative zero in place
        // of a positive one.
        if (std::memcmp(&computed, &read, sizeof computed) != 0)
            QFAIL(qPrintable(QStringLiteral("%1: %2, but its text reads as %3")
                                 .arg(value.toString())
                                 .arg(computed, 0, 'g', 17)
                                 .arg(read, 0, 'g', 17)));
    }
}

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
