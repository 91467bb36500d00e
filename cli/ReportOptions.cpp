/*
 * Turns the command line into a ParsedArguments: a run with its options, a text to print, or an
 * error. The helpers throw ArgumentError on bad input, and parseReportArguments() catches it at
 * its end, so a caller looks at the outcome alone. Help, version and the list of variants are
 * answered before a data source or format is asked for. Saving and running a variant both call the
 * parser again on a rebuilt argument list, so a variant's options pass the same checks as typed
 * ones.
 */
#include "cli/ReportOptions.h"

#include "cli/ReportExit.h"
#include "report/ReportArguments.h"
#include "report/ReportDate.h"
#include "report/ReportVariant.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// Carries the message for the user from wherever parsing stops to the handler in
// parseReportArguments(). It does not derive from std::exception, so a handler for that type would
// not catch it.
struct ArgumentError {
    QString text;
};

// %1 and %2 are filled with the accepted day forms and period words when the parser is set up. The
// exit statuses listed at the end repeat the values of ReportExit and have to change with them.
const QString ProgramDescription = QStringLiteral(
    "Writes the goods receipt analysis (商品实收报表) of an ODBC data source as an xlsx workbook,\n"
    "a PDF, CSV or JSON: the same rows and sums as the analysis window, for schedulers and scripts.\n"
    "\n"
    "With --detail, the report is the goods detail (商品实收明细表) of that goods instead: every\n"
    "document line behind its row of the result under the same criteria, one row per line, with\n"
    "the row's sums in the footer. A goods without such lines gives an empty report.\n"
    "\n"
    "The database password is read from the environment variable TERVALO_DB_PASSWORD, or from the\n"
    "file named by --password-file, which only its owner may read; never from the command line.\n"
    "\n"
    "Days: %1.\n"
    "Periods (--period, instead of --from and --to): %2; weeks begin on Monday, and a\n"
    "week, month, quarter or year is the whole one that holds today.\n"
    "Lists (--codes, --barcodes): codes separated by commas, or @FILE for a file of one code per line.\n"
    "Several departments or suppliers (--dept, --supplier) are separated by commas: documents of\n"
    "any of them count.\n"
    "Grouping (--group): supplier, category or category:LEVEL, department or department:LEVEL; each\n"
    "group's goods are followed by its subtotal (小计), the grand total (合计) comes last.\n"
    "Comparison (--compare): year (the same days a year before), preceding (the days just before,\n"
    "as many) or FROM..TO; with --group, per group. ABC classes (--abc): by iamt3, ramt3 or qty3.\n"
    "Cross table (--pivot ROWS,COLUMNS, --measure FIELD): the row key's code and name, one column per\n"
    "column key and 合计; the last row 合计 holds the column totals. At most 400 columns.\n"
    "Without --output, the report goes to standard output once it is complete.\n"
    "\n"
    "Exit status: 0 done (an empty result too), 2 bad arguments, 3 no connection, 4 the query\n"
    "failed, 5 the output could not be written, 128+N ended by signal N (130 for Ctrl-C).");

// An option left out and one given blank both end in the error, as value() is empty for the first.
// The value comes back as typed, outer spaces included; a caller that wants them gone trims it
// itself, as the one for --alias does.
QString requiredText(const QCommandLineParser &parser, const QString &option)
{
    const QString value = parser.value(option);
    if (value.trimmed().isEmpty())
        throw ArgumentError{QStringLiteral("--%1 needs a value").arg(option)};
    return value;
}

ReportFormat formatValue(const QCommandLineParser &parser)
{
    if (!parser.isSet(QStringLiteral("format")))
        throw ArgumentError{QStringLiteral("--format is required (xlsx, pdf, csv or json)")};
    // Case and outer spaces do not matter: " PDF" becomes "pdf" and matches. The names come from
    // formatName(), but a new format must also be added to the list in this loop to be accepted.
    const QString name = parser.value(QStringLiteral("format")).trimmed().toLower();
    for (ReportFormat format : {ReportFormat::Xlsx, ReportFormat::Pdf, ReportFormat::Csv, ReportFormat::Json})
        if (name == formatName(format))
            return format;
    throw ArgumentError{QStringLiteral("--format: \"%1\" is not one of xlsx, pdf, csv, json").arg(name)};
}

} // namespace

QString formatName(ReportFormat format)
{
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // format missing here.
    switch (format) {
    case ReportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case ReportFormat::Pdf:
        return QStringLiteral("pdf");
    case ReportFormat::Csv:
        return QStringLiteral("csv");
    case ReportFormat::Json:
        return QStringLiteral("json");
    }
    return QString();
}

ParsedArguments parseReportArguments(const QStringList &arguments, const QDate &today)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(ProgramDescription.arg(reportDateForms(), reportPeriodWords()));
    // Makes -alias mean --alias; by default Qt would read it as the short options a, l, i, a and s
    // run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("alias"), QStringLiteral("The ODBC data source of the database, as the window's alias."),
         QStringLiteral("NAME")},
    });
    // readReportArguments() reads its options from this same parser further down, so they have to
    // be declared before parse().
    parser.addOptions(reportArgumentOptions());
    parser.addOptions({
        {QStringLiteral("variant"),
         QStringLiteral("Run the report variant (报表方案) of that name, saved in the window or with --save-variant; "
                        "options given beside it replace its own."),
         QStringLiteral("NAME")},
        {QStringLiteral("save-variant"),
         QStringLiteral("Save the options given (days, criteria, analysis; not --alias, --format, --output) as the "
                        "variant NAME, and run nothing."),
         QStringLiteral("NAME")},
        {QStringLiteral("list-variants"), QStringLiteral("List the saved variants, one name a line.")},
        {QStringLiteral("format"), QStringLiteral("xlsx, pdf, csv or json."), QStringLiteral("FORMAT")},
        {QStringLiteral("output"),
         QStringLiteral("The file to write; replaced only when the report is complete. Default: standard output."),
         QStringLiteral("FILE")},
        {QStringLiteral("password-file"),
         QStringLiteral("Read the database password from the first line of FILE, which must not be readable or "
                        "writable by group or others."),
         QStringLiteral("FILE")},
        {QStringLiteral("read-only"),
         QStringLiteral("Create nothing in the database, as ReadOnly=Yes in the data source: on SQL Server the "
                        "analysis then makes no view, for a login that may only read or a readable secondary.")},
    });

    ParsedArguments parsed;
    try {
        // parse() only reports a failure, where process() would print the message and end the
        // program itself.
        if (!parser.parse(arguments))
            throw ArgumentError{parser.errorText()};
        // Asked for before the checks below, so --help answers even when --alias or --format is
        // missing. An unknown option has already failed in parse().
        if (parser.isSet(help)) {
            parsed.outcome = ParsedArguments::Outcome::Help;
            parsed.text = parser.helpText();
            return parsed;
        }
        if (parser.isSet(version)) {
            parsed.outcome = ParsedArguments::Outcome::Version;
            parsed.text = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
            return parsed;
        }
        // Catches a value broken up by a space: --dept 10, 20 arrives as the value "10," and a
        // stray "20".
        if (!parser.positionalArguments().isEmpty())
            throw ArgumentError{QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first())};
        for (const QString &name : parser.optionNames()) {
            // Qt takes the last of a repeated option; a repeated criterion is a mistake.
            if (name != u"help" && name != u"version" && parser.values(name).size() > 1)
                throw ArgumentError{QStringLiteral("--%1 is given more than once").arg(name)};
        }
        // Comes before --save-variant and --variant, so it wins when given beside them. With no
        // variants saved the text stays empty.
        if (parser.isSet(QStringLiteral("list-variants"))) {
            parsed.outcome = ParsedArguments::Outcome::Info;
            for (const QString &name : variantNames())
                parsed.text += name + u'\n';
            return parsed;
        }
        // Options as given, in the long form, without the program's name.
        QStringList given;
        for (const QString &name : parser.optionNames())
            for (const QString &value : parser.values(name))
                given << QStringLiteral("--") + name << value;
        if (parser.isSet(QStringLiteral("save-variant"))) {
            const QString name = parser.value(QStringLiteral("save-variant"));
            if (!isVariantName(name))
                throw ArgumentError{QStringLiteral("--save-variant: \"%1\" is no name for a variant").arg(name)};
            // save-variant itself has to go: left in, the check below would enter this branch
            // again, without end.
            const QStringList stored = withoutOptions(
                given, {QStringLiteral("save-variant"), QStringLiteral("alias"), QStringLiteral("format"),
                        QStringLiteral("output"), QStringLiteral("password-file")});
            // What is stored must run: checked with a data source and a format of its own.
            const ParsedArguments check = parseReportArguments(
                QStringList{arguments.value(0), QStringLiteral("--alias"), QStringLiteral("-"), QStringLiteral("--format"),
                            QStringLiteral("csv")}
                    + stored,
                today);
            // The inner call returns its errors as an outcome instead of throwing, so its text is
            // thrown again here and nothing is saved. The "-" it gets as data source only has to
            // be non-blank, since parsing never connects.
            if (check.outcome != ParsedArguments::Outcome::Run)
                throw ArgumentError{check.text};
            // What is handed over is the text of the options, not the days parsed by the check.
            saveVariant(name, stored);
            parsed.outcome = ParsedArguments::Outcome::Info;
            return parsed;
        }
        if (parser.isSet(QStringLiteral("variant"))) {
            const QString name = parser.value(QStringLiteral("variant"));
            const std::optional<QStringList> stored = variantArguments(name);
            if (!stored)
                throw ArgumentError{QStringLiteral("--variant: there is no variant named \"%1\"").arg(name)};
            // An option on the command line pushes out the variant's own, or the inner call would
            // refuse it as given more than once. With --dept 10 --group supplier stored and
            // --variant V --dept 20 --alias A --format pdf typed, the inner call gets --group
            // supplier --dept 20 --alias A --format pdf.
            QStringList replaced;
            for (const QString &option : parser.optionNames())
                replaced << option;
            // variant is taken out of both lists, so the inner call does not come back to this
            // branch. Its result is returned as it is, errors included.
            return parseReportArguments(QStringList{arguments.value(0)} + withoutOptions(*stored, replaced)
                                            + withoutOptions(given, {QStringLiteral("variant")}),
                                        today);
        }

        // Filled in place while values are still being checked, so after an error it may be half
        // filled; only the outcome Run, set last, makes it valid.
        ReportOptions &options = parsed.options;
        options.alias = requiredText(parser, QStringLiteral("alias")).trimmed();
        ReportArguments report;
        // Returns the text of what is wrong, or nothing when report has been filled.
        if (const std::optional<QString> wrong = readReportArguments(parser, today, report))
            throw ArgumentError{*wrong};
        options.firstDay = report.firstDay;
        options.lastDay = report.lastDay;
        options.criteria = report.criteria;
        options.choices = report.choices;
        options.detailCode = report.detailCode;
        options.columns = report.columns;
        options.sortKeys = report.sortKeys;
        options.columnSetup = report.columnSetup;
        options.format = formatValue(parser);
        options.output = parser.value(QStringLiteral("output"));
        // Leaving --output out means standard output, but an empty value, as from an unset shell
        // variable in quotes, is refused rather than sending the report there.
        if (parser.isSet(QStringLiteral("output")) && options.output.isEmpty())
            throw ArgumentError{QStringLiteral("--output needs a file name (or - for standard output)")};
        if (parser.isSet(QStringLiteral("password-file")))
            options.passwordFile = requiredText(parser, QStringLiteral("password-file"));
        options.readOnly = parser.isSet(QStringLiteral("read-only"));

        parsed.outcome = ParsedArguments::Outcome::Run;
    } catch (const ArgumentError &error) {
        parsed.outcome = ParsedArguments::Outcome::Error;
        parsed.text = error.text;
    }
    return parsed;
}
