#pragma once
// The report's options in the command's own words ("--from today-6 --pivot goods,day"): what a
// report variant holds and tervalo-report is given, read the same way by the command and by
// the analysis window that applies a variant.
#include "db/DataSetOrder.h"
#include "report/AnalysisChoices.h"
#include "report/AnalysisCriteria.h"

#include <QCommandLineOption>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QCommandLineParser;

// One column of a grid's setup, in the order the columns stand: its field, its width in
// pixels (-1 the view's own) and whether it is shown.
struct ColumnSetting {
    QString field;
    int width = -1;
    bool shown = true;
    friend bool operator==(const ColumnSetting &, const ColumnSetting &) = default;
};

struct ReportArguments {
    QDate firstDay, lastDay;
    // The kinds, the days as calendar days, and the filters.
    AnalysisCriteria criteria;
    AnalysisChoices choices;
    std::optional<QString> detailCode; // the goods whose detail is asked for instead of the result
    // The optional columns (OptionalColumns.h) added to the result, in the grid's order.
    QStringList columns;
    std::vector<DataSetOrder::Key> sortKeys;
    QList<ColumnSetting> columnSetup; // empty: the view's own columns
};

// The words of --period, for the help.
QString reportPeriodWords();

// The options above as the command offers them, in the order its help lists them.
QList<QCommandLineOption> reportArgumentOptions();

// Reads the options of reportArgumentOptions() from parser, which has parsed them; lists
// given as @FILE are read here and `today` anchors the relative days. Returns what is wrong,
// or nullopt with arguments filled.
std::optional<QString> readReportArguments(const QCommandLineParser &parser, const QDate &today,
                                           ReportArguments &arguments);

// The same for a list of these options alone (a variant's), without a program name.
struct ParsedReportArguments {
    ReportArguments arguments;
    QString error; // empty when the list reads
};
ParsedReportArguments parseReportArgumentList(const QStringList &options, const QDate &today);

// "--sort": keys separated by commas, each FIELD or FIELD:desc (FIELD:asc the same as FIELD).
QString sortKeysText(const std::vector<DataSetOrder::Key> &keys);
std::optional<std::vector<DataSetOrder::Key>> parseSortKeys(const QString &text);
// "--column-setup": columns in their order separated by commas, each FIELD:WIDTH, a hidden
// one FIELD:hidden (FIELD alone keeps the view's width).
QString columnSetupText(const QList<ColumnSetting> &columns);
std::optional<QList<ColumnSetting>> parseColumnSetup(const QString &text);
