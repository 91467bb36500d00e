// The statements of the analysis as each engine receives them. The reference server's texts
// are held against the fragments character for character, blanks included.
#include "report/AnalysisStatements.h"
#include "db/SqlDialect.h"
#include "db/StatementParams.h"
#include "db/TQuery.h"
#include "report/ComparisonStatements.h"
#include "report/DetailStatements.h"
#include "report/GroupedStatements.h"

#include <QRegularExpression>
#include <QTest>

// Checks the SQL that the builders make from an AnalysisCriteria: its exact text for the reference
// server, and for the other engines which values are bound and which are written in. Most tests
// start from march(), add filters, call buildAnalysisStatements with a fixed view name and examine
// the three parts of the answer: the view statement, the lines of the result statement and its
// parameters. Where no view is created, its body becomes the first of those lines, so the tests
// for SQLite and PostgreSQL look there. The last tests cover the names given to views and the
// codes taken from quoted list entries.
Q_DECLARE_METATYPE(AnalysisCriteria)

namespace {

// The fragments as the reference statements have them, typed out independently of the builder.
const QString P = QStringLiteral(
    "select b.orderno,b.sdate,a.incode,a.barcode,a.fname,a.specs,a.unit,  (isnull(a.qty,0)+isnull(a.giftqty,0)) as qty1,"
    "isnull(a.iamt,0) as iamt1,isnull(a.ramt,0) as ramt1,  convert(decimal(19,4),0) as qty2,convert(decimal(19,4),0) as "
    "iamt2,convert(decimal(19,4),0) as ramt2  from sptoxsitem a,sptoxs b  where a.orderno=b.orderno and b.stat<>\"0\" and "
    "(b.sdate between '20260301 00:00:00' and '20260331 00:00:00') ");
// The thirteen columns stand in the same order as in P, because union all matches columns by
// position. Returns fill qty2, iamt2 and ramt2 and put zero in the first three amounts; P does the
// reverse. The doubled blanks where the pieces join are part of the expected text, so tidying them
// makes the comparison fail.
const QString R = QStringLiteral(
    "select b.orderno,b.sdate,a.incode,a.barcode,a.fname,a.specs,a.unit, "
    " convert(decimal(19,4),0) as qty1,convert(decimal(19,4),0) as iamt1,convert(decimal(19,4),0) as ramt1, "
    " isnull(a.qty,0) as qty2,isnull(a.iamt,0) as iamt2,isnull(a.ramt,0) as ramt2 "
    " from spTuiHuoitem a,spTuiHuo b "
    " where a.orderno=b.orderno and b.stat<>\"0\" and (b.sdate between '20260301 00:00:00' and '20260331 00:00:00') ");
// Each document line has amounts on one side only, so the differences give the net. 10 received
// and 3 returned arrive as rows (10, 0) and (0, 3): qty1 is 10, qty2 is 3 and qty3 is 7. Names
// come from goods, not from the document lines, and the inner join drops codes that goods does not
// have. The view name is written out here, so the tests must build with that same name.
const QString Head = QStringLiteral(
    "select a.incode,b.barcode,b.fname,b.specs,b.unit,sum(a.qty1) as qty1,sum(a.iamt1) as iamt1,sum(a.ramt1) as ramt1,  "
    "sum(a.qty2) as qty2,sum(a.iamt2) as iamt2,sum(a.ramt2) as ramt2,  sum(a.qty1-a.qty2) as qty3,sum(a.iamt1-a.iamt2) as "
    "iamt3,sum(a.ramt1-a.ramt2) as ramt3  from TempView143005_1 a, goods b where a.incode=b.incode ");
// Has to name every column that Head selects without sum. It is a line of its own because the
// per-goods conditions go between Head, which ends in its where clause, and this one.
const QString GroupBy = QStringLiteral(" group by a.incode,b.barcode,b.fname,b.specs,b.unit  ");
const QString OrderBy = QStringLiteral(" order by a.incode ");

// Both days are set at midnight, which gives the bounds '20260301 00:00:00' and '20260331
// 00:00:00' in P and R. Filters left untouched here add no condition to the statements, so each
// test sets just those it is about.
AnalysisCriteria march(bool purchases, bool returns)
{
    AnalysisCriteria criteria;
    criteria.purchases = purchases;
    criteria.returns = returns;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0));
    return criteria;
}

using Params = QList<QPair<QString, QVariant>>;

} // namespace

// Qt Test pairs slots by name: a slot runs once for each row that its _data slot adds, so the two
// names must stay in step. A slot without a _data partner runs once and, where it covers several
// engines, loops over them itself.
class TestAnalysisStatements : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void referenceServerTexts_data();
    void referenceServerTexts();
    void otherEnginesKeepValuesOutOfText_data();
    void otherEnginesKeepValuesOutOfText();
    void constantsHoldNoParameters();
    void severalBoundWhereTheStatementTakesThem_data();
    void severalBoundWhereTheStatementTakesThem();
    void parametersStayBelowTheReferenceLimit();
    void viewNamesNeverRepeat();
    void ourViewNamesKnown_data();
    void ourViewNamesKnown();
    void longListsWrittenAsConstants();
    void codeOfListEntry_data();
    void codeOfListEntry();
};

void TestAnalysisStatements::referenceServerTexts_data()
{
    QTest::addColumn<AnalysisCriteria>("criteria");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<Params>("params");

    const QString create = QStringLiteral(" Create View TempView143005_1 As ");
    QTest::newRow("receipts, no filter") << march(true, false) << create + P
                                         << QStringList{Head, GroupBy, OrderBy} << Params{};
    QTest::newRow("returns alone, no union") << march(false, true) << create + R
                                             << QStringList{Head, GroupBy, OrderBy} << Params{};

    // The conditions are repeated in both parts of the union, since each part selects from its own
    // tables. A department matches by prefix, so 01 also takes 0102, while a supplier must be
    // equal. In a double-quoted constant only the double quote is doubled: S'1"x becomes "S'1""x".
    AnalysisCriteria both = march(true, true);
    both.departmentCodes = QStringList{QStringLiteral("01")};
    both.supplierCodes = QStringList{QStringLiteral("S'1\"x")};
    const QString conditions = QStringLiteral(" and b.grpno like \"01%\"  and b.custno=\"S'1\"\"x\" ");
    QTest::newRow("both kinds, department and supplier in each part")
        << both << create + P + conditions + QStringLiteral(" union all ") + R + conditions
        << QStringList{Head, GroupBy, OrderBy} << Params{};

    // The view takes no parameters: several departments and suppliers are constants there.
    AnalysisCriteria several = march(true, true);
    // The likes are joined by or inside brackets, because and binds more tightly and would
    // otherwise tie the date range to the first department alone. The underscore of 0_2 is a
    // wildcard in like and is written [_], so the pattern matches that character only.
    several.departmentCodes = QStringList{QStringLiteral("01"), QStringLiteral("0_2")};
    several.supplierCodes = QStringList{QStringLiteral("S1"), QStringLiteral("S'2\"")};
    const QString severalConditions =
        QStringLiteral(" and (b.grpno like \"01%\" or b.grpno like \"0[_]2%\")  and b.custno in (\"S1\",\"S'2\"\"\") ");
    QTest::newRow("several departments and suppliers in each part")
        << several << create + P + severalConditions + QStringLiteral(" union all ") + R + severalConditions
        << QStringList{Head, GroupBy, OrderBy} << Params{};

    // Placeholders are numbered in the order in which the conditions appear. The barcode list
    // stands in two subqueries and takes a new name in each, so the single code 690 is bound as
    // both c4 and c5. The category is a prefix (01%), and the name fragment is put between two
    // percent signs, so an empty one gives %%, which accepts every name that is not null.
    AnalysisCriteria goods = march(true, false);
    goods.goodsCodes = QStringList{QStringLiteral("A1"), QStringLiteral("B\"2")};
    goods.category = QStringLiteral("01");
    goods.nameFragment = QString();
    goods.barcodes = QStringList{QStringLiteral("690")};
    QTest::newRow("per-goods conditions in their order, values bound")
        << goods << create + P
        << QStringList{Head, QStringLiteral(" and a.incode in (\"aaa\",:c0,:c1) "),
                       QStringLiteral(" and a.incode in (select incode from goods where stype like :c2) "),
                       QStringLiteral(" and b.fname like :c3 "),
                       QStringLiteral(" and a.incode in (select incode from goods where barcode in (\"aaa\",:c4) union "
                                      "select incode from barincode where barcode in (\"aaa\",:c5)) "),
                       GroupBy, OrderBy}
        << Params{{QStringLiteral("c0"), QStringLiteral("A1")}, {QStringLiteral("c1"), QStringLiteral("B\"2")},
                  {QStringLiteral("c2"), QStringLiteral("01%")},  {QStringLiteral("c3"), QStringLiteral("%%")},
                  {QStringLiteral("c4"), QStringLiteral("690")},  {QStringLiteral("c5"), QStringLiteral("690")}};

    // Each special character gets its own brackets: in 0_%[1 the underscore becomes [_], the
    // percent sign [%] and the bracket [[]. Only the percent sign added at the end still works as
    // a wildcard.
    AnalysisCriteria wildcards = march(true, false);
    wildcards.departmentCodes = QStringList{QStringLiteral("0_%[1")};
    QTest::newRow("wildcards of a department code stand for themselves")
        << wildcards << create + P + QStringLiteral(" and b.grpno like \"0[_][%][[]1%\" ")
        << QStringList{Head, GroupBy, OrderBy} << Params{};

    // A list that is set but empty is not the same as one never set: the condition stays and lets
    // through no code but the dummy, whereas the first row, without a list, has no such condition.
    // The dummy also keeps the brackets from being empty, which would not be valid SQL.
    AnalysisCriteria emptyList = march(true, false);
    emptyList.goodsCodes = QStringList{};
    QTest::newRow("empty code list keeps the dummy alone")
        << emptyList << create + P
        << QStringList{Head, QStringLiteral(" and a.incode in (\"aaa\") "), GroupBy, OrderBy} << Params{};
}

// Runs each row through both places for the view body, with the same expected texts. Parameters
// are compared as an ordered list, so their numbering and sequence count as well as their values.
void TestAnalysisStatements::referenceServerTexts()
{
    QFETCH(AnalysisCriteria, criteria);
    QFETCH(QString, view);
    QFETCH(QStringList, result);
    QFETCH(Params, params);

    const auto dialect = SqlDialect::create(SqlDialect::Kind::TransactSql);
    const AnalysisStatements statements =
        buildAnalysisStatements(*dialect, criteria, QStringLiteral("TempView143005_1"));
    QCOMPARE(statements.viewStatement, view);
    QCOMPARE(statements.resultLines, result);
    QCOMPARE(statements.resultParams, params);

    // Where nothing may be created, the same body, verbatim, leads the same result statement.
    const AnalysisStatements inline_ = buildAnalysisStatements(*dialect, criteria, QStringLiteral("TempView143005_1"),
                                                               AnalysisShape::EngineDefault, ViewPlace::ResultStatement);
    // The prefix is checked before it is cut off by length; otherwise mid() could remove part of
    // the body unnoticed.
    const QString created = QStringLiteral(" Create View TempView143005_1 As ");
    QVERIFY(view.startsWith(created));
    QCOMPARE(inline_.viewStatement, QString());
    QCOMPARE(inline_.resultLines,
             QStringList{QStringLiteral("with TempView143005_1 as (") + view.mid(created.size()) + u')'} + result);
    // The parameters are the same in both places because on this engine the body holds constants
    // only, so moving it to the front does not shift the numbering.
    QCOMPARE(inline_.resultParams, params);
    // The drop is guarded by a look in sysobjects, so it does nothing when the view is already
    // gone.
    QCOMPARE(dropViewStatement(*dialect, QStringLiteral("TempView143005_1")),
             QStringLiteral("if exists(select name from sysobjects where type=\"V\" and name=\"TempView143005_1\") "
                            "drop view TempView143005_1 "));
}

// Whatever the user typed reaches the result statement only as a bound value, and the
// view body only inside one escaped constant.
void TestAnalysisStatements::otherEnginesKeepValuesOutOfText_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("SQLite") << int(SqlDialect::Kind::Sqlite);
    QTest::newRow("PostgreSQL") << int(SqlDialect::Kind::PostgreSql);
}

void TestAnalysisStatements::otherEnginesKeepValuesOutOfText()
{
    QFETCH(int, kind);
    const auto dialect = SqlDialect::create(SqlDialect::Kind(kind));
    // The quote and bracket would end a string and a list, and the two dashes would comment out
    // the remainder. Written in without doubling the quote, this value would become a statement of
    // its own.
    const QString hostile = QStringLiteral("x'); drop table goods; --");
    // Both shapes must give the same counts, so a change to either way of summing is held to the
    // same rule.
    for (const AnalysisShape shape : {AnalysisShape::EngineDefault, AnalysisShape::Reference}) {
        AnalysisCriteria criteria = march(true, true);
        criteria.departmentCodes = QStringList{hostile};
        criteria.supplierCodes = QStringList{hostile};
        criteria.goodsCodes = QStringList{hostile};
        criteria.category = hostile;
        criteria.nameFragment = hostile;
        criteria.barcodes = QStringList{hostile};
        const AnalysisStatements statements =
            buildAnalysisStatements(*dialect, criteria, QStringLiteral("TempView143005_1"), shape);
        // No view: its body leads the result statement as a common table expression.
        QCOMPARE(statements.viewStatement, QString());
        const QString body = statements.resultLines.first();
        QVERIFY(body.startsWith(QStringLiteral("with TempView143005_1 as (select ")));
        QVERIFY(!statements.resultLines.mid(1).join(u'\n').contains(QStringLiteral("drop table")));
        // One for the goods code, one for the category, one for the name and two for the barcode,
        // which appears in two subqueries. The single department and supplier are constants and
        // add none.
        QCOMPARE(statements.resultParams.size(), 5);
        // Each part carries the department and the supplier once, quotes doubled.
        QCOMPARE(body.count(QStringLiteral("'x''); drop table goods; --")), 4);
        // The same count as the line before, so no occurrence stands outside an escaped constant.
        // The four are two filters in each of two parts. The text searched for leaves out the
        // closing quote, because the department has a percent sign before it.
        QCOMPARE(body.count(QStringLiteral("drop table")), 4);
    }
}

// Several departments and suppliers are values bound in each part of the lines (one
// department or supplier keeps its constant); a list too long to bind is written out.
void TestAnalysisStatements::severalBoundWhereTheStatementTakesThem_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("shape");
    // Two engines by two shapes give four rows. The reference server is not among them: its
    // default puts the body into a view, which takes no parameters.
    for (const auto &[kind, name] : {std::pair{SqlDialect::Kind::Sqlite, "SQLite"},
                                     std::pair{SqlDialect::Kind::PostgreSql, "PostgreSQL"}}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 per goods").arg(QLatin1String(name))))
            << int(kind) << int(AnalysisShape::EngineDefault);
        QTest::newRow(qPrintable(QStringLiteral("%1 per line").arg(QLatin1String(name))))
            << int(kind) << int(AnalysisShape::Reference);
    }
}

void TestAnalysisStatements::severalBoundWhereTheStatementTakesThem()
{
    QFETCH(int, kind);
    QFETCH(int, shape);
    const auto dialect = SqlDialect::create(SqlDialect::Kind(kind));
    AnalysisCriteria criteria = march(true, true);
    criteria.departmentCodes = QStringList{QStringLiteral("0_1"), QStringLiteral("02")};
    criteria.supplierCodes = QStringList{QStringLiteral("S'1"), QStringLiteral("S2")};
    AnalysisStatements statements =
        buildAnalysisStatements(*dialect, criteria, QStringLiteral("TempView143005_1"), AnalysisShape(shape));
    const QString body = statements.resultLines.first();
    // These two search for the constants that would appear if the values were written in: the
    // supplier with its quote doubled, and the department right after an opening quote.
    QVERIFY(!body.contains(QStringLiteral("S''1")));
    QVERIFY(!body.contains(QStringLiteral("'02")));
    // One supplier list per part. Likewise two departments need a single or, so that text also
    // appears once per part.
    QCOMPARE(body.count(QStringLiteral("b.custno in (:")), 2);
    QCOMPARE(body.count(QStringLiteral(" or b.grpno ")), 2);
    // Each part binds its departments and then its suppliers under names of its own, so the second
    // part starts at c4 and repeats the values of c0 to c3. Here the underscore is escaped with a
    // backslash, not with brackets as on the reference server.
    const Params expected{{QStringLiteral("c0"), QStringLiteral("0\\_1%")}, {QStringLiteral("c1"), QStringLiteral("02%")},
                          {QStringLiteral("c2"), QStringLiteral("S'1")},     {QStringLiteral("c3"), QStringLiteral("S2")},
                          {QStringLiteral("c4"), QStringLiteral("0\\_1%")}, {QStringLiteral("c5"), QStringLiteral("02%")},
                          {QStringLiteral("c6"), QStringLiteral("S'1")},     {QStringLiteral("c7"), QStringLiteral("S2")}};
    QCOMPARE(statements.resultParams, expected);

    // 600 codes are too many to bind, while the 500 in longListsWrittenAsConstants still are. The
    // last code, S599, must be there once in each part, which shows that the list was not cut
    // short.
    QStringList many;
    for (int i = 0; i < 600; ++i)
        many << QStringLiteral("S%1").arg(i);
    criteria.supplierCodes = many;
    statements = buildAnalysisStatements(*dialect, criteria, QStringLiteral("TempView143005_1"), AnalysisShape(shape));
    QCOMPARE(statements.resultLines.first().count(QStringLiteral("'S599'")), 2);
    // Two departments in each of two parts, hence four. Each list is judged by itself: the long
    // one turns into constants without taking the short one along.
    QCOMPARE(statements.resultParams.size(), 8 - 4); // the departments alone
}

// However long the lists, an engine that binds by position gets fewer parameters than the
// reference server takes (2,100), each appearance counted.
void TestAnalysisStatements::parametersStayBelowTheReferenceLimit()
{
    // Bound everywhere, these lists would need 500 for the goods, 2 × 500 for the barcodes and 2 ×
    // (100 + 500) for departments and suppliers in two parts, 2,700 in all. To stay under the
    // limit, a builder therefore has to write part of them as constants.
    QStringList codes;
    for (int i = 0; i < 500; ++i)
        codes << QStringLiteral("C%1").arg(i);
    for (const auto kind : {SqlDialect::Kind::TransactSql, SqlDialect::Kind::Sqlite, SqlDialect::Kind::PostgreSql}) {
        const auto dialect = SqlDialect::create(kind);
        AnalysisCriteria criteria = march(true, true);
        criteria.departmentCodes = codes.mid(0, 100);
        criteria.supplierCodes = codes;
        criteria.goodsCodes = codes;
        criteria.barcodes = codes;
        const QList<QStringList> statements{
            buildAnalysisStatements(*dialect, criteria, QStringLiteral("TempView143005_1")).resultLines,
            buildGroupedStatement(*dialect, criteria, Grouping{GroupKind::Supplier, 1}).lines,
            buildComparisonStatement(*dialect, criteria, QDate(2025, 3, 1), QDate(2025, 3, 31), Grouping{}).lines,
            buildGoodsDetailStatement(*dialect, criteria, QStringLiteral("G001")).lines};
        for (const QStringList &lines : statements) {
            // Counts placeholders in the text after conversion to positions, not the entries of
            // the parameter list, because a name used twice takes two places.
            const qsizetype placeholders = toPositional(lines.join(u'\n')).names.size();
            QVERIFY2(placeholders <= 2100, qPrintable(QString::number(placeholders)));
            // The lower bound keeps the test meaningful: a builder that wrote every list as
            // constants would pass the upper bound with no placeholder at all.
            QVERIFY(placeholders >= 1000);
        }
    }
}

// A colon inside a written constant is text: the view's body must reach the engine with no
// parameter to bind, whatever the department or supplier holds.
void TestAnalysisStatements::constantsHoldNoParameters()
{
    for (const auto kind : {SqlDialect::Kind::TransactSql, SqlDialect::Kind::Sqlite, SqlDialect::Kind::PostgreSql}) {
        const auto dialect = SqlDialect::create(kind);
        AnalysisCriteria criteria = march(true, true);
        // A colon followed by letters is how a placeholder looks, so :msdate would be taken for
        // one if the scan lost track of the constant. Both kinds of quote are in the values, in
        // opposite order, to try the scan against either way of quoting.
        criteria.departmentCodes = QStringList{QStringLiteral("0:msdate'\"")};
        criteria.supplierCodes = QStringList{QStringLiteral(":medate\"'")};
        const AnalysisStatements statements =
            buildAnalysisStatements(*dialect, criteria, QStringLiteral("TempView143005_1"));
        TQuery view;
        // This matters for the reference server, which gets a view. On the other engines the view
        // statement is empty, and the check on the result lines below covers the body.
        view.SQL() << statements.viewStatement;
        QCOMPARE(view.ParamNames(), QStringList{});
        TQuery result;
        result.SQL() << statements.resultLines;
        QCOMPARE(result.ParamNames(), QStringList{});
    }
}

// Beyond a few hundred codes a list goes into the statement as escaped constants, so that
// no engine's limit on parameters (2,100 on the reference server) is ever reached.
void TestAnalysisStatements::longListsWrittenAsConstants()
{
    QStringList codes;
    for (int i = 0; i < 5000; ++i)
        codes << QStringLiteral("C%1").arg(i);
    codes << QStringLiteral("Q'\"x");
    for (const auto kind : {SqlDialect::Kind::TransactSql, SqlDialect::Kind::Sqlite, SqlDialect::Kind::PostgreSql}) {
        const auto dialect = SqlDialect::create(kind);
        AnalysisCriteria criteria = march(true, false);
        criteria.goodsCodes = codes;
        criteria.barcodes = codes;
        const AnalysisStatements statements =
            buildAnalysisStatements(*dialect, criteria, QStringLiteral("TempView143005_1"));
        QCOMPARE(statements.resultParams.size(), 0);
        const QString text = statements.resultLines.join(u'\n');
        // Three places: the goods list once and the barcode list in its two subqueries.
        // stringConstant supplies the quotes as well, so only the whole code counts as a match.
        QCOMPARE(text.count(dialect->stringConstant(QStringLiteral("C4999"))), 3);
        QCOMPARE(text.count(dialect->stringConstant(QStringLiteral("Q'\"x"))), 3);
        // Parsed again because the colon and quote rules of TQuery must agree with the escaping: a
        // quote misread inside Q'"x could make later text look like a parameter.
        TQuery query;
        query.SQL() << statements.resultLines;
        QCOMPARE(query.ParamNames(), QStringList{});
    }
    // A short list is still bound.
    const auto dialect = SqlDialect::create(SqlDialect::Kind::TransactSql);
    AnalysisCriteria criteria = march(true, false);
    // The goods list appears once, so 500 codes make exactly 500 parameters. Only the count is
    // checked, so the view name may be anything.
    criteria.goodsCodes = codes.mid(0, 500);
    QCOMPARE(buildAnalysisStatements(*dialect, criteria, QStringLiteral("v")).resultParams.size(), 500);
}

void TestAnalysisStatements::viewNamesNeverRepeat()
{
    // 14:30:05 gives the digits 143005, which the pattern expects right after the prefix.
    const QTime time(14, 30, 5);
    const QString first = newAnalysisViewName(time);
    const QString second = newAnalysisViewName(time);
    // The name goes into statements as it is: "TempView" and digits, nothing else.
    const QRegularExpression form(QStringLiteral("^TempView143005[0-9]{26}$"));
    QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(form.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
    // Position 14 follows the 8 letters of the prefix and the 6 digits of the time. The process id
    // fills ten places with leading zeros, which keeps the length of the name fixed.
    QCOMPARE(first.mid(14, 10), QStringLiteral("%1").arg(QCoreApplication::applicationPid(), 10, 10, QLatin1Char('0')));
    // The first 30 characters are the same for both calls, so only the ten-digit counter behind
    // them tells the names apart. Ten digits can exceed an int, hence toLongLong.
    QCOMPARE(second.left(30), first.left(30));
    QCOMPARE(second.mid(30).toLongLong(), first.mid(30).toLongLong() + 1);
    QVERIFY(isAnalysisViewName(first));
}

void TestAnalysisStatements::ourViewNamesKnown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ours");
    // 22 digits: six for the time, ten for the process id and six more. With the ten of the
    // counter a full name has 32 digits, and the rows below vary that length, the letter case, the
    // prefix and the last character.
    const QString digits = QStringLiteral("1430050000012345123456");
    QTest::newRow("ours") << QStringLiteral("TempView") + digits + QStringLiteral("0000000001") << true;
    QTest::newRow("ours, as the test server spells it") << QStringLiteral("tempview") + digits + QStringLiteral("0000000042")
                                                        << true;
    QTest::newRow("the first plug-in's: the time alone") << QStringLiteral("TempView143005") << false;
    QTest::newRow("an earlier version's: a counter of its own width") << QStringLiteral("TempView") + digits + u'7'
                                                                      << false;
    QTest::newRow("one digit too many") << QStringLiteral("TempView") + digits + QStringLiteral("00000000011") << false;
    QTest::newRow("another name") << QStringLiteral("TempView") + digits + QStringLiteral("000000000x") << false;
    QTest::newRow("another prefix") << QStringLiteral("XTempView") + digits + QStringLiteral("0000000001") << false;
}

// Only names of this naming are ever swept: views of other programs and of earlier versions,
// which claimed nothing, are left alone.
void TestAnalysisStatements::ourViewNamesKnown()
{
    QFETCH(QString, name);
    QFETCH(bool, ours);
    QCOMPARE(isAnalysisViewName(name), ours);
}

void TestAnalysisStatements::codeOfListEntry_data()
{
    // The outer quotes come off and a quote inside stays, so "a"b" gives a"b. An entry too short
    // to hold a pair of quotes gives an empty code.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("code");
    QTest::newRow("quoted") << QStringLiteral("\"6901\"") << QStringLiteral("6901");
    QTest::newRow("inner quote kept") << QStringLiteral("\"a\"b\"") << QStringLiteral("a\"b");
    QTest::newRow("empty quotes") << QStringLiteral("\"\"") << QString();
    QTest::newRow("one character") << QStringLiteral("x") << QString();
    QTest::newRow("Chinese") << QStringLiteral("\"食品\"") << QStringLiteral("食品");
}

void TestAnalysisStatements::codeOfListEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, code);
    // The leading :: is needed: inside the class the plain name means this test slot, which hides
    // the function under test.
    QCOMPARE(::codeOfListEntry(entry), code);
}

QTEST_GUILESS_MAIN(TestAnalysisStatements)
#include "tst_analysisstatements.moc"
