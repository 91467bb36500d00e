/*
 * Stores named lists of report options in the analysis settings, one key per variant inside a
 * group, and moves them to and from JSON. Lookups go through variantArguments(), whose nullopt
 * tells removing, renaming, exporting and the default that there is no such variant. Two helpers
 * work on lists in memory: withoutOptions() strips options and arrangedColumns() applies a column
 * setup.
 */
#include "report/ReportVariant.h"

#include "report/StoredChoices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

const QString Group = QStringLiteral("variants");
// Kept outside the group, or variantNames() would list it as a variant.
const QString DefaultKey = QStringLiteral("variantDefault");
const QString JsonKind = QStringLiteral("tervalo-report-variant");

} // namespace

bool isVariantName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Outer blanks are refused, not cut off, so a variant is stored under exactly the name given.
    return !trimmed.isEmpty() && trimmed == name && name.size() <= 60 && !name.contains(u'/') && !name.contains(u'\\');
}

QStringList variantNames()
{
    const auto settings = analysisSettings();
    settings->beginGroup(Group);
    QStringList names = settings->childKeys();
    names.sort();
    return names;
}

std::optional<QStringList> variantArguments(const QString &name)
{
    if (!isVariantName(name))
        return std::nullopt;
    const auto settings = analysisSettings();
    settings->beginGroup(Group);
    if (!settings->contains(name))
        return std::nullopt;
    return settings->value(name).toStringList();
}

void saveVariant(const QString &name, const QStringList &arguments)
{
    // Callers check the name first, since a release build drops the assertion. An existing list of
    // that name is overwritten, also by an import.
    Q_ASSERT(isVariantName(name));
    const auto settings = analysisSettings();
    settings->beginGroup(Group);
    settings->setValue(name, arguments);
}

bool removeVariant(const QString &name)
{
    if (!variantArguments(name))
        return false;
    const auto settings = analysisSettings();
    // Read before beginGroup(), after which the key would be looked up inside the group.
    if (settings->value(DefaultKey).toString() == name)
        settings->remove(DefaultKey);
    settings->beginGroup(Group);
    settings->remove(name);
    return true;
}

bool renameVariant(const QString &name, const QString &newName)
{
    const std::optional<QStringList> arguments = variantArguments(name);
    // Renaming a variant to its own name fails too, because that name is taken.
    if (!arguments || !isVariantName(newName) || variantArguments(newName))
        return false;
    // Asked before removeVariant(), which clears the default when it names the removed variant.
    const bool wasDefault = defaultVariant() == name;
    saveVariant(newName, *arguments);
    removeVariant(name);
    if (wasDefault)
        setDefaultVariant(newName);
    return true;
}

QString defaultVariant()
{
    const QString name = analysisSettings()->value(DefaultKey).toString();
    // The default is checked on reading, as setDefaultVariant() stores a name without looking it
    // up.
    return variantArguments(name) ? name : QString();
}

void setDefaultVariant(const QString &name)
{
    const auto settings = analysisSettings();
    if (name.isEmpty())
        settings->remove(DefaultKey);
    else
        settings->setValue(DefaultKey, name);
}

QByteArray exportVariant(const QString &name)
{
    const std::optional<QStringList> arguments = variantArguments(name);
    if (!arguments)
        return QByteArray();
    QJsonObject object{{QStringLiteral("kind"), JsonKind},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("arguments"), QJsonArray::fromStringList(*arguments)}};
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<QString> importVariant(const QByteArray &json, QString *error)
{
    QJsonParseError parseError{};
    // Bytes that do not parse give an empty object, so the reads below are harmless and one test
    // further down rejects every kind of bad input.
    const QJsonObject object = QJsonDocument::fromJson(json, &parseError).object();
    const QString name = object.value(QStringLiteral("name")).toString();
    const QJsonValue arguments = object.value(QStringLiteral("arguments"));
    QStringList list;
    // An empty array passes: a variant may have no options.
    bool texts = arguments.isArray();
    for (const QJsonValue &value : arguments.toArray()) {
        texts = texts && value.isString();
        list << value.toString();
    }
    if (parseError.error != QJsonParseError::NoError || object.value(QStringLiteral("kind")).toString() != JsonKind
        || !texts || !isVariantName(name)) {
        if (error)
            *error = QStringLiteral("不是报表方案文件");
        return std::nullopt;
    }
    saveVariant(name, list);
    return name;
}

QStringList withoutOptions(const QStringList &arguments, const QStringList &names)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool option = argument.startsWith(QStringLiteral("--"));
        // A following word that starts with "--" is the next option, not a value. Taking out
        // "from" leaves "--pivot goods" of "--from today-6 --pivot goods".
        const bool valued = option && i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QStringLiteral("--"));
        if (option && names.contains(argument.mid(2))) {
            if (valued)
                ++i;
            continue;
        }
        kept << argument;
    }
    return kept;
}

std::vector<ReportColumn> arrangedColumns(const std::vector<ReportColumn> &columns,
                                              const QList<ColumnSetting> &setup)
{
    std::vector<ReportColumn> arranged;
    // Marks the columns already laid out, so none appears twice. Columns a, b, c with a setup of
    // c, a come out as c, a, b.
    std::vector<bool> placed(columns.size(), false);
    for (const ColumnSetting &setting : setup) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (placed[c] || columns[c].fieldName.compare(setting.field, Qt::CaseInsensitive) != 0)
                continue;
            ReportColumn column = columns[c];
            column.visible = setting.shown;
            // A width of -1 or 0 keeps the column's own.
            if (setting.width > 0)
                column.width = setting.width;
            arranged.push_back(column);
            placed[c] = true;
            break;
        }
    }
    for (size_t c = 0; c < columns.size(); ++c)
        if (!placed[c])
            arranged.push_back(columns[c]);
    return arranged;
}
