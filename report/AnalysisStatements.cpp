#include "report/AnalysisStatements.h"

#include "db/SqlDialect.h"
#include "report/ResultColumns.h"
#include "report/StatementParts.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>

namespace {

// The reference server's statements, kept character for character (double-quoted constants
// are strings there: the connection turns the quoted-identifier setting off).
const QString FragmentP = QStringLiteral(
    "select b.orderno,b.sdate,a.incode,a.barcode,a.fname,a.specs,a.unit,  (isnull(a.qty,0)+isnull(a.giftqty,0)) as "
    "qty1,isnull(a.iamt,0) as iamt1,isnull(a.ramt,0) as ramt1,  convert(decimal(19,4),0) as "
    "qty2,convert(decimal(19,4),0) as iamt2,convert(decimal(19,4),0) as ramt2  from sptoxsitem a,sptoxs b  where "
    "a.orderno=b.orderno and b.stat<>\"0\" and (b.sdate between :msdate and :medate) ");
const QString FragmentR1 = QStringLiteral("select b.orderno,b.sdate,a.incode,a.barcode,a.fname,a.specs,a.unit, ");
const QString FragmentR2 = QStringLiteral(
    " convert(decimal(19,4),0) as qty1,convert(decimal(19,4),0) as iamt1,convert(decimal(19,4),0) as ramt1, ");
const QString FragmentR3 = QStringLiteral(" isnull(a.qty,0) as qty2,isnull(a.iamt,0) as iamt2,isnull(a.ramt,0) as ramt2 ");
const QString FragmentR4 = QStringLiteral(" from spTuiHuoitem a,spTuiHuo b ");
const QString FragmentR5 = QStringLiteral(
    " where a.orderno=b.orderno and b.stat<>\"0\" and (b.sdate between :msdate and :medate) ");
const QString FragmentH1 = QStringLiteral(
    "select a.incode,b.barcode,b.fname,b.specs,b.unit,sum(a.qty1) as qty1,sum(a.iamt1) as iamt1,sum(a.ramt1) as "
    "ramt1,  sum(a.qty2) as qty2,sum(a.iamt2) as iamt2,sum(a.ramt2) as ramt2,  sum(a.qty1-a.qty2) as "
    "qty3,sum(a.iamt1-a.iamt2) as iamt3,sum(a.ramt1-a.ramt2) as ramt3  from ");
const QString FragmentH2 = QStringLiteral(" a, goods b where a.incode=b.incode ");
const QString GroupByGoods = QStringLiteral(" group by a.incode,b.barcode,b.fname,b.specs,b.unit  ");
const QString OrderByCode = QStringLiteral(" order by a.incode ");

// The reference server runs its own texts verbatim; the other engines the same meaning in
// their own syntax.
bool isReferenceServer(const SqlDialect &dialect) { return dialect.kind() == SqlDialect::Kind::TransactSql; }

// The two date bounds are written into the view as constants: no engine takes parameters
// in a view definition.
QString withDates(QString text, const SqlDialect &dialect, const AnalysisCriteria &criteria)
{
    text.replace(QStringLiteral(":msdate"), dialect.dateTimeConstant(criteria.firstDay));
    text.replace(QStringLiteral(":medate"), dialect.dateTimeConstant(criteria.lastDay));
    return text;
}

// The view body as the reference server has it, verbatim.
QString referenceServerBody(const SqlDialect &dialect, const AnalysisCriteria &criteria)
{
    const QString conditions = documentConditions(dialect, criteria);
    QString body;
    if (criteria.purchases)
        body = withDates(FragmentP, dialect, criteria) + conditions;
    if (criteria.returns) {
        if (!body.isEmpty())
            body += QStringLiteral(" union all ");
        body += FragmentR1 + FragmentR2 + FragmentR3 + FragmentR4 + withDates(FragmentR5, dialect, criteria)
            + conditions;
    }
    return body;
}

// One row per goods code: each part is summed per goods before the union, and the union is
// summed again, so the result statement joins goods once per goods instead of once per line
// and groups by the code alone. Same rows and sums as the line view grouped in the result.
// A part alone needs no second summing: its net columns are its own sums, or their negation.
QString perGoodsViewBody(const SqlDialect &dialect, const AnalysisCriteria &criteria, BoundValues &params)
{
    const QString zero = dialect.decimalZero();
    const QString zero0 = QStringLiteral("0");
    const auto where = [&] { return documentsWhere(dialect, criteria, &params); };
    // A null adds nothing to a sum; only a goods whose every value is null needs the zero.
    auto total = [&](const char *column) {
        return dialect.isNull(dialect.decimalSum(QStringLiteral("a.") + QLatin1String(column)), zero0);
    };
    const QString receivedQty = dialect.decimalSum(dialect.isNull(QStringLiteral("a.qty"), zero0) + u'+'
                                                   + dialect.isNull(QStringLiteral("a.giftqty"), zero0));
    const bool alone = !(criteria.purchases && criteria.returns);

    QString purchases;
    if (criteria.purchases) {
        purchases = QStringLiteral("select a.incode,") + receivedQty + QStringLiteral(" as qty1,") + total("iamt")
            + QStringLiteral(" as iamt1,") + total("ramt") + QStringLiteral(" as ramt1,") + zero
            + QStringLiteral(" as qty2,") + zero + QStringLiteral(" as iamt2,") + zero + QStringLiteral(" as ramt2");
        if (alone)
            purchases += u',' + receivedQty + QStringLiteral(" as qty3,") + total("iamt") + QStringLiteral(" as iamt3,")
                + total("ramt") + QStringLiteral(" as ramt3");
        purchases += QStringLiteral(" from sptoxsitem a,sptoxs b") + where() + QStringLiteral("group by a.incode");
    }
    QString returns;
    if (criteria.returns) {
        returns = QStringLiteral("select a.incode,") + zero + QStringLiteral(" as qty1,") + zero
            + QStringLiteral(" as iamt1,") + zero + QStringLiteral(" as ramt1,") + total("qty")
            + QStringLiteral(" as qty2,") + total("iamt") + QStringLiteral(" as iamt2,") + total("ramt")
            + QStringLiteral(" as ramt2");
        if (alone)
            returns += QStringLiteral(",0-") + total("qty") + QStringLiteral(" as qty3,0-") + total("iamt")
                + QStringLiteral(" as iamt3,0-") + total("ramt") + QStringLiteral(" as ramt3");
        returns += QStringLiteral(" from spTuiHuoitem a,spTuiHuo b") + where() + QStringLiteral("group by a.incode");
    }
    if (alone)
        return purchases + returns;

    auto sum = [&](const QString &expression) { return dialect.decimalSum(expression); };
    return QStringLiteral("select u.incode,") + sum(QStringLiteral("u.qty1")) + QStringLiteral(" as qty1,")
        + sum(QStringLiteral("u.iamt1")) + QStringLiteral(" as iamt1,") + sum(QStringLiteral("u.ramt1"))
        + QStringLiteral(" as ramt1,") + sum(QStringLiteral("u.qty2")) + QStringLiteral(" as qty2,")
        + sum(QStringLiteral("u.iamt2")) + QStringLiteral(" as iamt2,") + sum(QStringLiteral("u.ramt2"))
        + QStringLiteral(" as ramt2,") + sum(QStringLiteral("u.qty1-u.qty2")) + QStringLiteral(" as qty3,")
        + sum(QStringLiteral("u.iamt1-u.iamt2")) + QStringLiteral(" as iamt3,")
        + sum(QStringLiteral("u.ramt1-u.ramt2")) + QStringLiteral(" as ramt3 from (") + purchases
        + QStringLiteral(" union all ") + returns + QStringLiteral(") u group by u.incode");
}

QString lineResultHead(const SqlDialect &dialect, const QString &viewName)
{
    if (isReferenceServer(dialect))
        return FragmentH1 + viewName + FragmentH2;
    auto sum = [&](const QString &expression) { return dialect.decimalSum(expression); };
    return QStringLiteral("select a.incode,b.barcode,b.fname,b.specs,b.unit,") + sum(QStringLiteral("a.qty1"))
        + QStringLiteral(" as qty1,") + sum(QStringLiteral("a.iamt1")) + QStringLiteral(" as iamt1,")
        + sum(QStringLiteral("a.ramt1")) + QStringLiteral(" as ramt1,") + sum(QStringLiteral("a.qty2"))
        + QStringLiteral(" as qty2,") + sum(QStringLiteral("a.iamt2")) + QStringLiteral(" as iamt2,")
        + sum(QStringLiteral("a.ramt2")) + QStringLiteral(" as ramt2,") + sum(QStringLiteral("a.qty1-a.qty2"))
        + QStringLiteral(" as qty3,") + sum(QStringLiteral("a.iamt1-a.iamt2")) + QStringLiteral(" as iamt3,")
        + sum(QStringLiteral("a.ramt1-a.ramt2")) + QStringLiteral(" as ramt3 from ") + viewName + FragmentH2;
}

QString perGoodsResultHead(const QString &viewName)
{
    // The view already holds each measure summed; the goods table adds the texts.
    QString head = QStringLiteral("select a.incode,b.barcode,b.fname,b.specs,b.unit");
    for (const QString &measure : analysisMeasureFields())
        head += QStringLiteral(",a.") + measure;
    return head + QStringLiteral(" from ") + viewName + FragmentH2;
}

} // namespace

AnalysisStatements buildAnalysisStatements(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                           const QString &viewName, AnalysisShape shape, ViewPlace place)
{
    Q_ASSERT(criteria.purchases || criteria.returns);
    const bool perGoods = shape == AnalysisShape::EngineDefault && dialect.analysisSumsPerGoods();

    AnalysisStatements statements;
    BoundValues params(statements.resultParams);
    // The reference server's view takes no parameters; the other engines' body is part of
    // the result statement, which does.
    const QString body = isReferenceServer(dialect) ? referenceServerBody(dialect, criteria)
        : perGoods                                  ? perGoodsViewBody(dialect, criteria, params)
                                                    : documentLinesBody(dialect, criteria, &params);
    QStringList &lines = statements.resultLines;
    // The reference server's texts create a view; the others read the same body as a
    // common table expression of the one result statement, which changes nothing in the
    // database and so runs on a read-only replica and under a role that may only read. So
    // does the reference server's verbatim body where the database may not be changed.
    if (isReferenceServer(dialect) && place == ViewPlace::Database)
        statements.viewStatement = dialect.createView(viewName, body);
    else
        lines << QStringLiteral("with ") + viewName + QStringLiteral(" as (") + body + u')';
    lines << (perGoods ? perGoodsResultHead(viewName) : lineResultHead(dialect, viewName));
    lines << goodsConditions(dialect, criteria, params);
    if (!perGoods)
        lines << GroupByGoods;
    lines << OrderByCode;
    return statements;
}

QString dropViewStatement(const SqlDialect &dialect, const QString &viewName)
{
    return dialect.dropViewIfExists(viewName);
}

QString newAnalysisViewName(const QTime &time)
{
    // Temporary views on SQLite and PostgreSQL are private to their connection, but on the
    // reference server the view is visible to every workstation: the process id keeps the
    // windows of one machine apart, a token drawn once per process other machines, and the
    // counter the queries of one process. The name is written into statements as it is, so
    // it holds digits only; the fixed widths of the process id and the token keep two
    // processes from ever spelling the same name.
    static const quint32 processToken = QRandomGenerator::system()->bounded(1000000u);
    static std::atomic<quint64> counter{0};
    return QLatin1String(AnalysisViewPrefix) + time.toString(QStringLiteral("hhmmss"))
        + QStringLiteral("%1").arg(QCoreApplication::applicationPid(), 10, 10, QLatin1Char('0'))
        + QStringLiteral("%1").arg(processToken, 6, 10, QLatin1Char('0'))
        + QStringLiteral("%1").arg(++counter % 10000000000ull, 10, 10, QLatin1Char('0'));
}

bool isAnalysisViewName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^") + QLatin1String(AnalysisViewPrefix)
                                                + QStringLiteral("[0-9]{32}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

QString codeOfListEntry(const QString &entry)
{
    return entry.size() < 2 ? QString() : entry.mid(1, entry.size() - 2);
}
