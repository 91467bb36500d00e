#pragma once
#include "db/DataSetOrder.h"
#include "report/ReportColumn.h"

#include <QColor>
#include <QString>
#include <QTableView>

#include <functional>
#include <vector>

class DataSetSums;
class TQuery;
class TField;
class DBGridEhModel;
class DBGridEhHeader;

// A read-only grid over a dataset: two-level titles ("upper|lower"; adjacent columns with
// the same upper part share one header cell), one footer row of sums, the first column (or
// the first few) frozen while the grid scrolls sideways. The header's Qt::UserRole gives a column's field.
class DBGridEh : public QTableView {
    Q_OBJECT
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor FooterColor READ FooterColor WRITE setFooterColor)
public:
    // The grid lays its columns out from the report's columns.
    using FooterValueType = ReportColumn::Footer;
    using Column = ReportColumn;

    // How a row looks beyond its texts, and where it stands in an outline of groups: level 0
    // the top; a summary row closes the rows of deeper level just above it, the way
    // spreadsheet subtotals stand below their rows. Printing and export follow it.
    struct RowLook {
        bool bold = false;
        QColor background; // invalid: the grid's colour
        int outlineLevel = 0;
        bool summary = false;
    };

    explicit DBGridEh(QWidget *parent = nullptr);
    ~DBGridEh() override;

    // The dataset whose visible rows the grid shows; it follows the dataset's opening,
    // closing, filtering and current record.
    void setDataSet(TQuery *dataSet);
    TQuery *DataSet() const;

    void setColumns(const std::vector<Column> &columns);
    const std::vector<Column> &Columns() const;
    int columnOfField(const QString &fieldName) const; // -1 when absent

    // The footer text of a column as shown (formatted with the field's display format);
    // empty for a column without a footer or while the dataset is closed.
    QString footerText(int column) const;
    // The sum under a column (see DataSetSums::sum); invalid for a column without a footer.
    QVariant footerValue(int column) const;
    int footerHeight() const;
    // Where the footer's sums come from: by default the grid sums its own footer columns
    // over its dataset; an owner that keeps the sums of its result hands them over, so the
    // footer shows exactly what the owner's other readers see. Null goes back to the default.
    void setSums(DataSetSums *sums);
    DataSetSums *sums() const;

    // The look of each row (by the dataset's visible row), asked for as rows are painted;
    // none: every row plain.
    void setRowLook(std::function<RowLook(int row)> look);
    RowLook rowLook(int row) const;
    // Keeps a row out of sight, in the grid and its frozen column alike (the members of a
    // collapsed group); each reload of the rows shows every row again.
    void setRowShown(int row, bool shown);
    bool isRowShown(int row) const;

    QColor Color() const;
    void setColor(const QColor &color);
    QColor FooterColor() const;
    void setFooterColor(const QColor &color);

    // The order the user chose with clicks on the lower titles: a click sorts by the column
    // (numbers largest first, texts from A), a second click the other way, a third goes back
    // to the result's order; Shift+click adds the column as a further key, or turns or drops
    // it. The dataset shows its rows in that order, which printing and export follow; the
    // order holds when the grid shows another dataset or the same one opened anew.
    void setSortKeys(const std::vector<DataSetOrder::Key> &keys);
    const std::vector<DataSetOrder::Key> &sortKeys() const;
    // A result with its own subtotal rows keeps its groups when it is sorted (DataSetOrder).
    void setSortGroups(const DataSetOrder::Groups &groups);
    // What a click on the lower title of a column does (see setSortKeys).
    void sortByTitle(int column, Qt::KeyboardModifiers modifiers);

    // Number of fixed header rows (2 when any column title has an upper part).
    int titleRowCount() const;

    // The logical column held in view while the grid scrolls sideways: the first shown
    // column in the header's order; -1 when no column is shown.
    int frozenColumn() const;
    // How many of the first shown columns stay in view together (the code and the name of
    // a row's key); 1 unless set.
    void setFrozenColumnCount(int count);
    int frozenColumnCount() const;
    // The view overlaid on the frozen column; it shares the grid's model and selection.
    QTableView *frozenView() const;
    QWidget *footer() const;

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    // The rows were read anew from the dataset (opened, closed, filtered, sorted).
    void rowsReloaded();
    void sortKeysChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void changeEvent(QEvent *event) override;

private:
    int rowHeight() const;
    // The frozen column's vertical range and position are the grid's.
    void followVerticalRange();
    void applyRowHeight();
    void syncFrozenColumn();
    void layoutOverlays();
    void applySortOrder();
    void dataReloaded();
    void showDataSetRow(int row);
    void dataSetRowChanged(int row);
    void gridRowChanged(const QModelIndex &current);

    class Private;
    Private *d;
};
