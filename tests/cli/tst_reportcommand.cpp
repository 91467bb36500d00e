// tervalo-report run as a scheduler runs it: a separate process without a display, its
// password in the environment or a file, against the query fixture on SQLite and on the
// PostgreSQL test server. Every format is read back with the tools a user's programs
// would use, and compared with the report layer's own result and with the window's.
#include "FormsFixture.h"
#include "QueryFixture.h"
#include "ReportProcess.h"
#include "ReportReaders.h"

#include "cli/ReportOptions.h"

#include "forms/GoodsDetail.h"
#include "report/GoodsDetailReport.h"
#include "forms/JhThSpFX.h"
#include "host/HostSchema.h"
#include "widgets/TreeCombo.h"
#include "db/DataSetSums.h"
#include "db/Decimal.h"
#include "db/SqlDialect.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "widgets/PrintDBGridEh.h"
#include "app/PluginContext.h"
#include "report/AnalysisRun.h"
#include "report/AnalysisStatements.h"
#include "report/DetailRun.h"
#include "report/ResultColumns.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Handed to every run in the environment; no byte of any output may show it.
const QString Secret = QStringLiteral("Pw-9xQ#unseen");

// The fixture's data source of an engine.
QString aliasOf(Engine engine) { return QStringLiteral("Query") + testsupport::engineName(engine).remove(u' '); }

// The aliases come out of aliasOf at start-up, before main and before there is an application
// object. They have to equal the section names in the fixture's odbc.ini, because the program is
// only ever given the name. initTestCase checks the SQLite one.
const QString SqliteAlias = aliasOf(Engine::Sqlite);
const QString PostgresAlias = aliasOf(Engine::PostgreSql);
const QString ReaderAlias = aliasOf(Engine::PostgreSqlReader);
// The login that may only read on a data source without ReadOnly=Yes, and the owner on one
// whose statements wait for a lock as long as it is held.
const QString ReaderWithViewAlias = QStringLiteral("QueryReaderWithView");
// Both of these sections are written by initTestCase, and only when the Transact-SQL test database
// exists, so a test that names them must first have made sure of that engine.
const QString WaitingAlias = QStringLiteral("QueryWaiting");

// What an engine's data source logs in with: the reporting role and the Transact-SQL login
// have a password.
QProcessEnvironment passwordFor(Engine engine)
{
    // Starts empty, not from the system's environment: the result is only the addition that
    // environment() lays over the full set.
    QProcessEnvironment env;
    const QString password = testsupport::serverPassword(engine);
    // An engine without a password adds no variable at all. The run then keeps the Secret that
    // environment() puts there, which checkUnseen looks for afterwards.
    if (!password.isEmpty())
        env.insert(QStringLiteral("TERVALO_DB_PASSWORD"), password);
    return env;
}

using Run = ReportRun;

// A value as the report layer's tests write it: exact to four places, no trailing zeros.
QString number(const QVariant &value)
{
    // Both sides of a comparison pass through here, so a driver's double, a text from a CSV cell
    // and a workbook value of one amount end up as the same text. A text of "12.5000" becomes
    // "12.5", and "130.0000" becomes "130".
    bool ok = true;
    QString text = Decimal::fromVariant(value, &ok).rescaled(4).toString();
    // The question mark keeps a cell that is no number from ever equalling one, and the cell's own
    // text then shows in the failure message.
    if (!ok)
        return QStringLiteral("?") + value.toString();
    // Zeros are cut only behind a decimal point. Without this test a text of "100" would shrink to
    // "1".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A tiny negative amount can be left as "-0" once its zeros are cut. It counts as zero, so a
    // sign on nothing does not make two reports differ.
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// The report as rows of "incode qty1 ... ramt3 cha" and the footer sums by field.
struct Report {
    // One blank-separated text per line, so that QCOMPARE can show the first line that differs. A
    // reader that cannot make sense of its file returns a single row with the reason instead,
    // which fails the comparison and explains it.
    QStringList rows;
    // Stays empty for CSV, whose readers fill the rows only. Elsewhere the keys come from the
    // columns or the document, so comparing two maps also finds a sum too many or too few.
    QMap<QString, QString> sums;
};

// The order matters: the CSV and workbook readers take field m from column 5 + m, so this list has
// to run in the order of the report's columns, with cha as the last one.
QStringList measureFields()
{
    QStringList fields = analysisMeasureFields();
    fields << QStringLiteral("cha");
    return fields;
}

// Builds the expected side from an open result. The goods code comes first and the measures follow
// in the order of measureFields, exactly as the readers of the formats put their lines together.
Report reportOf(const TQuery &result, const DataSetSums &sums)
{
    Report report;
    for (int row = 0; row < result.RecordCount(); ++row) {
        QString text = result.FieldByName(QStringLiteral("incode"))->valueAt(row).toString();
        for (const QString &field : measureFields())
            text += u' ' + number(result.FieldByName(field)->valueAt(row));
        report.rows << text;
    }
    // The sums are normalised like the cells, so it does not matter with how many decimals either
    // side carries them.
    for (const QString &field : analysisFooterFields())
        report.sums.insert(field, number(sums.sum(field)));
    return report;
}

// RFC 4180 as the program writes it: fields quoted when they hold a comma, a quote or a
// line end, quotes doubled, CRLF between records.
QList<QStringList> parseCsv(const QString &text)
{
    // One pass with a single state, inside or outside quotes. Field and record are collected as
    // the characters come and handed on at a comma or a line end, which have no meaning inside
    // quotes.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // The doubled quote has to be tested before the closing one. In "a""b" the second
            // quote sees a third behind it, adds one quote and skips it, so the field is a"b; the
            // last quote has no partner and closes the field.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Takes in a last record that has no line end. After a closing CRLF both are empty, and no
    // blank record is added.
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field);
    return records;
}

// The header a CSV report must begin with, taken from the column definitions themselves so that a
// renamed or moved column needs no change here.
QStringList columnTitles()
{
    QStringList titles;
    for (const ResultColumn &column : analysisResultColumns())
        titles << column.title;
    return titles;
}

Report reportOfCsv(const QByteArray &bytes)
{
    Report report;
    // The byte-order mark is demanded, not merely put up with. Its three bytes are cut off before
    // the text is decoded, so the first title is compared without it.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return {{QStringLiteral("no byte-order mark")}, {}};
    const QList<QStringList> records = parseCsv(QString::fromUtf8(bytes.mid(3)));
    // Titles and their order must match in full, since the cells below are read by position. An
    // empty file is caught by the first condition, and value(0) then gives an empty list for the
    // message instead of going out of range.
    if (records.isEmpty() || records.first() != columnTitles())
        return {{QStringLiteral("header: ") + records.value(0).join(u',')}, {}};
    const QStringList fields = measureFields();
    // Record 0 is the header. Whatever follows counts as a row, so a footer line in the CSV would
    // show up as a row too many.
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList &record = records.at(r);
        QString text = record.value(0);
        // The measures start at index 5, behind five descriptive columns. value() yields an empty
        // text for a record that is too short, so a truncated line becomes a difference instead of
        // an assertion.
        for (int m = 0; m < fields.size(); ++m)
            text += u' ' + number(record.value(5 + m));
        report.rows << text;
    }
    return report;
}

// The caller may pass a document to look at the other members, such as title and criteria. It is
// set only after the text has parsed; on a parse error it keeps what it held.
Report reportOfJson(const QByteArray &bytes, QJsonObject *document = nullptr)
{
    Report report;
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(bytes, &error).object();
    if (error.error != QJsonParseError::NoError)
        return {{QStringLiteral("not JSON: ") + error.errorString()}, {}};
    if (document)
        *document = root;
    const QStringList fields = measureFields();
    // A document without "rows" gives an empty array and therefore no lines, which the comparison
    // with a filled result then reports.
    for (const QJsonValue &value : root.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = value.toObject();
        QString text = row.value(QStringLiteral("incode")).toString();
        for (const QString &field : fields) {
            // Decimals travel as text, never as a binary floating point.
            const QJsonValue cell = row.value(field);
            // A key that is not there reads as undefined and counts as "not text" as well, so a
            // dropped field is noticed just like a number in place of a text.
            text += u' ' + (cell.isString() ? number(cell.toString()) : QStringLiteral("not text"));
        }
        report.rows << text;
    }
    // The names are taken from the document and not from a list of expected ones. A sum the
    // program should not have written thus ends up in the map and breaks the equality.
    const QJsonObject sums = root.value(QStringLiteral("sums")).toObject();
    for (auto it = sums.begin(); it != sums.end(); ++it)
        report.sums.insert(it.key(), it.value().isString() ? number(it.value().toString()) : QStringLiteral("not text"));
    return report;
}

// Rows 5 .. last-1 of the workbook, the footer in the last row.
Report reportOfXlsx(const QString &file)
{
    Report report;
    const XlsxSheet sheet = readXlsxSheet(file);
    if (!sheet.valid)
        return {{QStringLiteral("not a workbook")}, {}};
    const QStringList fields = measureFields();
    for (int row = 5; row < sheet.lastRow; ++row) {
        QString text = sheet.cells.value(cellRef(0, row)).text;
        // cellRef counts columns from 0 and rows from 1, so the first measure stands in column F.
        for (int m = 0; m < fields.size(); ++m)
            text += u' ' + number(sheet.cells.value(cellRef(5 + m, row)).text);
        report.rows << text;
    }
    const auto &columns = analysisResultColumns();
    // Only the columns marked for a footer sum are read from the last row. The key is the field
    // name, which makes the map comparable with the one from the report layer.
    for (int c = 0; c < int(columns.size()); ++c)
        if (columns[size_t(c)].footerSum)
            report.sums.insert(columns[size_t(c)].field, number(sheet.cells.value(cellRef(c, sheet.lastRow)).text));
    return report;
}

QStringList filesIn(const QString &folder)
{
    // Hidden and system entries are listed on purpose: a staging folder or partial file whose name
    // starts with a dot has to show up as something left behind. Sorting by name gives the tests a
    // fixed order to compare with.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads as empty, the same as an empty one. A check that
    // something is not in the file therefore needs another check that the file is there.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The print time is the one text that differs between two printouts of one result.
QString withoutPrintTime(QString text)
{
    // Only a time in exactly this form is replaced, and the label stays. A printout that lacks the
    // line, or writes the time in another way, still differs from the other one.
    static const QRegularExpression time(QStringLiteral("打印时间：\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    return text.replace(time, QStringLiteral("打印时间：<time>"));
}

void setChecked(QWidget *window, const char *name, bool on)
{
    // When the box is not found, QVERIFY2 leaves this helper before the pointer is used. It
    // returns from the helper only: the calling test is marked as failed but goes on.
    auto *box = window->findChild<QCheckBox *>(QLatin1String(name));
    QVERIFY2(box, name);
    box->setChecked(on);
}

// The condition is looked at before the clock, so it is tried at least once even with a limit of
// 0. The sleep runs no event loop, so the condition has to poll something outside this process,
// such as files, /proc or the server, and not a state that needs a Qt event to change.
bool waitFor(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qSleep(5);
    }
    return true;
}

// The goods detail's columns, and how many of them come before the measures.
const std::vector<DBGridEh::Column> DetailColumns = goodsDetailGridColumns();
// Has to follow the column list: the cells at indexes 0 to 6 are compared as texts and those from
// 7 on as numbers. A line such as "进货 R2 2026-03-31 00:00:00 0101 水果 S2 乙" is made of these seven,
// and the first measure stands in column H of the workbook.
constexpr int DetailTextColumns = 7;

// The expected CSV header of a detail, read from the grid's own columns, so the window and the
// file are held to one set of titles.
QStringList detailTitles()
{
    QStringList titles;
    for (const DBGridEh::Column &column : DetailColumns)
        titles << column.title;
    return titles;
}

// Goes by the grid's footer setting, not by a list of names. The same selection tells DataSetSums
// what to add up in layerDetail and which footer cells of the window to read.
QStringList detailSummedFields()
{
    QStringList fields;
    for (const DBGridEh::Column &column : DetailColumns)
        if (column.footer == DBGridEh::FooterValueType::Sum)
            fields << column.fieldName;
    return fields;
}

// One line of a detail, its cells in column order: the texts as they are, the measures as
// the report layer's tests write numbers.
QString detailLine(const QStringList &cells)
{
    // Treating a code as a number would lose its shape: a department "0101" has to stay "0101",
    // while a quantity "15.0000" has to become "15" on both sides.
    QStringList line;
    for (int c = 0; c < cells.size(); ++c)
        line << (c < DetailTextColumns ? cells.at(c) : number(cells.at(c)));
    return line.join(u' ');
}

// Unlike reportOfCsv this takes every cell of a record, so a line with a cell too many or too few
// gives a different text even though its header was right.
Report detailOfCsv(const QByteArray &bytes)
{
    Report report;
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return {{QStringLiteral("no byte-order mark")}, {}};
    const QList<QStringList> records = parseCsv(QString::fromUtf8(bytes.mid(3)));
    if (records.isEmpty() || records.first() != detailTitles())
        return {{QStringLiteral("header: ") + records.value(0).join(u',')}, {}};
    for (qsizetype r = 1; r < records.size(); ++r)
        report.rows << detailLine(records.at(r));
    return report;
}

// Works like reportOfJson, down to the untouched document on a parse error, but reads the texts in
// front of the measures too.
Report detailOfJson(const QByteArray &bytes, QJsonObject *document = nullptr)
{
    Report report;
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(bytes, &error).object();
    if (error.error != QJsonParseError::NoError)
        return {{QStringLiteral("not JSON: ") + error.errorString()}, {}};
    if (document)
        *document = root;
    for (const QJsonValue &value : root.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = value.toObject();
        QStringList cells;
        // A JSON object keeps no column order, so the cells are fetched by field name in the
        // grid's order before detailLine tells texts and measures apart by position.
        for (const DBGridEh::Column &column : DetailColumns) {
            const QJsonValue cell = row.value(column.fieldName);
            cells << (cell.isString() ? cell.toString() : QStringLiteral("not text"));
        }
        report.rows << detailLine(cells);
    }
    const QJsonObject sums = root.value(QStringLiteral("sums")).toObject();
    for (auto it = sums.begin(); it != sums.end(); ++it)
        report.sums.insert(it.key(), it.value().isString() ? number(it.value().toString()) : QStringLiteral("not text"));
    return report;
}

// The workbook's lines by number and measures (the day is the grid's display text there),
// the footer in the last row.
Report detailOfXlsx(const QString &file)
{
    Report report;
    const XlsxSheet sheet = readXlsxSheet(file);
    if (!sheet.valid)
        return {{QStringLiteral("not a workbook")}, {}};
    for (int row = 5; row < sheet.lastRow; ++row) {
        // Column 1, the B of the sheet, holds the document number. The other texts are left out
        // here, and numbersAndMeasures shortens the expected lines in the same way.
        QStringList line{sheet.cells.value(cellRef(1, row)).text};
        for (int c = DetailTextColumns; c < int(DetailColumns.size()); ++c)
            line << number(sheet.cells.value(cellRef(c, row)).text);
        report.rows << line.join(u' ');
    }
    // Picks the footer cells by the same setting as detailSummedFields, so both maps have the same
    // keys when the workbook is right.
    for (int c = 0; c < int(DetailColumns.size()); ++c)
        if (DetailColumns[size_t(c)].footer == DBGridEh::FooterValueType::Sum)
            report.sums.insert(DetailColumns[size_t(c)].fieldName, number(sheet.cells.value(cellRef(c, sheet.lastRow)).text));
    return report;
}

// A detail's lines as the workbook holds them: the number and the measures.
QStringList numbersAndMeasures(const QStringList &lines)
{
    QStringList shortened;
    for (const QString &line : lines) {
        // Counting from the end is what makes this work: the day alone takes two parts. The line
        // with 进货, R2, day, time, 0101, 水果, S2 and 乙 has eight parts before ten measures, 18 in
        // all, and mid(8) starts at the first measure. The document number is part 1, which needs
        // a kind without a blank in it.
        const QStringList parts = line.split(u' ');
        // The texts of the kind, day and parties may hold blanks; the measures are the last ten.
        shortened << (QStringList{parts.value(1)} + parts.mid(parts.size() - (int(DetailColumns.size()) - DetailTextColumns)))
                         .join(u' ');
    }
    return shortened;
}

} // namespace

// Runs the program in a process of its own, reads back what it wrote and compares that with a
// result computed inside this process, by the report layer or by a window. Qt Test calls the slots
// in the order they are declared, with initTestCase first; it writes the odbc.ini that
// environment() names to each run. A test with a _data slot runs once per row, and rows of an
// engine that is not available are turned away by its first lines. The order of the tests
// otherwise carries no results from one to the next.
class TestReportCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void formatsReadBack_data();
    void formatsReadBack();
    void sameAsTheWindow_data();
    void sameAsTheWindow();
    void hostileArgumentsStayValues_data();
    void hostileArgumentsStayValues();
    void exitStatus_data();
    void exitStatus();
    void optionalColumns_data();
    void optionalColumns();
    void failureKeepsTheGoodFile();
    void standardOutput();
    void passwordSources();
    void progressOnlyOnATerminal();
    void signalCancelsTheQuery_data();
    void signalCancelsTheQuery();
    void signalWhileWritingLeavesNoFile();
    void detailFooterIsTheRow_data();
    void detailFooterIsTheRow();
    void detailFormatsReadBack_data();
    void detailFormatsReadBack();
    void detailSameAsTheWindow_data();
    void detailSameAsTheWindow();
    void readingLoginOnSqlServer();
    void killedRunsLeaveNoView();
    void detailOfHostileOrGoneGoods_data();
    void detailOfHostileOrGoneGoods();

private:
    // For runs that are waited for: gives back exit code, standard output and standard error
    // together. Entries in extra win over the usual environment.
    Run run(const QStringList &arguments, const QProcessEnvironment &extra = {});
    // Only launches the program and returns at once, for the tests that have to send a signal
    // while it works.
    void start(QProcess &process, const QStringList &arguments);
    QProcessEnvironment environment(const QProcessEnvironment &extra = {}) const;
    // False when the engine is not available; the fixture then stays on the engine it had.
    bool useEngine(Engine engine);
    Report layerReport(Engine engine, const AnalysisCriteria &criteria);
    Report layerDetail(Engine engine, const AnalysisCriteria &criteria, const QString &goods);
    // Builds the database at the first call for an engine and gives back the alias of its data
    // source. Later calls return the alias alone.
    QString bigDatabase(Engine engine);
    // Looks through both output streams. It does not look into files, which the tests read
    // themselves.
    void checkUnseen(const Run &result, const QString &secret = Secret);

    // Holds the test databases of the engines and decides which one is current; useEngine switches
    // it before a test opens a window.
    QueryFixture m_fixture;
    // Collects the message boxes that the windows would have shown, so a test can demand that
    // there were none and print their texts if there were.
    RecordingApplication m_application;
    // Holds the extended odbc.ini and the extra SQLite files. The folder goes when this object
    // does, so it has to be a member and not local to initTestCase.
    QTemporaryDir m_dir;
    QString m_odbcIni;
    // The aliases of the two large databases. Empty means not built yet, which is how bigDatabase
    // tells a first call.
    QString m_bigSqlite;
    QString m_bigPostgres;
};

void TestReportCommand::initTestCase()
{
    setApplication(&m_application);
    // Every engine that can be prepared is made current once, and then SQLite is chosen, so the
    // tests begin from the same state whichever servers there are.
    for (Engine engine : testsupport::allEngines())
        if (m_fixture.prepare(engine))
            m_fixture.use(engine);
    m_fixture.use(Engine::Sqlite);

    // The fixture's data sources, and beside them the broken ones the failures need.
    QString ini = QString::fromUtf8(readAll(qEnvironmentVariable("ODBCINI")));
    // Checked here because a wrong ODBCINI would otherwise show only later, as a failure to
    // connect in one test after another.
    QVERIFY(ini.contains(SqliteAlias));
    // This database opens without trouble and has its parameters, but lacks the table of the
    // document heads. A run on it therefore gets past the connection and fails in the query, which
    // is status 4 and not 3.
    const QString broken = m_dir.filePath(QStringLiteral("broken.db"));
    {
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("broken"), broken);
        testsupport::createHostSchema(db);
        testsupport::execScript(db, QStringLiteral("insert into Important (Mprecision, Nprecision) values (2, 0);"
                                                   "drop table sptoxs"));
        db.close();
    }
    // The QSqlDatabase handle has to be gone before its connection is removed, or Qt warns that
    // the connection is still in use. That is what the inner block is for; the same pattern
    // returns wherever a connection is removed below.
    QSqlDatabase::removeDatabase(QStringLiteral("broken"));
    ini += QStringLiteral("\n[QueryBroken]\nDriver=SQLite3\nDatabase=%1\n").arg(broken);
    // A category structure that is not digits per level.
    const QString badLevels = m_dir.filePath(QStringLiteral("badlevels.db"));
    {
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("badlevels"), badLevels);
        testsupport::createHostSchema(db);
        testsupport::execScript(db, QStringLiteral("insert into Important (p3, Mprecision, Nprecision) values ('abc', 2, 0)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("badlevels"));
    ini += QStringLiteral("\n[QueryBadLevels]\nDriver=SQLite3\nDatabase=%1\n").arg(badLevels);
    // The entry exists but its file is never created, so the alias is found and the opening fails.
    ini += QStringLiteral("\n[QueryNoFile]\nDriver=SQLite3\nDatabase=%1\n").arg(m_dir.filePath(QStringLiteral("none.db")));
    if (!m_fixture.tdsDatabase().isEmpty()) {
        QStringList reader = testsupport::tdsSource(ReaderWithViewAlias, m_fixture.tdsDatabase(), true).second;
        // The same login and database as the reading data source, less this one setting. What
        // readingLoginOnSqlServer sees different between the two comes from the setting alone.
        reader.removeAll(QStringLiteral("ReadOnly=Yes"));
        ini += QStringLiteral("\n[%1]\n%2\n").arg(ReaderWithViewAlias, reader.join(u'\n'));
        // A run through this source has to hang in its statement for as long as another session
        // holds the table; a lock timeout would end it before killedRunsLeaveNoView can kill it.
        const QStringList waiting = testsupport::tdsSource(WaitingAlias, m_fixture.tdsDatabase()).second
            + QStringList{QStringLiteral("LockTimeout=0")};
        ini += QStringLiteral("\n[%1]\n%2\n").arg(WaitingAlias, waiting.join(u'\n'));
    }
    // A copy in the test's own folder, which bigDatabase later appends to. The file behind ODBCINI
    // is only read.
    m_odbcIni = m_dir.filePath(QStringLiteral("odbc.ini"));
    QFile file(m_odbcIni);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The destructor closes the file on return, so it is complete before the first run opens it.
    file.write(ini.toUtf8());
}

// Runs after every data row as well. The boxes are emptied here so that a check for "no boxes"
// sees those of its own row only.
void TestReportCommand::cleanup() { m_application.boxes.clear(); }

QProcessEnvironment TestReportCommand::environment(const QProcessEnvironment &extra) const
{
    // The system's variables are the base, because the program still needs such things as library
    // paths; only what bears on the display, the data sources and the password is changed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A server without X: the program must choose its platform itself.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("ODBCINI"), m_odbcIni);
    // Set even for engines that ask for no password: each run then carries a text that must not
    // come out anywhere.
    env.insert(QStringLiteral("TERVALO_DB_PASSWORD"), Secret);
    // Comes last, so that a real password in extra replaces Secret.
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    return env;
}

void TestReportCommand::start(QProcess &process, const QStringList &arguments)
{
    // The environment without additions, so the password handed over is Secret. A data source that
    // needs its real password cannot be started this way; killedRunsLeaveNoView sets up its
    // processes itself.
    process.setProcessEnvironment(environment());
    process.start(reportProgram(), arguments);
}

Run TestReportCommand::run(const QStringList &arguments, const QProcessEnvironment &extra)
{
    return runReport(arguments, environment(extra));
}

// A failure here ends this helper only, so the calling test carries on, already marked as failed.
// The text to look for must not be empty, since an empty text is contained in everything.
void TestReportCommand::checkUnseen(const Run &result, const QString &secret)
{
    QVERIFY2(!result.out.contains(secret.toUtf8()), "the password is in the output");
    QVERIFY2(!result.errors.contains(secret), qPrintable(result.errors));
}

bool TestReportCommand::useEngine(Engine engine)
{
    if (!testsupport::engineAvailable(engine))
        return false;
    // The tests never name an engine to the windows they open, so this has to happen before a
    // window is made. The report layer is given its database by name instead.
    m_fixture.use(engine);
    return true;
}

// The expected report, computed in this process by the layer beneath both window and program. What
// it returns consists of texts only, so it outlives the query and the sums that are local here.
Report TestReportCommand::layerReport(Engine engine, const AnalysisCriteria &criteria)
{
    TQuery result;
    // The order is fields, then sums, then query: the sums are attached to a result whose fields
    // are declared, and reportOf reads them once the rows are in.
    declareAnalysisFields(result, QStringLiteral("Queryhead"));
    DataSetSums sums;
    sums.setDataSet(&result);
    sums.setFields(analysisFooterFields());
    runAnalysisQuery(m_fixture.databaseName(engine), criteria, result);
    return reportOf(result, sums);
}

// The counterpart of layerReport for one goods. It returns whole detail lines, all texts included,
// which the CSV and JSON readers match cell for cell.
Report TestReportCommand::layerDetail(Engine engine, const AnalysisCriteria &criteria, const QString &goods)
{
    TQuery detail;
    detail.setObjectName(QStringLiteral("qryDetail"));
    declareGoodsDetailFields(detail);
    DataSetSums sums;
    sums.setDataSet(&detail);
    sums.setFields(detailSummedFields());
    openGoodsDetail(m_fixture.databaseName(engine), criteria, goods, detail);
    Report report;
    for (int row = 0; row < detail.RecordCount(); ++row) {
        QStringList cells;
        for (const DBGridEh::Column &column : DetailColumns) {
            const TField *field = detail.FieldByName(column.fieldName);
            const QVariant value = field->valueAt(row);
            // A day is written out with its time, as it appears in the program's CSV and JSON, for
            // example 2026-03-31 00:00:00. The other values go in as plain texts, and detailLine
            // then normalises the measures.
            cells << (field->DataType() == TFieldType::DateTime
                          ? value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          : value.toString());
        }
        report.rows << detailLine(cells);
    }
    for (const QString &field : detailSummedFields())
        report.sums.insert(field, number(sums.sum(field)));
    return report;
}

void TestReportCommand::formatsReadBack_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("format");
    // The rows are made for every engine, available or not, so that a server that is absent shows
    // in the test log as rows not run and not as rows that do not exist.
    for (Engine engine : testsupport::allEngines())
        for (const char *format : {"xlsx", "pdf", "csv", "json"})
            QTest::newRow(qPrintable(testsupport::engineName(engine) + u' ' + QLatin1String(format)))
                << int(engine) << QString::fromLatin1(format);
}

void TestReportCommand::formatsReadBack()
{
    QFETCH(int, engine);
    QFETCH(QString, format);
    if (!useEngine(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    // The criteria are filled in by hand and not parsed from the arguments below. An option that
    // the program misreads thus changes one side of the comparison only.
    AnalysisCriteria criteria;
    criteria.purchases = criteria.returns = true;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    // The range ends at midnight at the start of 31 March. A document dated that day at 00:00
    // belongs to it, one of ten o'clock that morning does not.
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0), Qt::UTC);
    const Report expected = layerReport(Engine(engine), criteria);
    QCOMPARE(expected.rows.size(), 7); // receipts and returns of March, the goods without a row left out

    QTemporaryDir out;
    // The name is not ASCII, which takes the path through the program's handling of arguments and
    // file names as well.
    const QString file = out.filePath(QStringLiteral("报表.") + format);
    const Run result = run({"--alias", aliasOf(Engine(engine)), "--from", "2026-03-01", "--to", "2026-03-31", "--kinds",
                            "receipts,returns", "--format", format, "--output", file},
                           passwordFor(Engine(engine)));
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    // Not a terminal: a successful run says nothing.
    QCOMPARE(result.errors, QString());
    // With a file as the output nothing may reach standard output, or a pipe behind the program
    // would get stray bytes.
    QVERIFY(result.out.isEmpty());
    checkUnseen(result);
    checkUnseen(result, testsupport::postgresPassword(testsupport::PostgresTarget::Reader));
    QVERIFY(!readAll(file).contains(Secret.toUtf8()));
    // The report is the only entry in the folder: whatever was staged on the way has been removed.
    QCOMPARE(filesIn(out.path()), QStringList{QFileInfo(file).fileName()});

    // CSV is compared by its rows alone, because reportOfCsv has no sums to offer. The other
    // formats are checked for their sums as well.
    if (format == u"csv") {
        QCOMPARE(reportOfCsv(readAll(file)).rows, expected.rows);
    } else if (format == u"json") {
        QJsonObject document;
        const Report json = reportOfJson(readAll(file), &document);
        QCOMPARE(json.rows, expected.rows);
        QCOMPARE(json.sums, expected.sums);
        QCOMPARE(document.value(QStringLiteral("title")).toString(), QStringLiteral("商品实收报表"));
        // The criteria are echoed in the words of the command line, so a reader of the file can
        // tell which run it came from.
        const QJsonObject echoed = document.value(QStringLiteral("criteria")).toObject();
        QCOMPARE(echoed.value(QStringLiteral("from")).toString(), QStringLiteral("2026-03-01"));
        QCOMPARE(echoed.value(QStringLiteral("to")).toString(), QStringLiteral("2026-03-31"));
        QCOMPARE(echoed.value(QStringLiteral("kinds")).toArray(),
                 QJsonArray({QStringLiteral("receipts"), QStringLiteral("returns")}));
        // A criterion that was not given is null in its raw form and 全部 in its readable one; both
        // are checked, as they are separate members.
        QVERIFY(echoed.value(QStringLiteral("department")).isNull());
        QCOMPARE(echoed.value(QStringLiteral("departmentText")).toString(), QStringLiteral("全部"));
        QCOMPARE(document.value(QStringLiteral("rowCount")).toInt(), 7);
    } else if (format == u"xlsx") {
        const Report workbook = reportOfXlsx(file);
        QCOMPARE(workbook.rows, expected.rows);
        QCOMPARE(workbook.sums, expected.sums);
        const XlsxSheet sheet = readXlsxSheet(file);
        QCOMPARE(sheet.cells.value(QStringLiteral("A1")).text, QStringLiteral("商品实收报表"));
        QVERIFY(sheet.cells.value(QStringLiteral("A2")).text.startsWith(QString(21, u' ') + QStringLiteral("部门:全部")));
        // Two-level titles: the shared upper one merged over its columns.
        QCOMPARE(sheet.cells.value(QStringLiteral("F3")).text, QStringLiteral("进货"));
        // F to H are the columns 5 to 7, the first three measures. Row 3 holds their common title
        // and row 4 the title of each.
        QVERIFY(sheet.merges.contains(QStringLiteral("F3:H3")));
        QCOMPARE(sheet.cells.value(QStringLiteral("F4")).text, QStringLiteral("数量"));
    } else {
        const QStringList pages = pdfPages(file);
        QVERIFY(!pages.isEmpty());
        // The pages are joined so that one search can run on across a page break; the form feed
        // between them counts as white space to the pattern.
        const QString text = pages.join(u'\f');
        QVERIFY(pages.first().contains(QStringLiteral("商品实收报表")));
        QVERIFY(pages.first().contains(QStringLiteral("部门:全部")));
        QVERIFY(pages.first().contains(QStringLiteral("进销差价")));
        QVERIFY(text.contains(QStringLiteral("打印时间：") + QDate::currentDate().toString(Qt::ISODate)));
        // Each search starts where the last one ended, so the goods have to appear in the order of
        // the expected rows and not just somewhere in the text.
        qsizetype at = 0;
        // The code must stand at the start of a line and be followed by white space, so that G001
        // is not found in a longer code. It is escaped because it may hold characters with a
        // meaning in a pattern, and only the part before the first blank is searched for.
        for (const QString &row : expected.rows) {
            at = text.indexOf(QRegularExpression(QStringLiteral("\\n\\s*") + QRegularExpression::escape(row.section(u' ', 0, 0))
                                                 + QStringLiteral("\\s")),
                              at);
            QVERIFY2(at >= 0, qPrintable(row));
        }
        // The footer's sums in the money format (two places), after the rows.
        QVERIFY2(text.indexOf(Decimal::parse(expected.sums.value(QStringLiteral("iamt3")))->format(QStringLiteral("0.00")), at) > at,
                 qPrintable(text));
    }
}

void TestReportCommand::sameAsTheWindow_data()
{
    QTest::addColumn<int>("engine");
    for (Engine engine : testsupport::allEngines())
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << int(engine);
}

// The window and the program on one fixture with one set of criteria: the same workbook
// cell for cell, the same printout but for its print time, the same rows and sums.
void TestReportCommand::sameAsTheWindow()
{
    QFETCH(int, engine);
    if (!useEngine(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    // Begins with nothing granted; the entries for querying and printing are then filled, since
    // the test queries, exports and prints. The window gets them before FormShow is called.
    TGrantCtrl grant{};
    grant.QueryFlag[0] = grant.PrintFlag[0] = 1;
    grant.QueryFlag[1] = grant.PrintFlag[1] = 'Y';
    auto window = std::make_unique<TfrmJhThSpFX>();
    window->setGrant(grant);
    window->resize(1280, 800);
    window->show();
    window->FormShow();
    setChecked(window.get(), "chkBoxJH", true);
    setChecked(window.get(), "chkBoxTH", true);
    // From here to the supplier the window gets the same criteria as the command line further
    // down. The two have to be changed together, or the test compares two different reports.
    window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2026, 3, 1));
    window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(QDate(2026, 3, 31));
    // The window's box takes code and name together, the program's --dept only the code 01.
    window->findChild<TreeCombo *>(QStringLiteral("cmbGrpCode"))->setText(QStringLiteral("01-食品"));
    window->findChild<QLineEdit *>(QStringLiteral("EditCust"))->setText(QStringLiteral("S1"));
    window->TBtnQueryClick();
    // The query does not finish within the click. Reading the result without this wait could find
    // it closed or incomplete.
    QVERIFY(window->waitForQuery());
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    TQuery *queryhead = window->Queryhead();
    QVERIFY(queryhead->Active());
    // At least two rows, so that the comparisons below cannot succeed on an empty or trivial
    // report.
    QVERIFY(queryhead->RecordCount() >= 2);

    QTemporaryDir out;
    // The window's workbook, through its export menu and file dialog.
    const QString windowXlsx = out.filePath(QStringLiteral("window.xlsx"));
    window->setupExportMenu();
    // Has to be set up before the menu entry is triggered, because the dialog holds up that call
    // until it is closed. The handler runs while trigger() is still waiting, so the captured
    // references are alive.
    whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // Inside a lambda this returns from the lambda only; a dialog of another kind marks the
        // test as failed and is left without an answer here.
        QVERIFY(dialog);
        // fileNameEdit is the name field inside Qt's own file dialog. A native dialog of the
        // desktop would have no such child.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(windowXlsx);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual and still runs the file dialog's own version, which takes over the typed name.
        static_cast<QDialog *>(dialog)->accept();
    });
    window->pmnuExpExcel()->trigger();
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    // The window's printout: the print command writes its texts, the preview is left, and
    // the print component prints to a PDF as the preview's print button would.
    whenModalShows([](QWidget *) {});
    window->TBtnPrint()->click();
    const QString windowPdf = out.filePath(QStringLiteral("window.pdf"));
    {
        // The block ends the printer's life, and with it any writing to the PDF, before the file
        // is read.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(windowPdf);
        // The pages are compared one by one with the program's, so size and orientation have to be
        // those the program prints with; another width would break lines and pages elsewhere.
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        window->PrintDBGridEh1()->preparePrinter(printer);
        window->PrintDBGridEh1()->print(printer);
    }
    // The rows come from the window's data set and the sums from the footer of its grid, so the
    // program is compared with what the window shows and not with a second calculation.
    Report shown;
    for (int row = 0; row < queryhead->RecordCount(); ++row) {
        QString text = queryhead->FieldByName(QStringLiteral("incode"))->valueAt(row).toString();
        for (const QString &field : measureFields())
            text += u' ' + number(queryhead->FieldByName(field)->valueAt(row));
        shown.rows << text;
    }
    DBGridEh *grid = window->DBGrid1();
    for (const QString &field : analysisFooterFields())
        shown.sums.insert(field, number(grid->footerValue(grid->columnOfField(field))));

    const QStringList criteria{"--alias", aliasOf(Engine(engine)), "--from", "2026-03-01", "--to", "2026-03-31",
                               "--kinds", "receipts,returns", "--dept", "01", "--supplier", "S1"};
    // CSV is left out here: JSON carries the rows and also the sums to compare.
    for (const char *format : {"xlsx", "pdf", "json"}) {
        const Run result = run(criteria + QStringList{"--format", QLatin1String(format), "--output",
                                                      out.filePath(QStringLiteral("command.") + QLatin1String(format))},
                               passwordFor(Engine(engine)));
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    }

    const XlsxSheet ours = readXlsxSheet(out.filePath(QStringLiteral("command.xlsx")));
    const XlsxSheet theirs = readXlsxSheet(windowXlsx);
    QVERIFY(ours.valid && theirs.valid);
    QCOMPARE(ours.lastRow, theirs.lastRow);
    QCOMPARE(ours.merges, theirs.merges);
    QVERIFY(theirs.cells.value(QStringLiteral("A2")).text.startsWith(QStringLiteral("供应商:甲")));
    QVERIFY(theirs.cells.value(QStringLiteral("A2")).text.contains(QStringLiteral("部门:01-食品")));
    // The loop goes over the window's cells only. A cell the program did not write comes back as
    // an empty one and differs; a cell it wrote in addition is caught by the count after the loop.
    // Only both together make the sheets equal.
    for (auto it = theirs.cells.begin(); it != theirs.cells.end(); ++it) {
        const XlsxCell cell = ours.cells.value(it.key());
        // Compares more than the text: a number stored as text, another number format or a fixed
        // value in place of a formula would look alike in the text alone.
        QVERIFY2(cell.text == it->text && cell.isNumber == it->isNumber && cell.numberFormat == it->numberFormat
                     && cell.formula == it->formula,
                 qPrintable(it.key() + QStringLiteral(": ") + cell.text + QStringLiteral(" / ") + it->text));
    }
    QCOMPARE(ours.cells.size(), theirs.cells.size());

    const QStringList ourPages = pdfPages(out.filePath(QStringLiteral("command.pdf")));
    const QStringList theirPages = pdfPages(windowPdf);
    QVERIFY(!theirPages.isEmpty());
    // Must come before the loop, which indexes the program's pages by the window's count.
    QCOMPARE(ourPages.size(), theirPages.size());
    for (int page = 0; page < theirPages.size(); ++page)
        QCOMPARE(withoutPrintTime(ourPages.at(page)), withoutPrintTime(theirPages.at(page)));

    const Report json = reportOfJson(readAll(out.filePath(QStringLiteral("command.json"))));
    QCOMPARE(json.rows, shown.rows);
    QCOMPARE(json.sums, shown.sums);
}

void TestReportCommand::hostileArgumentsStayValues_data()
{
    // The expected list holds the goods codes in the order of the report. The extra criteria are
    // appended to a command line that already has its range and format.
    QTest::addColumn<int>("engine");
    QTest::addColumn<QStringList>("criteria");
    QTest::addColumn<QStringList>("incodes");

    for (Engine engine : {Engine::Sqlite, Engine::PostgreSql}) {
        const QString prefix = testsupport::engineName(engine) + QStringLiteral(": ");
        QTest::newRow(qPrintable(prefix + QStringLiteral("goods code with quotes and comment marks")))
            << int(engine) << QStringList{"--codes", QueryFixture::HostileGoods} << QStringList{QueryFixture::HostileGoods};
        QTest::newRow(qPrintable(prefix + QStringLiteral("supplier with quotes")))
            << int(engine) << QStringList{"--supplier", QueryFixture::HostileSupplier} << QStringList{"G002"};
        QTest::newRow(qPrintable(prefix + QStringLiteral("a statement in the name")))
            << int(engine) << QStringList{"--name", "'; delete from goods; --"} << QStringList{};
        // The barcode 6901 belongs to G001, but the second entry here begins with a quote and is
        // thus another text. Only 777001 matches, one of the further barcodes of G003; G001 in the
        // result would mean that the quote had been dropped on the way.
        QTest::newRow(qPrintable(prefix + QStringLiteral("barcode in the further barcodes")))
            << int(engine) << QStringList{"--barcodes", "777001,\"6901"} << QStringList{"G003"};
    }
}

void TestReportCommand::hostileArgumentsStayValues()
{
    QFETCH(int, engine);
    QFETCH(QStringList, criteria);
    QFETCH(QStringList, incodes);
    if (!useEngine(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    // Taken before and after the run. A statement that slipped in through an argument would change
    // the data even when the report itself looks right.
    const QString before = m_fixture.fingerprint(Engine(engine));

    // There is no --output, so the report arrives on standard output and is parsed from there.
    const Run result = run(QStringList{"--alias", aliasOf(Engine(engine)), "--from", "2026-03-01", "--to", "2026-03-31",
                                       "--format", "json"}
                           + criteria);
    // Nothing found is no failure: the row that expects no goods has to end with 0 as well.
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QStringList found;
    // Cuts the line at its first blank, which gives the whole code as long as the codes in the
    // table have no blank in them.
    for (const QString &row : reportOfJson(result.out).rows)
        found << row.section(u' ', 0, 0);
    QCOMPARE(found, incodes);
    QCOMPARE(m_fixture.fingerprint(Engine(engine)), before);
}

void TestReportCommand::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments"); // {out} stands for the output folder
    // True for the rows that need the PostgreSQL server; the others run on SQLite files and never
    // depend on it.
    QTest::addColumn<bool>("postgres");
    // The statuses in the table: 0 for a report, even an empty one, 2 for arguments that cannot be
    // carried out, 3 for a data source that does not open, 4 for a query that fails and 5 for an
    // output that cannot be written. A script that calls the program relies on the difference.
    QTest::addColumn<int>("status");
    // A piece of the text on standard error, enough to show that the message names the thing at
    // fault. For status 0 it is a note and not an error.
    QTest::addColumn<QString>("says");

    const QStringList march{"--from", "2026-03-01", "--to", "2026-03-31"};
    const QStringList sqlite = QStringList{"--alias", SqliteAlias} + march;
    const QStringList toFile{"--format", "xlsx", "--output", "{out}/r.xlsx"};

    QTest::newRow("no goods match: done, with a note")
        << sqlite + QStringList{"--codes", "NONE"} + toFile << false << 0 << "没有满足条件的记录";
    QTest::newRow("a first day after the last: empty, as in the window")
        << QStringList{"--alias", SqliteAlias, "--from", "2026-03-31", "--to", "2026-03-01"} + toFile << false << 0
        << "没有满足条件的记录";
    // 30 February has the right form but is no day of the calendar, so checking the pattern would
    // not be enough. The row has its own range and does not use march.
    QTest::newRow("not a day") << QStringList{"--alias", SqliteAlias, "--from", "2026-02-30", "--to", "today"} + toFile
                               << false << 2 << "--from";
    // There is no option for a password. The message has to name the unknown option without
    // repeating its value, which checkUnseen verifies because the value is Secret.
    QTest::newRow("unknown option") << sqlite + toFile + QStringList{"--password", Secret} << false << 2
                                    << "Unknown option 'password'";
    // An unknown department ends the run with 2, while the unknown goods code in the first row
    // gives an empty report with 0.
    QTest::newRow("no such department") << sqlite + QStringList{"--dept", "77"} + toFile << false << 2 << "77";
    QTest::newRow("no such data source") << QStringList{"--alias", "NoSuchSource"} + march + toFile << false << 3
                                         << "NoSuchSource";
    QTest::newRow("database file missing") << QStringList{"--alias", "QueryNoFile"} + march + toFile << false << 3
                                           << "QueryNoFile";
    QTest::newRow("a table missing") << QStringList{"--alias", "QueryBroken"} + march + toFile << false << 4
                                     << "the query failed";
    QTest::newRow("a category structure of letters")
        << QStringList{"--alias", "QueryBadLevels", "--group", "category"} + march + toFile << false << 4
        << "the query failed: 品类系统参数 Important.p3 有误：\"abc\"";
    QTest::newRow("folder missing") << sqlite + QStringList{"--format", "csv", "--output", "{out}/no/such/r.csv"}
                                    << false << 5 << "no/such";
    // The folder is made by exitStatus before the run; afterwards it must still be there and still
    // be empty.
    QTest::newRow("output is a folder") << sqlite + QStringList{"--format", "csv", "--output", "{out}/folder"} << false
                                        << 5 << "is a folder";
    // iprice3 is a valid name and margin is not, so the message has to point at the wrong entry
    // and not at the list.
    QTest::newRow("an optional column that is not one")
        << sqlite + QStringList{"--columns", "iprice3,margin"} + toFile << false << 2 << "\"margin\" is not an optional column";
    // No extra environment is passed, so the reading login is tried with Secret, which is not its
    // password. The failure counts as a data source that does not open.
    QTest::newRow("PostgreSQL: wrong password")
        << QStringList{"--alias", ReaderAlias} + march + toFile << true << 3 << ReaderAlias;
    QTest::newRow("PostgreSQL: no goods match")
        << QStringList{"--alias", PostgresAlias, "--codes", "NONE"} + march + toFile << true << 0 << "没有满足条件的记录";
    QTest::newRow("PostgreSQL: no such department")
        << QStringList{"--alias", PostgresAlias, "--dept", "77"} + march + toFile << true << 2 << "77";
}

void TestReportCommand::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, postgres);
    QFETCH(int, status);
    QFETCH(QString, says);
    if (postgres)
        TERVALO_REQUIRE_ENGINE(Engine::PostgreSqlReader);

    QTemporaryDir out;
    QVERIFY(QDir(out.path()).mkdir(QStringLiteral("folder")));
    // The table is built before there is an output folder, so its path can only be put in now.
    arguments.replaceInStrings(QStringLiteral("{out}"), out.path());
    const Run result = run(arguments);
    // The number and the message are both printed on a mismatch, since the number alone rarely
    // says why.
    QVERIFY2(result.exitCode == status, qPrintable(QString::number(result.exitCode) + u' ' + result.errors));
    QVERIFY2(result.errors.contains(says), qPrintable(result.errors));
    checkUnseen(result);
    QVERIFY(result.out.isEmpty());
    if (status != 0) {
        // One line that names what failed, and nothing left behind.
        QCOMPARE(result.errors.count(u'\n'), 1);
        // Neither a report nor a staging entry may remain after a failure; the folder made above
        // is the only thing allowed.
        QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("folder")});
        QVERIFY(filesIn(out.filePath(QStringLiteral("folder"))).isEmpty());
    } else {
        // An empty result is a report all the same: titles and no rows.
        QCOMPARE(filesIn(out.path()), (QStringList{QStringLiteral("folder"), QStringLiteral("r.xlsx")}));
        QCOMPARE(readXlsxSheet(out.filePath(QStringLiteral("r.xlsx"))).cells.value(QStringLiteral("A1")).text,
                 QStringLiteral("商品实收报表"));
    }
}

void TestReportCommand::optionalColumns_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("grouped");
    for (Engine engine : testsupport::allEngines())
        for (const char *format : {"xlsx", "pdf", "csv", "json"})
            for (bool grouped : {false, true})
                QTest::newRow(qPrintable(testsupport::engineName(engine) + u' ' + QLatin1String(format)
                                         + (grouped ? QStringLiteral(" grouped") : QString())))
                    << int(engine) << QString::fromLatin1(format) << grouped;
}

// Two optional columns asked for, in every format: their titles beside the others, the
// figures of March worked out by hand (G001: 130 / 15 and 2 / 17 received; G006 returned
// without a receipt has no return rate), and the columns not asked for nowhere.
void TestReportCommand::optionalColumns()
{
    QFETCH(int, engine);
    QFETCH(QString, format);
    QFETCH(bool, grouped);
    if (!useEngine(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("r.") + format);
    // The two names are given in the reverse of their order in the report. The check on their
    // positions further down shows that the columns keep their own places.
    QStringList arguments{"--alias", aliasOf(Engine(engine)), "--from", "2026-03-01", "--to", "2026-03-31", "--kinds",
                          "receipts,returns", "--columns", "rrate,iprice3", "--format", format, "--output", file};
    if (grouped)
        arguments << QStringLiteral("--group") << QStringLiteral("supplier");
    const Run result = run(arguments, passwordFor(Engine(engine)));
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    const QString price = QStringLiteral("平均进价");
    const QString rate = QStringLiteral("退货率%");
    // The titles of optional columns that were not asked for, looked for in each format to show
    // that they stay out.
    const QStringList absent{QStringLiteral("占比%"), QStringLiteral("进货均价"), QStringLiteral("总额贡献")};
    // Grouped, G001 of supplier 甲 alone: 80 / 10 and 2 / 12; the subtotal of 甲 from its sums,
    // 86 / 14 and 3 / 17.
    const QString g001Price = grouped ? QStringLiteral("8.0000") : QStringLiteral("8.6667");
    const QString g001Rate = grouped ? QStringLiteral("16.67") : QStringLiteral("11.76");
    if (format == u"csv" || format == u"json") {
        // field -> value per row key ("G001", or "S1 G001" and "S S1" grouped).
        QMap<QString, QStringList> rows;
        // Both branches below fill rows and titles in the same shape, so that one set of checks
        // serves CSV and JSON.
        QStringList titles;
        if (format == u"csv") {
            // Splits at plain commas instead of calling parseCsv, whose callers know the columns
            // in advance. That works as long as no cell of the lines looked at holds a comma or a
            // quote.
            const QStringList lines = QString::fromUtf8(readAll(file)).remove(QChar(0xfeff)).split(QStringLiteral("\r\n"));
            titles = lines.first().split(u',');
            for (const QString &line : lines.mid(1)) {
                const QStringList cells = line.split(u',');
                // Drops the empty piece after the last line end, and any line whose cells do not
                // match the titles in number. A row that goes astray here is missed by the
                // contains check below.
                if (cells.size() == titles.size())
                    rows.insert(grouped ? cells[0] + u' ' + cells[1].trimmed() + u' ' + cells[3].trimmed()
                                        : cells[0].trimmed(),
                                cells);
            }
        } else {
            const QJsonObject document = QJsonDocument::fromJson(readAll(file)).object();
            // The array of columns gives the order; the values of a row are then fetched by field,
            // so cells and titles share their indexes.
            for (const QJsonValue &column : document.value(QStringLiteral("columns")).toArray())
                titles << column.toObject().value(QStringLiteral("title")).toString();
            for (const QJsonValue &row : document.value(QStringLiteral("rows")).toArray()) {
                const QJsonObject values = row.toObject();
                QStringList cells;
                for (const QJsonValue &column : document.value(QStringLiteral("columns")).toArray()) {
                    const QJsonValue v = values.value(column.toObject().value(QStringLiteral("field")).toString());
                    // A null becomes an empty text, which is what the CSV has in that place. The
                    // rate of G006 can thus be compared in one way for both.
                    cells << (v.isNull() ? QString() : v.toString());
                }
                const QString key = values.value(QStringLiteral("incode")).toString().trimmed();
                rows.insert(grouped ? values.value(QStringLiteral("rowkind")).toString() + u' '
                                          + values.value(QStringLiteral("groupcode")).toString().trimmed() + u' ' + key
                                    : key,
                            cells);
            }
        }
        // The two levels of a title are joined by a bar, the upper one first.
        const int priceAt = titles.indexOf(price + QStringLiteral("|合计"));
        const int rateAt = titles.indexOf(QStringLiteral("比率|") + rate);
        // A title that is absent has index -1 and fails the first condition or the second. The
        // price before the rate is the report's order, not the order of the request.
        QVERIFY2(priceAt > 0 && rateAt > priceAt, qPrintable(titles.join(u',')));
        for (const QString &title : absent)
            QVERIFY2(!titles.join(u',').contains(title), qPrintable(titles.join(u',')));
        // G marks a goods row and S a subtotal. The key of a subtotal ends in a blank, because its
        // goods code is empty.
        const QString g001 = grouped ? QStringLiteral("G S1 G001") : QStringLiteral("G001");
        const QString g006 = grouped ? QStringLiteral("G S2 G006") : QStringLiteral("G006");
        QVERIFY2(rows.contains(g001) && rows.contains(g006), qPrintable(rows.keys().join(u';')));
        QCOMPARE(rows[g001][priceAt], g001Price);
        QCOMPARE(rows[g001][rateAt], g001Rate);
        // Goods without a receipt get a price of zero but no rate at all; the two columns treat a
        // division by nothing differently.
        QCOMPARE(rows[g006][priceAt], QStringLiteral("0.0000"));
        QCOMPARE(rows[g006][rateAt], QString());
        if (grouped) {
            // The subtotal is worked out from the group's sums: 86 / 14 is 6.1429 and 3 / 17 is
            // 17.65 percent. Averaging the prices of its goods would give another figure.
            QCOMPARE(rows[QStringLiteral("S S1 ")][priceAt], QStringLiteral("6.1429"));
            QCOMPARE(rows[QStringLiteral("S S1 ")][rateAt], QStringLiteral("17.65"));
        }
    } else if (format == u"xlsx") {
        const XlsxSheet sheet = readXlsxSheet(file);
        QStringList texts;
        // The position of the cells is not examined here, only that titles and rate occur
        // somewhere in the sheet and that the other titles do not.
        for (const XlsxCell &cell : sheet.cells)
            texts << cell.text;
        const QString all = texts.join(u'\n');
        QVERIFY(all.contains(price) && all.contains(rate));
        for (const QString &title : absent)
            QVERIFY2(!all.contains(title), qPrintable(title));
        QVERIFY(texts.contains(g001Rate));
    } else {
        const QString text = pdfPages(file).join(u'\f');
        QVERIFY(text.contains(price) && text.contains(rate));
        for (const QString &title : absent)
            QVERIFY2(!text.contains(title), qPrintable(title));
        QVERIFY2(text.contains(g001Rate), qPrintable(text));
    }
}

void TestReportCommand::failureKeepsTheGoodFile()
{
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("r.json"));
    const QStringList march{"--from", "2026-03-01", "--to", "2026-03-31", "--format", "json", "--output", file};
    Run result = run(QStringList{"--alias", SqliteAlias} + march);
    QCOMPARE(result.exitCode, 0);
    // 0640 is chosen so that it can be told from the mode a new file gets under the usual umask of
    // 022, which would let others read it.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    const QByteArray good = readAll(file);
    QVERIFY(good.contains("G001"));

    result = run(QStringList{"--alias", "QueryBroken"} + march);
    QCOMPARE(result.exitCode, 4);
    // The failed run was given the same path. The file has to be unchanged byte for byte, so the
    // program must not open it for writing before the report is complete.
    QCOMPARE(readAll(file), good);
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("r.json")});

    // A new report replaces it whole, and the file keeps the permissions it was given.
    result = run(QStringList{"--alias", SqliteAlias, "--codes", "G003"} + march);
    QCOMPARE(result.exitCode, 0);
    const QByteArray replaced = readAll(file);
    // The code is searched for with its JSON quotes, as a value of its own.
    QVERIFY(replaced != good && replaced.contains("G003") && !replaced.contains("\"G001\""));
    // Three permission bits are looked at and only the group's right to read may be set. The
    // replacement is a new report under the old name, so its mode has to be carried over on
    // purpose.
    QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup),
             QFileDevice::Permissions(QFile::ReadGroup));
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("r.json")});
}

void TestReportCommand::standardOutput()
{
    // No --output is given in the first run; the second names it as "-". Both mean standard
    // output.
    const QStringList march{"--from", "2026-03-01", "--to", "2026-03-31", "--format", "csv"};
    Run result = run(QStringList{"--alias", SqliteAlias} + march);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.startsWith("\xEF\xBB\xBF"));
    // Six rows, one fewer than in formatsReadBack: without --kinds only receipts count, and G006,
    // which has only returns, drops out.
    QCOMPARE(reportOfCsv(result.out).rows.size(), 6);
    // A failed run writes nothing there, not even the header.
    result = run(QStringList{"--alias", "QueryBroken"} + march + QStringList{"--output", "-"});
    QCOMPARE(result.exitCode, 4);
    QVERIFY(result.out.isEmpty());
}

void TestReportCommand::passwordSources()
{
    TERVALO_REQUIRE_ENGINE(Engine::PostgreSqlReader);
    const QString password = testsupport::postgresPassword(testsupport::PostgresTarget::Reader);
    // Makes the later checks meaningful, since checkUnseen needs a text to look for.
    QVERIFY(!password.isEmpty());
    const QStringList arguments{"--alias", ReaderAlias, "--from", "2026-03-01", "--to", "2026-03-31", "--format", "csv"};
    QProcessEnvironment right;
    right.insert(QStringLiteral("TERVALO_DB_PASSWORD"), password);

    Run result = run(arguments, right);
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QCOMPARE(reportOfCsv(result.out).rows.size(), 6);
    checkUnseen(result, password);

    // The file wins over the environment, and is read only when no one else may read it.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pw"));
    QFile pw(file);
    QVERIFY(pw.open(QIODevice::WriteOnly));
    // The line feed is what an editor leaves at the end of a file; it must not become part of the
    // password.
    pw.write(password.toUtf8() + "\n");
    pw.close();
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
    // The right password is not in the environment here, which still holds Secret. Success
    // therefore shows that the file was the one used.
    result = run(arguments + QStringList{"--password-file", file});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    checkUnseen(result, password);

    // Now others may read the file. The run is refused although the environment has the right
    // password this time, so the program does not quietly fall back to it.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    result = run(arguments + QStringList{"--password-file", file}, right);
    QCOMPARE(result.exitCode, 2);
    // The message has to name the file and the command that puts it right.
    QVERIFY2(result.errors.contains(file) && result.errors.contains(QStringLiteral("chmod 600")), qPrintable(result.errors));
    QVERIFY(result.out.isEmpty());
    checkUnseen(result, password);
}

void TestReportCommand::progressOnlyOnATerminal()
{
    // script(1) gives the program a terminal on both its standard output and error.
    QTemporaryDir out;
    const QString program = qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/tervalo-report");
    // With -e, script passes on the exit code of the command and with -c it hands the line to a
    // shell, so the paths must not hold blanks. The record of the session goes to /dev/null; what
    // the terminal saw arrives on script's own output. A run that does not end in time gives -1,
    // which no expectation equals.
    const auto onTerminal = [&](const QString &arguments, QByteArray *seen) {
        QProcess script;
        script.setProcessEnvironment(environment());
        script.start(QStringLiteral("script"), {QStringLiteral("-qec"), program + u' ' + arguments, QStringLiteral("/dev/null")});
        if (!script.waitForFinished(120000))
            return -1;
        *seen = script.readAllStandardOutput();
        return script.exitCode();
    };
    QByteArray seen;
    const QString file = out.filePath(QStringLiteral("r.pdf"));
    QCOMPARE(onTerminal(QStringLiteral("--alias %1 --from 2026-03-01 --to 2026-03-31 --format pdf --output %2")
                            .arg(SqliteAlias, file),
                        &seen),
             0);
    // Both streams arrive mixed together, so the final line is looked for inside the text. Six
    // rows fit on one page.
    QVERIFY2(seen.contains("wrote " + file.toUtf8() + ": 6 rows, 1 page"), seen.constData());
    QVERIFY(!seen.contains(Secret.toUtf8()));
    // A workbook is not for a terminal.
    QCOMPARE(onTerminal(QStringLiteral("--alias %1 --from today --to today --format xlsx").arg(SqliteAlias), &seen), 2);
    // The refusal tells the user which option is needed.
    QVERIFY2(seen.contains("--output"), seen.constData());
}

// A database large enough for a query that takes a while: a million receipt lines over
// 20,000 goods, in one month.
QString TestReportCommand::bigDatabase(Engine engine)
{
    // A reference to the member, so that setting the alias below also marks the database as built.
    // A failure while building ends the whole test program through qFatal, so a half-filled
    // database is never handed out.
    QString &alias = engine == Engine::Sqlite ? m_bigSqlite : m_bigPostgres;
    if (!alias.isEmpty())
        return alias;
    alias = engine == Engine::Sqlite ? QStringLiteral("BigSqlite") : QStringLiteral("BigPostgres");
    QString entry;
    const QString connection = QStringLiteral("big_fixture");
    {
        QSqlDatabase db;
        QString database;
        if (engine == Engine::Sqlite) {
            database = m_dir.filePath(QStringLiteral("big.db"));
            db = testsupport::openSqliteFixture(connection, database);
            entry = QStringLiteral("\n[%1]\nDriver=SQLite3\nDatabase=%2\n").arg(alias, database);
        } else {
            // The server's name for the database may be longer than the one asked for, so the
            // returned one goes into the entry, and the watching queries later match it with a
            // wildcard.
            database = testsupport::createPostgresDatabase(QStringLiteral("tervalo_cli_big"));
            db = testsupport::openPostgresFixture(connection, database);
            entry = QStringLiteral("\n[%1]\nDriver=PostgreSQL Unicode\nServername=%2\nPort=%3\nDatabase=%4\nUsername=%5\n")
                        .arg(alias, testsupport::postgresHost())
                        .arg(testsupport::postgresPort())
                        .arg(database, testsupport::postgresUser());
        }
        for (const QString &statement : hostSchemaStatements()) {
            QSqlQuery query(db);
            if (!query.exec(statement))
                qFatal("%s", qPrintable(query.lastError().text()));
        }
        // Both give the numbers from 0 to N - 1, in whichever way the engine can count; the insert
        // statements after it are the same text for both.
        const QString numbers = engine == Engine::Sqlite
                                    ? QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n "
                                                     "where i < %1 - 1) ")
                                    : QStringLiteral("with n(i) as (select generate_series(0, %1 - 1)) ");
        const QString goodsCode = engine == Engine::Sqlite ? QStringLiteral("printf('X%05d', i % 20000)")
                                                           : QStringLiteral("'X' || lpad((i % 20000)::text, 5, '0')");
        const QString cast = engine == Engine::Sqlite ? QString() : QStringLiteral("::text");
        // A hundred lines to a document.
        const QStringList script{
            QStringLiteral("insert into Important (Mprecision, Nprecision) values (2, 0)"),
            QStringLiteral("insert into goods (incode, barcode, fname, specs, unit, stype) ") + numbers.arg(20000)
                + QStringLiteral("select %1, %1, '商品' || %1, '', '个', '01' from n").arg(goodsCode),
            QStringLiteral("insert into sptoxs (orderno, sdate, stat, grpno, custno) ") + numbers.arg(10000)
                + QStringLiteral("select 'B' || i%1, '2026-06-01 00:00:00', '1', '01', 'S1' from n").arg(cast),
            QStringLiteral("insert into sptoxsitem (orderno, incode, barcode, fname, specs, unit, qty, giftqty, iamt, ramt) ")
                + numbers.arg(1000000)
                + QStringLiteral("select 'B' || (i / 100)%1, %2, 'x', 'x', '', '', 1, 0, 1.25, 2.5 from n").arg(cast, goodsCode),
        };
        for (const QString &statement : script) {
            QSqlQuery query(db);
            if (!query.exec(statement))
                qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
        if (engine == Engine::PostgreSql) {
            // Gives the planner figures about the freshly loaded tables instead of leaving it to
            // guess their size.
            QSqlQuery analyse(db);
            analyse.exec(QStringLiteral("analyze"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    QFile ini(m_odbcIni);
    // Appended to the odbc.ini that the runs read. The file is closed when the function returns,
    // before the caller can start a program with the new alias.
    if (!ini.open(QIODevice::Append))
        qFatal("cannot extend %s", qPrintable(m_odbcIni));
    ini.write(entry.toUtf8());
    return alias;
}

void TestReportCommand::signalCancelsTheQuery_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("signal");
    QTest::newRow("SQLite, SIGINT") << int(Engine::Sqlite) << SIGINT;
    QTest::newRow("SQLite, SIGTERM") << int(Engine::Sqlite) << SIGTERM;
    QTest::newRow("PostgreSQL, SIGINT") << int(Engine::PostgreSql) << SIGINT;
    QTest::newRow("PostgreSQL, SIGTERM") << int(Engine::PostgreSql) << SIGTERM;
}

void TestReportCommand::signalCancelsTheQuery()
{
    QFETCH(int, engine);
    QFETCH(int, signal);
    if (Engine(engine) == Engine::PostgreSql)
        TERVALO_REQUIRE_POSTGRES();
    // Comes before the program is started, both because the alias must exist and because building
    // takes long.
    const QString alias = bigDatabase(Engine(engine));

    QTemporaryDir out;
    QProcess process;
    start(process, {"--alias", alias, "--from", "2026-06-01", "--to", "2026-06-30", "--format", "xlsx", "--output",
                    out.filePath(QStringLiteral("r.xlsx"))});
    QVERIFY(process.waitForStarted());
    const qint64 pid = process.processId();

    // Wait until the statement runs: on PostgreSQL the server shows it, on SQLite the
    // program holds the database file open and has nothing else to do before the query.
    bool running = false;
    if (Engine(engine) == Engine::PostgreSql) {
        // A session of its own on another database, as the view of the server's activity covers
        // all databases.
        QSqlDatabase admin = testsupport::openPostgresFixture(QStringLiteral("watch"), QStringLiteral("postgres"));
        running = waitFor(
            [&] {
                QSqlQuery query(admin);
                // This query contains the name it searches for and would find itself. The
                // condition on the database name leaves it out, since it runs in postgres.
                query.exec(QStringLiteral("select count(*) from pg_stat_activity where state = 'active' and "
                                          "query like '%sptoxsitem%' and datname like 'tervalo_cli_big%'"));
                // If the query fails there is no row and next() is false, so the wait simply goes
                // on until its limit.
                return query.next() && query.value(0).toInt() > 0;
            },
            20000);
        admin.close();
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("watch"));
    } else {
        running = waitFor(
            [&] {
                // The links in this folder lead to the files the process has open. Links to
                // sockets and pipes have to be listed too, hence the System filter.
                const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
                for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                    char target[4096];
                    const ssize_t size =
                        ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
                    // readlink adds no terminating zero, so the length it returns is what bounds
                    // the name. One byte of the buffer is kept spare.
                    if (size > 0 && QByteArray(target, size).endsWith("/big.db"))
                        return true;
                }
                return false;
            },
            20000);
        // The file is opened a moment before the statement begins; the pause lets the program get
        // from the one to the other.
        QTest::qSleep(150);
    }
    QVERIFY(running);
    QVERIFY(::kill(pid_t(pid), signal) == 0);
    QVERIFY(process.waitForFinished(60000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // A process that the signal itself had ended would count as crashed. A normal exit means the
    // program caught the signal and wound up by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // By the custom of shells: 130 for SIGINT, which is 2, and 143 for SIGTERM, which is 15.
    QVERIFY2(process.exitCode() == 128 + signal, qPrintable(errors));
    // The statement itself was stopped: it failed with the cancel, which the program names.
    QVERIFY2(errors.contains(QStringLiteral("the query was cancelled")), qPrintable(errors));
    // Not even a staging entry may remain, which is why the listing includes hidden names.
    QVERIFY(filesIn(out.path()).isEmpty());

    if (Engine(engine) == Engine::PostgreSql) {
        // Nothing of the report goes on running on the server.
        QSqlDatabase admin = testsupport::openPostgresFixture(QStringLiteral("watch"), QStringLiteral("postgres"));
        QSqlQuery query(admin);
        QVERIFY(query.exec(QStringLiteral("select count(*) from pg_stat_activity where state = 'active' and "
                                          "query like '%sptoxsitem%' and datname like 'tervalo_cli_big%'")));
        QVERIFY(query.next());
        // Without a cancel on the server the statement would run on after its client has gone.
        QCOMPARE(query.value(0).toInt(), 0);
        // The query refers to the connection too and has to let go of it before it is removed.
        query = QSqlQuery();
        admin.close();
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("watch"));
    }
}

void TestReportCommand::signalWhileWritingLeavesNoFile()
{
    // The 20,000 goods make a printout long enough to be caught while it is being written.
    const QString alias = bigDatabase(Engine::Sqlite);
    QTemporaryDir out;
    // A good report of that name stays as it was.
    const QString target = out.filePath(QStringLiteral("r.pdf"));
    {
        QFile good(target);
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write("good");
    }
    QProcess process;
    start(process, {"--alias", alias, "--from", "2026-06-01", "--to", "2026-06-30", "--format", "pdf", "--output", target});
    QVERIFY(process.waitForStarted());
    // The printout is under way once its partial file stands in the staging folder.
    QVERIFY(waitFor(
        [&] {
            // The partial file lies in a hidden folder beside the target and has the target's name
            // between dots. Only seeing the file, not just the folder, shows that writing has
            // begun.
            for (const QString &name : filesIn(out.path()))
                if (name.startsWith(u'.'))
                    for (const QString &staged : QDir(out.filePath(name)).entryList(QDir::Files | QDir::Hidden))
                        if (staged.startsWith(QStringLiteral(".r.pdf.")))
                            return true;
            return false;
        },
        60000));
    QVERIFY(::kill(pid_t(process.processId()), SIGTERM) == 0);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 128 + SIGTERM);
    // The staging folder has to be gone and the older report still there, with its content checked
    // next: the new one would have replaced it only when complete.
    QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("r.pdf")});
    QCOMPARE(readAll(target), QByteArray("good"));
}

void TestReportCommand::detailFooterIsTheRow_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QStringList>("criteria");
    for (Engine engine : testsupport::allEngines()) {
        const QString name = testsupport::engineName(engine);
        QTest::newRow(qPrintable(name + QStringLiteral(": both kinds")))
            << int(engine) << QStringList{"--kinds", "receipts,returns"};
        // Narrowed by department and supplier, the sum over a goods' documents has to shrink just
        // as its row does. A criterion applied to the report but not to the detail shows up here.
        QTest::newRow(qPrintable(name + QStringLiteral(": receipts of a department and a supplier")))
            << int(engine) << QStringList{"--kinds", "receipts", "--dept", "01", "--supplier", "S1"};
        QTest::newRow(qPrintable(name + QStringLiteral(": returns of goods by name")))
            << int(engine) << QStringList{"--kinds", "returns", "--name", "果"};
    }
}

// The detail of every goods of the result: the report layer's own detail, line for line and
// sum for sum, and its footer the goods' row of the result, column by column.
void TestReportCommand::detailFooterIsTheRow()
{
    QFETCH(int, engine);
    QFETCH(QStringList, criteria);
    if (!useEngine(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    const QStringList march{"--alias", aliasOf(Engine(engine)), "--from", "2026-03-01", "--to", "2026-03-31"};
    // The program's own parser turns the same arguments into criteria, so the layer's side cannot
    // drift from the table of rows. The first entry stands for the program's name.
    const ParsedArguments parsed =
        parseReportArguments(QStringList{"tervalo-report", "--format", "json"} + march + criteria, QDate::currentDate());
    QVERIFY2(parsed.outcome == ParsedArguments::Outcome::Run, qPrintable(parsed.text));
    TQuery result;
    declareAnalysisFields(result, QStringLiteral("Queryhead"));
    runAnalysisQuery(m_fixture.databaseName(Engine(engine)), parsed.options.criteria, result);
    QVERIFY(result.RecordCount() > 0);

    for (int row = 0; row < result.RecordCount(); ++row) {
        const QString goods = result.FieldByName(QStringLiteral("incode"))->valueAt(row).toString();
        // The local variable hides the member function of the same name, hence this->.
        const Run run = this->run(march + criteria + QStringList{"--detail", goods, "--format", "json"},
                                  passwordFor(Engine(engine)));
        QVERIFY2(run.exitCode == 0, qPrintable(goods + u' ' + run.errors));
        // A detail with lines must come without the note that an empty one gets.
        QCOMPARE(run.errors, QString());
        const Report detail = detailOfJson(run.out);
        const Report expected = layerDetail(Engine(engine), parsed.options.criteria, goods);
        QVERIFY2(!expected.rows.isEmpty(), qPrintable(goods));
        QCOMPARE(detail.rows, expected.rows);
        QCOMPARE(detail.sums, expected.sums);
        // The rule being tested: what a row of the report shows for a goods is the sum of its
        // documents, measure by measure. It holds only while both queries apply the same criteria.
        for (const QString &field : measureFields())
            QVERIFY2(detail.sums.value(field) == number(result.FieldByName(field)->valueAt(row)),
                     qPrintable(goods + u' ' + field + u' ' + detail.sums.value(field)));
    }
}

void TestReportCommand::detailFormatsReadBack_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("format");
    for (Engine engine : {Engine::Sqlite, Engine::PostgreSql})
        for (const char *format : {"xlsx", "pdf", "csv", "json"})
            QTest::newRow(qPrintable(testsupport::engineName(engine) + u' ' + QLatin1String(format)))
                << int(engine) << QString::fromLatin1(format);
}

// G001 in March: receipts R1 and R2 and the return T1, by day; R3 (ten o'clock on the last
// day, after the range's last midnight) and R7 lie outside the range, R4 is void.
void TestReportCommand::detailFormatsReadBack()
{
    QFETCH(int, engine);
    QFETCH(QString, format);
    if (!useEngine(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    AnalysisCriteria criteria;
    criteria.purchases = criteria.returns = true;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0), Qt::UTC);
    const Report expected = layerDetail(Engine(engine), criteria, QStringLiteral("G001"));
    QVERIFY2(expected.rows.size() == 3, qPrintable(expected.rows.join(u'\n')));
    // R2 is dated at midnight of the last day and still belongs to the range, so the upper limit
    // is included. As the last line it also shows that the detail runs by day.
    QVERIFY2(expected.rows.last().startsWith(QStringLiteral("进货 R2 2026-03-31 00:00:00 0101 水果 S2 乙 ")),
             qPrintable(expected.rows.join(u'\n')));

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("明细.") + format);
    const Run result = run({"--alias", aliasOf(Engine(engine)), "--from", "2026-03-01", "--to", "2026-03-31", "--kinds",
                            "receipts,returns", "--detail", "G001", "--format", format, "--output", file},
                           passwordFor(Engine(engine)));
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QCOMPARE(result.errors, QString());
    QVERIFY(result.out.isEmpty());
    checkUnseen(result);
    QCOMPARE(filesIn(out.path()), QStringList{QFileInfo(file).fileName()});
    // Goods and kinds open the line, with the blanks that separate them from what follows; the
    // tests compare only this beginning, since the range and the other criteria come after it.
    const QString titleLine = QStringLiteral("商品:G001 苹果 500g 个    单据:进货,退货    ");

    if (format == u"csv") {
        QCOMPARE(detailOfCsv(readAll(file)).rows, expected.rows);
    } else if (format == u"json") {
        QJsonObject document;
        const Report json = detailOfJson(readAll(file), &document);
        QCOMPARE(json.rows, expected.rows);
        QCOMPARE(json.sums, expected.sums);
        QCOMPARE(document.value(QStringLiteral("title")).toString(), QStringLiteral("商品实收明细表"));
        QVERIFY(document.value(QStringLiteral("titleLine")).toString().startsWith(titleLine));
        QCOMPARE(document.value(QStringLiteral("rowCount")).toInt(), 3);
        QCOMPARE(document.value(QStringLiteral("criteria")).toObject().value(QStringLiteral("detail")).toString(),
                 QStringLiteral("G001"));
        const QJsonObject goods = document.value(QStringLiteral("goods")).toObject();
        QCOMPARE(goods.value(QStringLiteral("fname")).toString(), QStringLiteral("苹果"));
        QCOMPARE(goods.value(QStringLiteral("barcode")).toString(), QStringLiteral("6901"));
        QStringList fields;
        for (const QJsonValue &column : document.value(QStringLiteral("columns")).toArray())
            fields << column.toObject().value(QStringLiteral("field")).toString();
        // The columns are listed in the order of the grid, which begins with docname, and their
        // number has to agree with it.
        QCOMPARE(fields.first(), QStringLiteral("docname"));
        QCOMPARE(fields.size(), int(DetailColumns.size()));
    } else if (format == u"xlsx") {
        const Report workbook = detailOfXlsx(file);
        // The expected lines are cut down to number and measures because the workbook shows the
        // day in the grid's display form.
        QCOMPARE(workbook.rows, numbersAndMeasures(expected.rows));
        QCOMPARE(workbook.sums, expected.sums);
        const XlsxSheet sheet = readXlsxSheet(file);
        QCOMPARE(sheet.cells.value(QStringLiteral("A1")).text, QStringLiteral("商品实收明细表"));
        QVERIFY(sheet.cells.value(QStringLiteral("A2")).text.startsWith(titleLine));
        QVERIFY(sheet.cells.value(QStringLiteral("A2")).text.contains(QStringLiteral("部门:全部")));
        QCOMPARE(sheet.cells.value(QStringLiteral("D3")).text, QStringLiteral("部门"));
        QCOMPARE(sheet.cells.value(QStringLiteral("E4")).text, QStringLiteral("名称"));
        QCOMPARE(sheet.cells.value(QStringLiteral("H3")).text, QStringLiteral("进货"));
        // H is column 7, right behind the descriptive ones, and H to J are its first group of
        // three measures.
        QVERIFY(sheet.merges.contains(QStringLiteral("H3:J3")));
    } else {
        const QStringList pages = pdfPages(file);
        QCOMPARE(pages.size(), 1);
        const QString text = pages.first();
        for (const QString &part : {QStringLiteral("商品实收明细表"), QStringLiteral("商品:G001 苹果 500g 个"),
                                    QStringLiteral("单据:进货,退货"), QStringLiteral("进销差价"),
                                    QStringLiteral("打印时间：") + QDate::currentDate().toString(Qt::ISODate)})
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in:\n") + text));
        qsizetype at = 0;
        // Looks for the document numbers one after another, so their order on the page is tested
        // too.
        for (const QString &line : expected.rows) {
            at = text.indexOf(line.section(u' ', 1, 1), at);
            QVERIFY2(at >= 0, qPrintable(line));
        }
        // None of the three may appear, neither as a line nor anywhere else on the page.
        for (const char *outside : {"R3", "R4", "R7"})
            QVERIFY2(!text.contains(QLatin1String(outside)), outside);
        QVERIFY2(text.indexOf(Decimal::parse(expected.sums.value(QStringLiteral("iamt3")))->format(QStringLiteral("0.00")), at) > at,
                 qPrintable(text));
    }
}

void TestReportCommand::detailSameAsTheWindow_data()
{
    QTest::addColumn<int>("engine");
    for (Engine engine : {Engine::Sqlite, Engine::PostgreSql})
        QTest::newRow(qPrintable(testsupport::engineName(engine))) << int(engine);
}

// The detail window opened from the analysis window's row, exported and printed, and the
// program's detail of the same goods under the same criteria: the same workbook cell for
// cell, the same printout but for its print time.
void TestReportCommand::detailSameAsTheWindow()
{
    QFETCH(int, engine);
    if (!useEngine(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));

    // Set up like the window of sameAsTheWindow, with the same grants and criteria, because the
    // detail takes its criteria over from the window it is opened from.
    TGrantCtrl grant{};
    grant.QueryFlag[0] = grant.PrintFlag[0] = 1;
    grant.QueryFlag[1] = grant.PrintFlag[1] = 'Y';
    auto window = std::make_unique<TfrmJhThSpFX>();
    window->setGrant(grant);
    window->resize(1280, 800);
    window->show();
    window->FormShow();
    setChecked(window.get(), "chkBoxJH", true);
    setChecked(window.get(), "chkBoxTH", true);
    window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2026, 3, 1));
    window->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(QDate(2026, 3, 31));
    window->findChild<TreeCombo *>(QStringLiteral("cmbGrpCode"))->setText(QStringLiteral("01-食品"));
    window->findChild<QLineEdit *>(QStringLiteral("EditCust"))->setText(QStringLiteral("S1"));
    window->TBtnQueryClick();
    QVERIFY(window->waitForQuery());
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    TQuery *queryhead = window->Queryhead();
    int row = 0;
    while (row < queryhead->RecordCount() && queryhead->FieldByName(QStringLiteral("incode"))->valueAt(row).toString() != u"G001")
        ++row;
    // The search stops at the number of rows when G001 is not in the result, and the test ends
    // here before a record that does not exist is made current.
    QVERIFY(row < queryhead->RecordCount());
    // The menu command works on the current record, so it has to be placed before the command is
    // triggered. The index is the one valueAt counted with.
    queryhead->setRecNo(row);
    window->pmnuDetail()->trigger();
    // The detail window is found as a child of the analysis window, which has to stay alive for as
    // long as the detail is used.
    const QList<TfrmGoodsDetail *> details = window->findChildren<TfrmGoodsDetail *>();
    QCOMPARE(details.size(), 1);
    TfrmGoodsDetail *detail = details.first();
    QVERIFY(detail->waitForQuery());
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    QCOMPARE(detail->qryDetail()->RecordCount(), 2); // R1 and T1 of supplier S1 in department 01

    QTemporaryDir out;
    const QString windowXlsx = out.filePath(QStringLiteral("window.xlsx"));
    // Again prepared before the command that opens the dialog, as the dialog does not let the call
    // return until it is answered.
    whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(windowXlsx);
        static_cast<QDialog *>(dialog)->accept();
    });
    detail->pmnuExpExcel()->trigger();
    QVERIFY2(m_application.boxes.isEmpty(), qPrintable(m_application.texts().join(u'\n')));
    whenModalShows([](QWidget *) {});
    detail->TBtnPrint()->click();
    const QString windowPdf = out.filePath(QStringLiteral("window.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(windowPdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        detail->PrintDBGridEh1()->preparePrinter(printer);
        detail->PrintDBGridEh1()->print(printer);
    }
    DBGridEh *grid = detail->DBGrid1();
    QMap<QString, QString> shownSums;
    // Reads the footer of the detail's own grid, so the last comparison is with the sums the user
    // sees there.
    for (const QString &field : detailSummedFields())
        shownSums.insert(field, number(grid->footerValue(grid->columnOfField(field))));

    const QStringList criteria{"--alias", aliasOf(Engine(engine)), "--from", "2026-03-01", "--to", "2026-03-31",
                               "--kinds", "receipts,returns", "--dept", "01", "--supplier", "S1", "--detail", "G001"};
    for (const char *format : {"xlsx", "pdf", "json"}) {
        const Run result = run(criteria + QStringList{"--format", QLatin1String(format), "--output",
                                                      out.filePath(QStringLiteral("command.") + QLatin1String(format))},
                               passwordFor(Engine(engine)));
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    }

    const XlsxSheet ours = readXlsxSheet(out.filePath(QStringLiteral("command.xlsx")));
    const XlsxSheet theirs = readXlsxSheet(windowXlsx);
    QVERIFY(ours.valid && theirs.valid);
    QCOMPARE(theirs.lastRow, 7); // two heading lines, two title rows, two lines, the footer
    QCOMPARE(ours.lastRow, theirs.lastRow);
    QCOMPARE(ours.merges, theirs.merges);
    QVERIFY(theirs.cells.value(QStringLiteral("A2")).text.contains(QStringLiteral("供应商:甲")));
    // Together with the count after it this compares the sheets in both directions: the loop finds
    // what is absent or different, the count what is too much.
    for (auto it = theirs.cells.begin(); it != theirs.cells.end(); ++it) {
        const XlsxCell cell = ours.cells.value(it.key());
        QVERIFY2(cell.text == it->text && cell.isNumber == it->isNumber && cell.numberFormat == it->numberFormat
                     && cell.formula == it->formula,
                 qPrintable(it.key() + QStringLiteral(": ") + cell.text + QStringLiteral(" / ") + it->text));
    }
    QCOMPARE(ours.cells.size(), theirs.cells.size());

    const QStringList ourPages = pdfPages(out.filePath(QStringLiteral("command.pdf")));
    const QStringList theirPages = pdfPages(windowPdf);
    QVERIFY(!theirPages.isEmpty());
    QVERIFY(theirPages.first().contains(QStringLiteral("商品实收明细表")));
    QCOMPARE(ourPages.size(), theirPages.size());
    for (int page = 0; page < theirPages.size(); ++page)
        QCOMPARE(withoutPrintTime(ourPages.at(page)), withoutPrintTime(theirPages.at(page)));

    // Only the sums are taken from the JSON here; the lines have been compared through the
    // workbook and the printout.
    QCOMPARE(detailOfJson(readAll(out.filePath(QStringLiteral("command.json")))).sums, shownSums);
}

void TestReportCommand::detailOfHostileOrGoneGoods_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("format");
    // Goods that are found list the documents expected in their detail. For the formats other than
    // JSON and CSV the test collects none, so those rows must expect an empty list.
    QTest::addColumn<QStringList>("orders"); // the detail's document numbers
    QTest::addColumn<QString>("note");       // empty: none

    const QString noGoods = QStringLiteral("no goods has the code");
    for (Engine engine : {Engine::Sqlite, Engine::PostgreSql}) {
        const QString prefix = testsupport::engineName(engine) + QStringLiteral(": ");
        QTest::newRow(qPrintable(prefix + QStringLiteral("quotes, a semicolon and comment marks")))
            << int(engine) << QueryFixture::HostileGoods << "json" << QStringList{"R6"} << QString();
        // Taken as part of a condition this would bring every line. As a value it is a code that
        // no goods has, so the detail is empty and the note says so.
        QTest::newRow(qPrintable(prefix + QStringLiteral("a condition that is always true")))
            << int(engine) << "G001' or '1'='1" << "json" << QStringList{} << noGoods;
        QTest::newRow(qPrintable(prefix + QStringLiteral("a statement after the code")))
            << int(engine) << "G001'; delete from sptoxsitem; --" << "csv" << QStringList{} << noGoods;
        // G00% would match several codes of the fixture if it were compared as a pattern.
        QTest::newRow(qPrintable(prefix + QStringLiteral("wildcards are no pattern")))
            << int(engine) << "G00%" << "json" << QStringList{} << noGoods;
        // Document lines with this code do exist, but no entry in the goods table. Lines alone do
        // not make a detail, so the report has none.
        QTest::newRow(qPrintable(prefix + QStringLiteral("lines without a goods")))
            << int(engine) << "G999" << "xlsx" << QStringList{} << noGoods;
        // No --kinds is given, so only receipts are looked for. The goods exists, and the note is
        // therefore a different one from that for an unknown code.
        QTest::newRow(qPrintable(prefix + QStringLiteral("a goods with only returns, receipts asked")))
            << int(engine) << "G006" << "pdf" << QStringList{} << QStringLiteral("该商品已没有满足条件的单据");
    }
}

// The goods code is a value, never a part of the statement; a goods that has gone, or has
// no line under the criteria, gives an empty report with a note, as an empty result does.
void TestReportCommand::detailOfHostileOrGoneGoods()
{
    QFETCH(int, engine);
    QFETCH(QString, goods);
    QFETCH(QString, format);
    QFETCH(QStringList, orders);
    QFETCH(QString, note);
    if (!useEngine(Engine(engine)))
        TERVALO_REQUIRE_ENGINE(Engine(engine));
    const QString before = m_fixture.fingerprint(Engine(engine));

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("detail.") + format);
    const Run result = run({"--alias", aliasOf(Engine(engine)), "--from", "2026-03-01", "--to", "2026-03-31", "--detail",
                            goods, "--format", format, "--output", file});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    // Shows that neither the quotes nor the delete in the codes reached the database as a
    // statement.
    QCOMPARE(m_fixture.fingerprint(Engine(engine)), before);
    if (note.isEmpty()) {
        QCOMPARE(result.errors, QString());
    } else {
        // One line with reason and code, though the status is 0: the caller has its report and can
        // still see why it is empty.
        QCOMPARE(result.errors.count(u'\n'), 1);
        QVERIFY2(result.errors.contains(note) && result.errors.contains(goods), qPrintable(result.errors));
    }

    QStringList found;
    if (format == u"json") {
        // For an unknown code the goods member must be present and null. isNull is false for a key
        // that does not exist, so leaving it out would not do.
        QJsonObject document;
        for (const QString &line : detailOfJson(readAll(file), &document).rows)
            found << line.section(u' ', 1, 1);
        // A goods the goods table does not hold is named by its code alone.
        QCOMPARE(document.value(QStringLiteral("goods")).isNull(), note == QStringLiteral("no goods has the code"));
        QVERIFY(document.value(QStringLiteral("titleLine")).toString().startsWith(QStringLiteral("商品:") + goods));
    } else if (format == u"csv") {
        const Report csv = detailOfCsv(readAll(file));
        for (const QString &line : csv.rows)
            found << line.section(u' ', 1, 1);
    } else if (format == u"xlsx") {
        const XlsxSheet sheet = readXlsxSheet(file);
        QCOMPARE(sheet.cells.value(QStringLiteral("A1")).text, QStringLiteral("商品实收明细表"));
        // Cut at the first blank, what remains is the code alone: no name stands behind it, as
        // there is no goods to take one from.
        QCOMPARE(sheet.cells.value(QStringLiteral("A2")).text.section(u' ', 0, 0), QStringLiteral("商品:") + goods);
        QCOMPARE(sheet.lastRow, 5); // two heading lines, two title rows, the footer
    } else {
        const QStringList pages = pdfPages(file);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.first().contains(QStringLiteral("商品实收明细表")));
        // Here the goods is known, so its name follows the code even though it has no lines.
        QVERIFY(pages.first().contains(QStringLiteral("商品:G006 只退")));
    }
    QCOMPARE(found, orders);
}

// Makes the main function with an application object for the widgets. The two member functions
// that follow it are declared in the class, so their place in the file makes no difference.
QTEST_MAIN(TestReportCommand)
// The login with SELECT on the report's tables and nothing else: on its data source with
// ReadOnly=Yes, or on one without and --read-only, the rows are the owner's; on the one without
// alone the run fails with one line that names the entry, and leaves nothing behind.
void TestReportCommand::readingLoginOnSqlServer()
{
    if (!useEngine(Engine::TransactSqlReader))
        TERVALO_REQUIRE_TDS();
    AnalysisCriteria criteria;
    criteria.purchases = criteria.returns = true;
    criteria.firstDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    criteria.lastDay = QDateTime(QDate(2026, 3, 31), QTime(0, 0), Qt::UTC);
    // Availability is tested with the reading login first; the expected rows are then read as the
    // owner, who is made current for that.
    QVERIFY(useEngine(Engine::TransactSql));
    const Report owner = layerReport(Engine::TransactSql, criteria);
    QCOMPARE(owner.rows.size(), 7);

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("r.csv"));
    const QStringList march{"--from", "2026-03-01", "--to", "2026-03-31", "--kinds", "receipts,returns",
                            "--format", "csv", "--output", file};
    // The two ways of telling the program not to create anything in the database: the setting of
    // the data source and the option on the command line. Both must bring the same rows.
    for (const QStringList &source : {QStringList{"--alias", aliasOf(Engine::TransactSqlReader)},
                                      QStringList{"--alias", ReaderWithViewAlias, "--read-only"}}) {
        // Without this the second round could succeed on the file the first one left. In the first
        // round there is nothing to remove, which is no error.
        QFile::remove(file);
        const Run result = run(source + march, passwordFor(Engine::TransactSqlReader));
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        QCOMPARE(reportOfCsv(readAll(file)).rows, owner.rows);
    }

    QFile::remove(file);
    // With neither the setting nor the option the program works through a view, which this login
    // has no right to create. That counts as a failed query, and the message has to tell the user
    // which entry to add and where.
    const Run refused = run(QStringList{"--alias", ReaderWithViewAlias} + march, passwordFor(Engine::TransactSqlReader));
    QVERIFY2(refused.exitCode == 4, qPrintable(refused.errors));
    QCOMPARE(refused.errors.count(u'\n'), 1);
    QVERIFY2(refused.errors.contains(QStringLiteral("ReadOnly=Yes in the data source \"%1\"").arg(ReaderWithViewAlias)),
             qPrintable(refused.errors));
    QVERIFY(filesIn(out.path()).isEmpty());
    // Also checks that none of the three runs left a view behind in the owner's database.
    QCOMPARE(m_fixture.ownerViews(), QStringList{});
}

// Three runs killed while their views exist (their result statements wait for a table that
// another session holds) leave the views behind; once those sessions are gone on the server,
// the next run removes them before it makes its own.
void TestReportCommand::killedRunsLeaveNoView()
{
    if (!useEngine(Engine::TransactSql))
        TERVALO_REQUIRE_TDS();
    // Counts only views whose names the report layer recognises as its own, so others in the
    // database do not disturb the test.
    const auto ourViews = [this] {
        QStringList views;
        for (const QString &view : m_fixture.ownerViews())
            if (isAnalysisViewName(view))
                views << view;
        return views;
    };
    // An empty start is needed: the wait below counts to three and would be misled by views from
    // earlier.
    QCOMPARE(ourViews(), QStringList{});
    const QString watchName = QStringLiteral("killed_runs_watch");
    QSqlDatabase watch = testsupport::openTdsFixture(watchName, m_fixture.tdsDatabase());
    QSqlDatabase blocker = testsupport::openTdsFixture(QStringLiteral("killed_runs_blocker"), m_fixture.tdsDatabase());
    // The change to the table is never committed. Its lock makes every statement that reads goods
    // wait, and the rollback later leaves the table as it was.
    QVERIFY(blocker.transaction());
    QVERIFY2(testsupport::fixtureQuery(blocker).exec(QStringLiteral("alter table goods add tervalo_held int")),
             qPrintable(blocker.lastError().text()));

    QTemporaryDir out;
    // QProcess can be neither copied nor moved, so the vector holds pointers. If the test ends
    // early, their destructors kill the programs that are still running.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        // Not through start(), because this login needs its real password in place of Secret.
        runs.back()->setProcessEnvironment(environment(passwordFor(Engine::TransactSql)));
        runs.back()->start(qEnvironmentVariable("TERVALO_BIN_DIR") + QStringLiteral("/tervalo-report"),
                           {"--alias", WaitingAlias, "--from", "2026-03-01", "--to", "2026-03-31", "--format", "csv",
                            "--output", out.filePath(QStringLiteral("r%1.csv").arg(i))});
        QVERIFY(runs.back()->waitForStarted());
    }
    // Unlike waitFor this keeps the event loop going while it waits. Three views mean that each
    // run has created its own and is now held up in the statement behind it.
    QVERIFY(QTest::qWaitFor([&] { return ourViews().size() == 3; }, 60000));
    const QStringList left = ourViews();
    for (const auto &process : runs) {
        // SIGKILL cannot be caught, so unlike in the tests with SIGINT and SIGTERM the programs
        // have no chance to clean up.
        QVERIFY(::kill(pid_t(process->processId()), SIGKILL) == 0);
        QVERIFY(process->waitForFinished(10000));
    }
    // Only after the kills. Released earlier, the runs would go on, finish and remove their views
    // themselves, and there would be nothing left to test.
    QVERIFY(blocker.rollback());
    blocker.close();
    blocker = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("killed_runs_blocker"));
    // Ending the client does not remove a view: all three are still there for the next run to deal
    // with.
    QCOMPARE(ourViews(), left);

    // The server ends the sessions of the killed runs once it finds their clients gone.
    const std::unique_ptr<SqlDialect> dialect = SqlDialect::create(SqlDialect::Kind::TransactSql);
    for (const QString &view : left) {
        // A view may be removed only by someone who can claim it, and the claim fails for as long
        // as the dead run's session lives on the server. The test tries it with the dialect's own
        // statement; a result of 0 or more counts as granted.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QSqlQuery claim = testsupport::fixtureQuery(watch);
                return claim.exec(dialect->claimViewQuery(view)) && claim.next() && claim.value(0).toInt() >= 0;
            },
            30000));
        // The claim is given back at once, as the next run needs it to remove the view.
        QVERIFY(testsupport::fixtureQuery(watch).exec(dialect->releaseViewClaim(view)));
    }
    watch.close();
    watch = QSqlDatabase();
    QSqlDatabase::removeDatabase(watchName);

    // An ordinary run through the owner's usual data source. Nothing asks it to clean up; it does
    // so before making its own view.
    const Run next = run({"--alias", aliasOf(Engine::TransactSql), "--from", "2026-03-01", "--to", "2026-03-31",
                          "--format", "csv", "--output", out.filePath(QStringLiteral("next.csv"))},
                         passwordFor(Engine::TransactSql));
    QVERIFY2(next.exitCode == 0, qPrintable(next.errors));
    // Both the three old views and the run's own have to be gone.
    QCOMPARE(ourViews(), QStringList{});
}

#include "tst_reportcommand.moc"
