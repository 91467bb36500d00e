#pragma once
#include "report/AnalysisChoices.h"
#include "report/AnalysisCriteria.h"
#include "report/ReportArguments.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

enum class ReportFormat { Xlsx, Pdf, Csv, Json };

// What one run of the program is asked for. The criteria are those the window reads from
// its filter panel; the password is never among the options.
struct ReportOptions {
    QString alias;
    QDate firstDay, lastDay;
    AnalysisCriteria criteria;
    // Grouping, comparison and ABC classes as the window's analysis menu offers them; the
    // user's settings of the window play no part.
    AnalysisChoices choices;
    // The optional columns (OptionalColumns.h) added to the report, in the grid's order.
    QStringList columns;
    std::optional<QString> detailCode; // the goods whose detail is written instead of the result
    // The rows' order (the grid's sort keys) and the columns written, as a variant saved in
    // the window holds them; empty: the result's order and the view's columns.
    std::vector<DataSetOrder::Key> sortKeys;
    QList<ColumnSetting> columnSetup;
    ReportFormat format = ReportFormat::Xlsx;
    QString output;       // empty or "-": standard output
    QString passwordFile; // empty: the environment
    bool readOnly = false; // the data source's ReadOnly=Yes for this run
};

struct ParsedArguments {
    // Info: a variant was saved or the variants listed; text is the answer for standard output.
    enum class Outcome { Run, Help, Version, Info, Error };
    Outcome outcome = Outcome::Error;
    ReportOptions options;
    QString text; // the help or version text, or what was wrong
};

// Reads the command line (the program name first). Lists given as @FILE are read here;
// `today` anchors the relative dates. --variant NAME reads the options of the user's variant
// (see forms/ReportVariant.h) with those given beside it in their place; --save-variant NAME
// stores the options given (not the data source, format or output) and runs nothing;
// --list-variants lists the names. Never exits the process.
ParsedArguments parseReportArguments(const QStringList &arguments, const QDate &today);

QString formatName(ReportFormat format);
