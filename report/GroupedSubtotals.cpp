#include "report/GroupedSubtotals.h"

#include "db/Decimal.h"
#include "db/TQuery.h"
#include "report/GroupedRun.h"
#include "report/ResultColumns.h"

#include <optional>
#include <vector>

namespace {

// The exact sums of the measures over some rows; a measure without a value stays null.
struct Sums {
    std::vector<std::optional<Decimal>> values;
    explicit Sums(size_t count) : values(count) {}
    void add(size_t measure, const QVariant &value)
    {
        if (value.isNull())
            return;
        const Decimal d = Decimal::fromVariant(value);
        values[measure] = values[measure] ? *values[measure] + d : d;
    }
    QVariant value(size_t measure) const
    {
        return values[measure] ? QVariant::fromValue(*values[measure]) : QVariant();
    }
};

const QStringList &goodsTextFields()
{
    static const QStringList texts{QStringLiteral("incode"), QStringLiteral("barcode"), QStringLiteral("fname"),
                                   QStringLiteral("specs"), QStringLiteral("unit")};
    return texts;
}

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
    Sums total(size_t(measures.size()));
    for (int row = 0; row < groups; ++row)
        for (size_t m = 0; m < measureFields.size(); ++m)
            total.add(m, totals.valueAt(row, measureFields[m]));
    const int first = 4;
    const int firstMeasure = first + int(goodsTextFields().size());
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
        if (column < firstMeasure)
            return column == first + 2 && !isTotal ? QStringLiteral("小计") : QString();
        const size_t m = size_t(column - firstMeasure);
        return isTotal ? total.value(m) : totals.valueAt(row, measureFields[m]);
    });
}

void openWithSubtotals(const TQuery &goods, TQuery &result)
{
    const QStringList &texts = goodsTextFields();
    const QStringList measures = analysisMeasureFields();
    const QStringList columns = subtotalledColumns();
    const int code = goods.FieldByName(QStringLiteral("groupcode"))->Index();
    const int name = goods.FieldByName(QStringLiteral("groupname"))->Index();
    std::vector<int> textFields;
    for (const QString &field : texts)
        textFields.push_back(goods.FieldByName(field)->Index());
    std::vector<int> measureFields;
    for (const QString &field : measures)
        measureFields.push_back(goods.FieldByName(field)->Index());

    // Each row as the index of its goods row, or a subtotal or the total with its sums.
    struct Row {
        int goodsRow = -1;
        QChar kind;
        QVariant groupCode;
        QVariant groupName;
        std::optional<Sums> sums;
    };
    std::vector<Row> rows;
    const size_t count = size_t(measures.size());
    Sums total(count);
    std::optional<Sums> group;
    QVariant groupCode;
    QVariant groupName;
    const auto closeGroup = [&] {
        if (group)
            rows.push_back({-1, QChar(SubtotalRowKind), groupCode, groupName, std::move(group)});
        group.reset();
    };
    for (int row = 0; row < goods.RecordCount(); ++row) {
        const QVariant rowCode = goods.valueAt(row, code);
        if (!group || rowCode.toString() != groupCode.toString()) {
            closeGroup();
            group.emplace(count);
            groupCode = rowCode;
            groupName = goods.valueAt(row, name);
        } else if (groupName.isNull()) {
            // The group's name is the greatest of its rows', as max() would have it.
            groupName = goods.valueAt(row, name);
        }
        for (size_t m = 0; m < count; ++m) {
            const QVariant value = goods.valueAt(row, measureFields[m]);
            group->add(m, value);
            total.add(m, value);
        }
        rows.push_back({row, QChar(GoodsRowKind), rowCode, goods.valueAt(row, name), std::nullopt});
    }
    closeGroup();
    if (!rows.empty())
        rows.push_back({-1, QChar(TotalRowKind), QString(), QStringLiteral("合计"), std::move(total)});

    const int first = 4;
    const int firstMeasure = first + int(texts.size());
    result.openOnValues(columns, int(rows.size()), [&](int index, int column) -> QVariant {
        const Row &row = rows[size_t(index)];
        switch (column) {
        case 0:
            return row.kind == TotalRowKind ? 1 : 0;
        case 1:
            return row.groupCode;
        case 2:
            return row.groupName;
        case 3:
            return QString(row.kind);
        default:
            break;
        }
        if (column < firstMeasure) {
            if (row.goodsRow >= 0)
                return goods.valueAt(row.goodsRow, textFields[size_t(column - first)]);
            return column == first + 2 && row.kind == SubtotalRowKind ? QStringLiteral("小计") : QString();
        }
        const size_t m = size_t(column - firstMeasure);
        if (row.goodsRow >= 0)
            return goods.valueAt(row.goodsRow, measureFields[m]);
        return row.sums->value(m);
    });
}
