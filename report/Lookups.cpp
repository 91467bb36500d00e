/*
 * Looks up a department, a supplier or a goods by its code. Each function opens its own query with
 * the code bound as a parameter, and returns no value when no row matches, otherwise the texts of
 * the row found.
 */
#include "report/Lookups.h"

#include "db/TQuery.h"
#include "report/ResultColumns.h"

// The parameter's name must stay custno, because lookUpSupplierName binds it by that name.
QString supplierLookupStatement() { return QStringLiteral("select custno,custname  from customer where custno=:custno "); }

QString deptNodeText(const QString &code, const QString &description) { return code + QLatin1Char('-') + description; }

std::optional<QString> lookUpDepartmentText(const QString &databaseName, const QString &code)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << QStringLiteral(" Select code,describ from dept where code=:code ");
    query.setParam(QStringLiteral("code"), code);
    query.Open();
    if (query.IsEmpty())
        return std::nullopt;
    // The code comes from the row found, not from the argument. Code "01" with the description
    // "Food" gives "01-Food".
    return deptNodeText(query.FieldByName(QStringLiteral("code"))->AsString(),
                        query.FieldByName(QStringLiteral("describ"))->AsString());
}

std::optional<QString> lookUpSupplierName(const QString &databaseName, const QString &code)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << supplierLookupStatement();
    query.setParam(QStringLiteral("custno"), code);
    query.Open();
    if (query.IsEmpty())
        return std::nullopt;
    // A supplier found with an empty name still returns a value, so callers can tell it from a
    // supplier that does not exist.
    return query.FieldByName(QStringLiteral("custname"))->AsString();
}

std::optional<GoodsRow> lookUpGoods(const QString &databaseName, const QString &incode)
{
    TQuery query;
    // Set before the fields are declared, because the object name is the prefix of theirs, as in
    // "qryGoodsincode".
    query.setObjectName(QStringLiteral("qryGoods"));
    // The goods' texts declared as the result declares them, so that they read the same.
    const QStringList texts{QStringLiteral("incode"), QStringLiteral("barcode"), QStringLiteral("fname"),
                            QStringLiteral("specs"), QStringLiteral("unit")};
    // Type and size are taken from the result's own column list, so a change there reaches this
    // look-up too. The fields are declared before the query is opened.
    for (const ResultColumn &column : analysisResultColumns())
        if (texts.contains(column.field))
            query.addField(query.objectName() + column.field, column.field, column.type, column.size);
    query.setDatabaseName(databaseName);
    query.SQL() << QStringLiteral("select incode,barcode,fname,specs,unit from goods where incode=:incode");
    query.setParam(QStringLiteral("incode"), incode);
    query.Open();
    if (query.IsEmpty())
        return std::nullopt;
    auto text = [&](const QString &field) { return query.FieldByName(field)->AsString(); };
    // The values are placed by position, so the order of texts has to match the first five members
    // of GoodsRow.
    return GoodsRow{text(texts[0]), text(texts[1]), text(texts[2]), text(texts[3]), text(texts[4]), {}};
}
