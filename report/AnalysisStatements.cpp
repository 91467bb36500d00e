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
    const bool alone = !(criteria.purchases && criteria.returns);
    // A null adds nothing to a sum; only a goods whose every value is null needs the zero.
    const auto total = [&](const LineValue &value) {
        const QString sum = dialect.decimalSum(value.expression);
        return value.mayBeNull ? dialect.isNull(sum, QStringLiteral("0")) : sum;
    };
    const auto part = [&](DocumentKind kind) {
        QStringList sides = receivedAndReturned(dialect, kind, total);
        const MeasureSide own = measureSideOf(kind);
        if (alone)
            sides << measureColumns(MeasureSide::Net, [&](const DocumentMeasure &measure) {
                const QString sum = total(lineValueOf(dialect, measure.lineColumns(own)));
                return own == MeasureSide::Received ? sum : QStringLiteral("0-") + sum;
            });
        return QStringLiteral("select a.incode,") + sides.join(u',') + QStringLiteral(" from ") + linesWithHeaders(kind)
            + documentsWhere(dialect, criteria, &params) + QStringLiteral("group by a.incode");
    };
    if (alone)
        return part(criteria.purchases ? DocumentKind::Receipt : DocumentKind::Return);
    // The parts bind their values in the order they stand in.
    const QString receipts = part(DocumentKind::Receipt);
    const QString returns = part(DocumentKind::Return);
    return QStringLiteral("select u.incode,") + summedMeasures(dialect, QStringLiteral("u."), true)
        + QStringLiteral(" from (") + receipts + QStringLiteral(" union all ") + returns
        + QStringLiteral(") u group by u.incode");
}

QString lineResultHead(const SqlDialect &dialect, const QString &viewName)
{
    if (isReferenceServer(dialect))
        return FragmentH1 + viewName + FragmentH2;
    return QStringLiteral("select a.incode,b.barcode,b.fname,b.specs,b.unit,")
        + summedMeasures(dialect, QStringLiteral("a."), true) + QStringLiteral(" from ") + viewName + FragmentH2;
}

QString perGoodsResultHead(const QString &viewName)
{
    // The view already holds each measure summed; the goods table adds the texts.
    return QStringLiteral("select a.incode,b.barcode,b.fname,b.specs,b.unit,") + plainMeasures(QStringLiteral("a."))
        + QStringLiteral(" from ") + viewName + FragmentH2;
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
