/*
 * Checks how SitemapIndex reads the HTML of a help index and looks keywords up in it. Both tests
 * parse the same text, so the positions 0 to 3 that find expects are those of the entries
 * readsEntries goes through. A lookup gives such a position, or -1 when nothing fits.
 */
#include "hhctrl/SitemapIndex.h"

#include <QTest>

namespace {

// An index as help compilers write it, with a nested entry and the variations of markup
// that hand-written sitemaps show.
const char *const Sitemap =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n"
    "<HTML><BODY>\n"
    "<UL>\n"
    "  <LI> <OBJECT type=\"text/sitemap\">\n"
    "    <param name=\"Name\" value=\"商品实收货查询\">\n"
    "    <param name=\"Local\" value=\"jhthsp.htm\">\n"
    "  </OBJECT>\n"
    "  <UL>\n"
    "    <LI><object type=\"text/sitemap\"><param name=\"Name\" value=\"查询条件\"><param name=\"Local\" value=\"filters.htm#dates\"></object>\n"
    "  </UL>\n"
    "  <LI><OBJECT type=\"text/sitemap\"><PARAM value=\"Print &amp; Preview\" name=\"Name\"><PARAM name=\"Local\" value='print.htm'>\n"
    "      <param name=\"Name\" value=\"打印的主题标题\"><param name=\"Local\" value=\"print2.htm\"></OBJECT>\n"
    "  <LI><OBJECT type=\"text/site properties\"><param name=\"Name\" value=\"不是条目\"></OBJECT>\n"
    "  <LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"  Column Setup  \"><param name=\"Local\" value=\"setup.htm\"></OBJECT>\n"
    "</UL>\n"
    "</BODY></HTML>";

} // namespace

class TestSitemapIndex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsEntries();
    void find_data();
    void find();
};

void TestSitemapIndex::readsEntries()
{
    const SitemapIndex index = SitemapIndex::parse(QString::fromUtf8(Sitemap));
    const auto &entries = index.entries();
    // The text has five OBJECT blocks. The one of type "text/site properties" is no entry, which
    // leaves four.
    QCOMPARE(int(entries.size()), 4);
    QCOMPARE(entries[0].keyword, QStringLiteral("商品实收货查询"));
    QCOMPARE(entries[0].level, 0);
    QCOMPARE(entries[1].keyword, QStringLiteral("查询条件"));
    // The nested list raises the level to 1, and the entry after its end is back at 0.
    QCOMPARE(entries[1].level, 1);
    QCOMPARE(entries[1].topics, QStringList{QStringLiteral("filters.htm#dates")});
    // Attribute order, quoting and entities vary; a later Name titles a topic, not the entry.
    QCOMPARE(entries[2].keyword, QStringLiteral("Print & Preview"));
    QCOMPARE(entries[2].level, 0);
    QCOMPARE(entries[2].topics, (QStringList{QStringLiteral("print.htm"), QStringLiteral("print2.htm")}));
    // The blanks around the name in the markup are removed.
    QCOMPARE(entries[3].keyword, QStringLiteral("Column Setup"));
}

// found is what find must return, nearest what nearest must return for the same text.
void TestSitemapIndex::find_data()
{
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("nearest");
    QTest::newRow("exact") << QStringLiteral("商品实收货查询") << 0 << 0;
    QTest::newRow("sub-keyword") << QStringLiteral("查询条件") << 1 << 1;
    QTest::newRow("case does not matter") << QStringLiteral("column setup") << 3 << 3;
    QTest::newRow("blanks around") << QStringLiteral("  Column Setup ") << 3 << 3;
    // 商品 only begins the keyword of entry 0. find wants the whole keyword and gives -1, while
    // nearest accepts the beginning and gives 0.
    QTest::newRow("a prefix is no entry") << QStringLiteral("商品") << -1 << 0;
    // The request's order decides, not the index's: "nothing" has no entry, "Print & Preview" is
    // entry 2 and wins over 查询条件, which is entry 1. For the same text nearest gives -1.
    QTest::newRow("several, the first with an entry wins")
        << QStringLiteral("nothing;Print & Preview;查询条件") << 2 << -1;
    QTest::newRow("unknown") << QStringLiteral("未知") << -1 << -1;
    // An empty text begins every keyword, yet it must not lead to entry 0.
    QTest::newRow("empty") << QString() << -1 << -1;
}

void TestSitemapIndex::find()
{
    QFETCH(QString, keywords);
    QFETCH(int, found);
    QFETCH(int, nearest);
    const SitemapIndex index = SitemapIndex::parse(QString::fromUtf8(Sitemap));
    QCOMPARE(index.find(keywords), found);
    QCOMPARE(index.nearest(keywords), nearest);
}

// Parsing and lookup work on strings alone, so no application object is created.
QTEST_APPLESS_MAIN(TestSitemapIndex)
#include "tst_sitemapindex.moc"
