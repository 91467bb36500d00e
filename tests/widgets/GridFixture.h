#pragma once
// A small result set in an SQLite file, reached through an alias of its own, for the grid
// widgets to show: text code and group, decimal quantity and amount, a float margin.
#include "db/TDatabase.h"
#include "db/TQuery.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class GridFixture {
public:
    GridFixture();
    ~GridFixture();

    // Rows as "incode,grp,qty,iamt,cha;..." with "null" for a missing value. Replaces the
    // rows of the table and makes a new closed query over them, ordered by incode.
    TQuery *load(const QString &rows);
    // As load(), with count generated rows (incode N000001..., every field filled).
    TQuery *loadGenerated(int count);
    TQuery *query() const { return m_query.get(); }

private:
    TQuery *makeQuery();
    QTemporaryDir m_dir;
    QString m_file;
    QString m_alias;
    std::unique_ptr<TDatabase> m_database;
    std::unique_ptr<TQuery> m_query;
};
