#pragma once
// Report variants (报表方案): a user's named report, kept in the settings file that the
// analysis window and tervalo-report share. A variant is the report's options in the
// command's own words ("--from", "today-6", "--pivot", "goods,day" ...), so that a day
// written relatively stays relative, the command runs a variant saved in the window, and
// the window applies one saved by the command.
#include "report/ReportColumn.h"
#include "report/ReportArguments.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Whether a name can stand for a variant: not blank, at most 60 characters, no slash or
// backslash (the settings file's separators).
bool isVariantName(const QString &name);
// The variants stored for the user, in the order of their names.
QStringList variantNames();
std::optional<QStringList> variantArguments(const QString &name);
void saveVariant(const QString &name, const QStringList &arguments);
// False when there is no variant of that name (or, renaming, the new name is taken).
bool removeVariant(const QString &name);
bool renameVariant(const QString &name, const QString &newName);
// The variant a new analysis window starts with; empty for none.
QString defaultVariant();
void setDefaultVariant(const QString &name);

// A variant as a small JSON file a head office hands to its stores: its name and its
// options. importVariant stores it under its name and returns the name, or nullopt with
// error set when the bytes are no variant.
QByteArray exportVariant(const QString &name);
std::optional<QString> importVariant(const QByteArray &json, QString *error);

// The options of argumentsList taken out of it: "--name value" pairs (or a lone flag) for the
// names given, so that options stated beside a variant replace the variant's own.
QStringList withoutOptions(const QStringList &arguments, const QStringList &names);

// The columns of a view laid out as a variant's column setup says: the columns it names in
// its order, with its widths and hidden where it hides them, then those it does not name as
// they were. Fields the view does not have are passed over.
std::vector<ReportColumn> arrangedColumns(const std::vector<ReportColumn> &columns,
                                              const QList<ColumnSetting> &setup);
