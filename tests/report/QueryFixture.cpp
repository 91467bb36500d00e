/*
 * Builds the same small set of receipts and returns on each engine and ties a plug-in database to
 * it. Control runs in two steps: prepare makes and fills the data through a short-lived
 * connection, then use writes the data sources, connects a TDatabase once per engine and makes it
 * current. prepare has to come first, because use lists the server sources only for databases
 * prepare has recorded. The connected databases stay in m_databases, where the name, connection,
 * fingerprint and view readers find them and abort if use has not run for that engine. The
 * destructor takes it all down again in a fixed order.
 */
#include "QueryFixture.h"

#include "db/TDatabase.h"
#include "app/PluginContext.h"
#include "app/Startup.h"
#include "host/HostSchema.h"
#include "support/TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// Without the C++ escapes the text is seven characters: H, a single quote, a double quote, a
// backslash, a semicolon and two hyphens. The expected row Hostile in QueryRows.h spells it out
// again, so the two must change together.
const QString QueryFixture::HostileGoods = QStringLiteral("H'\"\\;--");
const QString QueryFixture::HostileBarcode = QStringLiteral("B'\"\\;--");
const QString QueryFixture::HostileSupplier = QStringLiteral("Q'\"\\;--");
// Starts with 9, so no prefix search for 0, 01 or 02 can take it in by accident.
const QString QueryFixture::HostileDepartment = QStringLiteral("9'\"\\;");
// Ends in the backslash itself, which LIKE on PostgreSQL takes as its escape character by default.
const QString QueryFixture::HostileCategory = QStringLiteral("9'\"\\");

namespace {

// Runs one statement and aborts the whole test program with the statement and the driver's message
// when it fails, so no test goes on with a half-filled database. An empty value list means the
// statement is executed as it stands; it must then hold no question marks.
void run(QSqlDatabase &db, const QString &statement, const QVariantList &values = {})
{
    QSqlQuery query = testsupport::fixtureQuery(db);
    if (values.isEmpty()) {
        if (!query.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        return;
    }
    if (!query.prepare(statement))
        qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    // Values are bound by position: the first goes to the first question mark, and so on, so each
    // row below must keep the column order of its insert.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
}

// A null of a type: an untyped one goes to SQL Server as a binary null, which the test server
// does not convert to a number.
const QVariant Null{QMetaType::fromType<QString>()};

} // namespace

QueryFixture::~QueryFixture()
{
    // The current plug-in database points into m_databases, so it is unset before the map frees
    // what it points to.
    setPluginDatabaseForTests(nullptr);
    // The plug-in databases go while the temporary directory still exists: m_dir, being a member,
    // is destroyed only after this body.
    m_databases.clear();
    if (QSqlDatabase::contains(QStringLiteral("query_tds_owner"))) {
        // The false asks for the connection without opening it. The handle is a temporary that is
        // gone at the end of the statement, so removeDatabase on the next line finds no copy still
        // in use.
        QSqlDatabase::database(QStringLiteral("query_tds_owner"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("query_tds_owner"));
    }
}

// Receipts: R1 counts gifts and nulls, R2 and R3 fall on the last day (R3 after midnight),
// R4 has status 0, R7 lies before the range; returns T1 to T3; G999 has no goods row.
void QueryFixture::fill(QSqlDatabase &db, Engine engine)
{
    // The schema comes first, one statement at a time, since the inserts below need its tables.
    for (const QString &statement : testsupport::hostSchema(engine))
        run(db, statement);
    run(db, QStringLiteral("insert into Important (p3, Mprecision, Nprecision) values ('22', 2, 0)"));
    // Codes nest by plain text prefix: 0101 and 012 both lie below 01, while 02 stands apart. The
    // tests for department 01 count on all three.
    const QVariantList departments[] = {{"01", "食品", 1}, {"0101", "水果", 2}, {"012", "干货", 2},
                                        {"02", "日用", 1}, {HostileDepartment, "引号", 1}};
    for (const QVariantList &row : departments)
        run(db, QStringLiteral("insert into dept (code, describ, dtype, dclass) values (?, ?, 'A', ?)"), row);
    const QVariantList suppliers[] = {{"S1", "甲"}, {"S2", "乙"}, {HostileSupplier, "丙"}};
    for (const QVariantList &row : suppliers)
        run(db, QStringLiteral("insert into customer values (?, ?)"), row);
    // Not every category used by the goods has a row here: 0102, 0201, 03 and the quoted one are
    // missing.
    const QVariantList categories[] = {{"01", "食品类"}, {"0101", "水果类"}, {"02", "日用类"}};
    for (const QVariantList &row : categories)
        run(db, QStringLiteral("insert into ssort values (?, ?)"), row);
    // Each row serves a filter: G004 has a null name and drops out as soon as a name is asked for,
    // G005 carries a percent sign and an underscore, G002 both kinds of quotes, and G006 appears
    // in returns alone.
    const QVariantList goods[] = {
        {"G001", "6901", "苹果", "500g", "个", "0101"},   {"G002", "690002", "Pear's \"x\"", "1kg", "袋", "0102"},
        {"G003", "690003", "香蕉", "", "把", "02"},        {"G004", "690004", Null, "", "", "0201"},
        {"G005", "690005", "50%_off", "", "", "01"},       {"G006", "690006", "只退", "", "", "03"},
        {HostileGoods, HostileBarcode, "中'\"\\;-- x", "", "", HostileCategory},
    };
    for (const QVariantList &row : goods)
        run(db, QStringLiteral("insert into goods values (?, ?, ?, ?, ?, ?)"), row);
    // A further barcode of G003, whose main one is 690003; a search for 777001 can succeed only
    // through this table.
    run(db, QStringLiteral("insert into barincode values ('777001', 'G003')"));

    // Number, time, status, department, supplier. For 1 to 31 March the edges are R7, one second
    // too early, R1 and R2, exactly on the two midnights and counted, and R3, ten hours past the
    // last midnight and not counted.
    const QVariantList receipts[] = {
        {"R1", "2026-03-01 00:00:00", "1", "01", "S1"},   {"R2", "2026-03-31 00:00:00", "1", "0101", "S2"},
        {"R3", "2026-03-31 10:00:00", "1", "01", "S1"},   {"R4", "2026-03-15 00:00:00", "0", "01", "S1"},
        {"R5", "2026-03-10 00:00:00", "1", "012", "S1"},  {"R6", "2026-03-11 00:00:00", "1", "02", "S2"},
        {"R7", "2026-02-28 23:59:59", "1", "01", "S1"},
        {"R8", "2026-03-12 00:00:00", "1", HostileDepartment, HostileSupplier},
    };
    for (const QVariantList &row : receipts)
        run(db, QStringLiteral("insert into sptoxs values (?, ?, ?, ?, ?)"), row);
    // Number, goods, quantity, gift quantity, iamt, ramt. G001 in March is R1 and R2: 10+2+5 = 17,
    // 100+50 = 150, 150+70 = 220. The excluded receipts hold large round numbers, so counting R3
    // by mistake would show as 117 and R7 as 1017. Fractions are given as text and so are not
    // bound as doubles.
    const QVariantList receiptLines[] = {
        {"R1", "G001", 10, 2, 100, 150},     {"R1", "G002", 1, Null, Null, 5},  {"R1", "G999", 3, 0, 3, 3},
        {"R2", "G001", 5, 0, 50, 70},        {"R2", "G005", 2, Null, "20.5", "30.25"},
        {"R3", "G001", 100, 0, 100, 100},    {"R4", "G003", 7, 0, 7, 7},        {"R5", "G003", 4, 0, 8, 12},
        {"R6", "G004", 1, 0, 1, 2},          {"R6", HostileGoods, 1, 0, "1.1", "2.2"},
        {"R7", "G001", 1000, 0, 1000, 1000}, {"R8", "G002", 3, 0, 3, 4},
    };
    // The line's own barcode and name are just 'line', so a barcode or name filter that read them
    // instead of the goods row could not give the rows the tests expect.
    for (const QVariantList &row : receiptLines)
        run(db, QStringLiteral("insert into sptoxsitem (orderno, incode, barcode, fname, specs, unit, qty, giftqty, iamt, "
                               "ramt) values (?, ?, 'line', 'line', '', '', ?, ?, ?, ?)"),
            row);
    // T2 has status 0 and must not count: G001's returned quantity is 2 from T1, not 52.
    const QVariantList returns[] = {{"T1", "2026-03-05 00:00:00", "1", "01", "S1"},
                                    {"T2", "2026-03-06 00:00:00", "0", "01", "S1"},
                                    {"T3", "2026-03-07 00:00:00", "1", "02", "S2"}};
    for (const QVariantList &row : returns)
        run(db, QStringLiteral("insert into spTuiHuo values (?, ?, ?, ?, ?)"), row);
    // Returns have no gift quantity. G006 is never received, so with both kinds its net is 0-1 =
    // -1, and its null amount counts as 0.
    const QVariantList returnLines[] = {{"T1", "G001", 2, 20, 30}, {"T1", "G003", 1, 2, 3},
                                        {"T2", "G001", 50, 50, 50}, {"T3", "G006", 1, Null, 9}};
    for (const QVariantList &row : returnLines)
        run(db, QStringLiteral("insert into spTuiHuoitem (orderno, incode, barcode, fname, specs, unit, qty, iamt, ramt) "
                               "values (?, ?, 'line', 'line', '', '', ?, ?, ?)"),
            row);
}

// Makes the data on the first call for a family of engines and returns at once on later ones. The
// two Transact-SQL engines share one database, and so do the three PostgreSQL ones, so whichever
// is asked for first creates it for the others. SQLite is not checked for availability.
bool QueryFixture::prepare(Engine engine)
{
    if (engine == Engine::Sqlite) {
        if (!m_sqliteMade) {
            const QString file = sqliteFile();
            {
                // The inner block ends the handle before removeDatabase is called; Qt warns that
                // the connection is still in use if a copy is alive at that point.
                QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("query_fixture"), file);
                fill(db, engine);
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("query_fixture"));
            m_sqliteMade = true;
        }
        return true;
    }
    if (!testsupport::engineAvailable(engine))
        return false;
    if (testsupport::isTransactSql(engine)) {
        if (m_tdsName.isEmpty()) {
            const QString made = testsupport::createTdsDatabase(QStringLiteral("tervalo_query"));
            {
                QSqlDatabase db = testsupport::openTdsFixture(QStringLiteral("query_tds_fixture"), made);
                // Filled as the owner's engine even when the reading login was asked for first,
                // because the shared database is the same one.
                fill(db, Engine::TransactSql);
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("query_tds_fixture"));
            testsupport::grantTdsReader(made);
            // Recorded last, because a name that is not empty also means that the database is
            // filled and granted.
            m_tdsName = made;
        }
        return true;
    }
    if (!m_postgresMade) {
        m_postgresName = testsupport::createPostgresDatabase(QStringLiteral("tervalo_query"));
        {
            QSqlDatabase db = testsupport::openPostgresFixture(QStringLiteral("query_pg_fixture"), m_postgresName);
            fill(db, engine);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("query_pg_fixture"));
        // Happens once, when the database is made, whichever PostgreSQL engine asked for it.
        if (testsupport::engineAvailable(Engine::PostgreSqlReader))
            testsupport::grantReader(m_postgresName);
        m_postgresMade = true;
    }
    // A replica replays the server's changes with a delay, so a query could otherwise meet missing
    // tables or rows. The flag is separate from m_postgresMade because the database may have been
    // made by an earlier call for another engine.
    if (engine == Engine::PostgreSqlReplica && !m_replicaCaughtUp) {
        if (!testsupport::waitForReplica())
            qFatal("the replica has not replayed the fixture within a minute");
        m_replicaCaughtUp = true;
    }
    return true;
}

// The first call for an engine writes the data sources and connects; later calls only make the
// existing database current again, on the connection it already has.
void QueryFixture::use(Engine engine)
{
    // The test's session method builds the same alias by the same rule, so a change here has to be
    // made there too.
    const auto alias = [](Engine of) { return QStringLiteral("Query") + testsupport::engineName(of).remove(u' '); };
    // Every alias stays in one odbc.ini, so any connection can be made at any time.
    QList<QPair<QString, QStringList>> sources{
        testsupport::sqliteSource(alias(Engine::Sqlite), sqliteFile())};
    if (m_postgresMade) {
        for (const Engine postgres : {Engine::PostgreSql, Engine::PostgreSqlReplica, Engine::PostgreSqlReader})
            sources << testsupport::postgresSource(alias(postgres), m_postgresName, testsupport::postgresTarget(postgres));
    }
    if (!m_tdsName.isEmpty()) {
        sources << testsupport::tdsSource(alias(Engine::TransactSql), m_tdsName);
        sources << testsupport::tdsSource(alias(Engine::TransactSqlReader), m_tdsName, true);
    }
    // For an engine not used before, the map's operator puts in an empty pointer, which is what
    // the next line tests.
    std::unique_ptr<TDatabase> &database = m_databases[engine];
    if (!database) {
        // Written anew at each first use, because engines prepared since the last call add their
        // sources to the list.
        testsupport::writeOdbcIni(m_dir.path(), sources);
        database = std::make_unique<TDatabase>();
        ConnectDatabase(database.get(), alias(engine), testsupport::serverPassword(engine));
    }
    setPluginDatabaseForTests(database.get());
}

// Looks the engine up without inserting an empty entry for it, and aborts if use has not been
// called. The fixture keeps ownership of the returned pointer.
TDatabase *QueryFixture::database(Engine engine) const
{
    const auto found = m_databases.find(engine);
    if (found == m_databases.end())
        qFatal("the fixture's database of that engine is not in use yet");
    return found->second.get();
}

QString QueryFixture::sqliteFile() const { return m_dir.filePath(QStringLiteral("query.db")); }

QString QueryFixture::databaseName(Engine engine) const { return database(engine)->DatabaseName; }

// Copies of a QSqlDatabase share one connection, so a setting or an SQLite authorizer put on the
// returned handle acts on the plug-in's own queries. The tests rely on that.
QSqlDatabase QueryFixture::pluginConnection(Engine engine) const { return database(engine)->connection(); }

// Joins one table=count entry per table, such as goods=7 for the seven goods above. A table that
// cannot be read gives an error text instead, so comparing it with an earlier fingerprint fails
// and shows the reason.
QString QueryFixture::fingerprint(Engine engine)
{
    QSqlDatabase db = pluginConnection(engine);
    QStringList counts;
    for (const char *table : {"Important", "dept", "customer", "ssort", "goods", "barincode", "sptoxs", "sptoxsitem",
                              "spTuiHuo", "spTuiHuoitem"}) {
        QSqlQuery query = testsupport::fixtureQuery(db);
        if (!query.exec(QStringLiteral("select count(*) from ") + QLatin1String(table)) || !query.next())
            return QStringLiteral("table %1 unreadable: %2").arg(QLatin1String(table), query.lastError().text());
        counts << QLatin1String(table) + u'=' + query.value(0).toString();
    }
    return counts.join(u' ');
}

QStringList QueryFixture::temporaryViews(Engine engine)
{
    // The reading login sees no view it was given no right on; the owner sees them all.
    if (engine == Engine::TransactSqlReader)
        return ownerViews();
    // Asked on the plug-in's own connection, because a temporary view of SQLite or PostgreSQL is
    // seen only by the session that made it.
    QSqlQuery query = testsupport::fixtureQuery(pluginConnection(engine));
    QString catalogue;
    switch (engine) {
    case Engine::Sqlite:
        catalogue = QStringLiteral("select name from sqlite_temp_master where type='view'");
        break;
    case Engine::TransactSql:
    case Engine::TransactSqlReader:
        catalogue = QStringLiteral("select name from sysobjects where type='V'");
        break;
    default:
        // Limited to the temporary schema of this session. The function gives 0 when the session
        // has none, and then no row matches.
        catalogue = QStringLiteral("select relname from pg_class where relkind='v' and relnamespace=pg_my_temp_schema()");
        break;
    }
    QStringList names;
    // An error comes back as a one-entry list, so a test that expects no views fails with the
    // message instead of passing.
    if (!query.exec(catalogue))
        return {QStringLiteral("catalogue unreadable: ") + query.lastError().text()};
    while (query.next())
        names << query.value(0).toString();
    return names;
}

QStringList QueryFixture::ownerViews()
{
    const QString name = QStringLiteral("query_tds_owner");
    // The connection is opened on the first call and kept under its name for later ones until the
    // destructor closes it. m_tdsName must be set by then, so prepare for a Transact-SQL engine
    // comes first.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                   : testsupport::openTdsFixture(name, m_tdsName);
    QSqlQuery query = testsupport::fixtureQuery(db);
    QStringList names;
    if (!query.exec(QStringLiteral("select name from sysobjects where type='V'")))
        return {QStringLiteral("catalogue unreadable: ") + query.lastError().text()};
    while (query.next())
        names << query.value(0).toString();
    return names;
}
