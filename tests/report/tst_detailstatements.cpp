// The detail statements as each engine receives them. The Transact-SQL texts are typed out
// here independently of the builder, character for character.
#include "report/DetailStatements.h"
#include "db/SqlDialect.h"
#include "db/TQuery.h"

#include <QTest>

// Lets the criteria be stored in a QVariant for the data table. Params needs no such line, since
// Qt registers lists and pairs of known types itself.
Q_DECLARE_METATYPE(AnalysisCriteria)

namespace {

using Params = QList<QPair<QString, QVariant>>;

// The names come from subselects with max, not from joins: a department or customer that is
// missing gives a null name, and one held twice still gives one line. The net figures are worked
// out here, over the finished lines, so both kinds share the formula; a return of 2 gives 0 - 2 =
// -2.
const QString Head = QStringLiteral(
    "select a.doctype,a.orderno,a.sdate,a.grpno,(select max(d.describ) from dept d where d.code=a.grpno) as grpname,"
    "a.custno,(select max(c.custname) from customer c where c.custno=a.custno) as custname,a.qty1,a.iamt1,a.ramt1,"
    "a.qty2,a.iamt2,a.ramt2,convert(decimal(19,4),a.qty1-a.qty2) as qty3,convert(decimal(19,4),a.iamt1-a.iamt2) as "
    "iamt3,convert(decimal(19,4),a.ramt1-a.ramt2) as ramt3");
// The document lines as the analysis's view has them, with the kind and the goods, every
// computed figure typed as the host's columns are.
const QString Receipts = QStringLiteral(
    "select 1 as doctype,b.orderno,b.sdate,b.grpno,b.custno,a.incode,a.barcode,a.fname,a.specs,a.unit, "
    "convert(decimal(19,4),(isnull(a.qty,0)+isnull(a.giftqty,0))) as qty1,convert(decimal(19,4),isnull(a.iamt,0)) as "
    "iamt1,convert(decimal(19,4),isnull(a.ramt,0)) as ramt1, "
    "convert(decimal(19,4),0) as qty2,convert(decimal(19,4),0) as iamt2,convert(decimal(19,4),0) as ramt2 from "
    "sptoxsitem a,sptoxs b where a.orderno=b.orderno and b.stat<>\"0\" and (b.sdate between '20260301 00:00:00' and "
    "'20260331 00:00:00') %1 and a.incode=:incode ");
// The columns have to match those of Receipts one by one, since union all pairs them by position
// and takes the names from the first part. The zeros stand where the other kind has its figures.
// There is no gift quantity to add. %1 takes the department and supplier conditions, or nothing.
const QString Returns = QStringLiteral(
    "select 2 as doctype,b.orderno,b.sdate,b.grpno,b.custno,a.incode,a.barcode,a.fname,a.specs,a.unit, "
    "convert(decimal(19,4),0) as qty1,convert(decimal(19,4),0) as iamt1,convert(decimal(19,4),0) as ramt1, "
    "convert(decimal(19,4),isnull(a.qty,0)) as qty2,convert(decimal(19,4),isnull(a.iamt,0)) as iamt2,"
    "convert(decimal(19,4),isnull(a.ramt,0)) as ramt2 from spTuiHuoitem a,spTuiHuo b "
    "where a.orderno=b.orderno and b.stat<>\"0\" and (b.sdate between '20260301 00:00:00' and '20260331 00:00:00') "
    "%1 and a.incode=:incode ");
// The letters change their meaning here: inside the brackets a is the document line and b its
// header, outside a is the collected lines and b the goods. The join drops lines whose goods has
// no master row. The text is put together with + and not with arg, so that a % within the
// conditions can't be taken for a place marker.
QString from(const QString &lines)
{
    return QStringLiteral(" from (") + lines + QStringLiteral(") a, goods b where a.incode=b.incode and a.incode=:incode ");
}
// On the same date a receipt (1) comes before a return (2), and the number settles the rest.
const QString OrderBy = QStringLiteral(" order by a.sdate,a.doctype,a.orderno");

// The two midnights must appear in the statements as '20260301 00:00:00' and '20260331 00:00:00'.
// Everything else is left unset, so a test sees only the conditions it adds itself.
AnalysisCriteria march(bool purchases, bool returns)
{
    AnalysisCriteria criteria;
    criteria.purchases = purchases;
    criteria.returns = returns;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0));
    return criteria;
}

// The text with every string constant taken out, quotes doubled inside it as the engines
// read them.
QString withoutConstants(const QString &text)
{
    QString code;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\'' && c != u'"') {
            code += c;
            continue;
        }
        // Only the quote that opened the constant can end it, so the ' in "S'1" is plain content.
        // On leaving, i stands on the closing quote and the outer loop steps past it.
        for (++i; i < text.size(); ++i) {
            if (text.at(i) != c)
                continue;
            // Two quotes in a row are one quote of the content: skip the second and stay inside
            // the constant.
            if (i + 1 < text.size() && text.at(i + 1) == c)
                ++i;
            else
                break;
        }
        code += QStringLiteral("''");
    }
    return code;
}

// The goods code comes first in every list of parameters; further values are appended in the order
// in which the text names them.
Params goods(const QString &code) { return {{QStringLiteral("incode"), code}}; }

// Quotes of both kinds, a backslash, a statement end, a comment, the wildcards and a colon
// that would name a parameter.
const QString Hostile = QStringLiteral("x'\"\\; drop table goods; -- %_ :msdate");

} // namespace

// No test here reads from a database. The builders' results are compared as text and parameters,
// and TQuery serves only to tell which parameter names it finds in a text.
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

// The expected lines are compared entry by entry, so where the builder begins a new line matters
// as much as the wording. The order is the head, the source, one entry for each goods condition,
// then the sorting.
void TestDetailStatements::goodsDetailOnTransactSql_data()
{
    QTest::addColumn<AnalysisCriteria>("criteria");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Params>("params");

    const QString G001 = QStringLiteral("G001");
    QTest::newRow("receipts alone") << march(true, false)
                                    << QStringList{Head, from(Receipts.arg(QString())), OrderBy} << goods(G001);
    QTest::newRow("returns alone") << march(false, true)
                                   << QStringList{Head, from(Returns.arg(QString())), OrderBy} << goods(G001);

    // The department matches as a literal prefix, as in the view.
    AnalysisCriteria both = march(true, true);
    // The underscore is a wildcard in LIKE, so it must come out as [_]; without the brackets the
    // code would also match 001 or 0x1.
    both.departmentCodes = QStringList{QStringLiteral("0_1")};
    // A constant in double quotes has only its double quotes doubled; the single quote stays as it
    // is.
    both.supplierCodes = QStringList{QStringLiteral("S'1\"x")};
    // Each condition brings its own space at both ends, hence the two spaces in the middle. Both
    // values are constants within the text, so the only parameter of this case is the goods.
    const QString documents = QStringLiteral(" and b.grpno like \"0[_]1%\"  and b.custno=\"S'1\"\"x\" ");
    // The conditions stand in each part of the union, where the document header is at hand. It has
    // to be union all: a plain union would merge lines that are equal in every column, and the
    // sums would fall short.
    QTest::newRow("both kinds, department and supplier in each part")
        << both
        << QStringList{Head, from(Receipts.arg(documents) + QStringLiteral(" union all ") + Returns.arg(documents)),
                       OrderBy}
        << goods(G001);

    AnalysisCriteria conditions = march(true, false);
    // Each value gets a parameter of its own, c1 onwards, numbered by its place in the text. The
    // "aaa" ahead of them keeps the list valid when there are no codes at all.
    conditions.goodsCodes = QStringList{QStringLiteral("G001"), QStringLiteral("G002")};
    conditions.category = QStringLiteral("01");
    // An empty fragment that has been set still makes a condition, and its value is the two
    // wildcards with nothing between them: "%%".
    conditions.nameFragment = QString();
    // The one barcode becomes two parameters, c5 and c6, because it is looked up in goods and
    // again in barincode.
    conditions.barcodes = QStringList{QStringLiteral("6901")};
    Params params = goods(G001);
    params << Params{{QStringLiteral("c1"), QStringLiteral("G001")}, {QStringLiteral("c2"), QStringLiteral("G002")},
                     {QStringLiteral("c3"), QStringLiteral("01%")},  {QStringLiteral("c4"), QStringLiteral("%%")},
                     {QStringLiteral("c5"), QStringLiteral("6901")}, {QStringLiteral("c6"), QStringLiteral("6901")}};
    QTest::newRow("the result's goods conditions, values bound")
        << conditions
        << QStringList{Head,
                       from(Receipts.arg(QString())),
                       QStringLiteral(" and a.incode in (\"aaa\",:c1,:c2) "),
                       QStringLiteral(" and a.incode in (select incode from goods where stype like :c3) "),
                       QStringLiteral(" and b.fname like :c4 "),
                       QStringLiteral(" and a.incode in (select incode from goods where barcode in (\"aaa\",:c5) union "
                                      "select incode from barincode where barcode in (\"aaa\",:c6)) "),
                       OrderBy}
        << params;

    AnalysisCriteria emptyList = march(true, false);
    // An empty list is not an unset one. Unset, as in the first case, adds no condition; empty
    // asks for none of the codes and leaves only the dummy in the list.
    emptyList.goodsCodes = QStringList{};
    QTest::newRow("an empty code list keeps the dummy alone")
        << emptyList
        << QStringList{Head, from(Receipts.arg(QString())), QStringLiteral(" and a.incode in (\"aaa\") "), OrderBy}
        << goods(G001);
}

void TestDetailStatements::goodsDetailOnTransactSql()
{
    QFETCH(AnalysisCriteria, criteria);
    QFETCH(QStringList, lines);
    QFETCH(Params, params);
    const auto dialect = SqlDialect::create(SqlDialect::Kind::TransactSql);
    // The goods code must be the one that goods(G001) puts into the expected parameters.
    const DetailStatement statement = buildGoodsDetailStatement(*dialect, criteria, QStringLiteral("G001"));
    QCOMPARE(statement.lines, lines);
    QCOMPARE(statement.params, params);
}

// Header and lines are separate statements, and each leaves out void documents by itself. The
// lines do it through exists, as the status is held in the header table only.
void TestDetailStatements::documentOnTransactSql_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("lines");

    // The same text serves both kinds; %1 is the header table. The double quotes around 0 make a
    // string in Transact-SQL only while QUOTED_IDENTIFIER is off.
    const QString header = QStringLiteral(
        "select b.orderno,b.sdate,b.stat,b.grpno,(select max(d.describ) from dept d where d.code=b.grpno) as grpname,"
        "b.custno,(select max(c.custname) from customer c where c.custno=b.custno) as custname from %1 b where "
        "b.orderno=:orderno and b.stat<>\"0\"");
    QTest::newRow("receipt") << int(DocumentKind::Receipt) << header.arg(QStringLiteral("sptoxs"))
                             << QStringLiteral("select a.incode,a.barcode,a.fname,a.specs,a.unit,a.qty,a.giftqty,a.iamt,"
                                               "a.ramt from sptoxsitem a where a.orderno=:orderno and exists(select 1 "
                                               "from sptoxs b where b.orderno=a.orderno and b.stat<>\"0\") order by "
                                               "a.incode");
    // The list of columns has no a.giftqty here; the document window's fields for a return have
    // none either.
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
    // The number is the only parameter of both statements and is bound under the same name in
    // each.
    const Params number{{QStringLiteral("orderno"), QStringLiteral("R1")}};
    const DetailStatement head = buildDocumentHeaderStatement(*dialect, DocumentKind(kind), QStringLiteral("R1"));
    QCOMPARE(head.lines, QStringList{header});
    QCOMPARE(head.params, number);
    const DetailStatement body = buildDocumentLinesStatement(*dialect, DocumentKind(kind), QStringLiteral("R1"));
    QCOMPARE(body.lines, QStringList{lines});
    QCOMPARE(body.params, number);
}

// Whatever the user typed or the database held reaches every engine as a bound value, whole
// and unchanged, or inside one escaped constant: with the constants taken out, no trace of
// it is left in the text, and no parameter name can be smuggled in.
void TestDetailStatements::valuesNeverEnterTheText_data()
{
    // The kind of dialect travels as int and is cast back in the test.
    QTest::addColumn<int>("kind");
    QTest::newRow("Transact-SQL") << int(SqlDialect::Kind::TransactSql);
    QTest::newRow("SQLite") << int(SqlDialect::Kind::Sqlite);
    QTest::newRow("PostgreSQL") << int(SqlDialect::Kind::PostgreSql);
}

void TestDetailStatements::valuesNeverEnterTheText()
{
    QFETCH(int, kind);
    const auto dialect = SqlDialect::create(SqlDialect::Kind(kind));
    // Both kinds are switched on so that the department and supplier conditions are written twice,
    // once for each part.
    AnalysisCriteria criteria = march(true, true);
    criteria.departmentCodes = QStringList{Hostile};
    criteria.supplierCodes = QStringList{Hostile};
    // The same code twice on purpose: the two must stay two parameters and not be merged into one.
    criteria.goodsCodes = QStringList{Hostile, Hostile};
    criteria.category = Hostile;
    criteria.nameFragment = Hostile;
    criteria.barcodes = QStringList{Hostile};

    // The goods detail has to stay first in the list, since the checks below know it by the index
    // 0.
    QList<DetailStatement> statements{buildGoodsDetailStatement(*dialect, criteria, Hostile)};
    for (const DocumentKind document : {DocumentKind::Receipt, DocumentKind::Return}) {
        statements << buildDocumentHeaderStatement(*dialect, document, Hostile);
        statements << buildDocumentLinesStatement(*dialect, document, Hostile);
    }
    for (int i = 0; i < statements.size(); ++i) {
        const DetailStatement &statement = statements.at(i);
        const QString text = statement.lines.join(u'\n');
        const QString code = withoutConstants(text);
        // These are pieces of Hostile, and the percent sign is also what the patterns add. All of
        // them may stand in constants or bound values but not in the code between them. The colon
        // is dealt with further down, through the parameter names.
        for (const QString &trace : {QStringLiteral("drop"), QStringLiteral(";"), QStringLiteral("--"),
                                    QStringLiteral("\\"), QStringLiteral("%")})
            QVERIFY2(!code.contains(trace), qPrintable(code));
        TQuery query;
        // The query reads the statement for itself. If it took the :msdate inside Hostile for a
        // parameter, its names would no longer equal the bound ones.
        query.SQL() << statement.lines;
        QStringList bound;
        for (const auto &[name, value] : statement.params) {
            bound << name;
            // Tested with contains and not for equality, as the category has a wildcard after it
            // and the name one on either side.
            QVERIFY2(value.toString().contains(Hostile), qPrintable(name));
        }
        // Every name the statement holds has its value, and no value goes unused.
        QCOMPARE(query.ParamNames(), bound);
        if (i == 0) {
            // The sum is 1 + 2 + 1 + 1 + 2. The goods parameter stands three times in the text, in
            // each part and once outside, but counts as one name.
            QCOMPARE(bound.size(), 7); // the goods, two codes, category, name, the barcode twice
            // The department and the supplier once in each part, as one constant each.
            QCOMPARE(text.count(dialect->prefixCondition(QStringLiteral("b.grpno"), Hostile)), 2);
            QCOMPARE(text.count(QStringLiteral("b.custno=") + dialect->stringConstant(Hostile)), 2);
        } else {
            QCOMPARE(bound, QStringList{QStringLiteral("orderno")});
        }
    }
}

void TestDetailStatements::otherEnginesSpeakTheirOwnSyntax()
{
    // Built in a lambda called on the spot, so that the criteria can be const for both engines.
    const AnalysisCriteria criteria = [] {
        AnalysisCriteria c = march(true, true);
        c.departmentCodes = QStringList{QStringLiteral("01")};
        c.nameFragment = QStringLiteral("果");
        return c;
    }();
    for (const auto kind : {SqlDialect::Kind::Sqlite, SqlDialect::Kind::PostgreSql}) {
        const auto dialect = SqlDialect::create(kind);
        // Two statements are searched as one text, so the counts below are totals over both.
        const QString text = buildGoodsDetailStatement(*dialect, criteria, QStringLiteral("G001")).lines.join(u'\n')
            + buildDocumentLinesStatement(*dialect, DocumentKind::Receipt, QStringLiteral("R1")).lines.join(u'\n');
        QVERIFY(!text.contains(QStringLiteral("isnull(")));
        QVERIFY(!text.contains(QStringLiteral("convert(")));
        // In standard SQL double quotes enclose names and not strings, so every constant has to be
        // in single quotes, as in the status condition below.
        QVERIFY(!text.contains(u'"'));
        QVERIFY(text.contains(QStringLiteral("b.stat<>'0'")));
        // Once in the receipts, where the gifts are added to it, and once in the returns. The
        // document's lines show the quantity as it is held and add no third.
        QCOMPARE(text.count(QStringLiteral("coalesce(a.qty,0)")), 2);
        // The department prefix in each of the two parts and the name once: 2 + 1. PostgreSQL's
        // plain like distinguishes upper and lower case, ilike doesn't.
        if (kind == SqlDialect::Kind::PostgreSql)
            QCOMPARE(text.count(QStringLiteral(" ilike ")), 3);
    }
}

void TestDetailStatements::kindsOfDocument()
{
    QCOMPARE(documentKindText(DocumentKind::Receipt), QStringLiteral("进货"));
    QCOMPARE(documentKindText(DocumentKind::Return), QStringLiteral("退货"));
    // 1 and 2 are the doctype values that the statements select. They are tried as int and as
    // qlonglong, because the integer type of a value read from a database depends on the driver.
    QCOMPARE(documentKindOf(QVariant(1)), std::optional(DocumentKind::Receipt));
    QCOMPARE(documentKindOf(QVariant(qlonglong(2))), std::optional(DocumentKind::Return));
    // An unknown number and a null give no kind at all, so a caller has to deal with the empty
    // optional and never gets a receipt by default.
    QCOMPARE(documentKindOf(QVariant(3)), std::nullopt);
    QCOMPARE(documentKindOf(QVariant()), std::nullopt);
}

// These tests need no GUI, so the main is built without one. The .moc file follows because the
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDetailStatements)
#include "tst_detailstatements.moc"
