#pragma once
#include <QHeaderView>

// A horizontal header of one or two title rows. A column titled "upper|lower" shows lower in
// the bottom row under a top cell of upper, one cell shared by the adjacent shown columns
// with the same upper part; a title without "|" fills both rows. The titles come from the
// model's display role, so renaming, moving, hiding or resizing a section regroups at once.
class DBGridEhHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit DBGridEhHeader(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // 2 when any column title has an upper part, else 1.
    int titleRowCount() const;
    int titleRowHeight() const;
    // The range of visual indices whose top cell the section shares (hidden sections skipped);
    // a section without an upper part forms a group of its own.
    std::pair<int, int> groupOf(int logicalIndex) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QString titleOf(int logicalIndex) const;
    QString upperOf(int logicalIndex) const;
    void paintCell(QPainter *painter, const QRect &rect, const QString &text, bool enabled) const;
    void titlesChanged();

    int m_rows = 1;
};
