#pragma once
#include "report/ReportColumn.h"
#include "report/ReportRowLook.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DataSetSums;
class TField;
class TQuery;

// One column of a report table as every writer shows it.
struct ReportTableColumn {
    QString fieldName;
    QString upper; // empty for a single-level title
    QString lower;
    int width = ReportColumn::DefaultWidth; // screen pixels at 96 dpi
    Qt::Alignment alignment = Qt::AlignLeft; // horizontal only
    ReportColumn::Footer footer = ReportColumn::Footer::None;
    // Added up in the summary rows of an outline (a column with a footer sum always is).
    bool subtotalled = false;
    // The column among the report's declared ones (a grid's logical column); sum formulas
    // name their columns so.
    int declared = -1;
};

// Adjacent columns sharing one upper title: one title cell over all of them. A
// single-level column forms a group of its own with an empty upper text.
struct ReportTitleGroup {
    int first = 0;
    int count = 1;
    QString upper;
};

// A table with totals of its own (a cross table): the cells a row total adds up, by the
// report's declared columns, and the row that totals every row above it. A workbook writes
// those cells as SUM formulas, their exact values as the cached results.
struct GridSumFormulas {
    int firstColumn = -1;
    int lastColumn = -1;
    int totalColumn = -1; // each row's total of those cells
    int totalRow = -1;    // among the table's rows
};

// What every writer of a report needs of it, without a widget: the shown columns, the rows
// in their order with their looks, each cell's text as shown and its value, the footer,
// the report's title and title lines, a cross table's sum formulas.
//
// Nothing is copied: cells and sums are read from the dataset when asked for, so a table
// over a large result costs no memory per row. The table is valid while its dataset stays
// as it was; once the dataset is opened, closed, filtered anew or gone, it is stale and
// reads as empty.
class ReportTable {
public:
    ReportTable();
    ~ReportTable();
    ReportTable(ReportTable &&) noexcept;
    ReportTable &operator=(ReportTable &&) noexcept;

    // The dataset's visible rows are the table's rows, in the dataset's order; the columns
    // are bound to its fields by name.
    void setData(const TQuery *dataSet, const DataSetSums *sums, std::vector<ReportTableColumn> columns);
    // Row looks and rows out of sight (the members of a collapsed group); by default every
    // row is plain and shown.
    void setRowLook(std::function<ReportRowLook(int row)> look);
    void setRowShown(std::function<bool(int row)> shown);
    void setTitle(const QString &title) { m_title = title; }
    void setTitleLines(const QStringList &lines) { m_titleLines = lines; }
    void setSumFormulas(const std::optional<GridSumFormulas> &formulas) { m_sumFormulas = formulas; }

    const QString &title() const { return m_title; }
    const QStringList &titleLines() const { return m_titleLines; }
    const std::optional<GridSumFormulas> &sumFormulas() const { return m_sumFormulas; }

    int columnCount() const { return int(m_columns.size()); }
    const ReportTableColumn &column(int column) const { return m_columns[size_t(column)]; }
    const std::vector<ReportTableColumn> &columns() const { return m_columns; }
    std::vector<ReportTitleGroup> titleGroups() const;
    bool hasUpperTitles() const;
    // The column's field, or null (no such field, a stale table).
    const TField *field(int column) const;
    bool isNumeric(int column) const;
    // The table's column of a declared one; -1 when it is not shown.
    int columnOfDeclared(int declared) const;

    // Every row of the result, those out of sight included.
    int rowCount() const;
    bool isRowShown(int row) const;
    ReportRowLook rowLook(int row) const;
    QString text(int row, int column) const; // as shown, with the field's display format
    QVariant value(int row, int column) const;

    // A footer sum as shown, and its value; empty and invalid for a column without one.
    QString footerText(int column) const;
    QVariant footerValue(int column) const;

    // The dataset changed since the table was made.
    bool isStale() const;
    // Makes the table stale on signal of sender too, as on a change of its dataset (the
    // model of a grid the table was read from).
    template <typename Sender, typename Signal>
    void watch(const Sender *sender, Signal signal)
    {
        m_watches.push_back(QObject::connect(sender, signal, [stale = m_stale] { *stale = true; }));
    }

private:
    void bindFields();

    QPointer<const TQuery> m_dataSet;
    const DataSetSums *m_sums = nullptr;
    std::vector<ReportTableColumn> m_columns;
    std::vector<const TField *> m_fields;
    std::function<ReportRowLook(int)> m_rowLook;
    std::function<bool(int)> m_rowShown;
    QString m_title;
    QStringList m_titleLines;
    std::optional<GridSumFormulas> m_sumFormulas;
    int m_rows = 0;
    // Set when the dataset changes; shared with the connections that set it.
    std::shared_ptr<bool> m_stale;
    std::vector<QMetaObject::Connection> m_watches;
};

// "upper|lower" split at the first "|"; a title without one has no upper part.
void splitTitle(const QString &title, QString *upper, QString *lower);

// The table of a result as its report lays it out: the visible ones of columns (each
// declared column keeps its index as `declared`), numbers aligned right, the footer from
// sums (none: no footer sums), the row looks from look (none: every row plain).
ReportTable reportTableOf(const TQuery &dataSet, const DataSetSums *sums, const std::vector<ReportColumn> &columns,
                          std::function<ReportRowLook(int row)> look = {});
