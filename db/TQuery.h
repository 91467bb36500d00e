#pragma once
#include "db/DataSetOrder.h"
#include "db/EDatabaseError.h"
#include "db/TField.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

class QSqlQuery;
class QueryColumn;
class SqlDialect;
class TDatabase;

enum class TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

// A statement with ":name" parameters on the database registered under DatabaseName.
// Open() runs it and fetches every row at once, so the result stays usable after the
// objects it read from are gone. Every failure raises EDatabaseError.
class TQuery : public QObject {
    Q_OBJECT
public:
    explicit TQuery(QObject *parent = nullptr);
    ~TQuery() override;

    const QString &DatabaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);
    // The database the name refers to; raises when none is registered under it.
    TDatabase &Database() const;
    const SqlDialect &Dialect() const;

    // Statement lines; the statement is the lines joined with a line break.
    QStringList &SQL() { return m_sql; }
    const QStringList &SQL() const { return m_sql; }
    QString statementText() const;

    // Parameters are found in the statement text (":name", not inside quotes, "::" left alone)
    // and bound by name; a parameter set but not named in the statement is ignored.
    void setParam(const QString &name, const QVariant &value);
    // Whether a text can be passed to the database at all: one that holds a NUL or half of a
    // surrogate pair raises before the statement runs, in the statement or as a value.
    static bool isStorableText(QStringView text);
    void clearParams();
    QStringList ParamNames() const;

    // Told of every statement a dataset runs, with its text, in the thread that runs it,
    // before the engine sees it: how a test learns which thread runs what. One for the
    // process; null (the default) tells none.
    using StatementObserver = void (*)(const QString &statement);
    static void setStatementObserver(StatementObserver observer);

    void ExecSQL();
    void Open();
    void Close();
    // Opens this dataset on the rows other has fetched, which leaves other closed: this
    // dataset's fields stay the same objects, so whatever shows them keeps them, and opened
    // is emitted as Open emits it. other was declared like this one (declareFieldsLike) and
    // may have been opened in another thread, which is done with it. The filter applies to
    // the new rows. Raises when the fields do not match; this dataset is closed then.
    void takeRows(TQuery &other);
    // Declares the persistent fields of model on this closed dataset, with its OnCalcFields,
    // so that a result fetched here can be taken over by model.
    void declareFieldsLike(const TQuery &model);
    // Opens this dataset on rows the client made (a merge of several results): one column
    // per name, bound to the persistent fields by name as Open binds a result's columns, and
    // value(row, column) for each value. OnCalcFields, the filter and opened as with Open.
    // Raises EDatabaseError for a missing field or a value its field cannot take.
    void openOnValues(const QStringList &columnNames, int rowCount,
                      const std::function<QVariant(int row, int column)> &value);
    // The same with the columns already filled, one per name, all of as many rows.
    void openOnColumns(const QStringList &columnNames, std::vector<QueryColumn> columns);
    // Opens this dataset on rows the client has worked out (a table made from another
    // result): one value per persistent field, in the order of their declaration, converted
    // as the engine's values are. Emits opened as Open does. Raises when a row has another
    // number of values, or a value does not convert; the dataset stays closed then.
    void openRows(const std::vector<QVariantList> &rows);
    bool Active() const { return m_active; }

    // ---- fields ----
    // Declares a persistent field; call while the dataset is closed.
    TField *addField(const QString &objectName, const QString &fieldName, TFieldType type, int size = 0,
                     bool calculated = false);
    TField *FindField(const QString &fieldName) const;
    TField *FieldByName(const QString &fieldName) const; // raises when the field is missing
    int FieldCount() const { return int(m_fields.size()); }
    TField *Fields(int index) const { return m_fields.at(size_t(index)).get(); }
    // Computes the calculated fields of the current record; run once per record on opening.
    std::function<void(TQuery &)> OnCalcFields;
    // What a calculation keeps from one record to the next while OnCalcFields runs over the
    // records, such as the fields it would otherwise look up by name on every record: made
    // by make() at the first record, one per type, and dropped when the records are done.
    template <typename State, typename Make>
    const State &calculationState(Make make);
    // Sets a calculated field on every fetched row at once, in the order the rows were
    // fetched, for values that depend on all rows together (a rank, a share of the total),
    // which OnCalcFields cannot see. The filter is applied anew and rowsChanged emitted.
    // Raises unless the dataset is open, the field calculated and one value given per row.
    void setCalculatedValues(const QString &fieldName, const QVariantList &values);

    // ---- records (visible rows: those the filter lets through) ----
    int RecordCount() const;
    // Every row fetched, whether or not the filter shows it.
    int AllRecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecNo() const { return m_current; } // 0-based; -1 when empty or closed
    void setRecNo(int row);
    void First();
    void Prior();
    void Next();
    void Last();
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    QVariant valueAt(int row, int fieldIndex) const;

    // ---- filter and locate ----
    const QString &Filter() const { return m_filter; }
    void setFilter(const QString &expression); // raises on a malformed expression while filtered
    bool Filtered() const { return m_filtered; }
    void setFiltered(bool on);
    bool Locate(const QString &fieldName, const QVariant &value, TLocateOptions options);

    // Whether a cancel may interrupt the statement on the server (by default it may). A short
    // statement of housekeeping (a lock taken or given back, a left-over removed) is let run
    // to its end instead: an interrupt in the midst of such a batch can leave an ODBC
    // driver waiting for ever for the rest of it. The request stops the work right after.
    void setInterruptible(bool interruptible) { m_interruptible = interruptible; }
    bool interruptible() const { return m_interruptible; }

    // ---- order ----
    // The order of the visible rows; empty: the order of the result. It holds across a
    // filter's changes and a new opening, and keeps the current record where it was.
    void setRowOrder(const DataSetOrder &order);
    const DataSetOrder &rowOrder() const;
    // The values of a field over every fetched row, in fetching order, for readers that
    // work on whole columns (an ordering); the dataset must be open.
    const QueryColumn &storedColumn(int fieldIndex) const;

    // Bytes the fetched values take. Nothing in the product asks; it is there for measuring
    // the dataset's memory against the raw values by hand and in benchmarks.
    std::size_t dataSize() const;

Q_SIGNALS:
    void opened();
    void closed();
    void rowsChanged(); // the set of visible rows changed (filter)
    void currentChanged(int row);

private:
    struct Storage;
    // The rows shown: those the filter lets through, in the row order.
    void refilter();
    void applyFilter();
    void applyOrder();
    // The storage row of the current record; -1 for none.
    int currentStorageRow() const;
    // Shows the rows anew after a change of their values or order, current still the record
    // in the storage row current.
    void reshowRows(int current);
    void moveTo(int row);
    void dropRows();
    void requireActive() const;
    QVariant currentValue(int fieldIndex) const;
    std::optional<Decimal> currentDecimal(int fieldIndex) const;
    void setCalculatedValue(int fieldIndex, const QVariant &value);
    QSqlQuery runStatement();
    void emitOpened();
    std::unique_ptr<Storage> bindColumns(const QStringList &names, const std::function<TFieldType(int)> &typeOf,
                                         std::vector<int> &fieldOfColumn);
    void finishOpen(std::unique_ptr<Storage> storage);

    QString m_databaseName;
    QStringList m_sql;
    QHash<QString, QVariant> m_params; // by case-folded name
    std::vector<std::unique_ptr<TField>> m_fields;
    mutable QHash<QString, TField *> m_fieldLookup; // FindField's answers, until the fields change
    std::vector<std::pair<std::type_index, std::shared_ptr<const void>>> m_calculationStates;
    int m_persistentCount = 0;
    std::unique_ptr<Storage> m_storage;
    bool m_active = false;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    QString m_filter;
    bool m_filtered = false;
    DataSetOrder m_order;
    bool m_interruptible = true;
    friend class TField;
};

template <typename State, typename Make>
const State &TQuery::calculationState(Make make)
{
    const std::type_index type(typeid(State));
    for (const auto &[known, state] : m_calculationStates)
        if (known == type)
            return *static_cast<const State *>(state.get());
    m_calculationStates.emplace_back(type, std::make_shared<const State>(make()));
    return *static_cast<const State *>(m_calculationStates.back().second.get());
}
