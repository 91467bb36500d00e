#pragma once
#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>

class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

// The rows of one table in a grid, narrowed by a search text; the user picks one.
class SelectGridDialog : public QDialog {
    Q_OBJECT
public:
    // fields and captions: "|"-separated, in the same order.
    SelectGridDialog(const QSqlDatabase &database, const QString &table, const QString &fields,
                     const QString &captions, QWidget *parent = nullptr);

    // Empty when the rows could be read; otherwise why not.
    const QString &errorText() const { return m_error; }
    // "S|" and the chosen row's first field; empty when no row is chosen.
    QString answer() const;

    // "select <fields> from <table>" from a table text "name [order by name [asc|desc], ...]"
    // and a field list of plain names; anything else is refused (error set, empty result),
    // so no text handed in can change what the statement does.
    static QString statement(const QString &table, const QStringList &fields, QString *error);
    // The open connection that has the table, or else the first open one.
    static QSqlDatabase connectionFor(const QString &table);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_error;
    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QTableView *m_view;
    QLineEdit *m_search;
};
