// The counted texts of the host's header: the runtime layout and the owning reference that
// the window, the grid services and the grid library hold them by.
#include "contracts/Tervalo.h"

#include <QTest>

#include <cstring>

namespace {

// Reads the count in the header in front of the text. The text must still be alive, so the tests
// hold a reference of their own while they look.
int refCount(const char *text) { return tervalo_detail::rcTextHeader(text)->refCount; }

// A constant as a compiler lays one out: count -1, never freed, so never touched. Out of
// line, as a constant of another library would be, since the compiler would otherwise warn
// of the free() that the count -1 never reaches.
struct ConstantText {
    // Count first, then the length 3 without the terminator. The characters follow the header
    // directly, as they do in a text made at run time.
    tervalo_detail::RcTextHeader header{-1, 3};
    char text[4] = "abc";
};

[[gnu::noinline]] char *constantText()
{
    // Static storage keeps the address valid after the function returns.
    static ConstantText constant;
    return constant.text;
}

} // namespace

class TestCountedText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layoutBeforeAndAfterTheText();
    void copiesHoldReferencesOfTheirOwn();
    void assignmentReleasesTheTextItHeld();
    void movesHandTheReferenceOver();
    void constantsAreNeverCounted();
    void textsOfStrings_data();
    void textsOfStrings();
    void theCellIsTheTextsAddress();
};

void TestCountedText::layoutBeforeAndAfterTheText()
{
    const RcText text = RcText::fromBytes("host", 4);
    const char *bytes = text.get();
    int32_t header[2];
    // The header is two 32-bit numbers: the count lies 8 bytes before the first character and the
    // length 4 bytes before it. Copying them out checks the raw layout without going through the
    // header type.
    std::memcpy(header, bytes - 8, sizeof header);
    QCOMPARE(header[0], 1);
    QCOMPARE(header[1], 4);
    QCOMPARE(bytes[4], '\0');
    QCOMPARE(text.length(), 4);
    // A length of zero yields a null pointer and no allocated text, even when the source has
    // characters.
    QCOMPARE(RcText::fromBytes("x", 0).get(), nullptr);
}

void TestCountedText::copiesHoldReferencesOfTheirOwn()
{
    // The new text starts with one reference, owned by this function. The count then goes 2, 3, 2,
    // 1 as the inner objects come and go.
    char *held = RcTextNew("grant", 5);
    {
        const RcText retained = RcText::retain(held);
        QCOMPARE(refCount(held), 2);
        {
            const RcText copy = retained;
            QCOMPARE(copy.get(), held);
            QCOMPARE(refCount(held), 3);
        }
        QCOMPARE(refCount(held), 2);
    }
    QCOMPARE(refCount(held), 1);
    // adopt takes over the function's own reference without counting up, so there is no
    // RcTextRelease(held) at the end: the destructor of adopted gives it back.
    const RcText adopted = RcText::adopt(held);
    QCOMPARE(refCount(held), 1);
}

void TestCountedText::assignmentReleasesTheTextItHeld()
{
    char *first = RcTextNew("first", 5);
    char *second = RcTextNew("second", 6);
    {
        RcText text = RcText::retain(first);
        text = RcText::retain(second);
        QCOMPARE(refCount(first), 1);
        QCOMPARE(refCount(second), 2);
        const RcText &same = text;
        // Assigning an object to itself must leave both the pointer and the count of 2 as they
        // were.
        text = same;
        QCOMPARE(text.get(), second);
        QCOMPARE(refCount(second), 2);
        // Assigning an empty RcText is how a holder lets go early; the function's own reference
        // remains.
        text = RcText();
        QCOMPARE(refCount(second), 1);
    }
    RcTextRelease(first);
    RcTextRelease(second);
}

void TestCountedText::movesHandTheReferenceOver()
{
    char *held = RcTextNew("moved", 5);
    RcText from = RcText::retain(held);
    RcText to = std::move(from);
    QCOMPARE(from.get(), nullptr);
    QCOMPARE(to.get(), held);
    // One reference is held by this function and one by the destination. A move that copied would
    // show 3.
    QCOMPARE(refCount(held), 2);
    RcText other;
    other = std::move(to);
    QCOMPARE(refCount(held), 2);
    other = RcText();
    QCOMPARE(refCount(held), 1);
    RcTextRelease(held);
}

void TestCountedText::constantsAreNeverCounted()
{
    char *constant = constantText();
    {
        const RcText retained = RcText::retain(constant);
        const RcText copy = retained;
        QCOMPARE(copy.toString(), QStringLiteral("abc"));
    }
    {
        // An adopted text is released when the scope ends. For a constant that release must
        // neither change the count nor free static storage.
        const RcText adopted = RcText::adopt(constant);
    }
    QCOMPARE(refCount(constant), -1);
}

void TestCountedText::textsOfStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("empty is null") << QString() << 0;
    QTest::newRow("ASCII") << QStringLiteral("C|1") << 3;
    // Five Chinese characters of three bytes each and the one-byte bar make 16, so the length
    // counts bytes and not characters.
    QTest::newRow("Chinese in UTF-8") << QStringLiteral("商品|供应商") << 16;
}

void TestCountedText::textsOfStrings()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    const RcText counted = RcText::fromString(text);
    QCOMPARE(counted.length(), bytes);
    QCOMPARE(counted.get() == nullptr, bytes == 0);
    QCOMPARE(counted.toString(), text);
}

void TestCountedText::theCellIsTheTextsAddress()
{
    RcText cell = RcText::fromString(QStringLiteral("answer"));
    char **address = cell.cell();
    QCOMPARE(*address, cell.get());
    cell = RcText::fromString(QStringLiteral("next"));
    // Assignment replaces the pointer inside the cell while the cell stays where it is, so code
    // that kept the address reads the new text through it.
    QCOMPARE(cell.cell(), address);
    QCOMPARE(QString::fromUtf8(*address, RcTextLength(*address)), QStringLiteral("next"));
}

QTEST_APPLESS_MAIN(TestCountedText)
#include "tst_countedtext.moc"
