/*
 * Adds subtotal rows and a grand total to rows already summed by the engine, and opens a second
 * query on the outcome. openWithSubtotals walks goods rows once, copies them column by column and
 * closes a group whenever the code changes, so its input must arrive ordered by group; a code that
 * came back later would get a second subtotal. openGroupTotals starts from one row per group and
 * answers cell by cell, adding up just the grand total. Both lay out their rows as
 * subtotalledColumns names them and add exact decimals in Sums.
 */
#include "report/GroupedSubtotals.h"

#include "db/Decimal.h"
#include "db/QueryColumn.h"
#include "db/TQuery.h"
#include "report/GroupedRun.h"
#include "report/ResultColumns.h"

#include <optional>
#include <vector>

namespace {

// The exact sums of the measures over some rows; a measure without a value stays null.
struct Sums {
    // One slot per measure. An empty slot means that no value has been added yet, which is not the
    // same as a sum of zero.
    std::vector<std::optional<Decimal>> values;
    explicit Sums(size_t count) : values(count) {}
    // The first value is stored as it is and later ones are added to it, so null, 5, 3 ends as 8.
    void add(size_t measure, const Decimal &d) { values[measure] = values[measure] ? *values[measure] + d : d; }
    // A null is skipped instead of counted as zero; otherwise a measure that is null in every row
    // would total 0.
    void add(size_t measure, const QVariant &value)
    {
        if (!value.isNull())
            add(measure, Decimal::fromVariant(value));
    }
    QVariant value(size_t measure) const
    {
        return values[measure] ? QVariant::fromValue(*values[measure]) : QVariant();
    }
};

// The order matters: both openers find fname by its position 2 in this list when they write the
// subtotal's label.
const QStringList &goodsTextFields()
{
    static const QStringList texts{QStringLiteral("incode"), QStringLiteral("barcode"), QStringLiteral("fname"),
                                   QStringLiteral("specs"), QStringLiteral("unit")};
    return texts;
}

// Four key columns come first (0 to 3), then the five goods texts (4 to 8), then the measures from
// 9 on. The openers fill cells by these positions, so a change here must be made in both of them.
QStringList subtotalledColumns()
{
    return QStringList{QStringLiteral("tail"), QStringLiteral("groupcode"), QStringLiteral("groupname"),
                       QStringLiteral("rowkind")}
        + goodsTextFields() + analysisMeasureFields();
}

} // namespace

void openGroupTotals(const TQuery &totals, TQuery &result)
{
    const QStringList measures = analysisMeasureFields();
    const int code = totals.FieldByName(QStringLiteral("groupcode"))->Index();
    const int name = totals.FieldByName(QStringLiteral("groupname"))->Index();
    std::vector<int> measureFields;
    for (const QString &field : measures)
        measureFields.push_back(totals.FieldByName(field)->Index());
    const int groups = totals.RecordCount();
    // The groups' sums are added up before the result is opened, so the total is ready when its
    // row is asked for.
    Sums total(size_t(measures.size()));
    for (int row = 0; row < groups; ++row)
        for (size_t m = 0; m < measureFields.size(); ++m)
            total.add(m, totals.valueAt(row, measureFields[m]));
    // The four key columns precede the texts, so the first text is column 4 and the first measure
    // column 4 + 5 = 9.
    const int first = 4;
    const int firstMeasure = first + int(goodsTextFields().size());
    // Three groups give four rows, of which row 3 is the total; no groups give no rows at all.
    result.openOnValues(subtotalledColumns(), groups > 0 ? groups + 1 : 0, [&](int row, int column) -> QVariant {
        const bool isTotal = row == groups;
        switch (column) {
        case 0:
            return isTotal ? 1 : 0;
        case 1:
            return isTotal ? QVariant(QString()) : totals.valueAt(row, code);
        case 2:
            return isTotal ? QVariant(QStringLiteral("合计")) : totals.valueAt(row, name);
        case 3:
            return QString(QChar(isTotal ? TotalRowKind : SubtotalRowKind));
        default:
            break;
        }
        // Column 6 is fname, which carries the subtotal's label. The other texts, and every text
        // of the total row, are empty strings and not nulls.
        if (column < firstMeasure)
            return column == first + 2 && !isTotal ? QStringLiteral("小计") : QString();
        const size_t m = size_t(column - firstMeasure);
        return isTotal ? total.value(m) : totals.valueAt(row, measureFields[m]);
    });
}

// Builds every column side by side: each row, copied or summed, appends exactly one value to each
// column, so the columns keep equal lengths.
void openWithSubtotals(const TQuery &goods, TQuery &result)
{
    const QStringList &texts = goodsTextFields();
    const QStringList measures = analysisMeasureFields();
    const QueryColumn &code = goods.storedColumn(goods.FieldByName(QStringLiteral("groupcode"))->Index());
    const QueryColumn &name = goods.storedColumn(goods.FieldByName(QStringLiteral("groupname"))->Index());
    std::vector<const QueryColumn *> textColumns;
    for (const QString &field : texts)
        textColumns.push_back(&goods.storedColumn(goods.FieldByName(field)->Index()));
    std::vector<const QueryColumn *> measureColumns;
    for (const QString &field : measures)
        measureColumns.push_back(&goods.storedColumn(goods.FieldByName(field)->Index()));

    // The result's columns, made from the goods' own: a goods row copies its values, a
    // subtotal row and the total add theirs. No value of a goods row becomes a QVariant.
    QueryColumn tail(TFieldType::Integer);
    // The source column's type and fixed scale are carried over, so copied and summed values share
    // one column format.
    QueryColumn groupCode(code.type(), false, code.fixedScale());
    QueryColumn groupName(name.type(), false, name.fixedScale());
    QueryColumn rowKind(TFieldType::String);
    std::vector<QueryColumn> textValues;
    for (const QueryColumn *column : textColumns)
        textValues.emplace_back(column->type(), false, column->fixedScale());
    std::vector<QueryColumn> measureValues;
    for (const QueryColumn *column : measureColumns)
        measureValues.emplace_back(column->type(), false, column->fixedScale());

    const size_t count = size_t(measures.size());
    Sums total(count);
    std::optional<Sums> group;
    int groupFirst = -1; // the group's first goods row: its code
    int groupNamed = -1; // the group's first goods row with a name, as max() would have it
    // Appends one summed row across all columns. The kind alone decides the tail flag and whether
    // fname gets the subtotal label.
    const auto appendSums = [&](char16_t kind, const Sums &sums, const QVariant &codeValue, const QVariant &nameValue) {
        tail.append(kind == TotalRowKind ? 1 : 0);
        groupCode.append(codeValue);
        groupName.append(nameValue);
        rowKind.append(QString(QChar(kind)));
        for (size_t t = 0; t < textValues.size(); ++t)
            textValues[t].append(t == 2 && kind == SubtotalRowKind ? QStringLiteral("小计") : QString());
        for (size_t m = 0; m < count; ++m)
            measureValues[m].append(sums.value(m));
    };
    // Does nothing before the first group is open. It reads groupFirst and groupNamed, so it must
    // run before they move on to the next group.
    const auto closeGroup = [&] {
        // The code is taken from the group's first row. A group without any name gets a null name,
        // as its goods rows have.
        if (group)
            appendSums(SubtotalRowKind, *group, code.value(groupFirst),
                       groupNamed >= 0 ? name.value(groupNamed) : QVariant());
        group.reset();
    };
    // A null code reads as the empty text, so null and empty codes that follow each other form one
    // group.
    const auto codeText = [&](int row) { return code.isNull(row) ? QString() : code.text(row); };
    // Compares the Latin-1 texts directly where the column holds such and neither code is null;
    // otherwise it compares them as QString.
    const auto sameCode = [&](int a, int b) {
        if (code.holdsLatin1Texts() && !code.isNull(a) && !code.isNull(b))
            return code.latin1Text(a) == code.latin1Text(b);
        return codeText(a) == codeText(b);
    };
    const QString goodsKind{QChar(GoodsRowKind)};
    // Room for every row, counted first: no column grows by doubling what it holds.
    int rows = goods.RecordCount() > 0 ? goods.RecordCount() + 2 : 0;
    for (int row = 1; row < goods.RecordCount(); ++row)
        if (!sameCode(row, row - 1))
            ++rows;
    for (QueryColumn *column : {&tail, &groupCode, &groupName, &rowKind})
        column->reserve(rows);
    for (std::vector<QueryColumn> *values : {&textValues, &measureValues})
        for (QueryColumn &column : *values)
            column.reserve(rows);
    for (int row = 0; row < goods.RecordCount(); ++row) {
        if (!group || !sameCode(row, groupFirst)) {
            // The previous group's subtotal has to be appended before this row's own values, or it
            // would land among the next group's goods.
            closeGroup();
            group.emplace(count);
            groupFirst = row;
            groupNamed = -1;
        }
        if (groupNamed < 0 && !name.isNull(row))
            groupNamed = row;
        for (size_t m = 0; m < count; ++m) {
            const QueryColumn &measure = *measureColumns[m];
            // The null is copied too, before the test below, because skipping it would shift all
            // later values of this column up by one row.
            measureValues[m].appendFrom(measure, row);
            if (measure.isNull(row))
                continue;
            const Decimal value = measure.decimal(row);
            // The same decimal goes into both sums, so the grand total equals the sum of the
            // subtotals without rounding in between.
            group->add(m, value);
            total.add(m, value);
        }
        tail.append(0);
        groupCode.appendFrom(code, row);
        groupName.appendFrom(name, row);
        rowKind.append(goodsKind);
        for (size_t t = 0; t < textColumns.size(); ++t)
            textValues[t].appendFrom(*textColumns[t], row);
    }
    // No change of code follows the last group, so it is closed here, ahead of the grand total.
    closeGroup();
    if (goods.RecordCount() > 0)
        appendSums(TotalRowKind, total, QString(), QStringLiteral("合计"));

    // Names and columns are matched by position, so the columns are moved in the order of
    // subtotalledColumns. The local columns must not be read after this.
    std::vector<QueryColumn> columns;
    columns.push_back(std::move(tail));
    columns.push_back(std::move(groupCode));
    columns.push_back(std::move(groupName));
    columns.push_back(std::move(rowKind));
    for (QueryColumn &column : textValues)
        columns.push_back(std::move(column));
    for (QueryColumn &column : measureValues)
        columns.push_back(std::move(column));
    result.openOnColumns(subtotalledColumns(), std::move(columns));
}
