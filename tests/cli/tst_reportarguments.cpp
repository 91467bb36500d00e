// The command line of tervalo-report read into criteria, the days a scheduler writes, and
// the password file that only its owner may read.
#include "cli/PasswordSource.h"
#include "report/ReportDate.h"
#include "cli/ReportOptions.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Table columns are held as QVariant, so the two optional types are declared as metatypes.
Q_DECLARE_METATYPE(std::optional<QStringList>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A command line that is accepted as it stands, with arguments added behind it, so that a test's
// outcome depends on what it adds. It already holds --from and --to: rows that need another
// period, or need one of its options left out, build their own list.
QStringList command(const QStringList &arguments)
{
    return QStringList{QStringLiteral("tervalo-report"), QStringLiteral("--alias"), QStringLiteral("Shop"),
                       QStringLiteral("--from"), QStringLiteral("2026-03-01"), QStringLiteral("--to"),
                       QStringLiteral("2026-03-31"), QStringLiteral("--format"), QStringLiteral("csv")}
           + arguments;
}

// A fixed day, a Sunday, given to the parser as today, so that no result depends on the date of
// the test run.
const QDate Today(2026, 3, 15);

} // namespace

// Feeds command lines to parseReportArguments() and day words to parseReportDate(), and looks at
// the options or the message that come back. Rows come from the _data slot named after the test.
// The password file and the program's libraries are checked on real files.
class TestReportArguments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void days_data();
    void days();
    void criteria_data();
    void criteria();
    void periods_data();
    void periods();
    void severalDepartmentsAndSuppliers_data();
    void severalDepartmentsAndSuppliers();
    void detail_data();
    void detail();
    void refused_data();
    void refused();
    void listFile();
    void columns_data();
    void columns();
    void passwordFile_data();
    void passwordFile();
    void programLoadsNoWidgets();
};

void TestReportArguments::days_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("day"); // invalid: refused

    const QDate none;
    QTest::newRow("calendar day") << "2026-03-01" << Today << QDate(2026, 3, 1);
    QTest::newRow("leap day") << "2024-02-29" << Today << QDate(2024, 2, 29);
    QTest::newRow("no such day") << "2026-02-30" << Today << none;
    QTest::newRow("digits missing") << "2026-3-1" << Today << none;
    QTest::newRow("today") << "today" << Today << Today;
    QTest::newRow("any case, blanks around") << " Today " << Today << Today;
    // February 2026 has 28 days, so the day before 1 March is the 28th.
    QTest::newRow("yesterday across a month") << "yesterday" << QDate(2026, 3, 1) << QDate(2026, 2, 28);
    // Ten days back from 10 January is 31 December, twenty more is 11 December.
    QTest::newRow("days back across a year") << "today-30" << QDate(2026, 1, 10) << QDate(2025, 12, 11);
    QTest::newRow("no days back") << "today-0" << Today << Today;
    // 36600 days is the last count allowed; the row after it is one more and is refused.
    QTest::newRow("a century back") << "today-36600" << Today << Today.addDays(-36600);
    QTest::newRow("more than a century") << "today-36601" << Today << none;
    QTest::newRow("forward") << "today+1" << Today << none;
    // The count takes no sign: read as a number, "-1" would give a day in the future.
    QTest::newRow("negative back") << "today--1" << Today << none;
    QTest::newRow("no count") << "today-" << Today << none;
    QTest::newRow("month start") << "month-start" << Today << QDate(2026, 3, 1);
    QTest::newRow("last month start across a year") << "last-month-start" << QDate(2026, 1, 31) << QDate(2025, 12, 1);
    QTest::newRow("last month end, leap year") << "last-month-end" << QDate(2024, 3, 31) << QDate(2024, 2, 29);
    // On the first of a month, the end of the last one is the day before: 30 April.
    QTest::newRow("last month end on the first") << "last-month-end" << QDate(2026, 5, 1) << QDate(2026, 4, 30);
    QTest::newRow("year start") << "year-start" << Today << QDate(2026, 1, 1);
    QTest::newRow("empty") << "" << Today << none;
    QTest::newRow("a word") << "tomorrow" << Today << none;
}

void TestReportArguments::days()
{
    QFETCH(QString, text);
    QFETCH(QDate, today);
    QFETCH(QDate, day);
    const std::optional<QDate> parsed = parseReportDate(text, today);
    // An invalid day in the table means a refusal, so both sides must agree before the days are
    // compared. parsed is empty for a refused text, hence the test before it is read.
    QCOMPARE(parsed.has_value(), day.isValid());
    if (parsed)
        QCOMPARE(*parsed, day);
}

void TestReportArguments::criteria_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("receipts");
    QTest::addColumn<bool>("returns");
    // No value means that --codes was not given, an empty list that it was given and names
    // nothing. The two must stay apart: the second is a criterion and still applies.
    QTest::addColumn<std::optional<QStringList>>("codes");
    QTest::addColumn<QString>("output");

    const std::optional<QStringList> none;
    QTest::newRow("receipts alone, as a new window") << QStringList{} << true << false << none << QString();
    QTest::newRow("returns") << QStringList{"--kinds", "returns"} << false << true << none << QString();
    QTest::newRow("both, any case") << QStringList{"--kinds", "Receipts,RETURNS"} << true << true << none << QString();
    QTest::newRow("both in Chinese") << QStringList{"--kinds", "进货,退货"} << true << true << none << QString();
    // Four entries go in, one of them empty, and three codes without blanks come out.
    QTest::newRow("codes, blanks and empty entries dropped")
        << QStringList{"--codes", " G001, G002,,G003 "} << true << false
        << std::optional<QStringList>(QStringList{"G001", "G002", "G003"}) << QString();
    QTest::newRow("an empty list still applies") << QStringList{"--codes", ""} << true << false
                                                 << std::optional<QStringList>(QStringList{}) << QString();
    // Quotes, backslash, semicolon and dashes are part of the code and must come through
    // unchanged.
    QTest::newRow("a code with quotes stays whole")
        << QStringList{"--codes", "H'\"\\;--"} << true << false
        << std::optional<QStringList>(QStringList{"H'\"\\;--"}) << QString();
    QTest::newRow("standard output by name") << QStringList{"--output", "-"} << true << false << none << "-";
}

void TestReportArguments::criteria()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, receipts);
    QFETCH(bool, returns);
    QFETCH(std::optional<QStringList>, codes);
    QFETCH(QString, output);

    const ParsedArguments parsed = parseReportArguments(command(arguments), Today);
    // Stops with the parser's message before the options of a refused line are read.
    QVERIFY2(parsed.outcome == ParsedArguments::Outcome::Run, qPrintable(parsed.text));
    const AnalysisCriteria &criteria = parsed.options.criteria;
    QCOMPARE(criteria.purchases, receipts);
    QCOMPARE(criteria.returns, returns);
    QCOMPARE(criteria.goodsCodes, codes);
    QCOMPARE(parsed.options.output, output);
    // Calendar midnights, as the window's date pickers give them.
    QCOMPARE(criteria.firstDay, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
    QCOMPARE(criteria.lastDay, QDateTime(QDate(2026, 3, 31), QTime(0, 0), Qt::UTC));
    // Options that were not given must leave their criteria unset, as a criterion that is set
    // restricts the result.
    QVERIFY(criteria.departmentCodes.isEmpty() && criteria.supplierCodes.isEmpty() && !criteria.category && !criteria.nameFragment
            && !criteria.barcodes);
}

// The window's date presets by their words, around Sunday 15 March 2026 and other days
// where a week, month, quarter or year turns (weeks begin on Monday).
void TestReportArguments::periods_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");

    const QDate sunday(2026, 3, 15); // the last day of its week
    QTest::newRow("today") << "today" << Today << Today << Today;
    QTest::newRow("yesterday") << "yesterday" << Today << QDate(2026, 3, 14) << QDate(2026, 3, 14);
    // Weeks run from Monday to Sunday: on Sunday the 15th the week is still that of the 9th, and
    // on Monday the 16th the next row begins a new one.
    QTest::newRow("this week, Sunday its last day") << "this-week" << sunday << QDate(2026, 3, 9) << QDate(2026, 3, 15);
    QTest::newRow("this week on its Monday") << "this-week" << QDate(2026, 3, 16) << QDate(2026, 3, 16)
                                             << QDate(2026, 3, 22);
    QTest::newRow("last week") << "last-week" << QDate(2026, 3, 18) << QDate(2026, 3, 9) << QDate(2026, 3, 15);
    // 1 January 2026 is a Thursday, in the week of 29 December; the week before that is 22 to 28
    // December.
    QTest::newRow("last week across a year") << "last-week" << QDate(2026, 1, 1) << QDate(2025, 12, 22)
                                             << QDate(2025, 12, 28);
    // The period runs to the end of the month, past today.
    QTest::newRow("this month, to its end") << "this-month" << Today << QDate(2026, 3, 1) << QDate(2026, 3, 31);
    QTest::newRow("last month, February") << "last-month" << Today << QDate(2026, 2, 1) << QDate(2026, 2, 28);
    QTest::newRow("last month in January") << "last-month" << QDate(2026, 1, 10) << QDate(2025, 12, 1)
                                           << QDate(2025, 12, 31);
    // May is in the second quarter, April to June.
    QTest::newRow("this quarter") << "this-quarter" << QDate(2026, 5, 20) << QDate(2026, 4, 1) << QDate(2026, 6, 30);
    QTest::newRow("this quarter, its last day") << "this-quarter" << QDate(2026, 12, 31) << QDate(2026, 10, 1)
                                                << QDate(2026, 12, 31);
    QTest::newRow("this year") << "this-year" << Today << QDate(2026, 1, 1) << QDate(2026, 12, 31);
    // Today counts as one of the days, so the first is six days back: the 9th to the 15th.
    QTest::newRow("last 7 days, today the last") << "last-7-days" << Today << QDate(2026, 3, 9) << Today;
    // 15 days from 14 to 28 February and 15 in March make 30.
    QTest::newRow("last 30 days across February") << "last-30-days" << Today << QDate(2026, 2, 14) << Today;
    QTest::newRow("any case, blanks around") << " This-Month " << Today << QDate(2026, 3, 1) << QDate(2026, 3, 31);
}

void TestReportArguments::periods()
{
    QFETCH(QString, period);
    QFETCH(QDate, today);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    // Written out instead of using command(), because --period is refused beside --from and --to.
    const QStringList arguments{"tervalo-report", "--alias", "Shop", "--period", period, "--format", "csv"};
    const ParsedArguments parsed = parseReportArguments(arguments, today);
    QVERIFY2(parsed.outcome == ParsedArguments::Outcome::Run, qPrintable(parsed.text));
    // The days are held twice, as dates among the options and as midnights in the criteria, and
    // both have to follow the period.
    QCOMPARE(parsed.options.firstDay, first);
    QCOMPARE(parsed.options.lastDay, last);
    QCOMPARE(parsed.options.criteria.firstDay, QDateTime(first, QTime(0, 0), Qt::UTC));
    QCOMPARE(parsed.options.criteria.lastDay, QDateTime(last, QTime(0, 0), Qt::UTC));
}

void TestReportArguments::severalDepartmentsAndSuppliers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("departments");
    QTest::addColumn<QStringList>("suppliers");

    QTest::newRow("one of each, as always") << QStringList{"--dept", " 01 ", "--supplier", "S1"} << QStringList{"01"}
                                            << QStringList{"S1"};
    QTest::newRow("several, blanks and empty entries dropped")
        << QStringList{"--dept", "01, 03,", "--supplier", "A,B , C"} << QStringList{"01", "03"}
        << QStringList{"A", "B", "C"};
    // The repeated A is dropped and the order of first mention stays.
    QTest::newRow("a code given twice counts once") << QStringList{"--supplier", "A,B,A"} << QStringList{}
                                                    << QStringList{"A", "B"};
    QTest::newRow("quotes stay whole") << QStringList{"--supplier", "S'1,\"S2\""} << QStringList{}
                                       << QStringList{"S'1", "\"S2\""};
}

void TestReportArguments::severalDepartmentsAndSuppliers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, departments);
    QFETCH(QStringList, suppliers);
    const ParsedArguments parsed = parseReportArguments(command(arguments), Today);
    QVERIFY2(parsed.outcome == ParsedArguments::Outcome::Run, qPrintable(parsed.text));
    QCOMPARE(parsed.options.criteria.departmentCodes, departments);
    QCOMPARE(parsed.options.criteria.supplierCodes, suppliers);
}

void TestReportArguments::detail_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<std::optional<QString>>("goods");

    QTest::newRow("the result") << QStringList{} << std::optional<QString>();
    QTest::newRow("one goods") << QStringList{"--detail", "G001"} << std::optional<QString>(QStringLiteral("G001"));
    QTest::newRow("blanks around dropped") << QStringList{"--detail", " G001\t"}
                                           << std::optional<QString>(QStringLiteral("G001"));
    QTest::newRow("quotes and comment marks stay whole")
        << QStringList{"--detail=H'\"\\;--"} << std::optional<QString>(QStringLiteral("H'\"\\;--"));
    // Unlike --codes or --supplier, --detail takes one code and does not split it at commas.
    QTest::newRow("a comma is part of the code") << QStringList{"--detail", "G1,G2"}
                                                 << std::optional<QString>(QStringLiteral("G1,G2"));
}

void TestReportArguments::detail()
{
    QFETCH(QStringList, arguments);
    QFETCH(std::optional<QString>, goods);
    const ParsedArguments parsed = parseReportArguments(command(arguments), Today);
    QVERIFY2(parsed.outcome == ParsedArguments::Outcome::Run, qPrintable(parsed.text));
    QCOMPARE(parsed.options.detailCode, goods);
    // The goods of the detail is no criterion of the result it comes from.
    QVERIFY(!parsed.options.criteria.goodsCodes);
}

void TestReportArguments::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named"); // the message names what was wrong

    // Lacks --format, so on its own it is refused for that; the row after the first adds a format
    // that is unknown.
    const QStringList base{"tervalo-report", "--alias", "Shop", "--from", "today", "--to", "today"};
    QTest::newRow("no format") << base << "--format";
    QTest::newRow("unknown format") << base + QStringList{"--format", "xls"} << "xls";
    QTest::newRow("no alias") << QStringList{"tervalo-report", "--from", "today", "--to", "today", "--format", "csv"}
                              << "--alias";
    QTest::newRow("blank alias") << command({"--alias", " "}) << "--alias";
    QTest::newRow("no first day") << QStringList{"tervalo-report", "--alias", "S", "--to", "today", "--format", "csv"}
                                  << "--from";
    // Changes the value of --to, so the message must repeat the text that is no day in the
    // accepted form.
    QTest::newRow("not a day") << command({}).replaceInStrings("2026-03-31", "31.03.2026") << "31.03.2026";
    QTest::newRow("a criterion twice") << command({"--dept", "01", "--dept", "02"}) << "--dept";
    QTest::newRow("no kind") << command({"--kinds", ","}) << "--kinds";
    QTest::newRow("unknown kind") << command({"--kinds", "sales"}) << "sales";
    QTest::newRow("blank department") << command({"--dept", ""}) << "--dept";
    QTest::newRow("blank supplier") << command({"--supplier", " "}) << "--supplier";
    // Commas and blanks alone leave no supplier. This is refused, while an empty --codes is
    // accepted as an empty list.
    QTest::newRow("only commas as suppliers") << command({"--supplier", " , ,"}) << "--supplier";
    QTest::newRow("unknown period") << QStringList{"tervalo-report", "--alias", "S", "--period", "this-decade",
                                                   "--format", "csv"}
                                    << "this-decade";
    // command() already gives the days, so the added --period conflicts with them.
    QTest::newRow("a period beside the days") << command({"--period", "this-month"}) << "--period";
    QTest::newRow("list file without a name") << command({"--codes", "@"}) << "--codes";
    // A value that starts with @ names a file with the codes, and the message has to name the
    // file.
    QTest::newRow("missing list file") << command({"--barcodes", "@/no/such/list"}) << "/no/such/list";
    QTest::newRow("a word left over") << command({"extra"}) << "extra";
    QTest::newRow("empty output name") << command({"--output", ""}) << "--output";
    QTest::newRow("blank detail") << command({"--detail", " "}) << "--detail";
    QTest::newRow("two details") << command({"--detail", "G001", "--detail", "G002"}) << "--detail";
    QTest::newRow("unknown column") << command({"--columns", "iprice3,margin"}) << "margin";
    // The column belongs to a comparison and none is asked for; with --compare the same column is
    // accepted in columns_data(). The row after it is the reverse: rrate is accepted there without
    // a comparison.
    QTest::newRow("a comparison's column without one") << command({"--columns", "dshare3"}) << "dshare3";
    QTest::newRow("a result's column in a comparison")
        << command({"--compare", "year", "--columns", "rrate"}) << "rrate";
    QTest::newRow("no column") << command({"--columns", " , "}) << "--columns";
    QTest::newRow("columns with a detail") << command({"--detail", "G001", "--columns", "rrate"}) << "--detail";
    QTest::newRow("columns with a cross table")
        << command({"--pivot", "goods,month", "--columns", "rrate"}) << "--pivot";
    // A password has no option; the value given to one is not repeated.
    QTest::newRow("password option") << command({"--password=Hidden123"}) << "password";
}

void TestReportArguments::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const ParsedArguments parsed = parseReportArguments(arguments, Today);
    QCOMPARE(int(parsed.outcome), int(ParsedArguments::Outcome::Error));
    QVERIFY2(parsed.text.contains(named), qPrintable(parsed.text));
    // Checked for every row, though only the password row holds this text: a refused value must
    // not come back in a message that may end up in a log.
    QVERIFY(!parsed.text.contains(QStringLiteral("Hidden123")));
}

void TestReportArguments::listFile()
{
    // A list written on Windows: byte-order mark, CRLF line ends, a blank line, blanks.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("codes.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The escapes of the byte-order mark end before the G, which is no hex digit. Reading has to
    // drop the mark, or the first code would not be "G001"; the line with nothing in it gives no
    // code.
    file.write("\xEF\xBB\xBFG001\r\n G002 \r\n\r\n中文,码\r\n");
    // Closed so that the content has left Qt's buffer before the parser opens the file.
    file.close();
    const ParsedArguments parsed =
        parseReportArguments(command({QStringLiteral("--barcodes"), u'@' + file.fileName()}), Today);
    QVERIFY2(parsed.outcome == ParsedArguments::Outcome::Run, qPrintable(parsed.text));
    // One code per line: a comma inside a line belongs to the code.
    QCOMPARE(parsed.options.criteria.barcodes,
             std::optional<QStringList>(QStringList{"G001", "G002", QStringLiteral("中文,码")}));
}

void TestReportArguments::columns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("columns"); // in the grid's order, once each
    QTest::newRow("none asked for") << command({}) << QStringList{};
    // Asked for in another order, with a blank and a repeated iprice1: the four names come out as
    // three, sorted as the grid has them.
    QTest::newRow("in the grid's order")
        << command({"--columns", "ishare3, iprice1,rrate,iprice1"}) << QStringList{"iprice1", "rrate", "ishare3"};
    QTest::newRow("beside an earlier period") << command({"--compare", "year", "--columns", "dshare3"})
                                              << QStringList{"dshare3"};
    QTest::newRow("grouped") << command({"--group", "supplier", "--columns", "iprice3"}) << QStringList{"iprice3"};
}

void TestReportArguments::columns()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, columns);
    const ParsedArguments parsed = parseReportArguments(arguments, Today);
    QVERIFY2(parsed.outcome == ParsedArguments::Outcome::Run, qPrintable(parsed.text));
    QCOMPARE(parsed.options.columns, columns);
}

void TestReportArguments::passwordFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode"); // -1: a folder instead of a file
    QTest::addColumn<QString>("password"); // empty: refused

    // Group and others may have no right on the file: 0600 and 0400 pass, and the refused modes
    // below each add a single bit to 0600, for reading or writing.
    QTest::newRow("owner only") << QByteArray("s3cr#t pw\n") << 0600 << "s3cr#t pw";
    QTest::newRow("owner may only read") << QByteArray("s3cr#t pw") << 0400 << "s3cr#t pw";
    // The password is the first line without its line end, whether \n or \r\n; the blank inside it
    // stays.
    QTest::newRow("first line, Windows line end") << QByteArray("s3cr#t pw\r\nnext\n") << 0600 << "s3cr#t pw";
    QTest::newRow("group may read") << QByteArray("s3cr#t pw\n") << 0640 << QString();
    QTest::newRow("others may read") << QByteArray("s3cr#t pw\n") << 0604 << QString();
    QTest::newRow("group may write") << QByteArray("s3cr#t pw\n") << 0620 << QString();
    QTest::newRow("others may write") << QByteArray("s3cr#t pw\n") << 0602 << QString();
    QTest::newRow("a folder") << QByteArray() << -1 << QString();
}

void TestReportArguments::passwordFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(QString, password);

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("password"));
    // A folder is no password file whatever its rights are, so its path is passed as it is and no
    // mode is set.
    if (mode < 0) {
        path = dir.path();
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // Set after writing, as an ordinary user could not open a file with mode 0400 for writing.
        // chmod() sets the mode exactly, where the rights of a newly created file depend on the
        // umask.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    }
    const PasswordResult result = readPasswordFile(path);
    if (password.isEmpty()) {
        // A refusal gives no password and an error that names the file; the file's content must
        // not appear in it.
        QVERIFY(!result.password);
        QVERIFY2(result.error.contains(path), qPrintable(result.error));
        QVERIFY(!result.error.contains(QStringLiteral("s3cr#t")));
    } else {
        QCOMPARE(result.password, std::optional<QString>(password));
    }
}

// The command is made of the data, report and output layers alone: whatever it loads at run
// time, neither Qt's widgets nor its print support come with it.
void TestReportArguments::programLoadsNoWidgets()
{
    const QString program = qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/tervalo-report");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    QProcess ldd;
    // ldd lists the shared libraries of the program along with those that they need in turn, so a
    // library brought in indirectly is found too.
    ldd.start(QStringLiteral("ldd"), {program});
    QVERIFY(ldd.waitForFinished(30000));
    QCOMPARE(ldd.exitCode(), 0);
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // Proves that the list holds Qt's libraries at all; without it an empty output would pass the
    // two checks below.
    QVERIFY2(libraries.contains(QStringLiteral("libQt6Gui")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6Widgets")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6PrintSupport")), qPrintable(libraries));
}

// No test here needs a window, so the run gets by with a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestReportArguments)
#include "tst_reportarguments.moc"
