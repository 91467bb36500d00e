/*
 * Reads an installation's settings with short queries on the database the caller names. The system
 * parameters come from one row, copied field by field into the caller's struct. For the colours,
 * readStoredColours runs one statement per key and gets its text from colourStatement, which calls
 * back to look in the catalogue when the dialect cannot put the test for the table into the
 * statement. DisplayFormatForPrecision stands apart and needs no database.
 */
#include "report/InstallationSettings.h"

#include "db/SqlDialect.h"
#include "db/TField.h"
#include "db/TQuery.h"

#include <optional>

namespace {

// Upper-cases the ASCII letters only, then keeps the first character.
QString flagText(const QString &value)
{
    QString flag = value.left(1);
    // The test for an empty text comes first because flag[0] needs a character to read. "yes"
    // becomes "Y", while an empty value stays empty.
    if (!flag.isEmpty() && flag[0] >= QLatin1Char('a') && flag[0] <= QLatin1Char('z'))
        flag[0] = QChar(flag[0].unicode() - 'a' + 'A');
    return flag;
}

// Reading order of the keys, one for each StoredColourKind.
constexpr std::array<const char *, StoredColourKinds> ColourKeys{"TDBGrid", "TDBGridEh", "TTreeView", "TListBoxColor"};
// Used both in the select and in the catalogue query, so that the table tested for is the one that
// is read.
const QString ColourTable = QStringLiteral("syscolor");

} // namespace

void readSystemParameters(const QString &databaseName, SystemParameters &p)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << QStringLiteral(" select * from Important ");
    query.Open();
    const auto text = [&](const char *name) { return query.FieldByName(QLatin1String(name))->AsString(); };
    const auto number = [&](const char *name) { return query.FieldByName(QLatin1String(name))->AsInteger(); };
    p.shopno = text("shopno");
    p.p1 = text("p1");
    p.p2 = number("p2");
    p.SPFlag = flagText(text("SPFlag"));
    p.PLFlag = flagText(text("PLFlag"));
    p.DHFlag = flagText(text("DHFlag"));
    p.LogSaveMonth = number("LogSaveMonth");
    p.ShopMode = flagText(text("ShopMode"));
    p.DJNum = number("DJNum");
    p.CheckBarCode = flagText(text("CheckBarCode"));
    // Cut to one character like the flags, but its case is kept.
    p.IsLxKc = text("IsLxKc").left(1);
    p.PrintRpt = number("PrintRpt");
    p.PrtRptMode = number("PrtRptMode");
    p.Iprecision = number("Iprecision");
    p.Rprecision = number("Rprecision");
    p.Mprecision = number("Mprecision");
    p.Nprecision = number("Nprecision");
    p.SysType = text("SysType").left(1);
    // An empty type is replaced by "0", so after a complete read SysType is never empty.
    if (p.SysType.isEmpty())
        p.SysType = QStringLiteral("0");
    query.Close();
}

QString DisplayFormatForPrecision(int precision)
{
    if (precision == 0)
        return QStringLiteral("0");
    // A precision of 3 gives "0." followed by "000".
    if (precision > 0)
        return QStringLiteral("0.") + QString(precision, QLatin1Char('0'));
    return QStringLiteral("0.");
}

QString colourStatement(const SqlDialect &dialect, const QString &key,
                        const std::function<bool(const QString &catalogueQuery)> &tableExists)
{
    const QString stored = QStringLiteral("select tColor from ") + ColourTable + QStringLiteral(" where tsender=")
        + dialect.stringConstant(key);
    // The alias gives the constant the stored column's name, so the reader finds tColor whichever
    // statement ran.
    const QString fallback = QStringLiteral("select ") + QString::number(DefaultGridColour) + QStringLiteral(" as tColor");
    const QString catalogueQuery = dialect.tableExistsQuery(ColourTable);
    // When the dialect returns a statement, it does the test itself and tableExists is not called.
    if (const std::optional<QString> statement = dialect.ifExists(catalogueQuery, stored, fallback))
        return *statement;
    return tableExists(catalogueQuery) ? stored : fallback;
}

std::array<qint64, StoredColourKinds> readStoredColours(const QString &databaseName)
{
    std::array<qint64, StoredColourKinds> colours{};
    // Asked of the catalogue at most once per call, where the engine needs it asked.
    std::optional<bool> tableExists;
    const auto askCatalogue = [&](const QString &catalogueQuery) {
        // An empty optional means not asked yet. An answer of false is remembered as well, so a
        // missing table is not looked up again for the next key.
        if (!tableExists) {
            TQuery catalogue;
            catalogue.setDatabaseName(databaseName);
            catalogue.SQL().append(catalogueQuery);
            catalogue.Open();
            tableExists = !catalogue.IsEmpty();
        }
        return *tableExists;
    };
    TQuery query;
    for (int kind = 0; kind < StoredColourKinds; ++kind) {
        // One query object serves all the keys, so it is closed and its text cleared before the
        // next statement is put in.
        query.Close();
        query.setDatabaseName(databaseName);
        query.SQL().clear();
        query.SQL().append(colourStatement(query.Dialect(), QString::fromLatin1(ColourKeys[size_t(kind)]), askCatalogue));
        query.Open();
        // Stays in force when the table has no row for this key.
        qint64 value = DefaultGridColour;
        if (!query.IsEmpty()) {
            query.First();
            const TField *field = query.FieldByName(QStringLiteral("tColor"));
            // A stored NULL means the host never set the colour: the default stands in.
            if (!field->IsNull())
                value = field->Value().toLongLong();
        }
        colours[size_t(kind)] = value;
    }
    return colours;
}
