/*
 * Reads from the database the levels at which a result can be grouped. For categories, the
 * setting's digits are summed into cumulative code lengths, and categoryCodeLengths keeps those
 * that form real levels; for departments, the distinct levels come straight from the table. Each
 * reader opens its own query on the named database, and database errors pass through to the
 * caller.
 */
#include "report/AnalysisLevels.h"

#include "db/EDatabaseError.h"
#include "db/SqlDialect.h"
#include "db/TQuery.h"

#include <stdexcept>

namespace {

constexpr int LevelCount = 10;

} // namespace

std::array<int, 10> categoryLevelTable(const QString &levelSetting)
{
    std::array<int, 10> levels{};
    int sum = 0;
    // Characters after the tenth are neither added nor checked. Entries that the setting does not
    // reach stay 0, which categoryCodeLengths uses as the end of the list.
    for (qsizetype i = 0; i < levelSetting.size() && i < LevelCount; ++i) {
        const QChar digit = levelSetting.at(i);
        // Compared with the plain digits because QChar::isDigit also accepts digits of other
        // scripts, for which the subtraction below would give a wrong width.
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
            throw std::invalid_argument(QStringLiteral("'%1' is not a valid integer value").arg(digit).toStdString());
        sum += digit.unicode() - '0';
        levels[size_t(i)] = sum;
    }
    return levels;
}

QString categoryLevelsStatement(const SqlDialect &dialect)
{
    return QStringLiteral("select ") + dialect.isNull(QStringLiteral("p3"), dialect.stringConstant(QString()))
        + QStringLiteral(" as p3 from important ");
}

QString categoryListStatement(const SqlDialect &dialect)
{
    return QStringLiteral(" Select stype,sdesc,") + dialect.textLength(QStringLiteral("stype"))
        + QStringLiteral(" as Depth from ssort order by stype ");
}

QString readCategoryLevelSetting(const QString &databaseName)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << categoryLevelsStatement(query.Dialect());
    query.Open();
    // The statement may find no row, and then there is no value to read, so this is tested first.
    return query.IsEmpty() ? QString() : query.FieldByName(QStringLiteral("p3"))->AsString();
}

std::vector<CategoryEntry> readCategories(const QString &databaseName)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << categoryListStatement(query.Dialect());
    query.Open();
    std::vector<CategoryEntry> categories;
    // The fields are looked up once and used for each row as the cursor moves; they belong to the
    // query and must not outlive it. The name Depth has to match the alias in
    // categoryListStatement.
    const TField *code = query.FieldByName(QStringLiteral("stype"));
    const TField *description = query.FieldByName(QStringLiteral("sdesc"));
    const TField *depth = query.FieldByName(QStringLiteral("Depth"));
    for (query.First(); !query.Eof(); query.Next())
        categories.push_back({code->AsString(), description->AsString(), depth->AsInteger()});
    return categories;
}


QList<int> categoryCodeLengths(const QString &databaseName)
{
    const QString setting = readCategoryLevelSetting(databaseName);
    std::array<int, 10> table{};
    try {
        // Trimmed because a padding blank in the stored setting would be refused as a character
        // that is not a digit.
        table = categoryLevelTable(setting.trimmed());
    } catch (const std::invalid_argument &) {
        // The conversion's own text names a character, not the setting that holds it.
        throw EDatabaseError(QStringLiteral("品类系统参数 Important.p3 有误：\"%1\" 应为每级编码的位数，如 222")
                                 .arg(setting.trimmed()));
    }
    QList<int> lengths;
    int previous = 0;
    for (const int length : table) {
        // A level of no digits adds nothing: it is the level above once more.
        if (length <= previous)
            break;
        lengths << length;
        previous = length;
    }
    return lengths;
}

QList<int> departmentLevels(const QString &databaseName)
{
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << QStringLiteral("select distinct dclass from dept where dclass is not null order by dclass");
    query.Open();
    QList<int> levels;
    // The statement already drops nulls and duplicates and sorts upwards; levels of zero or less
    // are left out here, so the list starts at the top level.
    for (query.First(); !query.Eof(); query.Next())
        if (const int level = query.FieldByName(QStringLiteral("dclass"))->AsInteger(); level > 0)
            levels << level;
    return levels;
}

AnalysisLevelSet readAnalysisLevels(const QString &databaseName)
{
    // Braces evaluate from left to right, so the categories are read first, and an error in their
    // setting ends the call before the departments are queried.
    return {categoryCodeLengths(databaseName), departmentLevels(databaseName)};
}
