/*
 * Feeds filter texts to FilterExpression and checks either the verdict on one fixed record or the
 * EDatabaseError raised. A text passes through three steps: parse reads it, bind turns field names
 * into column indexes, and matches fetches values by those indexes; evaluate() chains them. The
 * tests for malformed text and unknown names stop at the step that must throw, the others run the
 * chain. Two further tests load the parser with extreme depth and extreme length.
 */
#include "db/Decimal.h"
#include "db/FilterExpression.h"

#include <QDateTime>
#include <QTest>

namespace {

// One record of a dataset: a fixed-width code, texts, numbers of each kind, a null, a date.
struct Row {
    // Runs parallel to values: position i in one list belongs to position i in the other, so a
    // column has to be added to both at the same place.
    QStringList names{QStringLiteral("incode"), QStringLiteral("fname"), QStringLiteral("qty"),
                      QStringLiteral("price"), QStringLiteral("n"), QStringLiteral("memo"),
                      QStringLiteral("day"), QStringLiteral("flag"), QStringLiteral("单位"),
                      QStringLiteral("custname"), QStringLiteral("and")};
    // Decimal(125, 1) is 12.5, the number the qty rows below compare with. The null in memo still
    // carries the type QString, so it is a typed null, not an invalid variant.
    QVariantList values{QStringLiteral("A001         "), QStringLiteral("Apple pie"),
                        QVariant::fromValue(Decimal(125, 1)), 3.5, 7, QVariant(QMetaType::fromType<QString>()),
                        QDateTime(QDate(2026, 12, 18), QTime(10, 0)), true, QStringLiteral("个"),
                        QStringLiteral("O'Neil|a"), QStringLiteral("kw")};

    // The first match wins, whatever its case. -1 stands for an unknown name, and bind is expected
    // to turn it into an EDatabaseError.
    int indexOf(const QString &name) const
    {
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

// Both lambdas hold row by reference, so it has to live until matches has returned. An
// EDatabaseError from any of the three steps passes through to the caller, which the refusal tests
// rely on.
bool evaluate(const QString &text)
{
    const Row row;
    auto expression = FilterExpression::parse(text);
    expression->bind([&](const QString &name) { return row.indexOf(name); });
    return expression->matches([&](int index) { return row.values.at(index); });
}

} // namespace

class TestFilterExpression : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void evaluatesARow_data();
    void evaluatesARow();
    void refusesMalformedText_data();
    void refusesMalformedText();
    void refusesUnknownFields();
    void refusesValuesThatCannotBeCompared_data();
    void refusesValuesThatCannotBeCompared();
    void deepNestingIsRefusedNotOverflowed();
    void longChainsEvaluate();
};

void TestFilterExpression::evaluatesARow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // Texts: trailing padding is no part of the value; values are case-sensitive, names not.
    QTest::newRow("padded text equals") << "incode = 'A001'" << true;
    QTest::newRow("field name any case") << "INCODE = 'A001'" << true;
    QTest::newRow("value case counts") << "incode = 'a001'" << false;
    QTest::newRow("prefix") << "incode = 'A0*'" << true;
    QTest::newRow("prefix of everything") << "incode = '*'" << true;
    QTest::newRow("prefix misses") << "incode = 'B*'" << false;
    QTest::newRow("not prefix") << "incode <> 'A0*'" << false;
    // With an order operator the star is a plain character. 'A001' and 'A0*' differ at the third
    // place, where '0' (48) sorts after '*' (42), so "less than" is false.
    QTest::newRow("star kept for order") << "incode < 'A0*'" << false;
    QTest::newRow("text order") << "incode < 'B'" << true;
    QTest::newRow("text order equal") << "incode >= 'A001'" << true;
    QTest::newRow("text order strict") << "incode > 'A001'" << false;
    QTest::newRow("double quotes") << "fname = \"Apple pie\"" << true;
    // A doubled quote inside the constant stands for one quote, so this reads O'Neil|a.
    QTest::newRow("doubled quote and bar") << "custname = 'O''Neil|a'" << true;
    QTest::newRow("bracketed name") << "[fname] = 'Apple*'" << true;
    QTest::newRow("keyword as bracketed name") << "[and] = 'kw'" << true;
    QTest::newRow("non-ASCII name") << "单位 = '个'" << true;
    QTest::newRow("bang equals") << "fname != 'Apple pie'" << false;
    // Numbers: exact against decimals, whatever the scale of the constant.
    QTest::newRow("decimal equals") << "qty = 12.5" << true;
    QTest::newRow("decimal other scale") << "qty = 12.50" << true;
    QTest::newRow("decimal just above") << "qty > 12.49" << true;
    QTest::newRow("decimal exponent") << "qty = 1.25e1" << true;
    QTest::newRow("negative constant") << "qty < -1" << false;
    QTest::newRow("quoted number") << "qty = '12.5'" << true;
    QTest::newRow("double") << "price >= 3.5" << true;
    QTest::newRow("integer") << "n = 7" << true;
    QTest::newRow("integer against fraction") << "n = 7.0" << true;
    QTest::newRow("integer unequal") << "n <> 7" << false;
    QTest::newRow("leading point") << "price < .4e1" << true;
    // The operator has to turn round with the operands: 10 < qty means qty > 10, and 12.5 passes.
    QTest::newRow("constant first") << "10 < qty" << true;
    QTest::newRow("text constant first") << "'B' > incode" << true;
    // Nulls: compare as nothing; IS NULL sees them.
    QTest::newRow("is null") << "memo is null" << true;
    QTest::newRow("IS NOT NULL") << "memo IS NOT NULL" << false;
    QTest::newRow("null equals nothing") << "memo = 'x'" << false;
    QTest::newRow("null unequal to nothing") << "memo <> 'x'" << false;
    // Logic has two values here, not the three of SQL: the comparison with null is plain false, so
    // its negation is true.
    QTest::newRow("not of null comparison") << "not memo = 'x'" << true;
    QTest::newRow("value is not null") << "incode is not null" << true;
    // Logic, precedence and parentheses.
    QTest::newRow("and") << "qty > 10 and n < 5" << false;
    QTest::newRow("or") << "qty > 10 or n < 5" << true;
    QTest::newRow("AND NOT") << "qty > 10 AND NOT n < 5" << true;
    // Reads as (n = 1 and n = 2) or incode = 'A001', which is true. If "or" bound first, the false
    // n = 1 would make it false, as the next row shows with parentheses.
    QTest::newRow("and before or") << "n = 1 and n = 2 or incode = 'A001'" << true;
    QTest::newRow("parentheses") << "n = 1 and (n = 2 or incode = 'A001')" << false;
    QTest::newRow("not binds tighter than and") << "not n = 1 and n = 7" << true;
    QTest::newRow("nested") << "((n = 7) and not (price > 4 or qty < 0))" << true;
    QTest::newRow("no blanks") << "n=7 and(price<4)" << true;
    // Dates and booleans from quoted constants.
    QTest::newRow("date") << "day >= '2026-12-18'" << true;
    // The record's time is 10:00, so the time part of the constant has to take part in the
    // comparison.
    QTest::newRow("date and time") << "day < '2026-12-18 09:00:00'" << false;
    QTest::newRow("boolean") << "flag = 'true'" << true;
    // A filter of blanks is no error and lets the record through.
    QTest::newRow("blank text") << "   " << true;
}

// The catch turns an unexpected refusal into a failure that shows the parser's own message.
void TestFilterExpression::evaluatesARow()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    try {
        QCOMPARE(evaluate(text), expected);
    } catch (const EDatabaseError &error) {
        QFAIL(qPrintable(error.message()));
    }
}

void TestFilterExpression::refusesMalformedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no constant") << "incode =";
    QTest::newRow("no operator") << "incode 'A'";
    QTest::newRow("no field") << "= 'A'";
    QTest::newRow("open string") << "incode = 'A";
    QTest::newRow("open parenthesis") << "(incode = 'A'";
    QTest::newRow("stray parenthesis") << "incode = 'A')";
    QTest::newRow("empty parentheses") << "()";
    QTest::newRow("trailing and") << "incode = 'A' and";
    QTest::newRow("leading and") << "and incode = 'A'";
    QTest::newRow("double or") << "incode = 'A' or or n = 1";
    QTest::newRow("lone not") << "not";
    QTest::newRow("double equals") << "incode == 'A'";
    QTest::newRow("lone bang") << "incode ! 'A'";
    QTest::newRow("unknown character") << "incode = 'A' #";
    QTest::newRow("is with a value") << "incode is 'x'";
    QTest::newRow("is not without null") << "incode is not";
    // A comparison takes one field and one constant, in either order; this row and the next cover
    // the two pairings that are refused.
    QTest::newRow("two constants") << "'a' = 'b'";
    QTest::newRow("two fields") << "incode = fname";
    QTest::newRow("letters in number") << "n = 1x";
    QTest::newRow("bare minus") << "n = -";
    QTest::newRow("open bracket") << "[incode = 'A'";
    QTest::newRow("empty bracket") << "[] = 1";
    QTest::newRow("bare field") << "incode";
    QTest::newRow("keyword as field") << "null = 1";
    QTest::newRow("two comparisons side by side") << "n = 1 n = 2";
    QTest::newRow("like is not offered") << "fname like 'A%'";
}

// Nothing is bound or evaluated, so the error has to come from reading the text alone.
void TestFilterExpression::refusesMalformedText()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, FilterExpression::parse(text));
}

void TestFilterExpression::refusesUnknownFields()
{
    // The unknown name stands to the right of an "or" whose left side is true for the record. Bind
    // therefore has to visit the whole expression and not stop where evaluation could.
    auto expression = FilterExpression::parse(QStringLiteral("n = 7 or nosuch = 1"));
    const Row row;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, expression->bind([&](const QString &name) { return row.indexOf(name); }));
}

void TestFilterExpression::refusesValuesThatCannotBeCompared_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("number field, text") << "qty = 'abc'";
    QTest::newRow("text field, number") << "incode > 5";
    QTest::newRow("date field, text") << "day = 'yesterday'";
    QTest::newRow("boolean field, text") << "flag = 'maybe'";
    QTest::newRow("date field, number") << "day = 5";
}

// Runs the full chain, so the test leaves open which step notices the mismatch.
void TestFilterExpression::refusesValuesThatCannotBeCompared()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, evaluate(text));
}

void TestFilterExpression::deepNestingIsRefusedNotOverflowed()
{
    // One level of recursion for each of 100000 parentheses could exhaust the stack, so the parser
    // has to give up with an exception at some depth between 50 and this.
    const int depth = 100000;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             FilterExpression::parse(QString(depth, QLatin1Char('(')) + QStringLiteral("n = 7")
                                                     + QString(depth, QLatin1Char(')'))));
    // Each "not" nests the next one without any parenthesis, so the depth limit has to count these
    // as well.
    QString nots;
    for (int i = 0; i < depth; ++i)
        nots += QStringLiteral("not ");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, FilterExpression::parse(nots + QStringLiteral("n = 7")));
    // Moderate nesting is fine.
    QVERIFY(evaluate(QString(50, QLatin1Char('(')) + QStringLiteral("n = 7") + QString(50, QLatin1Char(')'))));
}

void TestFilterExpression::longChainsEvaluate()
{
    // Terms joined by "and" lie side by side and must not count towards the depth limit. Parsing,
    // binding and matching all have to cope with 100000 of them.
    QStringList terms;
    for (int i = 0; i < 100000; ++i)
        terms << QStringLiteral("n = 7");
    QVERIFY(evaluate(terms.join(QStringLiteral(" and "))));
    // Only the last term is false now, so the right answer depends on evaluation reaching the very
    // end of the chain.
    terms.last() = QStringLiteral("n = 8");
    QVERIFY(!evaluate(terms.join(QStringLiteral(" and "))));
}

// Creates no application object; parsing and matching run without one.
QTEST_APPLESS_MAIN(TestFilterExpression)
#include "tst_filterexpression.moc"
