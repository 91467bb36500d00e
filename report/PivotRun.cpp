/*
 * Runs the cross table's statement, gathers its rows into a table held in memory, and serves that
 * table in two ways: as a dataset for showing, and as the criteria behind a column's cells.
 * runPivotQuery builds and opens the statement, and pivotTableOf does all the gathering and
 * totalling on the client. A column's position in the table ties the rest together: it indexes
 * each row's cells and the column totals, numbers the dataset's field, and is what
 * pivotCellCriteria takes. The column keys are read back there into days or codes, so their form
 * must agree with what the statement writes.
 */
#include "report/PivotRun.h"

#include "db/TQuery.h"
#include "report/AnalysisRun.h"
#include "report/ResultColumns.h"

#include <QDate>

#include <map>

// Goes over the rows twice: first to collect the distinct keys with their names, then, once each
// key has its position, to add every value to its cell and to the three totals.
PivotTable pivotTableOf(const PivotShape &shape, const TQuery &statementRows)
{
    PivotTable table;
    table.shape = shape;
    const TField *rowCode = statementRows.FieldByName(QStringLiteral("rowcode"));
    const TField *rowName = statementRows.FieldByName(QStringLiteral("rowname"));
    const TField *colCode = statementRows.FieldByName(QStringLiteral("colcode"));
    const TField *colName = statementRows.FieldByName(QStringLiteral("colname"));
    const TField *value = statementRows.FieldByName(QStringLiteral("value"));

    // Keys are compared as the client compares them, so that every engine gives one order
    // whatever its collation; fixed-width columns lose their padding.
    std::map<QString, QString> columnNames;
    // emplace keeps the first name met for a key; later rows with the same trimmed key don't
    // replace it.
    std::map<QString, QString> rowNames;
    const int count = statementRows.RecordCount();
    for (int r = 0; r < count; ++r) {
        columnNames.emplace(colCode->valueAt(r).toString().trimmed(), colName->valueAt(r).toString().trimmed());
        rowNames.emplace(rowCode->valueAt(r).toString().trimmed(), rowName->valueAt(r).toString().trimmed());
    }
    // Checked before any cells are made, since every row allocates one cell per column.
    if (columnNames.size() > size_t(PivotColumnLimit))
        throw EPivotTooWide(QStringLiteral("透视表有%1列,超过%2列的上限,请选择较粗的列(如按周、按月、按年)")
                                .arg(columnNames.size())
                                .arg(PivotColumnLimit));

    // The map hands out its keys in order, so a key's position in it becomes its index in
    // table.columns, and the columns end up ordered by code.
    std::map<QString, int> columnIndex;
    for (const auto &[code, name] : columnNames) {
        columnIndex.emplace(code, int(table.columns.size()));
        QString title = code;
        if (shape.columns == PivotColumns::Kind)
            title = code == u"1" ? QStringLiteral("进货") : QStringLiteral("退货");
        table.columns.push_back({code, name, title});
    }
    std::map<QString, int> rowIndex;
    for (const auto &[code, name] : rowNames) {
        rowIndex.emplace(code, int(table.rows.size()));
        // Each row's cells are sized from table.columns, which must therefore be complete by now.
        table.rows.push_back({code, name, std::vector<std::optional<Decimal>>(table.columns.size()), Decimal()});
    }
    table.columnTotals.assign(table.columns.size(), Decimal());
    for (int r = 0; r < count; ++r) {
        const QVariant v = value->valueAt(r);
        // A null value adds nothing but still fills its cell, which then holds 0 instead of
        // staying empty.
        const Decimal amount = v.isNull() ? Decimal() : Decimal::fromVariant(v);
        // Both lookups trim as the first pass did, so at() finds every key; trimming differently
        // in one place would make it throw.
        PivotRow &row = table.rows[size_t(rowIndex.at(rowCode->valueAt(r).toString().trimmed()))];
        const int column = columnIndex.at(colCode->valueAt(r).toString().trimmed());
        // Two raw keys that differ only in padding meet in one cell.
        std::optional<Decimal> &cell = row.cells[size_t(column)];
        // "S1" with 10 and "S1  " with 5 give one cell of 15; plain assignment would keep only the
        // last.
        cell = cell.value_or(Decimal()) + amount;
        row.total += amount;
        table.columnTotals[size_t(column)] += amount;
        table.grandTotal += amount;
    }
    return table;
}

// The database name is set before the dialect is asked for, as the statement is written in that
// dialect. The rows live only until the table is built, which holds its own texts and amounts.
PivotTable runPivotQuery(const QString &databaseName, const AnalysisCriteria &criteria, const PivotShape &shape,
                         const QList<int> &categoryLengths)
{
    TQuery rows;
    rows.setDatabaseName(databaseName);
    const PivotStatement statement = buildPivotStatement(rows.Dialect(), criteria, shape, categoryLengths);
    openResultStatement(databaseName, statement.lines, statement.params, rows);
    return pivotTableOf(shape, rows);
}

namespace {

// The days of a period key, "2026-12-20", "2026-W51", "2026-12", "2026-Q4" or "2026".
std::optional<QPair<QDate, QDate>> periodDays(PivotColumns kind, const QString &key)
{
    const int year = key.left(4).toInt();
    switch (kind) {
    case PivotColumns::Day: {
        const QDate day = QDate::fromString(key, Qt::ISODate);
        return day.isValid() ? std::optional(QPair{day, day}) : std::nullopt;
    }
    case PivotColumns::Week: {
        // Week 1 holds the 4th of January; weeks begin on Monday.
        const QDate fourth(year, 1, 4);
        // For "2026-W51": 4 January 2026 is a Sunday, so week 1 begins 6 days earlier, on 29
        // December 2025; 50 weeks on is Monday 14 December 2026, and the week ends on the 20th.
        const QDate monday = fourth.addDays(1 - fourth.dayOfWeek()).addDays(7 * (key.mid(6).toInt() - 1));
        return QPair{monday, monday.addDays(6)};
    }
    case PivotColumns::Month: {
        const QDate first(year, key.mid(5, 2).toInt(), 1);
        // Going to the next month's first day and one back gives the right last day for any length
        // of month, February in leap years included.
        return QPair{first, first.addMonths(1).addDays(-1)};
    }
    case PivotColumns::Quarter: {
        // "2026-Q4" gives month 3 * (4 - 1) + 1 = 10, so October to December.
        const QDate first(year, 3 * (key.mid(6, 1).toInt() - 1) + 1, 1);
        return QPair{first, first.addMonths(3).addDays(-1)};
    }
    case PivotColumns::Year:
        return QPair{QDate(year, 1, 1), QDate(year, 12, 31)};
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<AnalysisCriteria> pivotCellCriteria(const PivotTable &table, const AnalysisCriteria &base, int column)
{
    if (column < 0)
        return base;
    if (size_t(column) >= table.columns.size())
        return std::nullopt;
    const QString &key = table.columns[size_t(column)].code;
    AnalysisCriteria criteria = base;
    // Whether another column's key extends this one: with columns "01" and "0102", true for "01"
    // and false for "0102".
    const auto liesBelow = [&] {
        for (const PivotColumn &other : table.columns)
            if (other.code.size() > key.size() && other.code.startsWith(key))
                return true;
        return false;
    };
    switch (table.shape.columns) {
    case PivotColumns::Day:
    case PivotColumns::Week:
    case PivotColumns::Month:
    case PivotColumns::Quarter:
    case PivotColumns::Year: {
        const auto days = periodDays(table.shape.columns, key);
        if (!days)
            return std::nullopt;
        // The range counts from the first midnight to the last midnight included; a period
        // that ends before the last day takes in its last day's whole.
        const QDateTime first(days->first, QTime(0, 0), base.firstDay.timeSpec());
        const QDateTime last(days->second, QTime(23, 59, 59), base.lastDay.timeSpec());
        // The period is cut to the base range. With a base from 10 March to 20 April 00:00, column
        // "2026-03" gives 10 March to 31 March 23:59:59, and "2026-04" gives 1 April to 20 April
        // 00:00.
        criteria.firstDay = std::max(base.firstDay, first);
        criteria.lastDay = std::min(base.lastDay, last);
        break;
    }
    case PivotColumns::Supplier:
        criteria.supplierCodes = QStringList{key};
        break;
    case PivotColumns::Department:
        if (liesBelow())
            return std::nullopt;
        criteria.departmentCodes = QStringList{key};
        break;
    case PivotColumns::Category:
        if (liesBelow())
            return std::nullopt;
        criteria.category = key;
        break;
    case PivotColumns::Kind:
        // The keys are the two constants the statement's kind column yields, so exactly one kind
        // stays on.
        criteria.purchases = key == u"1";
        criteria.returns = key == u"2";
        break;
    }
    return criteria;
}

QString pivotCellField(int column) { return u'c' + QString::number(column); }

// The fields are declared on a model first and copied over in one go once the dataset is closed.
// Rows are handed over as bare lists, so their values must follow the order of declaration:
// rowkind, rowcode, rowname, the cells, total.
void openPivotDataSet(const PivotTable &table, TQuery &dataSet)
{
    TQuery model;
    const QString prefix = dataSet.objectName();
    model.addField(prefix + QStringLiteral("rowkind"), QStringLiteral("rowkind"), TFieldType::FixedChar, 1);
    model.addField(prefix + QStringLiteral("rowcode"), QStringLiteral("rowcode"), TFieldType::String, 30);
    model.addField(prefix + QStringLiteral("rowname"), QStringLiteral("rowname"), TFieldType::String, 60);
    for (size_t c = 0; c < table.columns.size(); ++c)
        model.addField(prefix + pivotCellField(int(c)), pivotCellField(int(c)), TFieldType::BCD, 32)
            ->setScale(MeasureScale);
    model.addField(prefix + QStringLiteral("total"), QStringLiteral("total"), TFieldType::BCD, 32)->setScale(MeasureScale);
    dataSet.Close();
    dataSet.declareFieldsLike(model);
    // A handler set for the earlier fields would otherwise run on rows that no longer have them.
    dataSet.OnCalcFields = nullptr;

    std::vector<QVariantList> rows;
    rows.reserve(table.rows.size() + 1);
    for (const PivotRow &row : table.rows) {
        QVariantList values{QStringLiteral("G"), row.code, row.name};
        // An empty cell goes in as null, so the grid can tell "no line counts" from a sum of 0.
        for (const std::optional<Decimal> &cell : row.cells)
            values << (cell ? QVariant::fromValue(*cell) : QVariant());
        values << QVariant::fromValue(row.total);
        rows.push_back(std::move(values));
    }
    // A table without rows gets no total row either: the dataset opens with its fields and no
    // records.
    if (!table.rows.empty()) {
        QVariantList values{QStringLiteral("T"), QStringLiteral("合计"), QString()};
        for (const Decimal &total : table.columnTotals)
            values << QVariant::fromValue(total);
        values << QVariant::fromValue(table.grandTotal);
        rows.push_back(std::move(values));
    }
    dataSet.openRows(rows);
}
