#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

// What differs between the engines. The base renders Transact-SQL, the reference the
// statements were written for; each engine overrides only what it says differently.
class SqlDialect {
public:
    enum class Kind { TransactSql, Sqlite, PostgreSql };

    virtual ~SqlDialect() = default;
    virtual Kind kind() const = 0;

    // Statements run each time the connection is made.
    virtual QStringList connectStatements() const { return {}; }
    // The text of a statement as it is sent to the server.
    virtual QString sentText(const QString &statement) const { return statement; }

    // Constants written into statement text where the engine takes no parameters (view
    // bodies). Quotes inside the value are escaped so that it stays one constant.
    virtual QString stringConstant(const QString &value) const;
    virtual QString dateTimeConstant(const QDateTime &value) const;

    // A view for the length of one query.
    virtual QString createView(const QString &viewName, const QString &body) const;
    virtual QString dropViewIfExists(const QString &viewName) const;

    // Expression pieces.
    virtual QString isNull(const QString &expression, const QString &fallback) const;
    virtual QString decimalZero() const;                 // a decimal(19,4) zero
    virtual QString textLength(const QString &expression) const; // length without trailing blanks
    virtual QString leftPart(const QString &expression, const QString &length) const; // its first characters

    // The stored colour of one kind of control, or the default when there is no colour table.
    virtual QString colourStatement(const QString &key) const;

    // The operator of a case-insensitive LIKE test.
    virtual QString likeOperator() const { return QStringLiteral("like"); }

    // The connection whose catalogue a dialect may consult while rendering (engines that
    // cannot test for a table inside one statement). Set by TDatabase when it connects.
    void setConnectionName(const QString &connectionName) { m_connectionName = connectionName; }
    const QString &connectionName() const { return m_connectionName; }

    // Pieces of the analysis query (SqlDialectAnalysis.cpp).
    // A LIKE test as the reference server makes it: case-insensitive, and no character of
    // the pattern other than the wildcards has a meaning of its own.
    virtual QString likeCondition(const QString &expression, const QString &pattern) const;
    // A test that the expression begins with the text, compared as LIKE compares: every
    // character of the text stands for itself, wildcards included.
    virtual QString prefixCondition(const QString &expression, const QString &prefix) const;
    // The sum of a money or quantity expression, exact to four decimals.
    virtual QString decimalSum(const QString &expression) const;
    // Whether the view sums each part per goods before the union (same rows, less work for
    // engines that inline the view into the result statement).
    virtual bool analysisSumsPerGoods() const { return false; }

    static std::unique_ptr<SqlDialect> create(Kind kind);

protected:
    // Whether the catalogue query, run with the table name bound, finds a row; true when no
    // connection is attached, so that the statement names the table and its absence shows as
    // an engine error.
    bool tableExists(const QString &catalogueQuery, const QString &tableName) const;

private:
    QString m_connectionName;
};

class TransactSql : public SqlDialect {
public:
    Kind kind() const override { return Kind::TransactSql; }
    QStringList connectStatements() const override;
    QString sentText(const QString &statement) const override;
};

// What the engines with standard temporary views and string constants share: SQLite and
// PostgreSQL.
class StandardSql : public SqlDialect {
public:
    QString stringConstant(const QString &value) const override;
    QString createView(const QString &viewName, const QString &body) const override;
    QString dropViewIfExists(const QString &viewName) const override;
    QString isNull(const QString &expression, const QString &fallback) const override;
    QString textLength(const QString &expression) const override;
    QString colourStatement(const QString &key) const override;
    bool analysisSumsPerGoods() const override { return true; }
    QString prefixCondition(const QString &expression, const QString &prefix) const override;

protected:
    // A query that finds a row when the table whose name is bound exists.
    virtual QString tableCatalogueQuery() const = 0;
};

class Sqlite : public StandardSql {
public:
    Kind kind() const override { return Kind::Sqlite; }
    QString leftPart(const QString &expression, const QString &length) const override;
    QString dateTimeConstant(const QDateTime &value) const override;
    QString decimalZero() const override;
    QString decimalSum(const QString &expression) const override;

protected:
    QString tableCatalogueQuery() const override;
};

class PostgreSql : public StandardSql {
public:
    Kind kind() const override { return Kind::PostgreSql; }
    QStringList connectStatements() const override;
    QString dateTimeConstant(const QDateTime &value) const override;
    QString decimalZero() const override;
    QString likeCondition(const QString &expression, const QString &pattern) const override;
    QString likeOperator() const override { return QStringLiteral("ilike"); }

protected:
    QString tableCatalogueQuery() const override;
};
