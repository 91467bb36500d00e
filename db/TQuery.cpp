/*
 * Runs an SQL statement and holds its whole result in memory, column by column, as a dataset with
 * a cursor, a filter, a row order and calculated fields. Open passes from runStatement through
 * bindColumns and the fetch to finishOpen and emitOpened; openOnValues and openOnColumns join that
 * path with data from the caller, while openRows and takeRows skip the calculation. Filter and
 * order leave the stored rows alone and rebuild only the list of visible ones, so a row number is
 * either a storage row or a visible row. Parameters must be set before the statement runs, and a
 * failed opening falls back to the closed state through dropRows.
 */
#include "db/TQuery.h"

#include "db/DriverHandle.h"
#include "db/FilterExpression.h"
#include "db/QueryColumn.h"
#include "db/QueryCancellation.h"
#include "db/SqlDialect.h"
#include "db/StatementParams.h"
#include "db/TDatabase.h"

#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>

#include <atomic>

namespace {

enum class TextFault { None, Nul, HalfSurrogate };

// Text that no engine takes as it is: a NUL ends a C string inside the drivers, and an
// unpaired surrogate is no character at all, which a driver would turn silently into "?"
// or into another character.
TextFault textFault(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isNull())
            return TextFault::Nul;
        // A whole pair is stepped over, one unit here and one by the loop. A high half at the end
        // of the text, or a low half without a high one before it, falls through to the test
        // below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return TextFault::HalfSurrogate;
    }
    return TextFault::None;
}

// Raised before anything reaches the engine.
void requireStorableText(QStringView text, const QString &where)
{
    switch (textFault(text)) {
    case TextFault::None:
        return;
    case TextFault::Nul:
        throw EDatabaseError(QStringLiteral("%1 holds a NUL character, which cannot be passed to the database")
                                 .arg(where));
    case TextFault::HalfSurrogate:
        throw EDatabaseError(QStringLiteral("%1 holds a broken character (half of a UTF-16 surrogate pair), "
                                            "which cannot be passed to the database")
                                 .arg(where));
    }
}

// Parameter names match whatever their case.
QString paramKey(const QString &name) { return name.toCaseFolded(); }

// Rows fetched between two looks at a cancel request: rows held by the client (PostgreSQL
// has them all once the statement returns) are no statement the engine could interrupt.
constexpr int RowsBetweenCancelChecks = 512;

// A statement that does not end normally takes no cancel request any more.
void stopStatement(const TDatabase &database) noexcept
{
    // Called from scope guards, also while an exception is on its way, hence noexcept. A database
    // without a cancellation object has nothing to be told.
    if (QueryCancellation *cancellation = database.cancellation())
        cancellation->statementStopped();
}

void endStatement(const TDatabase &database)
{
    // The counterpart for a normal end. It is not noexcept, so callers dismiss their guard first
    // and report the end from ordinary code.
    if (QueryCancellation *cancellation = database.cancellation())
        cancellation->statementEnded();
}

// Type numbers of the server's catalogue (pg_type) whose text form the columns read directly.
constexpr Oid PgName = 19, PgInt8 = 20, PgInt2 = 21, PgInt4 = 23, PgText = 25, PgBpChar = 1042, PgVarChar = 1043,
              PgNumeric = 1700;

// Qt's PostgreSQL driver turns every value into a QString or a number first. A number or
// a text goes from libpq's result straight into its column instead; false for a value that
// takes the driver's way.
bool appendPostgresValue(QueryColumn &column, const PGresult *result, int row, int field)
{
    // Nulls are sorted out first because PQgetvalue returns an empty string for them, which would
    // read as an empty text.
    if (PQgetisnull(result, row, field)) {
        column.appendNull();
        return true;
    }
    const char *value = PQgetvalue(result, row, field);
    const int length = PQgetlength(result, row, field);
    switch (PQftype(result, field)) {
    case PgNumeric:
    case PgInt8:
    case PgInt2:
    case PgInt4:
        // The view only points into libpq's result. When the column declines the text, the false
        // goes back to the fetch loop, which then appends the driver's value.
        return column.appendNumberText(QLatin1StringView(value, length));
    case PgName:
    case PgText:
    case PgBpChar:
    case PgVarChar:
        return column.appendUtf8(QByteArrayView(value, length));
    default:
        return false;
    }
}

} // namespace

// Cells are addressed by field index and storage row, the order in which rows arrived. With
// allVisible set, visible row and storage row are the same number and the list stays unused;
// otherwise visible maps one to the other: with {4, 0, 2}, visible row 1 is storage row 0. calcRow
// is a storage row and means something only while calculating is true.
struct TQuery::Storage {
    std::vector<QueryColumn> columns; // by field index
    int rowCount = 0;
    bool allVisible = true;
    std::vector<int> visible;
    bool calculating = false;
    int calcRow = -1;

    int visibleCount() const { return allVisible ? rowCount : int(visible.size()); }
    int storageRow(int visibleRow) const { return allVisible ? visibleRow : visible[size_t(visibleRow)]; }
};

// The same test that runStatement applies, for callers that want an answer rather than an
// exception.
bool TQuery::isStorableText(QStringView text) { return textFault(text) == TextFault::None; }

TQuery::TQuery(QObject *parent) : QObject(parent) {}

TQuery::~TQuery() = default;

void TQuery::setDatabaseName(const QString &name)
{
    if (name == m_databaseName)
        return;
    // Setting the name it already has is accepted even while open; only a real change is refused,
    // as the rows held came from the old database.
    if (m_active)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_databaseName = name;
}

TDatabase &TQuery::Database() const
{
    // Looked up by name on each call and not kept, so a database that is gone shows up as an
    // exception here.
    TDatabase *database = TDatabase::find(m_databaseName);
    if (!database)
        throw EDatabaseError(QStringLiteral("database not found: \"%1\"").arg(m_databaseName));
    return *database;
}

const SqlDialect &TQuery::Dialect() const { return Database().dialect(); }

QString TQuery::statementText() const { return m_sql.join(u'\n'); }

// Setting Id and then ID replaces one value, since both fold to the same key. Values outlast Close
// and serve the next Open until they are replaced or cleared.
void TQuery::setParam(const QString &name, const QVariant &value) { m_params.insert(paramKey(name), value); }

void TQuery::clearParams() { m_params.clear(); }

QStringList TQuery::ParamNames() const
{
    QStringList names;
    QSet<QString> seen;
    // Each parameter is listed once, in order of first use and in its first spelling: a statement
    // using Id, Name and ID gives Id and Name.
    for (const QString &name : toPositional(statementText()).names) {
        if (!seen.contains(paramKey(name))) {
            seen.insert(paramKey(name));
            names << name;
        }
    }
    return names;
}

namespace {

// One observer for the queries of the whole process. It is atomic because it may be set while
// another thread runs a statement; null switches it off.
std::atomic<TQuery::StatementObserver> g_statementObserver{nullptr};

} // namespace

void TQuery::setStatementObserver(StatementObserver observer) { g_statementObserver.store(observer); }

// Returns the executed query with its rows still to be fetched. On success the cancellation object
// still counts the statement as running: the caller must report its end with endStatement, or with
// stopStatement on a failure.
QSqlQuery TQuery::runStatement()
{
    // Loaded once into a local, so that a change to null between the test and the call does no
    // harm.
    if (const StatementObserver observer = g_statementObserver.load())
        observer(statementText());
    TDatabase &database = Database();
    // A database may have been disconnected meanwhile, or lost its connection; it connects
    // again with its settings.
    QSqlQuery query(database.openSession());
    const QString statement = statementText();
    if (statement.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No SQL statement available"));
    requireStorableText(statement, QStringLiteral("The statement"));
    PositionalStatement positional = toPositional(statement);
    positional.text = database.dialect().sentText(positional.text);
    // Every value is found and checked before the engine sees the statement.
    const SqlDialect &dialect = database.dialect();
    QVariantList values;
    values.reserve(positional.names.size());
    // One value is collected for each name in the positional statement, in that order; a parameter
    // used twice is therefore bound twice. Names without a value throw here, while a null value
    // that was set is passed on.
    for (const QString &name : positional.names) {
        const auto found = m_params.constFind(paramKey(name));
        if (found == m_params.cend())
            throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(name));
        if (found->metaType().id() == QMetaType::QString)
            requireStorableText(*static_cast<const QString *>(found->constData()),
                                QStringLiteral("The value of parameter '%1'").arg(name));
        values << dialect.bindValue(*found);
    }
    // The lines after each call of fail carry on as after a success, so they rely on
    // raiseStatementError throwing.
    const auto fail = [&] { database.raiseStatementError(query.lastError()); };
    QueryCancellation *cancellation = database.cancellation();
    if (cancellation)
        cancellation->statementStarting();
    // Declared after query and so destroyed before it: on an exception the cancellation object
    // hears of the stop while the statement handle still exists. Once dismissed, this duty passes
    // to the caller.
    auto stopped = qScopeGuard([&database] { stopStatement(database); });
    // Must precede prepare and exec, as Qt applies it when the statement is run. The rows are
    // copied into columns in one pass, so the driver need not keep them for scrolling.
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(database.connection().numericalPrecisionPolicy());
    // An engine that cancels a statement by its handle needs the handle before the statement
    // runs, which only a prepared statement has.
    const bool byHandle = cancellation && cancellation->cancelsStatements() && m_interruptible;
    // Without values and without a need for the handle the statement goes out directly, sparing
    // the separate prepare.
    if (positional.names.isEmpty() && !byHandle) {
        if (!query.exec(positional.text))
            fail();
        stopped.dismiss();
        return query;
    }
    if (!query.prepare(positional.text))
        fail();
    // addBindValue fills the markers by position, so the order of values must stay that of
    // positional.names.
    for (const QVariant &value : std::as_const(values))
        query.addBindValue(value);
    if (byHandle)
        cancellation->statementPrepared(query.result()->handle());
    if (!query.exec())
        fail();
    // Its rows are the client's to fetch, and the fetch looks at the request itself. FreeTDS
    // may wait for ever when SQLCancel from another thread meets a fetch on the statement,
    // so the handle is let go before the first one.
    if (byHandle)
        cancellation->statementExecuted();
    stopped.dismiss();
    return query;
}

void TQuery::ExecSQL()
{
    // The statement is freed after it ended, never while a cancel may still reach it.
    const QSqlQuery query = runStatement();
    endStatement(Database());
}

void TQuery::Open()
{
    // An open dataset is left as it is and the statement is not run again; new parameter values
    // take effect only after Close.
    if (m_active)
        return;
    QSqlQuery query = runStatement();
    TDatabase &database = Database();
    // Takes over from the guard that runStatement dismissed. It stands after query, so here too
    // the stop is reported before the statement is freed.
    auto stopped = qScopeGuard([&database] { stopStatement(database); });
    QueryCancellation *cancellation = database.cancellation();
    if (!query.isSelect())
        throw EDatabaseError(QStringLiteral("Error creating cursor handle"));

    // Until the rows are all in, a failure leaves the dataset closed with its persistent
    // fields as they were.
    auto unwind = qScopeGuard([this] { dropRows(); });

    const QSqlRecord record = query.record();
    const SqlDialect &dialect = Database().dialect();
    QStringList names;
    for (int column = 0; column < record.count(); ++column)
        names << record.fieldName(column);
    std::vector<int> fieldOfColumn;
    // The type callback is asked only about columns that no persistent field claims; a persistent
    // field keeps its declared type and the values are converted to it.
    auto storage = bindColumns(names, [&](int column) { return dialect.columnType(record.field(column)); }, fieldOfColumn);

    const int columnCount = record.count();
    const bool fromLibpq = dialect.kind() == SqlDialect::Kind::PostgreSql;
    while (query.next()) {
        // Forward-only, the driver holds each row in a result of its own.
        const PGresult *row = fromLibpq ? handleAs<PGresult *>(query.result()->handle(), {"PGresult*", "pg_result*"}) : nullptr;
        // A forward-only result holds a single row, number 0; in a full result the row is found at
        // the query's position.
        const int rowIndex = query.isForwardOnly() ? 0 : query.at();
        for (int column = 0; column < columnCount; ++column) {
            const int f = fieldOfColumn[size_t(column)];
            try {
                QueryColumn &stored = storage->columns[size_t(f)];
                if (row && appendPostgresValue(stored, row, rowIndex, column))
                    continue;
                stored.append(query.value(column));
            } catch (const EDatabaseError &error) {
                // Conversion errors know the value but not the column, so they are raised again
                // with the field's name in front.
                throw EDatabaseError(QStringLiteral("Field '%1': %2").arg(m_fields[size_t(f)]->m_fieldName, error.message()));
            }
        }
        ++storage->rowCount;
        // With 1300 rows the request is looked at after rows 512 and 1024; a result under 512 rows
        // is never checked here.
        if (cancellation && storage->rowCount % RowsBetweenCancelChecks == 0)
            cancellation->raiseIfRequested();
    }
    // next() returns false at the end of the rows and on an error alike. Without this test a
    // connection lost midway would pass for a shorter result.
    if (query.lastError().isValid())
        database.raiseStatementError(query.lastError());
    // The result is released before the end is reported. Calculation, filter and order run after
    // that, so a failure in them is no longer reported as a stopped statement.
    query.finish();
    stopped.dismiss();
    endStatement(database);

    finishOpen(std::move(storage));
    // Dismissed before the signals: listeners meet an open dataset, and an exception from one of
    // them does not drop the rows.
    unwind.dismiss();
    emitOpened();
}

// Pairs result columns with fields and returns storage holding one empty column for each field.
// With persistent fields qty and a calculated total, the result columns QTY and note give
// fieldOfColumn {0, 2}: qty is matched whatever its case, total gets no result column, and note
// becomes a new field at index 2. Callers set their dropRows guard beforehand, because an
// exception here can leave such new fields behind.
std::unique_ptr<TQuery::Storage> TQuery::bindColumns(const QStringList &names,
                                                     const std::function<TFieldType(int)> &typeOf,
                                                     std::vector<int> &fieldOfColumn)
{
    auto storage = std::make_unique<Storage>();
    // Persistent fields keep their places; the result's other columns follow them.
    std::vector<bool> bound(m_fields.size(), false);
    fieldOfColumn.assign(size_t(names.size()), -1);
    for (int column = 0; column < names.size(); ++column) {
        const QString &name = names[column];
        for (int f = 0; f < m_persistentCount; ++f) {
            TField &field = *m_fields[size_t(f)];
            // A persistent field takes one column only. A second column of the same name goes to
            // the next persistent field so named, or becomes a field of its own; so does a column
            // that shares its name with a calculated field.
            if (!bound[size_t(f)] && !field.m_calculated && field.m_fieldName.compare(name, Qt::CaseInsensitive) == 0) {
                bound[size_t(f)] = true;
                fieldOfColumn[size_t(column)] = f;
                break;
            }
        }
        if (fieldOfColumn[size_t(column)] < 0) {
            auto field = std::make_unique<TField>(this, name, typeOf(column));
            // Index and position in m_fields must agree, since storage columns are found by the
            // index. The size is read before the field is added.
            field->m_index = int(m_fields.size());
            fieldOfColumn[size_t(column)] = field->m_index;
            m_fields.push_back(std::move(field));
            m_fieldLookup.clear();
        }
    }
    for (int f = 0; f < m_persistentCount; ++f) {
        const TField &field = *m_fields[size_t(f)];
        // A declared field that the result does not deliver fails the opening instead of showing
        // nulls. Calculated fields are exempt, as no result column fills them.
        if (!field.m_calculated && !bound[size_t(f)]) {
            const QString owner = objectName().isEmpty() ? QString() : objectName() + QStringLiteral(": ");
            throw EDatabaseError(owner + QStringLiteral("Field '%1' not found").arg(field.m_fieldName));
        }
    }
    for (const auto &field : m_fields) {
        // An undeclared column of unknown type collects its values first; finishOpen settles the
        // type when all of them are there.
        if (field->m_dataType == TFieldType::Unknown && !field->m_calculated && field->m_index >= m_persistentCount)
            storage->columns.push_back(QueryColumn::staged());
        else
            storage->columns.emplace_back(field->m_dataType, field->m_calculated, field->m_scale);
    }
    return storage;
}

// Completes filled columns into an open dataset: types first, then calculated values, then filter
// and order. rowCount must be set already, as it gives the length of the calculated columns.
void TQuery::finishOpen(std::unique_ptr<Storage> storage)
{
    for (size_t f = 0; f < m_fields.size(); ++f) {
        QueryColumn &column = storage->columns[f];
        if (column.isStaged()) {
            // Field and column must change type together, because accessors choose their
            // conversion by the field's type and then read the column.
            const TFieldType type = column.inferredType();
            m_fields[f]->m_dataType = type;
            column = column.typed(type);
        } else if (m_fields[f]->m_calculated) {
            // Calculated columns start as nulls, one for each row, so that setCalculatedValue has
            // a cell to write to and a row the handler skips reads as null.
            column.reserve(storage->rowCount);
            for (int row = 0; row < storage->rowCount; ++row)
                column.append(QVariant());
        }
        // The result stays as long as the window shows it: no growing room.
        column.squeeze();
    }

    // Put in place before the calculation because the handler reads and writes through m_storage.
    // m_active is still false then, so cursor moves and valueAt throw inside the handler.
    m_storage = std::move(storage);
    const bool hasCalculated = std::any_of(m_fields.begin(), m_fields.end(), [](const auto &f) { return f->m_calculated; });
    if (hasCalculated && OnCalcFields) {
        // Runs when this block is left, also when the handler throws, and before the caller's
        // guard frees the storage it points to. The lookup cache is not cleared here; dropRows
        // does that.
        const auto calcMode = qScopeGuard([this, storage = m_storage.get()] {
            storage->calculating = false;
            storage->calcRow = -1;
            m_calculationStates.clear();
        });
        m_storage->calculating = true;
        // Each stored row is calculated, not just the visible ones, and before refilter, since the
        // filter may name a calculated field.
        for (int row = 0; row < m_storage->rowCount; ++row) {
            m_storage->calcRow = row;
            OnCalcFields(*this);
        }
    }
    // Set before refilter: the row order is handed this dataset, whose valueAt and storedColumn
    // throw while it is inactive.
    m_active = true;
    refilter();
}


// Opens on values from a callback, asked once for each cell, row by row. Fields without a
// declaration are bound as Unknown and so get their type from the values; declared ones convert
// them.
void TQuery::openOnValues(const QStringList &columnNames, int rowCount,
                          const std::function<QVariant(int row, int column)> &value)
{
    Close();
    auto unwind = qScopeGuard([this] { dropRows(); });
    std::vector<int> fieldOfColumn;
    auto storage = bindColumns(columnNames, [](int) { return TFieldType::Unknown; }, fieldOfColumn);
    for (QueryColumn &column : storage->columns)
        column.reserve(rowCount);
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < columnNames.size(); ++column) {
            const int f = fieldOfColumn[size_t(column)];
            try {
                storage->columns[size_t(f)].append(value(row, column));
            } catch (const EDatabaseError &error) {
                throw EDatabaseError(QStringLiteral("Field '%1': %2").arg(m_fields[size_t(f)]->m_fieldName, error.message()));
            }
        }
        ++storage->rowCount;
    }
    finishOpen(std::move(storage));
    unwind.dismiss();
    emitOpened();
}

void TQuery::emitOpened()
{
    // Cursor and flags are set before either signal. currentChanged is sent directly, because
    // moveTo would stay silent if the number had not changed; an empty dataset reports -1 with
    // m_bof and m_eof both true.
    m_current = m_storage->visibleCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_current < 0;
    Q_EMIT opened();
    Q_EMIT currentChanged(m_current);
}

void TQuery::declareFieldsLike(const TQuery &model)
{
    if (m_active)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    // Pointers to this dataset's earlier fields end here. Only the model's persistent fields are
    // copied; addField numbers them again from 0, so they keep the model's order.
    m_fields.clear();
    m_fieldLookup.clear();
    m_persistentCount = 0;
    for (int f = 0; f < model.m_persistentCount; ++f) {
        const TField &field = *model.m_fields[size_t(f)];
        TField *copy = addField(field.objectName(), field.m_fieldName, field.m_dataType, field.m_size, field.m_calculated);
        copy->setDisplayFormat(field.m_displayFormat);
        copy->setScale(field.m_scale);
    }
    OnCalcFields = model.OnCalcFields;
}

// Moves the rows of another open dataset into this one without copying cells. Calculated values
// come along as they are and OnCalcFields is not run, while this dataset's own filter and order
// are applied afresh. The other dataset ends up closed but sends no closed signal. This one is
// closed first, so it stays closed when the fields do not match.
void TQuery::takeRows(TQuery &other)
{
    Close();
    if (!other.m_active || !other.m_storage)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // Fields are compared place by place because the storage is addressed by index. Display
    // format, size and scale are not compared and stay those of this dataset.
    bool same = other.m_persistentCount == m_persistentCount;
    for (int f = 0; same && f < m_persistentCount; ++f) {
        const TField &mine = *m_fields[size_t(f)];
        const TField &theirs = *other.m_fields[size_t(f)];
        same = mine.m_fieldName.compare(theirs.m_fieldName, Qt::CaseInsensitive) == 0
               && mine.m_calculated == theirs.m_calculated && mine.m_dataType == theirs.m_dataType;
    }
    if (!same)
        throw EDatabaseError(QStringLiteral("The fields of the fetched rows do not match those of %1").arg(objectName()));
    // The fields the result brought beyond the declared ones are made anew for this dataset.
    for (size_t f = size_t(m_persistentCount); f < other.m_fields.size(); ++f) {
        const TField &theirs = *other.m_fields[f];
        auto field = std::make_unique<TField>(this, theirs.m_fieldName, theirs.m_dataType, theirs.m_size);
        field->m_index = int(f);
        m_fields.push_back(std::move(field));
        m_fieldLookup.clear();
    }
    // The storage has to leave the other dataset before dropRows, which would free it.
    m_storage = std::move(other.m_storage);
    other.dropRows();
    auto unwind = qScopeGuard([this] { dropRows(); });
    m_active = true;
    refilter();
    unwind.dismiss();
    emitOpened();
}

// Opens on columns that are already built, taking them over whole where they fit. There must be
// one name for each column.
void TQuery::openOnColumns(const QStringList &columnNames, std::vector<QueryColumn> columns)
{
    Close();
    Q_ASSERT(size_t(columnNames.size()) == columns.size());
    auto unwind = qScopeGuard([this] { dropRows(); });
    std::vector<int> fieldOfColumn;
    auto storage = bindColumns(columnNames, [&](int column) { return columns[size_t(column)].type(); }, fieldOfColumn);
    // The first column stands for all, so they must be equally long. The count is read before the
    // loop, which may move that column away.
    const int rows = columns.empty() ? 0 : columns.front().rowCount();
    for (size_t c = 0; c < columns.size(); ++c) {
        QueryColumn &target = storage->columns[size_t(fieldOfColumn[c])];
        // Type and fixed scale must both agree for a column to be moved in; otherwise its values
        // would bypass the rounding or conversion its field calls for.
        if (target.type() == columns[c].type() && target.fixedScale() == columns[c].fixedScale()) {
            target = std::move(columns[c]);
            continue;
        }
        // A persistent field of another type or scale than the values: converted as a fetch would.
        target.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            try {
                target.appendFrom(columns[c], row);
            } catch (const EDatabaseError &error) {
                throw EDatabaseError(QStringLiteral("Field '%1': %2").arg(m_fields[size_t(fieldOfColumn[c])]->m_fieldName, error.message()));
            }
        }
    }
    storage->rowCount = rows;
    finishOpen(std::move(storage));
    unwind.dismiss();
    emitOpened();
}

// Opens on ready rows, with a value for each persistent field in order. Calculated fields are
// included and stored as plain values, and OnCalcFields is not run.
void TQuery::openRows(const std::vector<QVariantList> &rows)
{
    Close();
    auto storage = std::make_unique<Storage>();
    for (int f = 0; f < m_persistentCount; ++f)
        storage->columns.emplace_back(m_fields[size_t(f)]->m_dataType, false, m_fields[size_t(f)]->m_scale);
    for (const QVariantList &row : rows) {
        // The storage is still local at this point, so a row of the wrong length leaves the
        // dataset closed with nothing to undo.
        if (row.size() != m_persistentCount)
            throw EDatabaseError(QStringLiteral("A row of %1 values for %2 fields").arg(row.size()).arg(m_persistentCount));
        for (int f = 0; f < m_persistentCount; ++f) {
            try {
                storage->columns[size_t(f)].append(row[f]);
            } catch (const EDatabaseError &error) {
                throw EDatabaseError(QStringLiteral("Field '%1': %2").arg(m_fields[size_t(f)]->m_fieldName, error.message()));
            }
        }
        ++storage->rowCount;
    }
    for (QueryColumn &column : storage->columns)
        column.squeeze();
    m_storage = std::move(storage);
    auto unwind = qScopeGuard([this] { dropRows(); });
    m_active = true;
    refilter();
    unwind.dismiss();
    emitOpened();
}

// The way back to the closed state, used by Close and by the guards of failed openings; it emits
// nothing. Fields added by the opening are destroyed, so pointers to them end here, while
// persistent fields live on. The lookup cache holds such pointers and must go with them.
void TQuery::dropRows()
{
    m_storage.reset();
    m_active = false;
    m_current = -1;
    m_bof = true;
    m_eof = true;
    m_fields.resize(size_t(m_persistentCount));
    m_fieldLookup.clear();
    for (int f = 0; f < m_persistentCount; ++f)
        m_fields[size_t(f)]->m_index = f;
}

void TQuery::Close()
{
    // Closing a closed dataset sends no signal, but still clears fields left over from an opening.
    if (!m_active && !m_storage) {
        dropRows();
        return;
    }
    dropRows();
    Q_EMIT closed();
}

TField *TQuery::addField(const QString &objectName, const QString &fieldName, TFieldType type, int size, bool calculated)
{
    if (m_active)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    // Leftover unbound fields are cut off first, so that the new index, m_persistentCount, is also
    // its position. The dataset owns the field; the pointer returned survives later additions and
    // closings, but not declareFieldsLike.
    m_fields.resize(size_t(m_persistentCount));
    m_fieldLookup.clear();
    auto field = std::make_unique<TField>(this, fieldName, type, size, calculated);
    field->setObjectName(objectName);
    field->m_index = m_persistentCount;
    m_fields.push_back(std::move(field));
    ++m_persistentCount;
    return m_fields.back().get();
}

TField *TQuery::FindField(const QString &fieldName) const
{
    // A calculation asks for its fields by name on every row: each name is looked for once.
    // Only while it runs, in the one thread that opens the dataset, is the answer kept.
    const bool calculating = m_storage && m_storage->calculating;
    if (calculating) {
        const auto known = m_fieldLookup.constFind(fieldName);
        if (known != m_fieldLookup.cend())
            return *known;
    }
    TField *found = nullptr;
    // The first match wins, so a persistent field comes before an undeclared one of the same name.
    for (const auto &field : m_fields) {
        if (field->m_fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) {
            found = field.get();
            break;
        }
    }
    // Kept under the exact spelling asked for: Qty and qty make two entries for one field. Names
    // not found are searched again each time.
    if (found && calculating)
        m_fieldLookup.insert(fieldName, found);
    return found;
}

TField *TQuery::FieldByName(const QString &fieldName) const
{
    TField *field = FindField(fieldName);
    if (!field) {
        const QString owner = objectName().isEmpty() ? QString() : objectName() + QStringLiteral(": ");
        throw EDatabaseError(owner + QStringLiteral("Field '%1' not found").arg(fieldName));
    }
    return field;
}

// Counts the rows that pass the filter, the range of visible row numbers; AllRecordCount counts
// the stored ones. Both are 0 while OnCalcFields runs during an opening.
int TQuery::RecordCount() const { return m_active && m_storage ? m_storage->visibleCount() : 0; }

int TQuery::AllRecordCount() const { return m_active && m_storage ? m_storage->rowCount : 0; }

void TQuery::moveTo(int row)
{
    // Sends the signal only when the number changes. The range is not checked here, and the
    // navigation methods set m_bof and m_eof beforehand, so that listeners find them up to date.
    if (row == m_current)
        return;
    m_current = row;
    Q_EMIT currentChanged(row);
}

void TQuery::setRecNo(int row)
{
    requireActive();
    const int count = RecordCount();
    if (count == 0)
        return;
    m_bof = false;
    m_eof = false;
    // Out of range numbers are brought to the nearest end: with 5 rows, 9 goes to 4 and -3 to 0.
    moveTo(std::clamp(row, 0, count - 1));
}

void TQuery::First()
{
    requireActive();
    m_bof = true;
    m_eof = RecordCount() == 0;
    if (RecordCount() > 0)
        moveTo(0);
}

void TQuery::Last()
{
    requireActive();
    m_eof = true;
    m_bof = RecordCount() == 0;
    if (RecordCount() > 0)
        moveTo(RecordCount() - 1);
}

void TQuery::Next()
{
    requireActive();
    const int count = RecordCount();
    // The cursor never stands behind the last row. With 3 rows, a loop from First that calls Next
    // until the end sees rows 0, 1 and 2; the third Next only sets m_eof and leaves the cursor on
    // 2.
    if (count == 0 || m_current >= count - 1) {
        m_eof = true;
        return;
    }
    m_bof = false;
    m_eof = false;
    moveTo(m_current + 1);
}

void TQuery::Prior()
{
    requireActive();
    // Arriving at row 0 does not set m_bof; only a further Prior from there does.
    if (RecordCount() == 0 || m_current <= 0) {
        m_bof = true;
        return;
    }
    m_bof = false;
    m_eof = false;
    moveTo(m_current - 1);
}

void TQuery::requireActive() const
{
    if (!m_active || !m_storage)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

QVariant TQuery::valueAt(int row, int fieldIndex) const
{
    requireActive();
    // The row is a visible one. Both limits are tested here because the subscripts below do no
    // checking of their own.
    if (row < 0 || row >= m_storage->visibleCount() || fieldIndex < 0 || fieldIndex >= FieldCount())
        throw EDatabaseError(QStringLiteral("Record or field out of range"));
    return m_storage->columns[size_t(fieldIndex)].value(m_storage->storageRow(row));
}

QVariant TQuery::currentValue(int fieldIndex) const
{
    // Must come before requireActive, which would throw during an opening. calcRow is already a
    // storage row and takes no detour through the visible rows.
    if (m_storage && m_storage->calculating)
        return m_storage->columns[size_t(fieldIndex)].value(m_storage->calcRow);
    requireActive();
    if (m_current < 0)
        return QVariant();
    return valueAt(m_current, fieldIndex);
}

std::optional<Decimal> TQuery::currentDecimal(int fieldIndex) const
{
    if (m_storage && m_storage->calculating) {
        const QueryColumn &column = m_storage->columns[size_t(fieldIndex)];
        if (column.isNull(m_storage->calcRow))
            return std::nullopt;
        // A fetched decimal column keeps mantissas: read without a QVariant on every row.
        if (column.type() == TFieldType::BCD && !column.usesVariants())
            return column.decimal(m_storage->calcRow);
    }
    const QVariant value = currentValue(fieldIndex);
    // Null becomes an empty optional, while a value that is no decimal throws, so callers can tell
    // a missing number from a bad one.
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const Decimal number = Decimal::fromVariant(value, &ok);
    if (!ok)
        throw EDatabaseError(QStringLiteral("'%1' is not a valid BCD value").arg(value.toString()));
    return number;
}

void TQuery::setCalculatedValue(int fieldIndex, const QVariant &value)
{
    // Writing is limited to calculated fields while OnCalcFields runs, and goes to the row being
    // calculated; fetched cells are never changed this way.
    if (!m_storage || !m_storage->calculating || !m_fields[size_t(fieldIndex)]->m_calculated)
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    m_storage->columns[size_t(fieldIndex)].set(m_storage->calcRow, value);
}

void TQuery::setCalculatedValues(const QString &fieldName, const QVariantList &values)
{
    requireActive();
    const TField *field = FieldByName(fieldName);
    if (!field->Calculated())
        throw EDatabaseError(QStringLiteral("Field '%1' is not a calculated field").arg(fieldName));
    Storage &s = *m_storage;
    // One value is needed for each stored row, in storage order, whatever the filter shows: with
    // 10 rows and 3 of them visible, 10 values.
    if (values.size() != s.rowCount)
        throw EDatabaseError(
            QStringLiteral("Field '%1': %2 values for %3 rows").arg(fieldName).arg(values.size()).arg(s.rowCount));
    // Every value is converted before the first is stored, so a bad one changes nothing.
    QVariantList converted;
    converted.reserve(values.size());
    for (const QVariant &value : values) {
        bool ok = true;
        converted << QueryColumn::convert(value, field->DataType(), &ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid value for field '%2'").arg(value.toString(), fieldName));
    }
    QueryColumn &column = s.columns[size_t(field->Index())];
    // Remembered as a storage row, since the new values may change what the filter lets through or
    // where the order puts a record.
    const int current = currentStorageRow();
    for (int row = 0; row < s.rowCount; ++row)
        column.set(row, converted.at(row));
    reshowRows(current);
}

void TQuery::setFilter(const QString &expression)
{
    if (expression == m_filter)
        return;
    const QString previous = m_filter;
    m_filter = expression;
    // Here the text is only stored, not parsed. A bad expression then shows up when the filter is
    // switched on or the dataset is opened.
    if (!m_active || !m_filtered)
        return;
    try {
        refilter();
    } catch (...) {
        // A refused filter leaves the old one in force, matching the rows still shown.
        m_filter = previous;
        throw;
    }
    // Sent in any case, because First stays silent when the cursor was on row 0 already, although
    // another record may be there now.
    Q_EMIT rowsChanged();
    First();
}

void TQuery::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    m_filtered = on;
    if (!m_active)
        return;
    try {
        refilter();
    } catch (...) {
        // The early return ensures that the state before was the opposite of on.
        m_filtered = !on;
        throw;
    }
    Q_EMIT rowsChanged();
    First();
}

void TQuery::refilter()
{
    // The filter comes first: it rebuilds the list in storage order, which would undo any sorting,
    // and leaves the order only the remaining rows to arrange.
    applyFilter();
    applyOrder();
}

void TQuery::applyOrder()
{
    if (!m_storage || m_order.isEmpty())
        return;
    Storage &s = *m_storage;
    std::vector<int> rows;
    if (s.allVisible) {
        // Without a list all rows are shown, so the full sequence 0, 1, 2 and so on is written out
        // for arrange to work on.
        rows.resize(size_t(s.rowCount));
        std::iota(rows.begin(), rows.end(), 0);
    } else {
        rows = std::move(s.visible);
    }
    m_order.arrange(*this, rows);
    s.visible = std::move(rows);
    // From now on the list counts even if it holds all rows, since visible and storage numbers
    // differ.
    s.allVisible = false;
}

void TQuery::applyFilter()
{
    if (!m_storage)
        return;
    Storage &s = *m_storage;
    // A blank expression shows all rows, just like a filter that is switched off.
    if (!m_filtered || m_filter.trimmed().isEmpty()) {
        s.allVisible = true;
        s.visible.clear();
        return;
    }
    // Parsed and bound before anything changes, so a bad expression leaves the rows as shown.
    std::unique_ptr<FilterExpression> expression = FilterExpression::parse(m_filter);
    // Names are resolved to field indexes once, not for each row; -1 marks an unknown name.
    expression->bind([this](const QString &name) {
        const TField *field = FindField(name);
        return field ? field->Index() : -1;
    });
    std::vector<int> visible;
    for (int row = 0; row < s.rowCount; ++row) {
        if (expression->matches([&s, row](int field) { return s.columns[size_t(field)].value(row); }))
            visible.push_back(row);
    }
    s.visible = std::move(visible);
    s.allVisible = false;
}

void TQuery::setRowOrder(const DataSetOrder &order)
{
    if (order == m_order)
        return;
    // Kept through Close, so an order set on a closed dataset applies at the next opening.
    m_order = order;
    if (!m_active || !m_storage)
        return;
    reshowRows(currentStorageRow());
}

int TQuery::currentStorageRow() const
{
    const Storage &s = *m_storage;
    return m_current >= 0 && m_current < s.visibleCount() ? s.storageRow(m_current) : -1;
}

// Rebuilds the visible rows and puts the cursor back on its record. The argument is a storage row,
// taken before the rebuild, or -1 for none: if storage row 4 was current and the list is now {2,
// 4, 7}, the cursor goes to visible row 1. rowsChanged precedes moveTo, so listeners learn of the
// new rows before the new position.
void TQuery::reshowRows(int current)
{
    Storage &s = *m_storage;
    refilter();
    Q_EMIT rowsChanged();
    const int count = s.visibleCount();
    if (count == 0) {
        m_bof = m_eof = true;
        moveTo(-1);
        return;
    }
    // The same record stays current, wherever the rows shown have put it; the first when it
    // is no longer among them.
    int row = 0;
    if (current >= 0) {
        if (s.allVisible)
            row = current;
        else if (const auto found = std::find(s.visible.begin(), s.visible.end(), current); found != s.visible.end())
            row = int(found - s.visible.begin());
    }
    moveTo(row);
}

const DataSetOrder &TQuery::rowOrder() const { return m_order; }

const QueryColumn &TQuery::storedColumn(int fieldIndex) const
{
    requireActive();
    // The whole column in storage order, filter and row order ignored. The reference lasts only as
    // long as the rows are held; a bad index throws from at().
    return m_storage->columns.at(size_t(fieldIndex));
}

// Searches the visible rows from the first, not from the cursor, and moves to the first match.
// Without one it returns false and cursor and flags stay as they were.
bool TQuery::Locate(const QString &fieldName, const QVariant &value, TLocateOptions options)
{
    requireActive();
    const TField *field = FieldByName(fieldName);
    bool ok = true;
    // Converted once to the field's type, so that 42 given as text can find the number 42 in an
    // integer field.
    const QVariant key = QueryColumn::convert(value, field->DataType(), &ok);
    if (!ok)
        throw EDatabaseError(QStringLiteral("'%1' is not a valid value for field '%2'").arg(value.toString(), fieldName));
    const QueryColumn &column = m_storage->columns[size_t(field->Index())];
    const int count = m_storage->visibleCount();
    const bool text = isTextType(field->DataType());
    const Qt::CaseSensitivity cs = options.testFlag(TLocateOption::loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options.testFlag(TLocateOption::loPartialKey);
    const QString keyText = text ? key.toString() : QString();
    const Decimal keyDecimal = field->DataType() == TFieldType::BCD && !key.isNull() ? key.value<Decimal>() : Decimal();
    for (int row = 0; row < count; ++row) {
        const int r = m_storage->storageRow(row);
        bool match = false;
        // A null key finds the first null cell; any other key passes nulls over, so an empty text
        // never matches a null.
        if (key.isNull()) {
            match = column.isNull(r);
        } else if (column.isNull(r)) {
            match = false;
        } else if (text) {
            const QString candidate = field->Calculated() ? column.value(r).toString() : column.text(r);
            // Partial and case options count for text fields only. An empty partial key fits any
            // text, so it stops at the first row that is not null.
            match = partial ? candidate.startsWith(keyText, cs) : candidate.compare(keyText, cs) == 0;
        } else if (field->DataType() == TFieldType::BCD && !field->Calculated()) {
            match = column.decimal(r) == keyDecimal;
        } else {
            match = column.value(r) == key;
        }
        if (match) {
            m_bof = false;
            m_eof = false;
            moveTo(row);
            return true;
        }
    }
    return false;
}

std::size_t TQuery::dataSize() const
{
    std::size_t bytes = 0;
    if (m_storage) {
        for (const QueryColumn &column : m_storage->columns)
            bytes += column.byteSize();
        // Counts the entries in use, not the vector's capacity; the list is empty while all rows
        // are shown in storage order.
        bytes += m_storage->visible.size() * sizeof(int);
    }
    return bytes;
}
