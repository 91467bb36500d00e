#pragma once
#include "widgets/DBGridEh.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <vector>

class TField;
class TQuery;

// The grid's view of a dataset: one model row per visible dataset row, one model column per
// grid column. Nothing is copied; every cell is read from the dataset when it is asked for,
// so opening a large result costs no per-row work here.
class DBGridEhModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DBGridEhModel(QObject *parent = nullptr);

    void setDataSet(TQuery *dataSet);
    TQuery *dataSet() const;
    bool isOpen() const;

    void setColumns(const std::vector<DBGridEh::Column> &columns);
    const std::vector<DBGridEh::Column> &columns() const { return m_columns; }
    // Keeps a column's declared width and visibility in step with what the header shows.
    void noteSectionState(int column, int width, bool visible);
    // The dataset field behind a column, or null (closed dataset, unknown field name).
    TField *fieldOf(int column) const;
    Qt::Alignment alignmentOf(int column) const;
    void setRowLook(std::function<DBGridEh::RowLook(int row)> look) { m_rowLook = std::move(look); }
    DBGridEh::RowLook rowLook(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A column setup tool renames a column through the display role; the title may carry
    // "upper|lower" and so change the grouping of the header's top row.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // The rows were read anew from the dataset (opened, closed, filtered, columns changed).
    void reloaded();

private:
    void reload();
    void bindFields();

    QPointer<TQuery> m_dataSet;
    std::vector<DBGridEh::Column> m_columns;
    bool m_autoColumns = true; // no columns declared: one per dataset field
    std::vector<TField *> m_fields;
    std::vector<Qt::Alignment> m_alignments;
    int m_rowCount = 0;
    std::function<DBGridEh::RowLook(int row)> m_rowLook;
};
