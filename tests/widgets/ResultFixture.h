#pragma once
// A small analysis result in an SQLite file, and a grid over it laid out as the analysis
// window lays out its own: two-level titles, money and quantity formats, sum footers.
#include "db/Decimal.h"
#include "widgets/DBGridEh.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class TDatabase;
class TQuery;

class ResultFixture {
public:
    // Creates the host's tables, one row of Important (money 2 decimals, quantities 0)
    // and a table `result` of `rows` goods rows, and connects the plug-in database to it.
    explicit ResultFixture(int rows, const QString &alias = QStringLiteral("PrintResult"));
    ~ResultFixture();

    QString folder() const { return m_dir.path(); }
    static QString resultStatement();

    // Row i (1-based) of the result: its goods code and the values of its columns.
    static QString incode(int row);
    static QString fname(int row);
    static Decimal iamt1(int row); // 1.25 * row
    static Decimal ramt1(int row); // 1.5 * row
    // The sum of iamt1 / ramt1 over rows 1..count.
    static Decimal iamt1Sum(int count);
    static Decimal ramt1Sum(int count);

    // Declares the result fields on a closed query, with the window's display formats.
    static void declareFields(TQuery &query);
    static std::vector<DBGridEh::Column> columns();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TDatabase> m_database;
};

// A query over the fixture's result and a grid showing it, as the window has them.
struct ResultGrid {
    explicit ResultGrid(const QString &filter = QString());
    ~ResultGrid();
    std::unique_ptr<TQuery> query;
    std::unique_ptr<DBGridEh> grid;
};
