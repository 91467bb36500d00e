/*
 * Turns command-line options into the days, criteria, choices, columns and sort keys of a report,
 * or into one error text. reportArgumentOptions declares the options to a QCommandLineParser, and
 * once that has parsed, readReportArguments reads them by the same names; parseReportArgumentList
 * does both for a plain list of strings. The helpers in the unnamed namespace each check one
 * option and throw on bad input, which readReportArguments turns into its returned text. The order
 * of reading matters, because the checks on pivot, detail and columns look at the choices read
 * before them. The functions at the end write sort keys and column setups as text and parse them
 * back.
 */
#include "report/ReportArguments.h"

#include "report/OptionalColumns.h"
#include "report/PeriodPresets.h"
#include "report/PivotStatements.h"
#include "report/ReportDate.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>
#include <QTime>

#include <tuple>

namespace {

// A list file is a list of codes, not a data file: anything larger is a mistake.
constexpr qint64 MaxListFileBytes = 16 * 1024 * 1024;

// Carries the message for the user from a helper to the catch in readReportArguments, so the
// helpers can return plain values and the first problem ends the reading. It does not leave
// readReportArguments: callers get the text as a return value.
struct ArgumentError {
    QString text;
};

// Codes exactly as given, apart from blanks around them, so that a list file with Windows
// line ends or an indented list reads as meant; empty entries are dropped.
QStringList splitCodes(const QString &text, QChar separator)
{
    QStringList codes;
    for (const QString &part : text.split(separator)) {
        const QString code = part.trimmed();
        // Text without a single code, such as " , ", therefore gives an empty list and no error
        // here; requiredCodes, readKinds and readColumns each refuse that list themselves.
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

// A value that begins with @ names a file with one code per line; anything else is the list
// itself, separated by commas. In a file a comma does not separate: a line "A1,A2" is read as one
// code.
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
    // Refuses a file of known size before any of it is read into memory.
    if (file.size() > MaxListFileBytes)
        throw ArgumentError{QStringLiteral("--%1: %2 is larger than a list of codes can be").arg(option, path)};
    // Asks for one byte more than the limit, so that a file for which size() reports too little,
    // as it can for special files, or one that has grown since the check, still shows up as too
    // large instead of being cut off unnoticed in the middle of the list.
    const QByteArray bytes = file.read(MaxListFileBytes + 1);
    if (bytes.size() > MaxListFileBytes)
        throw ArgumentError{QStringLiteral("--%1: %2 is larger than a list of codes can be").arg(option, path)};
    QString text = QString::fromUtf8(bytes);
    // A byte order mark does not count as a blank, so trimmed() would leave it on the first code,
    // which would then match nothing.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return splitCodes(text, QLatin1Char('\n'));
}

// Refuses a value that is empty or only blanks, but returns the text untrimmed; the callers trim
// or split it themselves.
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
    // Keeps the first of equal codes: "B,A,B" becomes B, A.
    codes.removeDuplicates();
    // requiredText lets a value like "," through because it is not blank; only after splitting
    // does it turn out to hold no code.
    if (codes.isEmpty())
        throw ArgumentError{QStringLiteral("--%1 needs a value").arg(option)};
    return codes;
}

// Tells a missing option from an unreadable one, so each gets its own message. What
// parseReportDate makes of the text may depend on today, which the caller supplies; the clock is
// not read here.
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


// The first and last day: from --period, or from --from and --to.
QPair<QDate, QDate> daysValue(const QCommandLineParser &parser, const QDate &today)
{
    // The braces evaluate their parts from left to right, so when both options are missing the
    // message is about --from.
    if (!parser.isSet(QStringLiteral("period")))
        return {dayValue(parser, QStringLiteral("from"), today), dayValue(parser, QStringLiteral("to"), today)};
    // Naming the range both ways is an error even if the days would agree, so neither way silently
    // wins over the other.
    if (parser.isSet(QStringLiteral("from")) || parser.isSet(QStringLiteral("to")))
        throw ArgumentError{QStringLiteral("--period takes the place of --from and --to")};
    const QString word = parser.value(QStringLiteral("period"));
    const std::optional<PeriodPreset> preset = periodPresetOfWord(word);
    if (!preset)
        throw ArgumentError{QStringLiteral("--period: \"%1\" is not one of %2").arg(word, reportPeriodWords())};
    return periodOfPreset(*preset, today);
}

void readKinds(const QString &value, AnalysisCriteria &criteria)
{
    // Clears both flags so that the list replaces the receipts default instead of adding to it:
    // "returns" alone leaves purchases off. When this method returns normally at least one flag is
    // set, since an empty list and an unknown word both throw; buildPivotStatement relies on at
    // least one kind.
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

// Splits at the first colon: "category:2" gives the kind "category" and level 2, while "category"
// or "category:" means level 1. With "category:2:3" the level text is "2:3", which is no number
// and is refused.
void readGrouping(const QString &value, AnalysisChoices &choices)
{
    const QString kind = value.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    const QString levelText = value.section(QLatin1Char(':'), 1).trimmed();
    // Starts as true because toInt, which would set it, is not called when no level is given.
    bool numeric = true;
    const int level = levelText.isEmpty() ? 1 : levelText.toInt(&numeric);
    if (!numeric || level < 1 || level > 99)
        throw ArgumentError{QStringLiteral("--group: \"%1\" is no level (1 is the top)").arg(levelText)};
    // Supplier and none take no level, so "supplier:2" passes the range check above but falls
    // through to the last branch. So does "category:11": categories stop at level 10, departments
    // at 99.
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

// Takes one of two words or a range FROM..TO. The chosen days are set only for a range, so they
// mean something only together with ComparisonKind::Chosen.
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
    // Splits at the first pair of dots, and mid(dots + 2) skips both of them. Without a pair, both
    // days stay empty and end in the same error as an unreadable day.
    const qsizetype dots = text.indexOf(QStringLiteral(".."));
    const std::optional<QDate> first = dots < 0 ? std::nullopt : parseReportDate(text.left(dots), today);
    const std::optional<QDate> last = dots < 0 ? std::nullopt : parseReportDate(text.mid(dots + 2), today);
    if (!first || !last)
        throw ArgumentError{QStringLiteral("--compare: \"%1\" is not year, preceding or FROM..TO (%2)")
                                .arg(value, reportDateForms())};
    // Equal days pass: they make a period of one day.
    if (*first > *last)
        throw ArgumentError{QStringLiteral("--compare: the period ends before it begins")};
    choices.comparison = ComparisonKind::Chosen;
    choices.chosenFirst = *first;
    choices.chosenLast = *last;
}

// The measure must be one of the fields of analysisMeasures, compared in lower case. A null limits
// string means the option was not given and leaves the thresholds as they are; an empty string is
// not null and goes on to be checked.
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
    // value() returns an empty string for a part that is not there, so "80" fails as a number here
    // instead of reading past the end of the list.
    const int a = parts.value(0).trimmed().toInt(&aNumber);
    const int b = parts.value(1).trimmed().toInt(&bNumber);
    // B may be 100 but must lie above A: "70,100" passes, "95,95" does not. The count of parts
    // catches a third number, as in "70,80,90", which the two conversions would not notice.
    if (parts.size() != 2 || !aNumber || !bNumber || a < 1 || a >= b || b > 100)
        throw ArgumentError{QStringLiteral("--abc-limits: \"%1\" is not A,B with 1 <= A < B <= 100").arg(limits)};
    choices.thresholds = {a, b};
}

// Both axes are parsed into one local shape, which reaches choices only when everything has been
// accepted. For "category:2,month" the first part fills the row key and its level, the second the
// column key.
void readPivot(const QString &axes, const QString &measure, AnalysisChoices &choices)
{
    const QStringList parts = axes.split(QLatin1Char(','));
    PivotShape shape;
    // The count is tested first, which also makes parts[1] valid in the check that follows.
    if (parts.size() != 2 || !parsePivotRows(parts[0], shape))
        throw ArgumentError{QStringLiteral("--pivot: \"%1\" is not ROWS,COLUMNS with ROWS one of goods, category[:LEVEL], "
                                           "supplier, dept[:LEVEL]")
                                .arg(axes)};
    if (!parsePivotColumns(parts[1], shape))
        throw ArgumentError{QStringLiteral("--pivot: \"%1\" is no column key: day, week, month, quarter, year, "
                                           "supplier, dept[:LEVEL], category[:LEVEL] or kind")
                                .arg(parts[1].trimmed())};
    // Null means --measure was not given, and the shape keeps its own default, iamt3.
    if (!measure.isNull()) {
        const QString field = measure.trimmed().toLower();
        if (!pivotMeasureFields().contains(field))
            throw ArgumentError{QStringLiteral("--measure: \"%1\" is not one of %2")
                                    .arg(measure, pivotMeasureFields().join(u' '))};
        shape.measure = field;
    }
    choices.pivot = true;
    choices.pivotShape = shape;
}


// The optional columns asked for, checked against those of the report (the comparison has
// its own), in the order the grid has them.
QStringList readColumns(const QString &text, bool comparison)
{
    // The comparison offers a different set of optional columns, so the same field can be accepted
    // with --compare and refused without it, or the reverse.
    const QStringList known = optionalColumnFields(comparison);
    const QStringList asked = splitCodes(text, u',');
    if (asked.isEmpty())
        throw ArgumentError{QStringLiteral("--columns needs FIELD[,FIELD...]: one of %1").arg(known.join(u','))};
    // Field names are compared with their case, unlike the measures, which are turned to lower
    // case first.
    for (const QString &field : asked)
        if (!known.contains(field))
            throw ArgumentError{QStringLiteral("--columns: \"%1\" is not an optional column of %2; one of %3")
                                    .arg(field,
                                         comparison ? QStringLiteral("a comparison") : QStringLiteral("the result"),
                                         known.join(u','))};
    // Walks the known fields and not the asked ones: that gives the order of the grid, and a field
    // asked for twice appears once.
    QStringList columns;
    for (const QString &field : known)
        if (asked.contains(field))
            columns << field;
    return columns;
}

// A field as the result names its columns; nothing else can stand in a sort or a setup.
bool isFieldName(const QString &text)
{
    // One to 64 characters: a letter or underscore, then up to 63 letters, digits or underscores,
    // ASCII only. Colon and comma cannot occur, which keeps the texts of sort keys and column
    // setups unambiguous.
    static const QRegularExpression field(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    return field.match(text).hasMatch();
}

} // namespace

// Built from periodPresets, the list of words in the error message of --period follows the presets
// without a change here.
QString reportPeriodWords()
{
    QStringList words;
    for (const PeriodPreset preset : periodPresets())
        words << periodPresetWord(preset);
    return words.join(QStringLiteral(", "));
}

// Each option has a value name as its third part, which makes the parser expect a value after it.
// The names must match the strings looked up in readReportArguments; an option added only here
// would be accepted and have no effect.
QList<QCommandLineOption> reportArgumentOptions()
{
    return {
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
         QStringLiteral("The cross table's measure: ") + pivotMeasureFields().join(u' ')
             + QStringLiteral(". Default: iamt3."),
         QStringLiteral("FIELD")},
        {QStringLiteral("sort"),
         QStringLiteral("The rows ordered by these fields, each FIELD or FIELD:desc, as a click on a column's title "
                        "orders the window's grid; a grouped result keeps its groups whole."),
         QStringLiteral("FIELD[:desc],...")},
        {QStringLiteral("column-setup"),
         QStringLiteral("The columns written and their order: FIELD:WIDTH or FIELD:hidden, separated by commas; "
                        "columns not named follow."),
         QStringLiteral("FIELD:WIDTH,...")},
    };
}

// Returns nothing on success, or the text of the first problem. The parser must already know the
// options of reportArgumentOptions and have parsed. Pass fresh arguments: options not given mostly
// leave their field untouched, and the checks below compare choices with the default. After an
// error, whatever was read before it stays in arguments.
std::optional<QString> readReportArguments(const QCommandLineParser &parser, const QDate &today,
                                           ReportArguments &arguments)
{
    try {
        std::tie(arguments.firstDay, arguments.lastDay) = daysValue(parser, today);

        AnalysisCriteria &criteria = arguments.criteria;
        // Set before --kinds is looked at, so that receipts alone is the default whatever the
        // caller's criteria held.
        criteria.purchases = true;
        criteria.returns = false;
        if (parser.isSet(QStringLiteral("kinds")))
            readKinds(parser.value(QStringLiteral("kinds")), criteria);
        // Calendar days, as the window takes them from its date pickers.
        criteria.firstDay = QDateTime(arguments.firstDay, QTime(0, 0), Qt::UTC);
        // This is the midnight at which the last day begins, not the one that ends it.
        criteria.lastDay = QDateTime(arguments.lastDay, QTime(0, 0), Qt::UTC);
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
        // Taken as typed: blanks at either end stay part of the fragment, where the category is
        // trimmed.
        if (parser.isSet(QStringLiteral("name")))
            criteria.nameFragment = parser.value(QStringLiteral("name"));
        if (parser.isSet(QStringLiteral("detail")))
            arguments.detailCode = requiredText(parser, QStringLiteral("detail")).trimmed();

        AnalysisChoices &choices = arguments.choices;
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
            // A difference from the default shows that a grouping, comparison or ABC was read
            // above. The test has to come before readPivot, which changes choices itself.
            if (!(choices == AnalysisChoices{}))
                throw ArgumentError{QStringLiteral("--pivot is a view of its own, not with --group, --compare or --abc")};
            readPivot(parser.value(QStringLiteral("pivot")),
                      parser.isSet(QStringLiteral("measure")) ? parser.value(QStringLiteral("measure")) : QString(),
                      choices);
        }
        // The same test again, now after readPivot, so that a cross table is caught along with the
        // other choices.
        if (arguments.detailCode && !(choices == AnalysisChoices{}))
            throw ArgumentError{QStringLiteral("--group, --compare, --abc and --pivot are for the result, not for --detail")};
        if (parser.isSet(QStringLiteral("columns"))) {
            if (arguments.detailCode)
                throw ArgumentError{QStringLiteral("--columns is for the result, not for --detail")};
            if (parser.isSet(QStringLiteral("pivot")))
                throw ArgumentError{QStringLiteral("--columns is for the result, not for --pivot")};
            // Needs the comparison to have been read already, since it decides which columns are
            // on offer.
            arguments.columns =
                readColumns(parser.value(QStringLiteral("columns")), choices.comparison != ComparisonKind::None);
        }

        // Only the form of the names is checked here and for --column-setup, not whether the
        // result has such a column.
        if (parser.isSet(QStringLiteral("sort"))) {
            const std::optional<std::vector<DataSetOrder::Key>> keys = parseSortKeys(parser.value(QStringLiteral("sort")));
            if (!keys)
                throw ArgumentError{QStringLiteral("--sort: \"%1\" is not FIELD[:desc] separated by commas")
                                        .arg(parser.value(QStringLiteral("sort")))};
            arguments.sortKeys = *keys;
        }
        if (parser.isSet(QStringLiteral("column-setup"))) {
            const std::optional<QList<ColumnSetting>> columns =
                parseColumnSetup(parser.value(QStringLiteral("column-setup")));
            if (!columns)
                throw ArgumentError{QStringLiteral("--column-setup: \"%1\" is not FIELD:WIDTH or FIELD:hidden separated "
                                                   "by commas")
                                        .arg(parser.value(QStringLiteral("column-setup")))};
            arguments.columnSetup = *columns;
        }
    } catch (const ArgumentError &error) {
        return error.text;
    }
    return std::nullopt;
}

// An empty error in the result means success; otherwise the arguments may be filled only in part
// and should not be used.
ParsedReportArguments parseReportArgumentList(const QStringList &options, const QDate &today)
{
    QCommandLineParser parser;
    parser.addOptions(reportArgumentOptions());
    ParsedReportArguments parsed;
    // QCommandLineParser takes the first string for the program name and skips it, so an empty one
    // goes in front; without it the first option would be lost. parse() reports a failure by its
    // return value, where process() would end the program.
    if (!parser.parse(QStringList{QString()} + options)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    // No option list has free-standing arguments, so a leftover word, such as the second half of
    // an unquoted value, is reported and not ignored.
    if (!parser.positionalArguments().isEmpty()) {
        parsed.error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return parsed;
    }
    parsed.error = readReportArguments(parser, today, parsed.arguments).value_or(QString());
    return parsed;
}

// Writes what parseSortKeys reads; ascending order gets no suffix. qty3 descending and then iamt3
// ascending gives "qty3:desc,iamt3". No keys give an empty text, which parseSortKeys does not
// accept.
QString sortKeysText(const std::vector<DataSetOrder::Key> &keys)
{
    QStringList parts;
    for (const DataSetOrder::Key &key : keys)
        parts << (key.descending ? key.field + QStringLiteral(":desc") : key.field);
    return parts.join(u',');
}

// Keeps the keys in the order written. One bad part rejects the whole text, and so does an empty
// one: unlike splitCodes, a trailing comma is an error here.
std::optional<std::vector<DataSetOrder::Key>> parseSortKeys(const QString &text)
{
    std::vector<DataSetOrder::Key> keys;
    for (const QString &part : text.split(u',')) {
        const QString field = part.section(u':', 0, 0).trimmed();
        const QString order = part.section(u':', 1).trimmed().toLower();
        if (!isFieldName(field) || (!order.isEmpty() && order != u"asc" && order != u"desc"))
            return std::nullopt;
        // A missing order and "asc" both come out as ascending.
        keys.push_back({field, order == u"desc"});
    }
    return keys;
}

// Hidden comes before width: a hidden column is written as "FIELD:hidden" and its width is lost in
// the text. A negative width means none is set and gives the bare name; a shown iamt3 of width 80
// gives "iamt3:80".
QString columnSetupText(const QList<ColumnSetting> &columns)
{
    QStringList parts;
    for (const ColumnSetting &column : columns)
        parts << (!column.shown      ? column.field + QStringLiteral(":hidden")
                  : column.width < 0 ? column.field
                                     : column.field + u':' + QString::number(column.width));
    return parts.join(u',');
}

// Accepts a bare field name besides the two forms with a colon; such a column stays shown and
// keeps the width ColumnSetting starts with. One bad part rejects the whole setup.
std::optional<QList<ColumnSetting>> parseColumnSetup(const QString &text)
{
    QList<ColumnSetting> columns;
    for (const QString &part : text.split(u',')) {
        ColumnSetting column;
        column.field = part.section(u':', 0, 0).trimmed();
        const QString width = part.section(u':', 1).trimmed();
        bool number = true;
        if (width.compare(u"hidden", Qt::CaseInsensitive) == 0)
            column.shown = false;
        else if (!width.isEmpty())
            column.width = width.toInt(&number);
        // Widths run from 1 to 4000; -1 also passes, and columnSetupText writes it as a bare name.
        // The check covers hidden and bare columns too, so the starting width of ColumnSetting has
        // to lie within these bounds.
        if (!isFieldName(column.field) || !number || column.width == 0 || column.width < -1 || column.width > 4000)
            return std::nullopt;
        columns << column;
    }
    return columns;
}
