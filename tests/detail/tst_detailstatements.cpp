// The detail statements as each engine receives them. The Transact-SQL texts are typed out
// here independently of the builder, character for character.
#include "report/DetailStatements.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TQuery.h"

#include <QTest>

// Compares the SQL text and bound parameters built for goods details and single documents with
// expected values, without opening a database. Shared text fragments are joined into full
// statements, which data functions pair with criteria and parameters as rows. The matching test
// functions create a dialect, call the builder and compare both parts of the result. Further tests
// feed one awkward string through the three dialects and look for traces of it in the text, check
// the syntax of the other two engines, and check how document kinds map to labels and numbers.
Q_DECLARE_METATYPE(AnalysisCriteria)

namespace {

using Params = QList<QPair<QString, QVariant>>;

// The trailing comma lets further columns follow directly. The fragments below copy this one
// during static initialization, so it has to stay defined above them.
const QString Parties = QStringLiteral(
    "b.grpno,(select max(d.describ) from dept d where d.code=b.grpno) as grpname,b.custno,(select max(c.custname) "
    "from customer c where c.custno=b.custno) as custname,");
// Receipts fill the first group of figures, leave the second at zero and repeat their own in the
// third. A line with qty 10 and giftqty 2 gives qty1 12, qty2 0 and qty3 12. The converted zeros
// keep those columns decimal even when no second select follows.
const QString ReceiptHead = QStringLiteral("select 1 as doctype,b.orderno,b.sdate,") + Parties
    + QStringLiteral("(isnull(a.qty,0)+isnull(a.giftqty,0)) as qty1,isnull(a.iamt,0) as iamt1,isnull(a.ramt,0) as "
                     "ramt1,convert(decimal(19,4),0) as qty2,convert(decimal(19,4),0) as iamt2,convert(decimal(19,4),0) "
                     "as ramt2,(isnull(a.qty,0)+isnull(a.giftqty,0)) as qty3,isnull(a.iamt,0) as iamt3,isnull(a.ramt,0) "
                     "as ramt3 from sptoxsitem a,sptoxs b");
// Same columns in the same order as the receipt select, as union all matches them by position. The
// third group is negated, so a return of 5 gives qty1 0, qty2 5 and qty3 -5, and summing qty3 over
// both kinds yields the net quantity. No gift quantity is added here.
const QString ReturnHead = QStringLiteral("select 2 as doctype,b.orderno,b.sdate,") + Parties
    + QStringLiteral("convert(decimal(19,4),0) as qty1,convert(decimal(19,4),0) as iamt1,convert(decimal(19,4),0) as "
                     "ramt1,isnull(a.qty,0) as qty2,isnull(a.iamt,0) as iamt2,isnull(a.ramt,0) as ramt2,0-isnull(a.qty,0) "
                     "as qty3,0-isnull(a.iamt,0) as iamt3,0-isnull(a.ramt,0) as ramt3 from spTuiHuoitem a,spTuiHuo b");
// Both date bounds are included, since between is inclusive. Transact-SQL reads the double-quoted
// 0 as a string only while QUOTED_IDENTIFIER is off; otherwise it would be taken for a column
// name.
const QString Where = QStringLiteral(
    " where a.orderno=b.orderno and b.stat<>\"0\" and (b.sdate between :msdate and :medate)");
const QString Goods = QStringLiteral(" and a.incode=:incode and exists(select 1 from goods g where g.incode=a.incode)");
// Positions are used because the order applies to the whole union, where the aliases a and b are
// out of reach: 3 is sdate, 1 doctype, 2 orderno.
const QString OrderBy = QStringLiteral(" order by 3,1,2");

// Sets just the two kinds and the dates. The other criteria stay at their defaults, for which the
// plain rows expect no condition at all.
AnalysisCriteria march(bool purchases, bool returns)
{
    AnalysisCriteria criteria;
    criteria.purchases = purchases;
    criteria.returns = returns;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0));
    return criteria;
}

// The list is compared in order, so the entries follow the first appearance of their names in the
// statement: the dates from the where clause, then the goods code.
Params dates(const QString &goods)
{
    return {{QStringLiteral("msdate"), QDateTime(QDate(2026, 3, 1), QTime(0, 0))},
            {QStringLiteral("medate"), QDateTime(QDate(2026, 3, 31), QTime(0, 0))},
            {QStringLiteral("incode"), goods}};
}

// Quotes of both kinds, a backslash, a statement end, a comment, the wildcards and a colon
// that would name a parameter.
const QString Hostile = QStringLiteral("x'\"\\; drop table goods; -- %_ :msdate");

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name ending
// in _data, which supplies its rows. Renaming one of a pair without the other breaks that link.
class TestDetailStatements : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void goodsDetailOnTransactSql_data();
    void goodsDetailOnTransactSql();
    void documentOnTransactSql_data();
    void documentOnTransactSql();
    void valuesNeverEnterTheText_data();
    void valuesNeverEnterTheText();
    void otherEnginesSpeakTheirOwnSyntax();
    void kindsOfDocument();
};

void TestDetailStatements::goodsDetailOnTransactSql_data()
{
    QTest::addColumn<AnalysisCriteria>("criteria");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Params>("params");

    QTest::newRow("receipts alone") << march(true, false)
                                    << QStringList{ReceiptHead + Where + Goods, OrderBy} << dates(QStringLiteral("G001"));
    QTest::newRow("returns alone") << march(false, true)
                                   << QStringList{ReturnHead + Where + Goods, OrderBy} << dates(QStringLiteral("G001"));

    AnalysisCriteria both = march(true, true);
    both.departmentCode = QStringLiteral("01");
    both.supplierCode = QStringLiteral("S1");
    const QString documents = QStringLiteral(" and b.grpno like :grpno and b.custno=:custno");
    Params params = dates(QStringLiteral("G001"));
    // Inserted at 2 and 3 because the document conditions stand between the dates and the goods
    // code, giving msdate, medate, grpno, custno, incode. The union repeats these names in its
    // second part, yet each is listed once.
    params.insert(2, {QStringLiteral("grpno"), QStringLiteral("01%")});
    params.insert(3, {QStringLiteral("custno"), QStringLiteral("S1")});
    QTest::newRow("both kinds, department and supplier in each part")
        << both
        << QStringList{ReceiptHead + Where + documents + Goods, QStringLiteral(" union all "),
                       ReturnHead + Where + documents + Goods, OrderBy}
        << params;

    AnalysisCriteria goods = march(true, false);
    goods.goodsCodes = QStringList{QStringLiteral("G001"), QStringLiteral("G002")};
    goods.category = QStringLiteral("01");
    // An assigned but empty fragment still counts as a condition: it is bound as "%%", the two
    // wildcards with nothing between them. A criterion that was never assigned adds no text, as
    // the first rows show.
    goods.nameFragment = QString();
    goods.barcodes = QStringList{QStringLiteral("6901")};
    // Each list starts with a fixed dummy entry, followed by one numbered parameter per value, so
    // two codes become :c0 and :c1. The barcode list is used in both halves of its union, but :b0
    // is bound once.
    const QString conditions = QStringLiteral(
        " and a.incode in (\"aaa\",:c0,:c1) and a.incode in (select incode from goods where stype like :stype) and "
        "a.incode in (select incode from goods where fname like :fname) and a.incode in (select incode from goods "
        "where barcode in (\"aaa\",:b0) union select incode from barincode where barcode in (\"aaa\",:b0))");
    params = dates(QStringLiteral("G001"));
    params << Params{{QStringLiteral("c0"), QStringLiteral("G001")},
                     {QStringLiteral("c1"), QStringLiteral("G002")},
                     {QStringLiteral("stype"), QStringLiteral("01%")},
                     {QStringLiteral("fname"), QStringLiteral("%%")},
                     {QStringLiteral("b0"), QStringLiteral("6901")}};
    QTest::newRow("the result's goods conditions, values bound")
        << goods << QStringList{ReceiptHead + Where + Goods + conditions, OrderBy} << params;

    AnalysisCriteria emptyLists = march(true, false);
    // An assigned empty list differs from an unset one: the condition remains with just the dummy,
    // because SQL Server rejects an empty pair of parentheses after in. No parameters are added
    // beyond the dates and the goods code.
    emptyLists.goodsCodes = QStringList{};
    emptyLists.barcodes = QStringList{};
    QTest::newRow("empty lists keep the dummy alone")
        << emptyLists
        << QStringList{ReceiptHead + Where + Goods
                           + QStringLiteral(" and a.incode in (\"aaa\") and a.incode in (select incode from goods where "
                                            "barcode in (\"aaa\") union select incode from barincode where barcode in "
                                            "(\"aaa\"))"),
                       OrderBy}
        << dates(QStringLiteral("G001"));
}

void TestDetailStatements::goodsDetailOnTransactSql()
{
    QFETCH(AnalysisCriteria, criteria);
    QFETCH(QStringList, lines);
    QFETCH(Params, params);
    const auto dialect = SqlDialect::create(SqlDialect::Kind::TransactSql);
    const DetailStatement statement = buildGoodsDetailStatement(*dialect, criteria, QStringLiteral("G001"));
    // Compared as a list, so the split into entries matters as well as the text: one select and
    // the order, or two selects with the union between them as an entry of its own.
    QCOMPARE(statement.lines, lines);
    QCOMPARE(statement.params, params);
}

void TestDetailStatements::documentOnTransactSql_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("lines");

    // The last comma of the shared columns is cut off because from follows directly. The %1 takes
    // the table name of the document kind.
    const QString header = QStringLiteral("select b.orderno,b.sdate,b.stat,") + Parties.chopped(1)
        + QStringLiteral(" from %1 b where b.orderno=:orderno and b.stat<>\"0\"");
    // The lines table is filtered through exists on its header, so a document whose stat is 0
    // yields no lines, just as the header statement yields no row for it.
    QTest::newRow("receipt") << int(DocumentKind::Receipt) << header.arg(QStringLiteral("sptoxs"))
                             << QStringLiteral("select a.incode,a.barcode,a.fname,a.specs,a.unit,a.qty,a.giftqty,a.iamt,"
                                               "a.ramt from sptoxsitem a where a.orderno=:orderno and exists(select 1 "
                                               "from sptoxs b where b.orderno=a.orderno and b.stat<>\"0\") order by "
                                               "a.incode");
    QTest::newRow("return, no gift quantity")
        << int(DocumentKind::Return) << header.arg(QStringLiteral("spTuiHuo"))
        << QStringLiteral("select a.incode,a.barcode,a.fname,a.specs,a.unit,a.qty,a.iamt,a.ramt from spTuiHuoitem a "
                          "where a.orderno=:orderno and exists(select 1 from spTuiHuo b where b.orderno=a.orderno and "
                          "b.stat<>\"0\") order by a.incode");
}

void TestDetailStatements::documentOnTransactSql()
{
    QFETCH(int, kind);
    QFETCH(QString, header);
    QFETCH(QString, lines);
    const auto dialect = SqlDialect::create(SqlDialect::Kind::TransactSql);
    const Params number{{QStringLiteral("orderno"), QStringLiteral("R1")}};
    const DetailStatement head = buildDocumentHeaderStatement(*dialect, DocumentKind(kind), QStringLiteral("R1"));
    QCOMPARE(head.lines, QStringList{header});
    QCOMPARE(head.params, number);
    const DetailStatement body = buildDocumentLinesStatement(*dialect, DocumentKind(kind), QStringLiteral("R1"));
    QCOMPARE(body.lines, QStringList{lines});
    QCOMPARE(body.params, number);
}

// Whatever the user typed or the database held reaches every engine only as a bound value,
// whole and unchanged, and no parameter name can be smuggled in.
void TestDetailStatements::valuesNeverEnterTheText_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Transact-SQL") << int(SqlDialect::Kind::TransactSql);
    QTest::newRow("SQLite") << int(SqlDialect::Kind::Sqlite);
    QTest::newRow("PostgreSQL") << int(SqlDialect::Kind::PostgreSql);
}

void TestDetailStatements::valuesNeverEnterTheText()
{
    QFETCH(int, kind);
    const auto dialect = SqlDialect::create(SqlDialect::Kind(kind));
    AnalysisCriteria criteria = march(true, true);
    criteria.departmentCode = Hostile;
    criteria.supplierCode = Hostile;
    // The same value twice still gets two parameters, c0 and c1; duplicates are not merged.
    criteria.goodsCodes = QStringList{Hostile, Hostile};
    criteria.category = Hostile;
    criteria.nameFragment = Hostile;
    criteria.barcodes = QStringList{Hostile};

    // Five statements result: the goods detail at index 0, then header and lines for each of the
    // two kinds. The loop below relies on that order.
    QList<DetailStatement> statements{buildGoodsDetailStatement(*dialect, criteria, Hostile)};
    for (const DocumentKind document : {DocumentKind::Receipt, DocumentKind::Return}) {
        statements << buildDocumentHeaderStatement(*dialect, document, Hostile);
        statements << buildDocumentLinesStatement(*dialect, document, Hostile);
    }
    const QStringList expectedNames{QStringLiteral("msdate"), QStringLiteral("medate"), QStringLiteral("grpno"),
                                    QStringLiteral("custno"), QStringLiteral("incode"), QStringLiteral("c0"),
                                    QStringLiteral("c1"),     QStringLiteral("stype"),  QStringLiteral("fname"),
                                    QStringLiteral("b0")};
    for (int i = 0; i < statements.size(); ++i) {
        const DetailStatement &statement = statements.at(i);
        const QString text = statement.lines.join(u'\n');
        QVERIFY2(!text.contains(QStringLiteral("drop table")), qPrintable(text));
        // Quotes are not searched for, because the statements contain their own around literals
        // such as the stat value.
        QVERIFY2(!text.contains(u'\\') && !text.contains(u';') && !text.contains(QStringLiteral("--")), qPrintable(text));
        // The query object extracts the parameter names from the text. A value spliced into a
        // document statement would show up here as an extra msdate, since orderno is the sole name
        // expected there.
        TQuery query;
        query.SQL() << statement.lines;
        QStringList bound;
        for (const auto &[name, value] : statement.params) {
            bound << name;
            // The dates are not strings and are skipped. Containment is tested instead of equality
            // because the like patterns wrap the value in wildcards, for example with a % after
            // the department code.
            if (value.metaType().id() == QMetaType::QString)
                QVERIFY2(value.toString().contains(Hostile), qPrintable(name));
        }
        // Every name the statement holds has its value, and no value goes unused.
        QCOMPARE(query.ParamNames(), bound);
        if (i == 0)
            QCOMPARE(bound, expectedNames);
        else
            QCOMPARE(bound, QStringList{QStringLiteral("orderno")});
    }
}

void TestDetailStatements::otherEnginesSpeakTheirOwnSyntax()
{
    const AnalysisCriteria criteria = [] {
        AnalysisCriteria c = march(true, true);
        c.departmentCode = QStringLiteral("01");
        c.nameFragment = QStringLiteral("果");
        return c;
    }();
    for (const auto kind : {SqlDialect::Kind::Sqlite, SqlDialect::Kind::PostgreSql}) {
        const auto dialect = SqlDialect::create(kind);
        const QString text = buildGoodsDetailStatement(*dialect, criteria, QStringLiteral("G001")).lines.join(u'\n')
            + buildDocumentLinesStatement(*dialect, DocumentKind::Receipt, QStringLiteral("R1")).lines.join(u'\n');
        QVERIFY(!text.contains(QStringLiteral("isnull(")));
        QVERIFY(!text.contains(QStringLiteral("convert(")));
        QVERIFY(!text.contains(u'"'));
        QVERIFY(text.contains(QStringLiteral("b.stat<>'0'")));
        // Two per kind in the goods detail: qty1 and qty3 for receipts, qty2 and qty3 for returns.
        // The document lines select the bare a.qty and add none.
        QCOMPARE(text.count(QStringLiteral("coalesce(a.qty,0)")), 4);
        // In PostgreSQL like is case-sensitive, so ilike is expected. The department and name
        // conditions each occur in both union parts, which makes four.
        if (kind == SqlDialect::Kind::PostgreSql)
            QCOMPARE(text.count(QStringLiteral(" ilike ")), 4);
    }
}

void TestDetailStatements::kindsOfDocument()
{
    QCOMPARE(documentKindText(DocumentKind::Receipt), QStringLiteral("进货"));
    QCOMPARE(documentKindText(DocumentKind::Return), QStringLiteral("退货"));
    // The numbers are those the selects return as doctype, 1 for receipts and 2 for returns. Both
    // int and qlonglong variants must be accepted, while an unknown number or an invalid variant
    // gives no kind.
    QCOMPARE(documentKindOf(QVariant(1)), std::optional(DocumentKind::Receipt));
    QCOMPARE(documentKindOf(QVariant(qlonglong(2))), std::optional(DocumentKind::Return));
    QCOMPARE(documentKindOf(QVariant(3)), std::nullopt);
    QCOMPARE(documentKindOf(QVariant()), std::nullopt);
}

// Starts the tests with a core application, so no display is needed. The moc output has to be
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestDetailStatements)
#include "tst_detailstatements.moc"
