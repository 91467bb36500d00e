#include "report/PivotRun.h"

#include "platform/db/TQuery.h"
#include "report/AnalysisRun.h"

#include <map>

PivotTable pivotTableOf(const PivotSpec &spec, const TQuery &statementRows)
{
    PivotTable table;
    table.spec = spec;
    const TField *rowCode = statementRows.FieldByName(QStringLiteral("rowcode"));
    const TField *rowName = statementRows.FieldByName(QStringLiteral("rowname"));
    const TField *colCode = statementRows.FieldByName(QStringLiteral("colcode"));
    const TField *colName = statementRows.FieldByName(QStringLiteral("colname"));
    const TField *value = statementRows.FieldByName(QStringLiteral("value"));

    // Keys are compared as the client compares them, so that every engine gives one order
    // whatever its collation; fixed-width columns lose their padding.
    std::map<QString, QString> columnNames;
    std::map<QString, QString> rowNames;
    const int count = statementRows.RecordCount();
    for (int r = 0; r < count; ++r) {
        columnNames.emplace(colCode->valueAt(r).toString().trimmed(), colName->valueAt(r).toString().trimmed());
        rowNames.emplace(rowCode->valueAt(r).toString().trimmed(), rowName->valueAt(r).toString().trimmed());
    }
    if (columnNames.size() > size_t(PivotColumnLimit))
        throw EPivotTooWide(QStringLiteral("透视表有%1列,超过%2列的上限,请选择较粗的列(如按周、按月、按年)")
                                .arg(columnNames.size())
                                .arg(PivotColumnLimit));

    std::map<QString, int> columnIndex;
    for (const auto &[code, name] : columnNames) {
        columnIndex.emplace(code, int(table.columns.size()));
        QString title = code;
        if (spec.columns == PivotColumns::Kind)
            title = code == u"1" ? QStringLiteral("进货") : QStringLiteral("退货");
        table.columns.push_back({code, name, title});
    }
    std::map<QString, int> rowIndex;
    for (const auto &[code, name] : rowNames) {
        rowIndex.emplace(code, int(table.rows.size()));
        table.rows.push_back({code, name, std::vector<std::optional<Decimal>>(table.columns.size()), Decimal()});
    }
    table.columnTotals.assign(table.columns.size(), Decimal());
    for (int r = 0; r < count; ++r) {
        const QVariant v = value->valueAt(r);
        const Decimal amount = v.isNull() ? Decimal() : Decimal::fromVariant(v);
        PivotRow &row = table.rows[size_t(rowIndex.at(rowCode->valueAt(r).toString().trimmed()))];
        const int column = columnIndex.at(colCode->valueAt(r).toString().trimmed());
        // Two raw keys that differ only in padding meet in one cell.
        std::optional<Decimal> &cell = row.cells[size_t(column)];
        cell = cell.value_or(Decimal()) + amount;
        row.total += amount;
        table.columnTotals[size_t(column)] += amount;
        table.grandTotal += amount;
    }
    return table;
}

PivotTable runPivotQuery(const QString &databaseName, const AnalysisCriteria &criteria, const PivotSpec &spec,
                         const QList<int> &categoryLengths)
{
    TQuery rows;
    rows.setDatabaseName(databaseName);
    const PivotStatement statement = buildPivotStatement(rows.Dialect(), criteria, spec, categoryLengths);
    openResultStatement(databaseName, statement.lines, statement.params, rows);
    return pivotTableOf(spec, rows);
}

QString pivotCellField(int column) { return u'c' + QString::number(column); }

void openPivotDataSet(const PivotTable &table, TQuery &dataSet)
{
    TQuery model;
    const QString prefix = dataSet.objectName();
    model.addField(prefix + QStringLiteral("rowkind"), QStringLiteral("rowkind"), TFieldType::FixedChar, 1);
    model.addField(prefix + QStringLiteral("rowcode"), QStringLiteral("rowcode"), TFieldType::String, 30);
    model.addField(prefix + QStringLiteral("rowname"), QStringLiteral("rowname"), TFieldType::String, 60);
    for (size_t c = 0; c < table.columns.size(); ++c)
        model.addField(prefix + pivotCellField(int(c)), pivotCellField(int(c)), TFieldType::BCD, 32);
    model.addField(prefix + QStringLiteral("total"), QStringLiteral("total"), TFieldType::BCD, 32);
    dataSet.Close();
    dataSet.declareFieldsLike(model);
    dataSet.OnCalcFields = nullptr;

    std::vector<QVariantList> rows;
    rows.reserve(table.rows.size() + 1);
    for (const PivotRow &row : table.rows) {
        QVariantList values{QStringLiteral("G"), row.code, row.name};
        for (const std::optional<Decimal> &cell : row.cells)
            values << (cell ? QVariant::fromValue(*cell) : QVariant());
        values << QVariant::fromValue(row.total);
        rows.push_back(std::move(values));
    }
    if (!table.rows.empty()) {
        QVariantList values{QStringLiteral("T"), QStringLiteral("合计"), QString()};
        for (const Decimal &total : table.columnTotals)
            values << QVariant::fromValue(total);
        values << QVariant::fromValue(table.grandTotal);
        rows.push_back(std::move(values));
    }
    dataSet.openRows(rows);
}
