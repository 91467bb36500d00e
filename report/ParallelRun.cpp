#include "report/ParallelRun.h"

#include "db/Decimal.h"
#include "db/EDatabaseError.h"
#include "db/QueryCancellation.h"
#include "db/QueryColumn.h"
#include "db/SqlDialect.h"
#include "db/StatementCanceller.h"
#include "db/TDatabase.h"
#include "db/TQuery.h"
#include "report/AnalysisRun.h"
#include "report/AnalysisStatements.h"
#include "report/ResultColumns.h"
#include "report/StatementParts.h"

#include <QHash>
#include <QThread>

#include <locale.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

namespace {

// More parts than this only add connections.
constexpr int MostParts = 64;

// How many parts a range splits into by itself, per document of the range and goods.
constexpr qint64 PartsPerDocumentsAndGoods = 8;
// The parts' rows a thread of the merge takes at least.
constexpr size_t RowsPerMergeRun = 50000;

qint64 goodsCount(const QString &databaseName)
{
    TQuery count;
    count.setDatabaseName(databaseName);
    count.SQL() << QStringLiteral("select count(*) from goods");
    count.Open();
    return count.RecordCount() > 0 ? count.valueAt(0, 0).toLongLong() : 0;
}

// UTF-16 code units in the order of the code points they encode: only the surrogates have
// to move above U+E000..U+FFFF.
char16_t inCodePointOrder(char16_t unit)
{
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

bool codePointLess(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return inCodePointOrder(x) < inCodePointOrder(y);
    }
    return a.size() < b.size();
}

// A locale of the C library for one collation, freed with the last comparator that holds it.
struct CollationLocale {
    explicit CollationLocale(locale_t locale) : handle(locale) {}
    ~CollationLocale() { freelocale(handle); }
    CollationLocale(const CollationLocale &) = delete;
    CollationLocale &operator=(const CollationLocale &) = delete;
    locale_t handle;
};

QDate dayOfValue(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

// The documents of each day of the range that count under the criteria, in day order.
// On SQLite each day of a range of up to ten years is counted through the index on sdate
// between its midnights (the range's own bounds kept off the index): grouping by a day
// computed from every document's time took three times as long (a temporary B-tree over all
// the range's documents). Elsewhere, and for a longer range, the days are grouped.
constexpr qint64 MostDaysCountedApart = 3660;

QList<QPair<QDate, qint64>> documentsPerDay(const QString &databaseName, const SqlDialect &dialect,
                                             const AnalysisCriteria &criteria)
{
    const QDate first = criteria.firstDay.date();
    const QDate last = criteria.lastDay.date();
    if (!first.isValid() || !last.isValid() || first > last)
        return {};
    const bool apart = dialect.kind() == SqlDialect::Kind::Sqlite && first.daysTo(last) < MostDaysCountedApart;
    // A unary plus keeps SQLite from taking the range's bounds for the index instead of the day's.
    const QString documents = QStringLiteral(" b where b.stat<>") + dialect.stringConstant(QStringLiteral("0"))
        + QStringLiteral(" and") + dateRange(dialect, criteria, apart ? QStringLiteral("+b.sdate") : QStringLiteral("b.sdate"))
        + documentConditions(dialect, criteria);
    const QString day = dialect.dayOf(QStringLiteral("b.sdate"));
    const auto perDay = [&](const char *table) {
        if (apart)
            return QStringLiteral("select d.sday,(select count(*) from ") + QLatin1String(table) + documents
                + QStringLiteral(" and b.sdate>=d.dfrom and b.sdate<d.dto) as docs from d");
        return QStringLiteral("select ") + day + QStringLiteral(" as sday,count(*) as docs from ") + QLatin1String(table)
            + documents + QStringLiteral(" group by ") + day;
    };
    QStringList kinds;
    if (criteria.purchases)
        kinds << perDay("sptoxs");
    if (criteria.returns)
        kinds << perDay("spTuiHuo");
    QString statement = QStringLiteral("select u.sday,sum(u.docs) as docs from (") + kinds.join(QStringLiteral(" union all "))
        + QStringLiteral(") u group by u.sday order by u.sday");
    if (apart) {
        QStringList bounds;
        for (QDate date = first; date <= last; date = date.addDays(1))
            bounds << u'(' + dialect.stringConstant(date.toString(Qt::ISODate)) + u','
                    + dialect.dateTimeConstant(QDateTime(date, QTime(0, 0))) + u','
                    + dialect.dateTimeConstant(QDateTime(date.addDays(1), QTime(0, 0))) + u')';
        statement = QStringLiteral("with d(sday,dfrom,dto) as (values ") + bounds.join(u',') + QStringLiteral(") ") + statement;
    }
    TQuery counts;
    counts.setDatabaseName(databaseName);
    counts.SQL() << statement;
    counts.Open();
    QList<QPair<QDate, qint64>> days;
    for (int row = 0; row < counts.RecordCount(); ++row) {
        const QDate date = dayOfValue(counts.valueAt(row, 0));
        const qint64 docs = counts.valueAt(row, 1).toLongLong();
        if (date.isValid() && docs > 0)
            days.append({date, docs});
    }
    return days;
}

// The database of a report that may split: found, its session open, not Transact-SQL (whose
// statements run as they stand), and a range that is one. Null otherwise.
TDatabase *databaseToSplit(const QString &databaseName, const AnalysisCriteria &criteria)
{
    TDatabase *database = TDatabase::find(databaseName);
    if (!database || criteria.firstDay > criteria.lastDay)
        return nullptr;
    database->openSession();
    return database->dialect().kind() == SqlDialect::Kind::TransactSql ? nullptr : database;
}

// Where the cuts between the parts' goods come from. A part costs its lines, and a few goods
// may have many of them, so the cuts are made through the lines of the kinds that count,
// or on PostgreSQL through a sample of their pages of about CutSample lines where they are
// many: cuts through a sample are as exact, the parts only less even. The goods table where
// there are no lines to cut through.
constexpr qint64 CutSample = 4000;

qint64 estimatedRows(const QString &databaseName, const QString &table)
{
    TQuery size;
    size.setDatabaseName(databaseName);
    size.SQL() << QStringLiteral("select cast(c.reltuples as bigint) from pg_class c where c.oid=to_regclass(:t)");
    size.setParam(QStringLiteral("t"), table);
    size.Open();
    return size.RecordCount() > 0 ? size.valueAt(0, 0).toLongLong() : -1;
}

QString linesForCuts(const QString &databaseName, const SqlDialect &dialect, const AnalysisCriteria &criteria)
{
    // Neither kind chosen counts both, as the report does.
    const bool both = criteria.purchases == criteria.returns;
    QStringList tables;
    if (criteria.purchases || both)
        tables << QStringLiteral("sptoxsitem");
    if (criteria.returns || both)
        tables << QStringLiteral("spTuiHuoitem");
    QStringList lines;
    for (const QString &table : std::as_const(tables)) {
        QString from = table;
        if (dialect.kind() == SqlDialect::Kind::PostgreSql) {
            const qint64 rows = estimatedRows(databaseName, table.toLower());
            if (rows >= 4 * CutSample)
                from += QStringLiteral(" tablesample system (")
                    + QString::number(100.0 * double(CutSample) / double(rows), 'f', 4) + u')';
        }
        lines << QStringLiteral("select incode from ") + from;
    }
    return u'(' + lines.join(QStringLiteral(" union all ")) + QStringLiteral(") l");
}

// The first code of each of so many runs of about as many rows of table, in byte order,
// each code once.
QStringList goodsCuts(const QString &databaseName, const SqlDialect &dialect, const QString &table, int parts)
{
    const QString code = dialect.inByteOrder(QStringLiteral("incode"));
    TQuery cuts;
    cuts.setDatabaseName(databaseName);
    cuts.SQL() << QStringLiteral("select min(g.code) as code from (select ") + code + QStringLiteral(" as code,ntile(")
            + QString::number(parts) + QStringLiteral(") over (order by ") + code + QStringLiteral(") as part from ")
            + table + QStringLiteral(" where incode is not null) g group by g.part order by 1");
    cuts.Open();
    QStringList starts;
    for (int row = 1; row < cuts.RecordCount(); ++row) {
        const QString start = cuts.valueAt(row, 0).toString();
        if (starts.isEmpty() || starts.back() != start)
            starts << start;
    }
    return starts;
}

// The same criteria from one midnight to another, the last one excluded.
AnalysisCriteria partBetween(const AnalysisCriteria &criteria, const QDateTime &first, const QDateTime &end)
{
    AnalysisCriteria part = criteria;
    part.firstDay = first;
    part.lastDay = end;
    part.lastDayExcluded = true;
    return part;
}

QDateTime midnightOf(const AnalysisCriteria &criteria, const QDate &day)
{
    QDateTime midnight = criteria.firstDay;
    midnight.setDate(day);
    midnight.setTime(QTime(0, 0));
    return midnight;
}

// What the threads of one run share with the thread that waits for them.
struct PartsState {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool stopping = false;
    std::vector<QueryCancellation *> cancellations; // while each part's thread has one
    std::vector<std::exception_ptr> errors;

    // Under the lock.
    void stopAll()
    {
        stopping = true;
        for (QueryCancellation *cancellation : cancellations)
            if (cancellation)
                cancellation->request();
    }
};

bool isCancel(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EQueryCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

std::atomic<quint64> g_partSerial{0};

void runPart(PartsState &state, size_t index, const TDatabase &model, const AnalysisCriteria &part, TQuery &rows,
             const PartWork &work)
{
    std::exception_ptr error;
    {
        TDatabase database;
        database.AliasName = model.AliasName;
        database.Params = model.Params;
        database.DatabaseName = QStringLiteral("%1#part%2").arg(model.DatabaseName).arg(++g_partSerial);
        database.LoginPrompt = false;
        database.KeepConnection = true;
        database.ServerRotation = model.dataSource().spread ? int(index) : 0;
        StatementCanceller canceller(database);
        QueryCancellation cancellation(canceller);
        database.setCancellation(&cancellation);
        {
            std::lock_guard lock(state.mutex);
            state.cancellations[index] = &cancellation;
            if (state.stopping)
                cancellation.request();
        }
        try {
            cancellation.raiseIfRequested();
            database.setConnected(true);
            for (const QString &setting : database.dialect().partSessionStatements()) {
                TQuery set;
                set.setDatabaseName(database.DatabaseName);
                set.SQL() << setting;
                set.ExecSQL();
            }
            work(database.DatabaseName, part, rows);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(state.mutex);
            state.cancellations[index] = nullptr;
        }
        database.setCancellation(nullptr);
        try {
            database.setConnected(false);
        } catch (...) {
            // Closing has nothing left to report to.
        }
    }
    std::lock_guard lock(state.mutex);
    state.errors[index] = error;
    // The first failure ends the others: the report fails with it anyway.
    if (error && !isCancel(error))
        state.stopAll();
    --state.running;
    state.changed.notify_all();
}

} // namespace

bool documentsAtLeast(const QString &databaseName, const SqlDialect &dialect, const AnalysisCriteria &criteria,
                      qint64 least)
{
    if (least <= 0)
        return true;
    const auto count = [&](const char *table) {
        const bool top = dialect.kind() == SqlDialect::Kind::TransactSql;
        return QStringLiteral("(select count(*) from (select ")
            + (top ? QStringLiteral("top ") + QString::number(least) + u' ' : QString()) + QStringLiteral("1 as one from ")
            + QLatin1String(table) + QStringLiteral(" b where b.stat<>") + dialect.stringConstant(QStringLiteral("0"))
            + QStringLiteral(" and") + dateRange(dialect, criteria) + documentConditions(dialect, criteria)
            + (top ? QString() : QStringLiteral(" limit ") + QString::number(least)) + QStringLiteral(") d)");
    };
    QStringList kinds;
    if (criteria.purchases)
        kinds << count("sptoxs");
    if (criteria.returns)
        kinds << count("spTuiHuo");
    if (kinds.isEmpty())
        return false;
    TQuery counts;
    counts.setDatabaseName(databaseName);
    counts.SQL() << QStringLiteral("select ") + kinds.join(u'+') + QStringLiteral(" as docs");
    counts.Open();
    return counts.RecordCount() > 0 && counts.valueAt(0, 0).toLongLong() >= least;
}

std::optional<TextOrder> engineTextOrder(const QString &databaseName)
{
    TDatabase *database = TDatabase::find(databaseName);
    if (!database)
        return std::nullopt;
    switch (database->dialect().kind()) {
    case SqlDialect::Kind::Sqlite:
        return TextOrder{codePointLess, true};
    case SqlDialect::Kind::PostgreSql:
        break;
    case SqlDialect::Kind::TransactSql:
        return std::nullopt;
    }
    // Version 15 names the collation's provider; before, every collation was the C library's.
    TQuery query;
    query.setDatabaseName(databaseName);
    query.SQL() << QStringLiteral("select d.datcollate,to_jsonb(d)->>'datlocprovider' from pg_database d "
                                  "where d.datname=current_database()");
    query.Open();
    if (query.RecordCount() == 0)
        return std::nullopt;
    const QString collation = query.valueAt(0, 0).toString();
    const QString provider = query.valueAt(0, 1).toString();
    if (!provider.isEmpty() && provider != u"c")
        return std::nullopt;
    if (collation == u"C" || collation == u"POSIX" || collation.startsWith(QStringLiteral("C.")))
        return TextOrder{codePointLess, true};
    const locale_t locale = newlocale(LC_COLLATE_MASK, collation.toUtf8().constData(), locale_t(nullptr));
    if (!locale)
        return std::nullopt;
    auto held = std::make_shared<CollationLocale>(locale);
    // As the server compares: the locale's order, and equal texts by their bytes.
    return TextOrder{[held](const QString &a, const QString &b) {
                         const QByteArray x = a.toUtf8();
                         const QByteArray y = b.toUtf8();
                         const int order = strcoll_l(x.constData(), y.constData(), held->handle);
                         return order != 0 ? order < 0 : x < y;
                     },
                     false};
}

QList<AnalysisCriteria> analysisGoodsParts(const QString &databaseName, const AnalysisCriteria &criteria, int maxParts)
{
    const QList<AnalysisCriteria> whole{criteria};
    TDatabase *database = databaseToSplit(databaseName, criteria);
    if (!database || !criteria.goodsFrom.isEmpty() || !criteria.goodsBefore.isEmpty())
        return whole;
    const DataSourceInfo &source = database->dataSource();
    const SqlDialect &dialect = database->dialect();
    // Every part reads all lines of the range and keeps those of its goods, so a part costs
    // a scan. Measured on a year of 1,000,000 lines, with the cuts through the lines, on 15
    // cores: 8 parts 2.1 times as fast as one statement, 12 and 15 parts 2.4 times; at
    // 10,000,000 lines 1.9 times in 8 parts, 2.3 in 15.
    const int cores = QThread::idealThreadCount();
    int parts = maxParts > 0 ? maxParts
        : source.parallel > 0 ? source.parallel
        : source.parallel == 0 ? cores
        : dialect.kind() == SqlDialect::Kind::PostgreSql ? std::min(cores, DefaultGoodsParts)
                                                         : 1;
    parts = std::min(parts, MostParts);
    if (parts < 2 || !documentsAtLeast(databaseName, dialect, criteria, source.parallelMinDocuments))
        return whole;

    QStringList starts = goodsCuts(databaseName, dialect, linesForCuts(databaseName, dialect, criteria), parts);
    if (starts.size() + 1 < parts)
        starts = goodsCuts(databaseName, dialect, QStringLiteral("goods"), parts);
    if (starts.isEmpty())
        return whole;
    QList<AnalysisCriteria> result;
    QString from;
    for (const QString &start : std::as_const(starts)) {
        AnalysisCriteria part = criteria;
        part.goodsFrom = from;
        part.goodsBefore = start;
        result << part;
        from = start;
    }
    AnalysisCriteria last = criteria;
    last.goodsFrom = from;
    result << last;
    return result;
}

QList<AnalysisCriteria> analysisParts(const QString &databaseName, const AnalysisCriteria &criteria, int maxParts)
{
    const TDatabase *database = TDatabase::find(databaseName);
    if (database && database->dialect().kind() == SqlDialect::Kind::PostgreSql)
        return analysisGoodsParts(databaseName, criteria, maxParts);
    return analysisRangeParts(databaseName, criteria, maxParts);
}

QList<AnalysisCriteria> analysisRangeParts(const QString &databaseName, const AnalysisCriteria &criteria, int maxParts)
{
    const QList<AnalysisCriteria> whole{criteria};
    TDatabase *database = databaseToSplit(databaseName, criteria);
    if (!database || criteria.lastDayExcluded)
        return whole;
    const DataSourceInfo &source = database->dataSource();
    const SqlDialect &dialect = database->dialect();
    // Without an entry SQLite splits its days and PostgreSQL does not: a part of its days
    // still reads every line, its documents joined by a hash. Measured on a year of 1,000,000
    // lines and 50,000 goods, on 15 cores shared with other work, against one statement:
    // SQLite 1.8 times as fast in 4 parts, 1.4 in 15; PostgreSQL at best 1.1 to 1.2 in 4 parts.
    // The plain report on PostgreSQL splits by goods instead (analysisGoodsParts).
    const bool automatic = maxParts <= 0 && source.parallel <= 0;
    int parts = maxParts > 0 ? maxParts
        : source.parallel > 0 ? source.parallel
        : source.parallel == 0 || dialect.kind() == SqlDialect::Kind::Sqlite ? QThread::idealThreadCount()
                                                                             : 1;
    parts = std::min(parts, MostParts);
    if (parts < 2)
        return whole;

    const QList<QPair<QDate, qint64>> days = documentsPerDay(databaseName, dialect, criteria);
    const qint64 total = std::accumulate(days.begin(), days.end(), qint64(0),
                                         [](qint64 sum, const auto &day) { return sum + day.second; });
    if (days.size() < 2 || total < source.parallelMinDocuments)
        return whole;
    parts = std::min(parts, int(days.size()));
    if (automatic) {
        // Every part returns a row for each goods it has lines of, and the client fetches and
        // merges them all: past a point more parts cost more than they save. The point, as
        // measured with the merge on several threads: beyond one part for each eighth as many
        // documents as there are goods (a year of 100,000 documents and 50,000 goods was
        // quickest in 15 parts, 2.25 times its floor; in 5, 3.4 times).
        const qint64 goods = std::max<qint64>(1, goodsCount(databaseName));
        parts = int(std::min<qint64>(parts, total * PartsPerDocumentsAndGoods / goods));
        if (parts < 2)
            return whole;
    }

    // Each part ends once it holds its share of the documents; a part begins at the midnight
    // of its first day (the first at the range's first day), and ends where the next begins.
    QList<QDate> starts;
    qint64 sofar = 0;
    for (qsizetype i = 0; i + 1 < days.size(); ++i) {
        sofar += days[i].second;
        const int cut = int(starts.size()) + 1;
        if (cut < parts && sofar * parts >= total * cut)
            starts << days[i + 1].first;
    }
    if (starts.isEmpty())
        return whole;
    QList<AnalysisCriteria> result;
    QDateTime from = criteria.firstDay;
    for (const QDate &start : std::as_const(starts)) {
        const QDateTime end = midnightOf(criteria, start);
        result << partBetween(criteria, from, end);
        from = end;
    }
    AnalysisCriteria last = criteria;
    last.firstDay = from;
    result << last;
    return result;
}

std::vector<std::unique_ptr<TQuery>> runRangeParts(const QString &databaseName, const QList<AnalysisCriteria> &parts,
                                                   const TQuery &model, const PartWork &work)
{
    TDatabase *database = TDatabase::find(databaseName);
    if (!database)
        throw EDatabaseError(QStringLiteral("database not found: \"%1\"").arg(databaseName));
    QueryCancellation *caller = database->cancellation();
    if (caller)
        caller->raiseIfRequested();

    std::vector<std::unique_ptr<TQuery>> rows;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        auto part = std::make_unique<TQuery>();
        part->declareFieldsLike(model);
        part->OnCalcFields = nullptr;
        rows.push_back(std::move(part));
    }
    PartsState state;
    state.cancellations.assign(rows.size(), nullptr);
    state.errors.assign(rows.size(), nullptr);
    state.running = int(rows.size());
    std::vector<std::thread> threads;
    threads.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        threads.emplace_back(runPart, std::ref(state), i, std::cref(*database), std::cref(parts[qsizetype(i)]),
                             std::ref(*rows[i]), std::cref(work));
    {
        // The caller's cancel comes to its own connection; it is passed on to every part.
        std::unique_lock lock(state.mutex);
        while (state.running > 0) {
            state.changed.wait_for(lock, std::chrono::milliseconds(10));
            if (caller && caller->pending() && !state.stopping)
                state.stopAll();
        }
    }
    for (std::thread &thread : threads)
        thread.join();

    if (caller)
        caller->raiseIfRequested();
    std::exception_ptr first;
    for (const std::exception_ptr &error : state.errors) {
        if (error && !isCancel(error)) {
            first = error;
            break;
        }
        if (error && !first)
            first = error;
    }
    if (first)
        std::rethrow_exception(first);
    return rows;
}

namespace {

// A row's key of a few Latin-1 texts, as they stand in their columns: compared text by text,
// each by its bytes.
struct KeyView {
    static constexpr size_t Most = 3;
    std::array<std::string_view, Most> texts{};
    size_t count = 0;
    friend bool operator<(const KeyView &a, const KeyView &b)
    {
        return std::lexicographical_compare(a.texts.begin(), a.texts.begin() + a.count, b.texts.begin(),
                                            b.texts.begin() + b.count);
    }
};

} // namespace

void mergeRangeParts(const std::vector<std::unique_ptr<TQuery>> &parts, const QStringList &keyFields,
                     const QStringList &sumFields, const TextOrder &order, TQuery &result)
{
    Q_ASSERT(!parts.empty());
    const TQuery &shape = *parts.front();
    QStringList columns;
    std::vector<int> keyColumns;
    std::vector<int> sumColumn; // per column: its place among the sums, or -1
    for (int f = 0; f < shape.FieldCount(); ++f) {
        const TField *field = shape.Fields(f);
        if (field->Calculated())
            continue;
        const QString name = field->FieldName();
        if (keyFields.contains(name, Qt::CaseInsensitive))
            keyColumns.push_back(int(columns.size()));
        const qsizetype sum = sumFields.indexOf(name);
        sumColumn.push_back(int(sum));
        columns << name;
    }
    const size_t sumCount = size_t(sumFields.size());
    const size_t columnCount = size_t(columns.size());

    // Each part's stored columns, read as they are: no value of a part becomes a QVariant.
    std::vector<std::vector<const QueryColumn *>> stored;
    size_t partRows = 0;
    for (const auto &part : parts) {
        std::vector<const QueryColumn *> own;
        for (const QString &name : std::as_const(columns))
            own.push_back(&part->storedColumn(part->FieldByName(name)->Index()));
        stored.push_back(std::move(own));
        partRows += size_t(part->RecordCount());
    }

    // Where the parts are merged by a table: the key of each merged row.
    std::vector<QString> keys;
    // The sums as mantissas at the finest scale any part has for them; each part's own
    // mantissas are brought there by a factor of its own.
    std::vector<int> sumScale(sumCount, 0);
    for (size_t p = 0; p < parts.size(); ++p)
        for (size_t c = 0; c < columnCount; ++c)
            if (sumColumn[c] >= 0 && stored[p][c]->type() != TFieldType::BCD)
                throw EDatabaseError(QStringLiteral("Field '%1' is summed over the parts but holds no decimals").arg(columns[qsizetype(c)]));
    for (size_t p = 0; p < parts.size(); ++p)
        for (size_t c = 0; c < columnCount; ++c)
            if (sumColumn[c] >= 0)
                sumScale[size_t(sumColumn[c])] = std::max(sumScale[size_t(sumColumn[c])], stored[p][c]->decimalScale());
    std::vector<std::vector<Decimal::Mantissa>> factor(parts.size(), std::vector<Decimal::Mantissa>(columnCount, 1));
    for (size_t p = 0; p < parts.size(); ++p)
        for (size_t c = 0; c < columnCount; ++c)
            if (sumColumn[c] >= 0)
                for (int i = stored[p][c]->decimalScale(); i < sumScale[size_t(sumColumn[c])]; ++i)
                    factor[p][c] *= 10;
    const auto keyOf = [&](size_t part, int row) {
        QString key;
        for (size_t k = 0; k < keyColumns.size(); ++k) {
            if (k > 0)
                key += QChar(0x1f);
            const QueryColumn &column = *stored[part][size_t(keyColumns[k])];
            if (!column.isNull(row))
                key += column.text(row);
        }
        return key;
    };
    // The merged rows of a run of keys: where each was first met and its sums.
    struct Merged {
        std::vector<std::pair<int, int>> firstSeen;
        std::vector<Decimal::Mantissa> sums;
        std::vector<char> summed; // a sum that met a value, not only nulls
    };
    const auto startRow = [&](Merged &out, size_t part, int row) {
        out.firstSeen.emplace_back(int(part), row);
        out.sums.resize(out.sums.size() + sumCount);
        out.summed.resize(out.summed.size() + sumCount, 0);
    };
    struct Summed {
        size_t column;
        size_t sum;
    };
    std::vector<Summed> summedColumns;
    for (size_t c = 0; c < columnCount; ++c)
        if (sumColumn[c] >= 0)
            summedColumns.push_back({c, size_t(sumColumn[c])});
    const auto addRow = [&](Merged &out, size_t at, size_t part, int row) {
        const size_t base = at * sumCount;
        for (const auto &[c, sum] : summedColumns) {
            const QueryColumn &column = *stored[part][c];
            if (column.isNull(row))
                continue;
            const Decimal::Mantissa by = factor[part][c];
            out.sums[base + sum] += by == 1 ? column.mantissa(row) : column.mantissa(row) * by;
            out.summed[base + sum] = 1;
        }
    };
    Merged all;

    // Each part comes in the order of its one key already, as the whole result would: a merge
    // of the sorted parts' rows from begin to end, with neither a table of keys nor a sort.
    // False for a part out of that order (an engine that orders otherwise than order says).
    using Rows = std::vector<std::pair<int, int>>; // per part: from, to
    const auto mergeSorted = [&](Merged &out, const Rows &rows, auto keyAt, auto less) {
        using Key = decltype(keyAt(size_t(0), 0));
        struct Head {
            Key key;
            int part;
            int row;
        };
        const auto later = [&](const Head &x, const Head &y) {
            if (less(y.key, x.key))
                return true;
            return !less(x.key, y.key) && x.part > y.part;
        };
        std::vector<Head> heads;
        for (size_t p = 0; p < parts.size(); ++p)
            if (rows[p].first < rows[p].second)
                heads.push_back({keyAt(p, rows[p].first), int(p), rows[p].first});
        std::make_heap(heads.begin(), heads.end(), later);
        Key last{};
        while (!heads.empty()) {
            std::pop_heap(heads.begin(), heads.end(), later);
            Head &head = heads.back();
            const size_t part = size_t(head.part);
            const bool same = !out.firstSeen.empty() && !less(last, head.key) && !less(head.key, last);
            if (!same) {
                if (!out.firstSeen.empty() && less(head.key, last))
                    return false;
                startRow(out, part, head.row);
                last = head.key;
            }
            addRow(out, out.firstSeen.size() - 1, part, head.row);
            if (++head.row < rows[part].second) {
                Key next = keyAt(part, head.row);
                if (less(next, head.key))
                    return false;
                head.key = std::move(next);
                std::push_heap(heads.begin(), heads.end(), later);
            } else {
                heads.pop_back();
            }
        }
        return true;
    };
    Rows everyRow;
    for (const auto &part : parts)
        everyRow.emplace_back(0, part->RecordCount());
    bool mergedInOrder = false;
    if (!keyColumns.empty() && keyColumns.size() <= KeyView::Most) {
        // Codes of Latin-1 characters in code point order are their bytes in byte order: no
        // QString for each of the parts' rows. A null key, as the engine sorts it, stays in
        // the general way.
        const auto keyAt = [&](size_t part, int row) {
            KeyView key;
            key.count = keyColumns.size();
            for (size_t k = 0; k < key.count; ++k)
                key.texts[k] = stored[part][size_t(keyColumns[k])]->latin1Text(row);
            return key;
        };
        const bool bytes = order.codePoints && std::all_of(stored.begin(), stored.end(), [&](const auto &own) {
            for (const int key : keyColumns) {
                const QueryColumn &column = *own[size_t(key)];
                if (!column.holdsLatin1Texts())
                    return false;
                for (int row = 0; row < column.rowCount(); ++row)
                    if (column.isNull(row))
                        return false;
            }
            return true;
        }) && std::all_of(everyRow.begin(), everyRow.end(), [&, p = size_t(0)](const auto &rows) mutable {
            const size_t part = p++;
            for (int row = rows.first + 1; row < rows.second; ++row)
                if (keyAt(part, row) < keyAt(part, row - 1))
                    return false;
            return true;
        });
        if (bytes) {
            // Every part in order: the keys are cut into runs, each merged on a thread of its
            // own, the runs one after the other in the end.
            const auto runs = std::clamp<size_t>(partRows / RowsPerMergeRun, 1, size_t(QThread::idealThreadCount()));
            const auto largest = std::max_element(parts.begin(), parts.end(), [](const auto &x, const auto &y) {
                return x->RecordCount() < y->RecordCount();
            }) - parts.begin();
            std::vector<KeyView> cuts;
            for (size_t r = 1; r < runs; ++r) {
                const KeyView cut = keyAt(size_t(largest), int(size_t(parts[size_t(largest)]->RecordCount()) * r / runs));
                if (cuts.empty() || cuts.back() < cut)
                    cuts.push_back(cut);
            }
            std::vector<Rows> ranges(cuts.size() + 1, Rows(parts.size()));
            for (size_t p = 0; p < parts.size(); ++p) {
                int from = 0;
                for (size_t r = 0; r <= cuts.size(); ++r) {
                    int to = parts[p]->RecordCount();
                    if (r < cuts.size()) {
                        int low = from, high = to;
                        while (low < high) {
                            const int middle = low + (high - low) / 2;
                            if (keyAt(p, middle) < cuts[r])
                                low = middle + 1;
                            else
                                high = middle;
                        }
                        to = low;
                    }
                    ranges[r][p] = {from, to};
                    from = to;
                }
            }
            std::vector<Merged> merged(ranges.size());
            const auto mergeRun = [&](size_t r) {
                mergeSorted(merged[r], ranges[r], keyAt, [](const KeyView &x, const KeyView &y) { return x < y; });
            };
            {
                std::vector<std::jthread> threads;
                for (size_t r = 1; r < ranges.size(); ++r)
                    threads.emplace_back(mergeRun, r);
                mergeRun(0);
            }
            for (Merged &run : merged) {
                all.firstSeen.insert(all.firstSeen.end(), run.firstSeen.begin(), run.firstSeen.end());
                all.sums.insert(all.sums.end(), run.sums.begin(), run.sums.end());
                all.summed.insert(all.summed.end(), run.summed.begin(), run.summed.end());
            }
            mergedInOrder = true;
        } else if (keyColumns.size() == 1) {
            mergedInOrder = mergeSorted(all, everyRow, [&](size_t part, int row) { return keyOf(part, row); },
                                        [&](const QString &x, const QString &y) { return order(x, y); });
            if (!mergedInOrder)
                all = Merged();
        }
    }
    std::vector<int> ranks;
    if (mergedInOrder) {
        ranks.resize(all.firstSeen.size());
        std::iota(ranks.begin(), ranks.end(), 0);
    } else {
        QHash<QString, int> byKey;
        byKey.reserve(qsizetype(std::min(partRows, size_t(1) << 22)));
        for (size_t p = 0; p < parts.size(); ++p) {
            const int rows = parts[p]->RecordCount();
            for (int row = 0; row < rows; ++row) {
                QString key = keyOf(p, row);
                auto found = byKey.constFind(key);
                int at;
                if (found == byKey.cend()) {
                    at = int(keys.size());
                    byKey.insert(key, at);
                    keys.push_back(std::move(key));
                    startRow(all, p, row);
                } else {
                    at = *found;
                }
                addRow(all, size_t(at), p, row);
            }
        }
        ranks.resize(keys.size());
        std::iota(ranks.begin(), ranks.end(), 0);
        if (keyColumns.size() == 1) {
            std::sort(ranks.begin(), ranks.end(), [&](int a, int b) { return order(keys[size_t(a)], keys[size_t(b)]); });
        } else {
            std::vector<QStringList> split(keys.size());
            for (size_t i = 0; i < keys.size(); ++i)
                split[i] = keys[i].split(QChar(0x1f));
            std::sort(ranks.begin(), ranks.end(), [&](int a, int b) {
                const QStringList &x = split[size_t(a)];
                const QStringList &y = split[size_t(b)];
                for (qsizetype k = 0; k < x.size(); ++k) {
                    if (order(x[k], y[k]))
                        return true;
                    if (order(y[k], x[k]))
                        return false;
                }
                return false;
            });
        }
    }
    std::vector<QueryColumn> merged;
    merged.reserve(columnCount);
    for (size_t c = 0; c < columnCount; ++c) {
        QueryColumn column(stored.front()[c]->type(), false, stored.front()[c]->fixedScale());
        column.reserve(int(ranks.size()));
        const int sum = sumColumn[c];
        for (const int at : ranks) {
            if (sum >= 0) {
                const size_t place = size_t(at) * sumCount + size_t(sum);
                if (all.summed[place])
                    column.appendDecimal(Decimal(all.sums[place], sumScale[size_t(sum)]));
                else
                    column.appendNull();
            } else {
                const auto [part, row] = all.firstSeen[size_t(at)];
                column.appendFrom(*stored[size_t(part)][c], row);
            }
        }
        column.squeeze();
        merged.push_back(std::move(column));
    }
    // A large result is held three times over here; what only the merge needed goes first.
    all = Merged();
    keys = {};
    ranks = {};
    result.openOnColumns(columns, std::move(merged));
}

bool runAnalysisInParts(const QString &databaseName, const AnalysisCriteria &criteria, TQuery &result)
{
    TDatabase *database = TDatabase::find(databaseName);
    if (!database || database->dialect().kind() == SqlDialect::Kind::TransactSql)
        return false;
    // From the first statement on, the result is being opened: a failure or a cancel leaves
    // it closed, as a failure of the one statement does. It holds the statement that gives
    // the same rows in one.
    result.Close();
    result.setFiltered(false);
    result.setDatabaseName(databaseName);
    const AnalysisStatements whole = buildAnalysisStatements(result.Dialect(), criteria, newAnalysisViewName());
    result.SQL() = whole.resultLines;
    result.clearParams();
    for (const auto &[name, value] : whole.resultParams)
        result.setParam(name, value);

    const QList<AnalysisCriteria> parts = analysisParts(databaseName, criteria);
    if (parts.size() < 2)
        return false;
    const std::optional<TextOrder> order = engineTextOrder(databaseName);
    if (!order)
        return false;
    openMergedParts(databaseName, parts, *order, {QStringLiteral("incode")},
                    [](const SqlDialect &dialect, const AnalysisCriteria &part) {
                        const AnalysisStatements statements = buildAnalysisStatements(dialect, part, newAnalysisViewName());
                        return PartStatement{statements.resultLines, statements.resultParams};
                    },
                    result);
    return true;
}

void openMergedParts(const QString &databaseName, const QList<AnalysisCriteria> &parts, const TextOrder &order,
                     const QStringList &keyFields, const PartStatementOf &statementOf, TQuery &result)
{
    const auto rows = runRangeParts(databaseName, parts, result,
                                    [&statementOf](const QString &partDatabase, const AnalysisCriteria &part, TQuery &partRows) {
                                        const PartStatement statement =
                                            statementOf(TDatabase::find(partDatabase)->dialect(), part);
                                        openResultStatement(partDatabase, statement.lines, statement.params, partRows);
                                    });
    mergeRangeParts(rows, keyFields, analysisMeasureFields(), order, result);
}
