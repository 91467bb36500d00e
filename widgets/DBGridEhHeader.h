#pragma once
#include <QHash>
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

    // The sort marks of the lower titles: an arrow for the way each sorted column goes, and
    // the key's place among several (1 the first) beside it.
    struct SortMark {
        bool descending = false;
        int rank = 1;
        friend bool operator==(const SortMark &, const SortMark &) = default;
    };
    void setSortMarks(const QHash<int, SortMark> &marks);

Q_SIGNALS:
    // A click (press and release in place) on a column's lower title, or on a title without
    // an upper part; not on a shared upper cell, not the end of a resize or a move.
    void titleClicked(int logicalIndex, Qt::KeyboardModifiers modifiers);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString titleOf(int logicalIndex) const;
    QString upperOf(int logicalIndex) const;
    void paintCell(QPainter *painter, const QRect &rect, const QString &text, bool enabled, int sortedLogical = -1) const;
    void titlesChanged();

    int m_rows = 1;
    QHash<int, SortMark> m_marks;
    // Where the press that may become a click was.
    int m_pressedSection = -1;
    int m_pressedSize = 0;
    QPoint m_pressedAt;
    Qt::KeyboardModifiers m_pressedModifiers;
};
