/*
 * Turns the command line into a HostOptions value, or ends the program with a message. The options
 * are declared first, then the parser processes the arguments, and after that each value is read
 * and checked, with the rules that tie several options together checked once the values involved
 * are known. Faults found here go through usageError(), which does not return, so a caller of
 * parseHostOptions() gets only a set of options that has passed these checks.
 */
#include "host/HostOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace {

// Prints the message and the help text to the error output and exits with code 2. As it never
// returns, the checks that call it need no return or else of their own.
[[noreturn]] void usageError(const QCommandLineParser &parser, const QString &message)
{
    std::fprintf(stderr, "zorhost: %s\n\n%s", qPrintable(message), qPrintable(parser.helpText()));
    std::exit(2);
}

// A right is a one-character short text; "" (no right) is allowed, longer texts do not fit.
QByteArray rightValue(const QCommandLineParser &parser, const QString &option)
{
    // The limit of one character matches the permission record, which has room for a length and a
    // single character. "Y" passes, "" passes as no right, "Yes" is refused.
    const QByteArray value = parser.value(option).toLatin1();
    if (value.size() > 1)
        usageError(parser, QStringLiteral("--%1 takes one character (Y or N)").arg(option));
    return value;
}

// Refuses what is not a whole number, does not fit an int or is below 1: "12" gives 12, while
// "12x", "0" and "-3" end in the usage error.
int countValue(const QCommandLineParser &parser, const QString &option)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < 1)
        usageError(parser, QStringLiteral("--%1 takes a positive number").arg(option));
    return value;
}

} // namespace

// Also shown in the help text of --demo, so the folder named there follows this function.
QString defaultDemoDir() { return QDir::home().filePath(QStringLiteral(".local/share/tervalo-demo")); }

// The first element of the arguments must be the program name, because the parser skips it.
HostOptions parseHostOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A back-office host for the goods-receipt analysis plug-in. The database password is read from\n"
        "the environment variable TERVALO_DB_PASSWORD."));
    parser.addHelpOption();
    // Options declared with a default, such as alias, give it through value() when they are
    // absent. Those without one give an empty text, which is why the numbers are guarded by
    // isSet() and the names are tested for being empty.
    parser.addOptions({
        {QStringLiteral("alias"), QStringLiteral("Database alias (ODBC data source) for the plug-in."),
         QStringLiteral("NAME"), QStringLiteral("TervaloDemo")},
        {QStringLiteral("query-right"), QStringLiteral("The user's right to run the analysis (Y or N)."),
         QStringLiteral("Y/N"), QStringLiteral("Y")},
        {QStringLiteral("print-right"), QStringLiteral("The user's right to print (Y or N)."), QStringLiteral("Y/N"),
         QStringLiteral("Y")},
        {QStringLiteral("demo"),
         QStringLiteral("Make a demo SQLite database once in DIR (default %1) and run on it.").arg(defaultDemoDir())},
        {QStringLiteral("demo-size"), QStringLiteral("Document lines of a new demo database."), QStringLiteral("LINES")},
        {QStringLiteral("demo-goods"), QStringLiteral("Goods of a new demo database."), QStringLiteral("N")},
        {QStringLiteral("demo-postgres"),
         QStringLiteral("Fill the PostgreSQL database DBNAME (server from TERVALO_PGHOST, TERVALO_PGPORT, "
                        "TERVALO_PGUSER) once and run on it."),
         QStringLiteral("DBNAME")},
        {QStringLiteral("demo-tds"),
         QStringLiteral("Fill the SQL Server database DBNAME (server from TERVALO_TDSHOST, TERVALO_TDSPORT, "
                        "TERVALO_TDSUSER; password TERVALO_DB_PASSWORD) once and run on it through FreeTDS."),
         QStringLiteral("DBNAME")},
        {QStringLiteral("screenshot"), QStringLiteral("Open one window, save the main window as PNG and exit."),
         QStringLiteral("FILE")},
        {QStringLiteral("screenshot-days"),
         QStringLiteral("With --screenshot: first query the receipts and returns of the last N days, today included."),
         QStringLiteral("N")},
    });
    // --demo itself takes no value, so in "--demo /tmp/shop" the folder arrives as a positional
    // argument and is fetched separately below.
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("Folder of the demo database (with --demo)."),
                                 QStringLiteral("[DIR]"));
    // Ends the program itself for --help, an unknown option or a missing value; the lines below
    // run only when the arguments could be parsed.
    parser.process(arguments);

    HostOptions options;
    options.alias = parser.value(QStringLiteral("alias"));
    options.queryRight = rightValue(parser, QStringLiteral("query-right"));
    options.printRight = rightValue(parser, QStringLiteral("print-right"));
    options.demo = parser.isSet(QStringLiteral("demo"));
    // An empty name means that this kind of demo database was not asked for; the check on
    // excluding options below relies on that.
    options.demoPostgres = parser.value(QStringLiteral("demo-postgres"));
    options.demoTds = parser.value(QStringLiteral("demo-tds"));
    // Assigned only when the option was given, so that the default in HostOptions stays otherwise.
    // The same holds for the goods.
    if (parser.isSet(QStringLiteral("demo-size")))
        options.demoLines = countValue(parser, QStringLiteral("demo-size"));
    if (parser.isSet(QStringLiteral("demo-goods")))
        options.demoGoods = countValue(parser, QStringLiteral("demo-goods"));
    options.screenshot = parser.value(QStringLiteral("screenshot"));
    if (parser.isSet(QStringLiteral("screenshot-days"))) {
        options.screenshotDays = countValue(parser, QStringLiteral("screenshot-days"));
        // Uses options.screenshot, so the file name has to be read before this block.
        if (options.screenshot.isEmpty())
            usageError(parser, QStringLiteral("--screenshot-days goes with --screenshot"));
    }

    const QStringList positional = parser.positionalArguments();
    // Refuses a second folder, and a single one without --demo, where it would otherwise be
    // silently ignored.
    if (positional.size() > 1 || (!positional.isEmpty() && !options.demo))
        usageError(parser, QStringLiteral("a folder is only taken after --demo"));
    // Without a folder, demoDir keeps the value that HostOptions starts with.
    if (!positional.isEmpty())
        options.demoDir = positional.first();
    // Counts the kinds of demo database asked for. --demo together with --demo-tds shop gives 1 +
    // 0 + 1 = 2 and is refused; a sum of 0 is fine and means running on an existing data source.
    if (int(options.demo) + int(!options.demoPostgres.isEmpty()) + int(!options.demoTds.isEmpty()) > 1)
        usageError(parser, QStringLiteral("--demo, --demo-postgres and --demo-tds exclude each other"));
    // Trimming serves only this check: an alias of blanks is refused, while another is kept
    // exactly as typed.
    if (options.alias.trimmed().isEmpty())
        usageError(parser, QStringLiteral("--alias needs a name"));
    return options;
}
