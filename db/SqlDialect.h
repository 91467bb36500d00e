#pragma once
#include "db/TField.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlError;
class QSqlField;
struct DataSourceInfo;

// Who connects: the data source's name, and the user and password the database was given
// (no user: the data source's own).
struct ConnectionLogin {
    QString dataSourceName;
    QString user;
    QString password;
};

// An engine's way to stop the statement running on one connection, from another thread.
class EngineCancel {
public:
    virtual ~EngineCancel() = default;
    // True when the request reached the engine (not whether a statement was running).
    virtual bool cancel() noexcept = 0;
    // Whether the engine stops a statement rather than whatever its connection runs (ODBC):
    // then it is told the statement for exactly as long as it runs on the server.
    virtual bool cancelsStatements() const noexcept { return false; }
    // The driver's handle of the statement that runs (QSqlResult::handle()), or an invalid
    // variant once it ended; the handle stays valid until it is replaced.
    virtual void setStatement(const QVariant &handle) noexcept { Q_UNUSED(handle); }
};

// What a connection's wait for a lock that another connection holds asks between its tries,
// where the engine waits in the client (SQLite): whether the work was cancelled meanwhile,
// which the engine's interrupt does not end. Owned by the database, which outlives its
// connection; called in the connection's thread.
struct LockWaitWatch {
    std::function<bool()> cancelled;
    int waitMs = 0; // set by the dialect from the data source; negative: no limit
};

// Everything that differs between the engines, and nothing else: how a connection is made
// and set up, how values are bound and result columns typed, what an engine's error says,
// and how statement pieces are written. A dialect keeps no state; all it needs comes in
// its arguments. The base is Transact-SQL over ODBC, the reference the statements were
// written for; each engine overrides only what it does differently.
class SqlDialect {
public:
    // The engines. Only the factory and the verbatim Transact-SQL texts ask which one a
    // dialect is; everything else asks the dialect what to do.
    enum class Kind { TransactSql, Sqlite, PostgreSql };

    virtual ~SqlDialect() = default;
    virtual Kind kind() const = 0;
    static std::unique_ptr<SqlDialect> create(Kind kind);

    // ---- connecting (SqlDialectConnection.cpp) ----
    // The port of a data source whose entry names none.
    virtual int defaultPort() const { return 0; }
    // Fills in the server(s) and port(s) from the data source's entries; raises
    // EDatabaseError when they do not fit together.
    virtual void resolveServers(DataSourceInfo &info, const QString &dataSourceName, const QString &servers,
                                const QString &ports) const;
    // Registers a connection under connectionName, set up to reach the data source, not yet
    // open. Raises EDatabaseError, with nothing registered, when the source leads nowhere.
    virtual QSqlDatabase addConnection(const QString &connectionName, const DataSourceInfo &source,
                                       const ConnectionLogin &login) const;
    // Once the connection is open its settings need the secret no more, and anyone can read
    // them back.
    virtual void forgetSecret(QSqlDatabase &db, const ConnectionLogin &login) const;
    // Readies an opened connection: runs connectStatements() and sessionStatements(), and
    // whatever else the engine needs. Raises EDatabaseError.
    virtual void prepareSession(QSqlDatabase &db, const DataSourceInfo &source) const;
    // Statements run each time the connection is made.
    virtual QStringList connectStatements() const { return {}; }
    // The text of a statement as it is sent to the server.
    virtual QString sentText(const QString &statement) const { return statement; }
    // The data source's limits on waiting, as statements run after connectStatements().
    virtual QStringList sessionStatements(const DataSourceInfo &source) const { return {}; }
    // Settings of the session of one of several parts of a report that run at once, each on
    // a core of its own: the parts are the parallelism. Only this session's own settings.
    virtual QStringList partSessionStatements() const { return {}; }
    // What tells later whether an open connection still reads what the data source names
    // (SQLite: the database file's device and inode); taken before the connection opens, so
    // that a file replaced meanwhile shows as a lost session rather than going unnoticed.
    virtual QVariant sessionIdentity(const DataSourceInfo &source) const;
    // Whether the open, idle connection db can serve statements no more, told without a
    // round trip, so that it can be asked before every statement: the server has closed it
    // (PostgreSQL, whose server says so when a back-end is ended or the server stops), the
    // driver found it dead (ODBC), or the file at the data source's path is not the one of
    // identity any more (SQLite, SqlDialectSession.cpp). Raises EDatabaseError when it can
    // be had no more: the file is gone.
    virtual bool sessionLost(const QSqlDatabase &db, const DataSourceInfo &source, const QVariant &identity) const;
    // Whether the connection is gone after a statement on it failed with error.
    virtual bool connectionLost(const QSqlDatabase &db, const QSqlError &error) const;
    // Whether a statement failed because the login may not do what it asked, or the
    // database takes no changes; not for a statement that was wrong in itself.
    virtual bool rightRefused(const QSqlError &error) const;
    // What a user is told of an engine's error: the engine's own message, without the
    // statement excerpts, codes and driver internals that some engines add.
    virtual QString errorText(const QSqlError &error, const DataSourceInfo &source) const;
    // What stops, from any thread, the statement running on the open connection db
    // (SqlDialectCancel.cpp); null where the engine offers no way. It holds what the engine
    // needs to be reached and must go before db closes.
    virtual std::unique_ptr<EngineCancel> statementCancel(const QSqlDatabase &db) const;
    // Lets a cancel end a wait for another connection's lock on the open connection db, where
    // the engine waits in the client; the server engines wait there, where the cancel reaches
    // them anyway.
    virtual void watchLockWaits(QSqlDatabase &db, const DataSourceInfo &source, LockWaitWatch &watch) const;

    // ---- values (SqlDialectValues.cpp) ----
    // A parameter value in the form the engine compares with what it stores.
    virtual QVariant bindValue(const QVariant &value) const;
    // The type of a result column that no persistent field declares, from what the driver
    // says of it; Unknown when the driver's answer cannot be trusted, in which case the
    // values themselves decide.
    virtual TFieldType columnType(const QSqlField &field) const;

    // ---- statement pieces ----
    // Constants written into statement text where the engine takes no parameters (view
    // bodies). Quotes inside the value are escaped so that it stays one constant.
    virtual QString stringConstant(const QString &value) const;
    virtual QString dateTimeConstant(const QDateTime &value) const;

    // A view for the length of one query.
    virtual QString createView(const QString &viewName, const QString &body) const;
    virtual QString dropViewIfExists(const QString &viewName) const;
    // Where a view is an object of the database that every session sees (Transact-SQL), the
    // session that makes it claims the name first and keeps the claim until the view is gone
    // or the session ends; the server ends the claim with the session, however that ends, so
    // a view without a claim is one whose maker is gone. No statements (empty texts) where
    // views are private to their session. The names are written into the texts as they are:
    // they must be plain identifiers.
    // One row whose first value is 0 or more when the claim is this session's now.
    virtual QString claimViewQuery(const QString &viewName) const;
    virtual QString releaseViewClaim(const QString &viewName) const;
    // The names of the views of the session's own schema that begin with prefix.
    virtual QString viewsQuery(const QString &prefix) const;
    // Removes the view when no session claims it, taking the claim for that moment.
    virtual QString dropUnclaimedView(const QString &viewName) const;

    // Expression pieces.
    virtual QString isNull(const QString &expression, const QString &fallback) const;
    virtual QString decimalZero() const;                 // a decimal(19,4) zero
    virtual QString textLength(const QString &expression) const; // length without trailing blanks
    virtual QString leftPart(const QString &expression, const QString &length) const; // its first characters
    // The day of a date-time expression, for counting rows per day.
    virtual QString dayOf(const QString &expression) const;
    // A text expression compared and ordered by its bytes, whatever the collation of the
    // database: a range of codes that the same comparison cuts into parts is cheap to test
    // and covers every code once.
    virtual QString inByteOrder(const QString &expression) const;

    // A query that yields a row when a table of that name, ordinary or partitioned (not a
    // view), is there for the connection's statements to read.
    virtual QString tableExistsQuery(const QString &tableName) const;
    // One statement that runs thenStatement when the query yields a row and elseStatement
    // when it does not; none on engines that compile a statement only once every table it
    // names exists, where the caller runs the query first and picks the statement itself.
    virtual std::optional<QString> ifExists(const QString &query, const QString &thenStatement,
                                            const QString &elseStatement) const;

    // The operator of a case-insensitive LIKE test.
    virtual QString likeOperator() const { return QStringLiteral("like"); }

    // Pieces of the analysis query (SqlDialectAnalysis.cpp).
    // A LIKE test as the reference server makes it: case-insensitive, and no character of
    // the pattern other than the wildcards has a meaning of its own.
    virtual QString likeCondition(const QString &expression, const QString &pattern) const;
    // A test that the expression begins with the text, compared as LIKE compares: every
    // character of the text stands for itself, wildcards included.
    QString prefixCondition(const QString &expression, const QString &prefix) const;
    // The same in two halves, for a prefix that is bound: the LIKE pattern of the text (its
    // wildcards escaped, "%" added), and the test of the expression against a pattern, which
    // may be a parameter.
    virtual QString prefixPattern(const QString &prefix) const;
    virtual QString prefixMatch(const QString &expression, const QString &pattern) const;
    // The sum of a money or quantity expression, exact to four decimals.
    virtual QString decimalSum(const QString &expression) const;
    // Whether the view sums each part per goods before the union (same rows, less work for
    // engines that inline the view into the result statement).
    virtual bool analysisSumsPerGoods() const { return false; }

    // Pieces of the cross table (SqlDialectPeriods.cpp).
    // The period a document's day-and-time falls in, as text that sorts as the periods do:
    // "2026-12-20", "2026-W51" (the ISO week and its year), "2026-12", "2026-Q4", "2026".
    enum class Period { Day, Week, Month, Quarter, Year };
    virtual QString periodKey(const QString &dateTime, Period period) const;
    // A computed money or quantity column with the type decimal(19,4) stated, where the
    // engine would otherwise type a sum as it likes: the reference server types an
    // expression over a union by rules of its own, with more decimals than the data has, or
    // too few digits for the values it then sends.
    virtual QString typedDecimal(const QString &expression) const { return expression; }

protected:
    // Whether a column of this driver type id holds exact decimals, or fixed-width text.
    virtual bool exactNumericColumn(int typeId) const;
    virtual bool fixedCharColumn(int typeId) const;
    // The text for a statement that waited its lock timeout out.
    static QString lockWaitText(int seconds);
};

class TransactSql : public SqlDialect {
public:
    Kind kind() const override { return Kind::TransactSql; }
    QStringList connectStatements() const override;
    QStringList sessionStatements(const DataSourceInfo &source) const override;
    QString errorText(const QSqlError &error, const DataSourceInfo &source) const override;
    bool rightRefused(const QSqlError &error) const override;
    QString sentText(const QString &statement) const override;
    QString typedDecimal(const QString &expression) const override;
};

// What the engines with standard temporary views and string constants share: SQLite and
// PostgreSQL.
class StandardSql : public SqlDialect {
public:
    void forgetSecret(QSqlDatabase &db, const ConnectionLogin &login) const override;
    QVariant bindValue(const QVariant &value) const override;
    QString stringConstant(const QString &value) const override;
    QString createView(const QString &viewName, const QString &body) const override;
    QString dropViewIfExists(const QString &viewName) const override;
    QString claimViewQuery(const QString &) const override { return {}; }
    QString releaseViewClaim(const QString &) const override { return {}; }
    QString viewsQuery(const QString &) const override { return {}; }
    QString dropUnclaimedView(const QString &) const override { return {}; }
    QString isNull(const QString &expression, const QString &fallback) const override;
    QString textLength(const QString &expression) const override;
    std::optional<QString> ifExists(const QString &query, const QString &thenStatement,
                                    const QString &elseStatement) const override;
    bool analysisSumsPerGoods() const override { return true; }
    QString prefixPattern(const QString &prefix) const override;
    QString prefixMatch(const QString &expression, const QString &pattern) const override;
};

class Sqlite : public StandardSql {
public:
    Kind kind() const override { return Kind::Sqlite; }
    QSqlDatabase addConnection(const QString &connectionName, const DataSourceInfo &source,
                               const ConnectionLogin &login) const override;
    void prepareSession(QSqlDatabase &db, const DataSourceInfo &source) const override;
    QString errorText(const QSqlError &error, const DataSourceInfo &source) const override;
    QVariant sessionIdentity(const DataSourceInfo &source) const override;
    bool sessionLost(const QSqlDatabase &db, const DataSourceInfo &source, const QVariant &identity) const override;
    bool connectionLost(const QSqlDatabase &db, const QSqlError &error) const override;
    std::unique_ptr<EngineCancel> statementCancel(const QSqlDatabase &db) const override;
    void watchLockWaits(QSqlDatabase &db, const DataSourceInfo &source, LockWaitWatch &watch) const override;
    QVariant bindValue(const QVariant &value) const override;
    TFieldType columnType(const QSqlField &field) const override;
    QString leftPart(const QString &expression, const QString &length) const override;
    QString dayOf(const QString &expression) const override;
    QString dateTimeConstant(const QDateTime &value) const override;
    QString decimalZero() const override;
    QString tableExistsQuery(const QString &tableName) const override;
    QString decimalSum(const QString &expression) const override;
    QString periodKey(const QString &dateTime, Period period) const override;
};

class PostgreSql : public StandardSql {
public:
    Kind kind() const override { return Kind::PostgreSql; }
    int defaultPort() const override { return 5432; }
    void resolveServers(DataSourceInfo &info, const QString &dataSourceName, const QString &servers,
                        const QString &ports) const override;
    QSqlDatabase addConnection(const QString &connectionName, const DataSourceInfo &source,
                               const ConnectionLogin &login) const override;
    QStringList connectStatements() const override;
    QStringList sessionStatements(const DataSourceInfo &source) const override;
    QStringList partSessionStatements() const override;
    QString errorText(const QSqlError &error, const DataSourceInfo &source) const override;
    bool sessionLost(const QSqlDatabase &db, const DataSourceInfo &source, const QVariant &identity) const override;
    bool connectionLost(const QSqlDatabase &db, const QSqlError &error) const override;
    std::unique_ptr<EngineCancel> statementCancel(const QSqlDatabase &db) const override;
    QString dateTimeConstant(const QDateTime &value) const override;
    QString dayOf(const QString &expression) const override;
    QString inByteOrder(const QString &expression) const override;
    QString decimalZero() const override;
    QString tableExistsQuery(const QString &tableName) const override;
    QString likeCondition(const QString &expression, const QString &pattern) const override;
    QString likeOperator() const override { return QStringLiteral("ilike"); }
    QString periodKey(const QString &dateTime, Period period) const override;

protected:
    bool exactNumericColumn(int typeId) const override;
    bool fixedCharColumn(int typeId) const override;
};
