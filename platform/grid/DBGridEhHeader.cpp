/*
 * Lays out and paints column titles in one or two rows. titlesChanged reads the titles from the
 * model and keeps the row count in m_rows, which sizeHint turns into a height and paintSection
 * uses to choose between a full-height cell and a split one. For a split cell, groupOf finds the
 * neighbours that share the upper text, and paintCell draws each part through the widget style.
 * Groups are not stored but worked out at each paint, so moved or hidden sections need no
 * bookkeeping here.
 */
#include "platform/grid/DBGridEhHeader.h"

#include "platform/grid/GridAsShown.h"

#include <QPainter>
#include <QStyleOptionHeader>

DBGridEhHeader::DBGridEhHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setDefaultAlignment(Qt::AlignCenter);
}

void DBGridEhHeader::setModel(QAbstractItemModel *newModel)
{
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    QHeaderView::setModel(newModel);
    if (newModel) {
        connect(newModel, &QAbstractItemModel::headerDataChanged, this, &DBGridEhHeader::titlesChanged);
        connect(newModel, &QAbstractItemModel::modelReset, this, &DBGridEhHeader::titlesChanged);
        connect(newModel, &QAbstractItemModel::columnsInserted, this, &DBGridEhHeader::titlesChanged);
        connect(newModel, &QAbstractItemModel::columnsRemoved, this, &DBGridEhHeader::titlesChanged);
    }
    // This also runs for a null model, where no title is found and the header falls back to one
    // row.
    titlesChanged();
}

QString DBGridEhHeader::titleOf(int logicalIndex) const
{
    return model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
}

QString DBGridEhHeader::upperOf(int logicalIndex) const
{
    QString upper, lower;
    splitTitle(titleOf(logicalIndex), &upper, &lower);
    return upper;
}

void DBGridEhHeader::titlesChanged()
{
    int rows = 1;
    if (QAbstractItemModel *m = model()) {
        for (int section = 0; section < m->columnCount(); ++section) {
            // One upper part is enough for two rows. Hidden columns count too, so hiding a column
            // does not change the header's height.
            if (!upperOf(section).isEmpty()) {
                rows = 2;
                break;
            }
        }
    }
    // The layout is redone when the row count changes; a rename that keeps the count needs no more
    // than the repaint below, which may still join or split top cells.
    if (rows != m_rows) {
        m_rows = rows;
        updateGeometry();
        // The view lays its viewport out below the header again.
        Q_EMIT geometriesChanged();
    }
    viewport()->update();
}

int DBGridEhHeader::titleRowCount() const
{
    return m_rows;
}

int DBGridEhHeader::titleRowHeight() const
{
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    return fontMetrics().height() + 2 * margin;
}

QSize DBGridEhHeader::sizeHint() const
{
    QSize hint = QHeaderView::sizeHint();
    // With a font height of 16 and a margin of 4, one row takes 16 + 2 * 4 = 24 pixels and two
    // rows take 48.
    hint.setHeight(titleRowHeight() * m_rows);
    return hint;
}

std::pair<int, int> DBGridEhHeader::groupOf(int logical) const
{
    const int visual = visualIndex(logical);
    const QString upper = upperOf(logical);
    int first = visual;
    int last = visual;
    // visualIndex gives -1 for a section the header does not know; returning here keeps the loops
    // below from starting at such a position.
    if (upper.isEmpty() || visual < 0)
        return {first, last};
    // The search runs over visual positions, since neighbours on screen need not be neighbours in
    // the model. Hidden sections neither end a group nor become its edge: for "A|x", a hidden
    // "B|y", "A|z" and "C", the first section gets {0, 2}.
    for (int v = visual - 1; v >= 0; --v) {
        const int l = logicalIndex(v);
        if (isSectionHidden(l))
            continue;
        if (upperOf(l) != upper)
            break;
        first = v;
    }
    for (int v = visual + 1; v < count(); ++v) {
        const int l = logicalIndex(v);
        if (isSectionHidden(l))
            continue;
        if (upperOf(l) != upper)
            break;
        last = v;
    }
    return {first, last};
}

void DBGridEhHeader::paintCell(QPainter *painter, const QRect &rect, const QString &text, bool enabled) const
{
    QStyleOptionHeader opt;
    opt.initFrom(this);
    // This replaces the state taken over by initFrom, so that of the widget's own state flags only
    // the enabled one reaches the style.
    opt.state = QStyle::State_Raised | QStyle::State_Horizontal;
    if (enabled)
        opt.state |= QStyle::State_Enabled;
    opt.rect = rect;
    opt.text = text;
    opt.textAlignment = Qt::AlignCenter;
    opt.orientation = Qt::Horizontal;
    opt.position = QStyleOptionHeader::Middle;
    painter->save();
    // The clip keeps a long title from running into the next cell; IntersectClip also respects a
    // clip the painter already carries.
    painter->setClipRect(rect, Qt::IntersectClip);
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}

void DBGridEhHeader::paintSection(QPainter *painter, const QRect &rect, int logical) const
{
    if (!rect.isValid())
        return;
    QString upper, lower;
    splitTitle(titleOf(logical), &upper, &lower);
    const bool enabled = isEnabled();
    if (m_rows < 2 || upper.isEmpty()) {
        paintCell(painter, rect, lower, enabled);
        return;
    }
    // The halving rounds down and the lower cell takes the rest, so an odd height leaves no gap:
    // 49 pixels give 24 above and 25 below.
    const int top = rect.height() / 2;
    // Every section of a group paints the whole shared top cell; the copies coincide, so
    // whichever sections a partial repaint reaches, the cell comes out whole.
    const auto [first, last] = groupOf(logical);
    // The top cell may reach beyond rect on both sides. Two grouped sections at 100 and 180, each
    // 80 wide, give left 100 and right 260, whichever of the two is being painted.
    const int left = sectionViewportPosition(logicalIndex(first));
    const int lastLogical = logicalIndex(last);
    const int right = sectionViewportPosition(lastLogical) + sectionSize(lastLogical);
    painter->save();
    paintCell(painter, QRect(left, rect.top(), right - left, top), upper, enabled);
    painter->restore();
    paintCell(painter, QRect(rect.left(), rect.top() + top, rect.width(), rect.height() - top), lower, enabled);
}
