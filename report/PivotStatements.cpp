/*
 * Reads and writes the words that choose a cross table's rows and columns, and builds the one
 * statement that computes it. rowKey and columnKey turn the shape into two Keys, each holding the
 * SQL expression a line is summed under, the way that raw value is filed, and the table that names
 * the result. buildPivotStatement strings them into a chain of common table expressions: lines,
 * sums per raw key pair, raw keys filed under their codes, sums per pair of codes, and names
 * joined last. Bound values are collected into the statement while its text is written, so the two
 * belong together.
 */
#include "report/PivotStatements.h"

#include "db/SqlDialect.h"
#include "report/GroupKeys.h"
#include "report/ResultColumns.h"
#include "report/StatementParts.h"

namespace {

// The value is an int, not an enum, so that parseWord and wordOf serve both the row and the column
// table.
struct Word {
    const char *text;
    int value;
};

const Word RowWords[] = {{"goods", int(PivotRows::Goods)},
                         {"category", int(PivotRows::Category)},
                         {"supplier", int(PivotRows::Supplier)},
                         {"dept", int(PivotRows::Department)}};
const Word ColumnWords[] = {{"day", int(PivotColumns::Day)},         {"week", int(PivotColumns::Week)},
                            {"month", int(PivotColumns::Month)},     {"quarter", int(PivotColumns::Quarter)},
                            {"year", int(PivotColumns::Year)},       {"supplier", int(PivotColumns::Supplier)},
                            {"dept", int(PivotColumns::Department)}, {"category", int(PivotColumns::Category)},
                            {"kind", int(PivotColumns::Kind)}};

// "word" or "word:LEVEL" where the word takes a level; the value and level, or nullopt.
template <size_t N>
std::optional<QPair<int, int>> parseWord(const QString &text, const Word (&words)[N], std::initializer_list<int> levelled)
{
    // Spaces and case don't matter around either part: " Dept : 2 " reads as word "dept", level 2.
    const QString trimmed = text.trimmed();
    const qsizetype colon = trimmed.indexOf(u':');
    const QString word = (colon < 0 ? trimmed : trimmed.left(colon)).trimmed().toLower();
    for (const Word &w : words) {
        if (word != QLatin1String(w.text))
            continue;
        // A word without a colon means level 1, so "dept" and "dept:1" are the same choice.
        int level = 1;
        if (colon >= 0) {
            // A colon after a word that takes no level is refused, not ignored: "day:2" is no
            // valid text.
            if (std::find(levelled.begin(), levelled.end(), w.value) == levelled.end())
                return std::nullopt;
            bool ok = false;
            // toInt fails on an empty text, so "dept:" is refused as well.
            level = trimmed.mid(colon + 1).trimmed().toInt(&ok);
            if (!ok || level < 1 || level > 99)
                return std::nullopt;
        }
        return QPair<int, int>{w.value, level};
    }
    return std::nullopt;
}

// The reverse of parseWord's lookup, over the same table; a value without an entry gives an empty
// text.
template <size_t N>
QString wordOf(const Word (&words)[N], int value)
{
    for (const Word &w : words)
        if (w.value == value)
            return QLatin1String(w.text);
    return QString();
}

// How many characters of a category code make up the level, with levels outside the list held to
// its ends: for lengths 2, 4, 6, level 2 gives 4 and level 9 gives 6. The list must not be empty,
// or the clamp's upper bound would lie below its lower one.
int categoryLength(const QList<int> &lengths, int level)
{
    Q_ASSERT(!lengths.isEmpty());
    return lengths.at(std::clamp<qsizetype>(level, 1, lengths.size()) - 1);
}

// A key of the lines a (as documentLinesBody gives them, with doctype, custno and grpno)
// joined to goods b: the raw value a line is summed under, what it is filed under, and the
// table that names it (none: the key names itself).
struct Key {
    QString raw;
    Grouping grouping; // filing as the grouped result files its raw keys; None: the raw key itself
    QString namesTable, codeColumn, nameColumn;
};

// For a category, level is a length in characters, as categoryLength gives it; for a department it
// is the level of the shape.
Key groupKey(GroupKind kind, int level)
{
    Key key;
    key.grouping = {kind, level};
    key.raw = groupRawKey(key.grouping);
    const GroupNames names = groupNamesOf(key.grouping);
    key.namesTable = QLatin1String(names.table);
    key.codeColumn = QLatin1String(names.code);
    key.nameColumn = QLatin1String(names.name);
    return key;
}

Key rowKey(const PivotShape &shape, const QList<int> &lengths)
{
    switch (shape.rows) {
    case PivotRows::Goods:
        break;
    case PivotRows::Category:
        return groupKey(GroupKind::Category, categoryLength(lengths, shape.rowLevel));
    case PivotRows::Supplier:
        return groupKey(GroupKind::Supplier, 1);
    case PivotRows::Department:
        return groupKey(GroupKind::Department, shape.rowLevel);
    }
    // Goods are keyed by their own code, so the grouping stays None and filing leaves the key as
    // it is. A row key needs a table of names, because buildPivotStatement joins one for the rows
    // without testing for it.
    return {QStringLiteral("a.incode"), {}, QStringLiteral("goods"), QStringLiteral("incode"), QStringLiteral("fname")};
}

Key columnKey(const SqlDialect &dialect, const PivotShape &shape, const QList<int> &lengths)
{
    // A period has no table of names: its key is also its name.
    const auto period = [&](SqlDialect::Period p) { return Key{dialect.periodKey(QStringLiteral("a.sdate"), p), {}, {}, {}, {}}; };
    switch (shape.columns) {
    case PivotColumns::Day:
        return period(SqlDialect::Period::Day);
    case PivotColumns::Week:
        return period(SqlDialect::Period::Week);
    case PivotColumns::Month:
        return period(SqlDialect::Period::Month);
    case PivotColumns::Quarter:
        return period(SqlDialect::Period::Quarter);
    case PivotColumns::Year:
        return period(SqlDialect::Period::Year);
    case PivotColumns::Supplier:
        return groupKey(GroupKind::Supplier, 1);
    case PivotColumns::Department:
        return groupKey(GroupKind::Department, shape.columnLevel);
    case PivotColumns::Category:
        return groupKey(GroupKind::Category, categoryLength(lengths, shape.columnLevel));
    case PivotColumns::Kind:
        break;
    }
    // pivotTableOf titles the columns by these two constants and pivotCellCriteria turns them back
    // into a kind, so all three places must change together.
    return {QStringLiteral("case when a.doctype=1 then ") + dialect.stringConstant(QStringLiteral("1"))
                + QStringLiteral(" else ") + dialect.stringConstant(QStringLiteral("2")) + QStringLiteral(" end"),
            {}, {}, {}, {}};
}

// The measure of one line: a column of the lines, the net of received less returned, or
// the margin of the net (retail less purchase value).
QString lineMeasure(const QString &measure)
{
    // Retail 100 received and 20 returned, purchase value 70 and 14: (100 - 20) - (70 - 14) = 24.
    if (measure == u"cha")
        return QStringLiteral("(a.ramt1-a.ramt2)-(a.iamt1-a.iamt2)");
    // A net measure is written out as the difference of its two sides, in brackets so that it
    // stays one term wherever it is put.
    for (const DocumentMeasure &net : documentMeasures())
        if (measure == net.field(MeasureSide::Net))
            return u'(' + netOf(QStringLiteral("a."), net) + u')';
    return QStringLiteral("a.") + measure;
}

// The SQL expression for the code a raw key is filed under, with raw naming the column that holds
// the key. Without a grouping the key is its own code, a null replaced by the empty constant.
QString filing(const SqlDialect &dialect, const Key &key, const QString &raw)
{
    if (key.grouping.kind == GroupKind::None)
        return dialect.isNull(raw, dialect.stringConstant(QString()));
    return groupOfRawKey(dialect, key.grouping, raw);
}

} // namespace

// Also the list buildPivotStatement checks a measure against before writing it into the SQL, so a
// field added here must be one lineMeasure can express.
QStringList pivotMeasureFields() { return analysisMeasureFields() << QStringLiteral("cha"); }

// Leaves shape untouched when the text is refused. On success the level is set too, so "goods"
// after "dept:3" puts it back to 1.
bool parsePivotRows(const QString &text, PivotShape &shape)
{
    // These are the words that may carry a level; pivotRowsText has to write a level for the same
    // ones, or its text would not read back.
    const auto parsed = parseWord(text, RowWords, {int(PivotRows::Category), int(PivotRows::Department)});
    if (!parsed)
        return false;
    shape.rows = PivotRows(parsed->first);
    shape.rowLevel = parsed->second;
    return true;
}

bool parsePivotColumns(const QString &text, PivotShape &shape)
{
    const auto parsed = parseWord(text, ColumnWords, {int(PivotColumns::Category), int(PivotColumns::Department)});
    if (!parsed)
        return false;
    shape.columns = PivotColumns(parsed->first);
    shape.columnLevel = parsed->second;
    return true;
}

// Writes what parsePivotRows reads, always with the level where there is one: "dept" comes back as
// "dept:1".
QString pivotRowsText(const PivotShape &shape)
{
    const QString word = wordOf(RowWords, int(shape.rows));
    const bool levelled = shape.rows == PivotRows::Category || shape.rows == PivotRows::Department;
    return levelled ? word + u':' + QString::number(shape.rowLevel) : word;
}

QString pivotColumnsText(const PivotShape &shape)
{
    const QString word = wordOf(ColumnWords, int(shape.columns));
    const bool levelled = shape.columns == PivotColumns::Category || shape.columns == PivotColumns::Department;
    return levelled ? word + u':' + QString::number(shape.columnLevel) : word;
}

QString pivotRowsTitle(const PivotShape &shape)
{
    switch (shape.rows) {
    // Goods leaves the switch for the last return, which thus also serves a value outside the
    // enum.
    case PivotRows::Goods:
        break;
    case PivotRows::Category:
        return QStringLiteral("品类第%1级").arg(shape.rowLevel);
    case PivotRows::Supplier:
        return QStringLiteral("供应商");
    case PivotRows::Department:
        return QStringLiteral("部门第%1级").arg(shape.rowLevel);
    }
    return QStringLiteral("商品");
}

QString pivotColumnsTitle(const PivotShape &shape)
{
    switch (shape.columns) {
    case PivotColumns::Day:
        return QStringLiteral("日");
    case PivotColumns::Week:
        return QStringLiteral("周");
    case PivotColumns::Month:
        return QStringLiteral("月");
    case PivotColumns::Quarter:
        return QStringLiteral("季度");
    case PivotColumns::Year:
        return QStringLiteral("年");
    case PivotColumns::Supplier:
        return QStringLiteral("供应商");
    case PivotColumns::Department:
        return QStringLiteral("部门第%1级").arg(shape.columnLevel);
    case PivotColumns::Category:
        return QStringLiteral("品类第%1级").arg(shape.columnLevel);
    case PivotColumns::Kind:
        break;
    }
    return QStringLiteral("单据类别");
}

// At least one kind of document must be asked for, and categoryLengths must not be empty when rows
// or columns are categories. An unknown measure doesn't fail; it falls back to iamt3.
PivotStatement buildPivotStatement(const SqlDialect &dialect, const AnalysisCriteria &criteria, const PivotShape &shape,
                                   const QList<int> &categoryLengths)
{
    Q_ASSERT(criteria.purchases || criteria.returns);
    // The measure is written into the statement: only the known fields get there.
    const QString measure = pivotMeasureFields().contains(shape.measure) ? shape.measure : QStringLiteral("iamt3");
    PivotStatement statement;
    // Writes into statement.params, so each call below that adds a condition also adds its values
    // there.
    BoundValues params(statement.params);
    const Key rows = rowKey(shape, categoryLengths);
    const Key columns = columnKey(dialect, shape, categoryLengths);
    const QString none = dialect.stringConstant(QString());

    // The lines are summed per raw key pair where they are read; each of the few raw keys is
    // filed under its key once (a level of the tree, the category's first characters), and
    // the sums are summed again per filed pair. The goods are joined once per line, the
    // names once per key.
    QStringList &lines = statement.lines;
    // custno and grpno are asked for besides the usual columns, for the supplier and department
    // keys to read.
    lines << QStringLiteral("with lines as (")
            + documentLinesBody(dialect, criteria, &params, QStringLiteral("b.custno,b.grpno,"), true) + u')';
    // Null keys become a constant here because the joins on rawkey below compare with "=", which
    // is never true for null: the lines of such a key would drop out of the result.
    lines << QStringLiteral(",keyed as (select x.rowraw,x.colraw,") + dialect.decimalSum(QStringLiteral("x.v"))
            + QStringLiteral(" as v from (select ") + dialect.isNull(rows.raw, none) + QStringLiteral(" as rowraw,")
            + dialect.isNull(columns.raw, none) + QStringLiteral(" as colraw,") + lineMeasure(measure)
            + QStringLiteral(" as v from lines a, goods b where a.incode=b.incode ");
    // Continues the where clause opened just above, so it must stay ahead of the line that closes
    // x.
    lines << goodsConditions(dialect, criteria, params);
    lines << QStringLiteral(") x group by x.rowraw,x.colraw)");
    // With categories cut to 2 characters, raw keys "0102" and "0103" are both filed under "01".
    // If keyed holds 10 and 5 for them in one column, the sum per code below makes a single row of
    // 15.
    lines << QStringLiteral(",rowfiled as (select q.rawkey,") + filing(dialect, rows, QStringLiteral("q.rawkey"))
            + QStringLiteral(" as code from (select distinct rowraw as rawkey from keyed) q)");
    lines << QStringLiteral(",colfiled as (select q.rawkey,") + filing(dialect, columns, QStringLiteral("q.rawkey"))
            + QStringLiteral(" as code from (select distinct colraw as rawkey from keyed) q)");

    const QString rowName = QStringLiteral("rn.") + rows.nameColumn;
    // Where the columns have no table of names, the code is given as the name and no second join
    // is written.
    const QString columnName = columns.namesTable.isEmpty() ? QStringLiteral("s.colcode") : QStringLiteral("cn.") + columns.nameColumn;
    // The five column names are those pivotTableOf looks up.
    lines << QStringLiteral("select s.rowcode,") + rowName + QStringLiteral(" as rowname,s.colcode,") + columnName
            + QStringLiteral(" as colname,") + dialect.typedDecimal(QStringLiteral("s.v")) + QStringLiteral(" as value");
    // The inner joins lose nothing and double nothing: both filed lists are drawn from keyed
    // itself and hold each raw key once.
    lines << QStringLiteral(" from (select r.code as rowcode,c.code as colcode,") + dialect.decimalSum(QStringLiteral("k.v"))
            + QStringLiteral(" as v from keyed k join rowfiled r on r.rawkey=k.rowraw join colfiled c on c.rawkey=k.colraw"
                             " group by r.code,c.code) s");
    // A left join, so that a code missing from the table of names keeps its sum and only lacks a
    // name. It relies on one row per code there, as a second one would repeat the cell and
    // pivotTableOf would add it twice.
    lines << QStringLiteral(" left join ") + rows.namesTable + QStringLiteral(" rn on rn.") + rows.codeColumn
            + QStringLiteral("=s.rowcode");
    if (!columns.namesTable.isEmpty())
        lines << QStringLiteral(" left join ") + columns.namesTable + QStringLiteral(" cn on cn.") + columns.codeColumn
                + QStringLiteral("=s.colcode");
    // pivotTableOf sorts the keys itself and does not depend on this order.
    lines << QStringLiteral(" order by s.rowcode,s.colcode");
    return statement;
}
