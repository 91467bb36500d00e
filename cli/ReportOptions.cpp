#include "cli/ReportOptions.h"

#include "cli/ReportDate.h"
#include "cli/ReportExit.h"
#include "forms/ReportVariant.h"
#include "report/OptionalColumns.h"
#include "report/PeriodPresets.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTime>

#include <tuple>

namespace {

// A list file is a list of codes, not a data file: anything larger is a mistake.
constexpr qint64 MaxListFileBytes = 16 * 1024 * 1024;

struct ArgumentError {
    QString text;
};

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

// Codes exactly as given, apart from blanks around them, so that a list file with Windows
// line ends or an indented list reads as meant; empty entries are dropped.
QStringList splitCodes(const QString &text, QChar separator)
{
    QStringList codes;
    for (const QString &part : text.split(separator)) {
        const QString code = part.trimmed();
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

QStringList readCodeList(const QString &option, const QString &value)
{
    if (!value.startsWith(QLatin1Char('@')))
        return splitCodes(value, QLatin1Char(','));
    const QString path = value.mid(1);
    if (path.isEmpty())
        throw ArgumentError{QStringLiteral("--%1 @FILE needs a file name").arg(option)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ArgumentError{QStringLiteral("--%1: cannot read %2: %3").arg(option, path, file.errorString())};
    if (file.size() > MaxListFileBytes)
        throw ArgumentError{QStringLiteral("--%1: %2 is larger than a list of codes can be").arg(option, path)};
    const QByteArray bytes = file.read(MaxListFileBytes + 1);
    if (bytes.size() > MaxListFileBytes)
        throw ArgumentError{QStringLiteral("--%1: %2 is larger than a list of codes can be").arg(option, path)};
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return splitCodes(text, QLatin1Char('\n'));
}

QString requiredText(const QCommandLineParser &parser, const QString &option)
{
    const QString value = parser.value(option);
    if (value.trimmed().isEmpty())
        throw ArgumentError{QStringLiteral("--%1 needs a value").arg(option)};
    return value;
}

// One code or several separated by commas, each once, in the order given.
QStringList requiredCodes(const QCommandLineParser &parser, const QString &option)
{
    QStringList codes = splitCodes(requiredText(parser, option), QLatin1Char(','));
    codes.removeDuplicates();
    if (codes.isEmpty())
        throw ArgumentError{QStringLiteral("--%1 needs a value").arg(option)};
    return codes;
}

QDate dayValue(const QCommandLineParser &parser, const QString &option, const QDate &today)
{
    if (!parser.isSet(option))
        throw ArgumentError{QStringLiteral("--%1 is required").arg(option)};
    const std::optional<QDate> day = parseReportDate(parser.value(option), today);
    if (!day)
        throw ArgumentError{QStringLiteral("--%1: \"%2\" is not a day (%3)")
                                .arg(option, parser.value(option), reportDateForms())};
    return *day;
}

QString periodWords()
{
    QStringList words;
    for (const PeriodPreset preset : periodPresets())
        words << periodPresetWord(preset);
    return words.join(QStringLiteral(", "));
}

// The first and last day: from --period, or from --from and --to.
QPair<QDate, QDate> daysValue(const QCommandLineParser &parser, const QDate &today)
{
    if (!parser.isSet(QStringLiteral("period")))
        return {dayValue(parser, QStringLiteral("from"), today), dayValue(parser, QStringLiteral("to"), today)};
    if (parser.isSet(QStringLiteral("from")) || parser.isSet(QStringLiteral("to")))
        throw ArgumentError{QStringLiteral("--period takes the place of --from and --to")};
    const QString word = parser.value(QStringLiteral("period"));
    const std::optional<PeriodPreset> preset = periodPresetOfWord(word);
    if (!preset)
        throw ArgumentError{QStringLiteral("--period: \"%1\" is not one of %2").arg(word, periodWords())};
    return periodOfPreset(*preset, today);
}

void readKinds(const QString &value, AnalysisCriteria &criteria)
{
    criteria.purchases = criteria.returns = false;
    const QStringList kinds = splitCodes(value, QLatin1Char(','));
    if (kinds.isEmpty())
        throw ArgumentError{QStringLiteral("--kinds needs receipts, returns or both")};
    for (const QString &kind : kinds) {
        if (kind.compare(u"receipts", Qt::CaseInsensitive) == 0 || kind == u"进货")
            criteria.purchases = true;
        else if (kind.compare(u"returns", Qt::CaseInsensitive) == 0 || kind == u"退货")
            criteria.returns = true;
        else
            throw ArgumentError{QStringLiteral("--kinds: \"%1\" is neither receipts nor returns").arg(kind)};
    }
}

void readGrouping(const QString &value, AnalysisChoices &choices)
{
    const QString kind = value.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    const QString levelText = value.section(QLatin1Char(':'), 1).trimmed();
    bool numeric = true;
    const int level = levelText.isEmpty() ? 1 : levelText.toInt(&numeric);
    if (!numeric || level < 1 || level > 99)
        throw ArgumentError{QStringLiteral("--group: \"%1\" is no level (1 is the top)").arg(levelText)};
    if (kind == u"supplier" && levelText.isEmpty()) {
        choices.grouping = GroupKind::Supplier;
    } else if (kind == u"category" && level <= 10) {
        choices.grouping = GroupKind::Category;
        choices.categoryLevel = level;
    } else if (kind == u"department") {
        choices.grouping = GroupKind::Department;
        choices.departmentLevel = level;
    } else if (kind == u"none" && levelText.isEmpty()) {
        choices.grouping = GroupKind::None;
    } else {
        throw ArgumentError{QStringLiteral("--group: \"%1\" is not supplier, category[:LEVEL] or department[:LEVEL]")
                                .arg(value)};
    }
}

void readComparison(const QString &value, const QDate &today, AnalysisChoices &choices)
{
    const QString text = value.trimmed();
    if (text.compare(u"year", Qt::CaseInsensitive) == 0) {
        choices.comparison = ComparisonKind::YearBefore;
        return;
    }
    if (text.compare(u"preceding", Qt::CaseInsensitive) == 0) {
        choices.comparison = ComparisonKind::Preceding;
        return;
    }
    const qsizetype dots = text.indexOf(QStringLiteral(".."));
    const std::optional<QDate> first = dots < 0 ? std::nullopt : parseReportDate(text.left(dots), today);
    const std::optional<QDate> last = dots < 0 ? std::nullopt : parseReportDate(text.mid(dots + 2), today);
    if (!first || !last)
        throw ArgumentError{QStringLiteral("--compare: \"%1\" is not year, preceding or FROM..TO (%2)")
                                .arg(value, reportDateForms())};
    if (*first > *last)
        throw ArgumentError{QStringLiteral("--compare: the period ends before it begins")};
    choices.comparison = ComparisonKind::Chosen;
    choices.chosenFirst = *first;
    choices.chosenLast = *last;
}

void readAbc(const QString &measure, const QString &limits, AnalysisChoices &choices)
{
    const QString field = measure.trimmed().toLower();
    bool known = false;
    for (const AnalysisMeasure &offered : analysisMeasures())
        known = known || offered.field == field;
    if (!known)
        throw ArgumentError{QStringLiteral("--abc: \"%1\" is not iamt3, ramt3 or qty3").arg(measure)};
    choices.abc = true;
    choices.abcField = field;
    if (limits.isNull())
        return;
    const QStringList parts = limits.split(QLatin1Char(','));
    bool aNumber = false, bNumber = false;
    const int a = parts.value(0).trimmed().toInt(&aNumber);
    const int b = parts.value(1).trimmed().toInt(&bNumber);
    if (parts.size() != 2 || !aNumber || !bNumber || a < 1 || a >= b || b > 100)
        throw ArgumentError{QStringLiteral("--abc-limits: \"%1\" is not A,B with 1 <= A < B <= 100").arg(limits)};
    choices.thresholds = {a, b};
}

void readPivot(const QString &axes, const QString &measure, AnalysisChoices &choices)
{
    const QStringList parts = axes.split(QLatin1Char(','));
    PivotSpec spec;
    if (parts.size() != 2 || !parsePivotRows(parts[0], spec))
        throw ArgumentError{QStringLiteral("--pivot: \"%1\" is not ROWS,COLUMNS with ROWS one of goods, category[:LEVEL], "
                                           "supplier, dept[:LEVEL]")
                                .arg(axes)};
    if (!parsePivotColumns(parts[1], spec))
        throw ArgumentError{QStringLiteral("--pivot: \"%1\" is no column key: day, week, month, quarter, year, "
                                           "supplier, dept[:LEVEL], category[:LEVEL] or kind")
                                .arg(parts[1].trimmed())};
    if (!measure.isNull()) {
        const QString field = measure.trimmed().toLower();
        if (!pivotMeasureFields().contains(field))
            throw ArgumentError{QStringLiteral("--measure: \"%1\" is not one of %2")
                                    .arg(measure, pivotMeasureFields().join(u' '))};
        spec.measure = field;
    }
    choices.pivot = true;
    choices.pivotSpec = spec;
}

ReportFormat formatValue(const QCommandLineParser &parser)
{
    if (!parser.isSet(QStringLiteral("format")))
        throw ArgumentError{QStringLiteral("--format is required (xlsx, pdf, csv or json)")};
    const QString name = parser.value(QStringLiteral("format")).trimmed().toLower();
    for (ReportFormat format : {ReportFormat::Xlsx, ReportFormat::Pdf, ReportFormat::Csv, ReportFormat::Json})
        if (name == formatName(format))
            return format;
    throw ArgumentError{QStringLiteral("--format: \"%1\" is not one of xlsx, pdf, csv, json").arg(name)};
}

// The optional columns asked for, checked against those of the report (the comparison has
// its own), in the order the grid has them.
QStringList readColumns(const QString &text, bool comparison)
{
    const QStringList known = optionalColumnFields(comparison);
    const QStringList asked = splitCodes(text, u',');
    if (asked.isEmpty())
        throw ArgumentError{QStringLiteral("--columns needs FIELD[,FIELD...]: one of %1").arg(known.join(u','))};
    for (const QString &field : asked)
        if (!known.contains(field))
            throw ArgumentError{QStringLiteral("--columns: \"%1\" is not an optional column of %2; one of %3")
                                    .arg(field,
                                         comparison ? QStringLiteral("a comparison") : QStringLiteral("the result"),
                                         known.join(u','))};
    QStringList columns;
    for (const QString &field : known)
        if (asked.contains(field))
            columns << field;
    return columns;
}

} // namespace

QString formatName(ReportFormat format)
{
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
    parser.setApplicationDescription(ProgramDescription.arg(reportDateForms(), periodWords()));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("alias"), QStringLiteral("The ODBC data source of the database, as the window's alias."),
         QStringLiteral("NAME")},
        {QStringLiteral("from"), QStringLiteral("The first day of the range."), QStringLiteral("DAY")},
        {QStringLiteral("to"), QStringLiteral("The last day of the range (included)."), QStringLiteral("DAY")},
        {QStringLiteral("period"), QStringLiteral("The range by name instead of --from and --to: this-month, ..."),
         QStringLiteral("PERIOD")},
        {QStringLiteral("kinds"),
         QStringLiteral("Which documents count: receipts (进货), returns (退货) or receipts,returns. "
                        "Default: receipts, as a new analysis window."),
         QStringLiteral("KINDS")},
        {QStringLiteral("dept"), QStringLiteral("Only documents of these departments and those below them."),
         QStringLiteral("CODE[,CODE...]")},
        {QStringLiteral("supplier"), QStringLiteral("Only documents of these suppliers."), QStringLiteral("CODE[,CODE...]")},
        {QStringLiteral("codes"), QStringLiteral("Only these goods codes."), QStringLiteral("C1,C2|@FILE")},
        {QStringLiteral("barcodes"), QStringLiteral("Only goods with one of these barcodes (main or further)."),
         QStringLiteral("B1,B2|@FILE")},
        {QStringLiteral("category"), QStringLiteral("Only goods of this category and those below it."),
         QStringLiteral("CODE")},
        {QStringLiteral("name"), QStringLiteral("Only goods whose name contains TEXT."), QStringLiteral("TEXT")},
        {QStringLiteral("detail"),
         QStringLiteral("Write the detail of the goods with this code (the document lines behind its row) "
                        "instead of the result."),
         QStringLiteral("GOODSCODE")},
        {QStringLiteral("group"), QStringLiteral("Subtotals per supplier, category[:LEVEL] or department[:LEVEL]."),
         QStringLiteral("GROUPING")},
        {QStringLiteral("compare"), QStringLiteral("Beside an earlier period: year, preceding or FROM..TO."),
         QStringLiteral("PERIOD")},
        {QStringLiteral("abc"), QStringLiteral("ABC classes of the goods by iamt3, ramt3 or qty3."),
         QStringLiteral("MEASURE")},
        {QStringLiteral("abc-limits"), QStringLiteral("The shares that end the A and the B class. Default: 80,95."),
         QStringLiteral("A,B")},
        {QStringLiteral("columns"),
         QStringLiteral("Optional columns to add: iprice1, iprice2, iprice3 (average purchase price of receipts, "
                        "returns, net), rrate (return rate %), ishare3 (share of the total %); with --compare "
                        "dshare3 (part in the change of the total %)."),
         QStringLiteral("FIELD[,FIELD...]")},
        {QStringLiteral("pivot"),
         QStringLiteral("A cross table: rows by goods, category[:LEVEL], supplier or dept[:LEVEL]; columns by day, "
                        "week, month, quarter, year, supplier, dept[:LEVEL], category[:LEVEL] or kind."),
         QStringLiteral("ROWS,COLUMNS")},
        {QStringLiteral("measure"),
         QStringLiteral("The cross table's measure: qty1 iamt1 ramt1 qty2 iamt2 ramt2 qty3 iamt3 ramt3 cha. "
                        "Default: iamt3."),
         QStringLiteral("FIELD")},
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
        if (!parser.parse(arguments))
            throw ArgumentError{parser.errorText()};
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
        if (!parser.positionalArguments().isEmpty())
            throw ArgumentError{QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first())};
        for (const QString &name : parser.optionNames()) {
            // Qt takes the last of a repeated option; a repeated criterion is a mistake.
            if (name != u"help" && name != u"version" && parser.values(name).size() > 1)
                throw ArgumentError{QStringLiteral("--%1 is given more than once").arg(name)};
        }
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
            const QStringList stored = withoutOptions(
                given, {QStringLiteral("save-variant"), QStringLiteral("alias"), QStringLiteral("format"),
                        QStringLiteral("output"), QStringLiteral("password-file")});
            // What is stored must run: checked with a data source and a format of its own.
            const ParsedArguments check = parseReportArguments(
                QStringList{arguments.value(0), QStringLiteral("--alias"), QStringLiteral("-"), QStringLiteral("--format"),
                            QStringLiteral("csv")}
                    + stored,
                today);
            if (check.outcome != ParsedArguments::Outcome::Run)
                throw ArgumentError{check.text};
            saveVariant(name, stored);
            parsed.outcome = ParsedArguments::Outcome::Info;
            return parsed;
        }
        if (parser.isSet(QStringLiteral("variant"))) {
            const QString name = parser.value(QStringLiteral("variant"));
            const std::optional<QStringList> stored = variantArguments(name);
            if (!stored)
                throw ArgumentError{QStringLiteral("--variant: there is no variant named \"%1\"").arg(name)};
            QStringList replaced;
            for (const QString &option : parser.optionNames())
                replaced << option;
            return parseReportArguments(QStringList{arguments.value(0)} + withoutOptions(*stored, replaced)
                                            + withoutOptions(given, {QStringLiteral("variant")}),
                                        today);
        }

        ReportOptions &options = parsed.options;
        options.alias = requiredText(parser, QStringLiteral("alias")).trimmed();
        std::tie(options.firstDay, options.lastDay) = daysValue(parser, today);
        options.format = formatValue(parser);
        options.output = parser.value(QStringLiteral("output"));
        if (parser.isSet(QStringLiteral("output")) && options.output.isEmpty())
            throw ArgumentError{QStringLiteral("--output needs a file name (or - for standard output)")};
        if (parser.isSet(QStringLiteral("password-file")))
            options.passwordFile = requiredText(parser, QStringLiteral("password-file"));
        options.readOnly = parser.isSet(QStringLiteral("read-only"));

        AnalysisCriteria &criteria = options.criteria;
        criteria.purchases = true;
        criteria.returns = false;
        if (parser.isSet(QStringLiteral("kinds")))
            readKinds(parser.value(QStringLiteral("kinds")), criteria);
        // Calendar days, as the window takes them from its date pickers.
        criteria.firstDay = QDateTime(options.firstDay, QTime(0, 0), Qt::UTC);
        criteria.lastDay = QDateTime(options.lastDay, QTime(0, 0), Qt::UTC);
        if (parser.isSet(QStringLiteral("dept")))
            criteria.departmentCodes = requiredCodes(parser, QStringLiteral("dept"));
        if (parser.isSet(QStringLiteral("supplier")))
            criteria.supplierCodes = requiredCodes(parser, QStringLiteral("supplier"));
        if (parser.isSet(QStringLiteral("codes")))
            criteria.goodsCodes = readCodeList(QStringLiteral("codes"), parser.value(QStringLiteral("codes")));
        if (parser.isSet(QStringLiteral("barcodes")))
            criteria.barcodes = readCodeList(QStringLiteral("barcodes"), parser.value(QStringLiteral("barcodes")));
        if (parser.isSet(QStringLiteral("category")))
            criteria.category = requiredText(parser, QStringLiteral("category")).trimmed();
        if (parser.isSet(QStringLiteral("name")))
            criteria.nameFragment = parser.value(QStringLiteral("name"));
        if (parser.isSet(QStringLiteral("detail")))
            options.detailCode = requiredText(parser, QStringLiteral("detail")).trimmed();

        AnalysisChoices &choices = options.choices;
        if (parser.isSet(QStringLiteral("group")))
            readGrouping(parser.value(QStringLiteral("group")), choices);
        if (parser.isSet(QStringLiteral("compare")))
            readComparison(parser.value(QStringLiteral("compare")), today, choices);
        if (parser.isSet(QStringLiteral("abc-limits")) && !parser.isSet(QStringLiteral("abc")))
            throw ArgumentError{QStringLiteral("--abc-limits needs --abc")};
        if (parser.isSet(QStringLiteral("abc")))
            readAbc(parser.value(QStringLiteral("abc")),
                    parser.isSet(QStringLiteral("abc-limits")) ? parser.value(QStringLiteral("abc-limits")) : QString(),
                    choices);
        if (parser.isSet(QStringLiteral("measure")) && !parser.isSet(QStringLiteral("pivot")))
            throw ArgumentError{QStringLiteral("--measure needs --pivot")};
        if (parser.isSet(QStringLiteral("pivot"))) {
            if (!(choices == AnalysisChoices{}))
                throw ArgumentError{QStringLiteral("--pivot is a view of its own, not with --group, --compare or --abc")};
            readPivot(parser.value(QStringLiteral("pivot")),
                      parser.isSet(QStringLiteral("measure")) ? parser.value(QStringLiteral("measure")) : QString(),
                      choices);
        }
        if (options.detailCode && !(choices == AnalysisChoices{}))
            throw ArgumentError{QStringLiteral("--group, --compare, --abc and --pivot are for the result, not for --detail")};
        if (parser.isSet(QStringLiteral("columns"))) {
            if (options.detailCode)
                throw ArgumentError{QStringLiteral("--columns is for the result, not for --detail")};
            if (parser.isSet(QStringLiteral("pivot")))
                throw ArgumentError{QStringLiteral("--columns is for the result, not for --pivot")};
            options.columns =
                readColumns(parser.value(QStringLiteral("columns")), choices.comparison != ComparisonKind::None);
        }
        parsed.outcome = ParsedArguments::Outcome::Run;
    } catch (const ArgumentError &error) {
        parsed.outcome = ParsedArguments::Outcome::Error;
        parsed.text = error.text;
    }
    return parsed;
}
