/*
 * Draws a horizontal header whose titles may have two levels, and turns presses on the lower
 * titles into click signals. Titles are read from the model each time they are needed; only the
 * row count is kept, in m_rows, and titlesChanged recomputes it whenever the model or its headers
 * change. That count drives the height hint, the hit test of a press and the way a section is
 * painted. Sort marks are handed in from outside and only drawn here: a click emits titleClicked
 * and changes no mark itself.
 */
#include "widgets/DBGridEhHeader.h"

#include "report/ReportTable.h"

#include <QApplication>
#include <QMouseEvent>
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
    // Also runs for a null model, which brings the header back to one title row.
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

// m_rows is 1 or 2: one column with an upper part is enough for 2. Hidden columns count too, so
// hiding a column does not by itself alter the height. Geometry is announced only when the count
// changes; other title changes just repaint.
void DBGridEhHeader::titlesChanged()
{
    int rows = 1;
    if (QAbstractItemModel *m = model()) {
        for (int section = 0; section < m->columnCount(); ++section) {
            if (!upperOf(section).isEmpty()) {
                rows = 2;
                break;
            }
        }
    }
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

// The base class supplies the width; the height is whole title rows, so with a font height of 16
// and a margin of 4 it is 24 for one row and 48 for two.
QSize DBGridEhHeader::sizeHint() const
{
    QSize hint = QHeaderView::sizeHint();
    hint.setHeight(titleRowHeight() * m_rows);
    return hint;
}

// Returns visual positions, not logical ones, both ends included. Hidden sections are stepped over
// without ending the group: with uppers A, A (hidden), A, B in visual order, the first column
// gives {0, 2}. A column without an upper part stands alone.
std::pair<int, int> DBGridEhHeader::groupOf(int logical) const
{
    const int visual = visualIndex(logical);
    const QString upper = upperOf(logical);
    int first = visual;
    int last = visual;
    if (upper.isEmpty() || visual < 0)
        return {first, last};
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

void DBGridEhHeader::setSortMarks(const QHash<int, SortMark> &marks)
{
    if (marks == m_marks)
        return;
    m_marks = marks;
    viewport()->update();
}

void DBGridEhHeader::mousePressEvent(QMouseEvent *event)
{
    // -1 means that no click is pending; the release handler emits only for a section recorded
    // here.
    m_pressedSection = -1;
    const QPoint at = event->position().toPoint();
    // Near a section's edge a press starts a resize; the cursor says so.
    const int logical = logicalIndexAt(at);
    // The halves must match the split in paintSection, or a press on a shared upper cell would
    // count as a click on one column.
    const bool onUpperCell = m_rows > 1 && !upperOf(logical).isEmpty() && at.y() < height() / 2;
    if (event->button() == Qt::LeftButton && logical >= 0 && !onUpperCell && cursor().shape() != Qt::SplitHCursor) {
        m_pressedSection = logical;
        m_pressedSize = sectionSize(logical);
        m_pressedAt = at;
        // The modifiers are those held at the press, so letting go of Shift before the button
        // still counts as a Shift+click.
        m_pressedModifiers = event->modifiers();
    }
    QHeaderView::mousePressEvent(event);
}

void DBGridEhHeader::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int pressed = m_pressedSection;
    m_pressedSection = -1;
    // The base class ends a resize or move first, so the checks below see the final section sizes
    // and positions.
    QHeaderView::mouseReleaseEvent(event);
    // A press that resized its section, or moved it, was no click.
    if (pressed >= 0 && event->button() == Qt::LeftButton && logicalIndexAt(at) == pressed
        && sectionSize(pressed) == m_pressedSize && (at - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        Q_EMIT titleClicked(pressed, m_pressedModifiers);
}

// The arrow and number come from the mark stored under sortedLogical; an index without a mark gets
// neither.
void DBGridEhHeader::paintCell(QPainter *painter, const QRect &rect, const QString &text, bool enabled,
                               int sortedLogical) const
{
    QStyleOptionHeader opt;
    opt.initFrom(this);
    opt.state = QStyle::State_Raised | QStyle::State_Horizontal;
    if (enabled)
        opt.state |= QStyle::State_Enabled;
    opt.rect = rect;
    opt.text = text;
    opt.textAlignment = Qt::AlignCenter;
    opt.orientation = Qt::Horizontal;
    opt.position = QStyleOptionHeader::Middle;
    const auto mark = m_marks.constFind(sortedLogical);
    const bool sorted = mark != m_marks.constEnd();
    // The arrow stands at the cell's right, where it covers no title.
    if (sorted)
        opt.sortIndicator = mark->descending ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    // With a single sort key its rank would say nothing, so numbers appear from two keys on. They
    // use three quarters of the font size but at least 5 points: 12 becomes 9, 6 becomes 5.
    if (sorted && m_marks.size() > 1) {
        QFont small = painter->font();
        small.setPointSizeF(std::max(5.0, small.pointSizeF() * 0.75));
        painter->setFont(small);
        painter->drawText(rect.adjusted(2, 1, -2, -1), int(Qt::AlignLeft | Qt::AlignTop), QString::number(mark->rank));
    }
    painter->restore();
}

void DBGridEhHeader::paintSection(QPainter *painter, const QRect &rect, int logical) const
{
    if (!rect.isValid())
        return;
    QString upper, lower;
    splitTitle(titleOf(logical), &upper, &lower);
    const bool enabled = isEnabled();
    // A column without an upper part fills the full height, even beside two-level columns.
    if (m_rows < 2 || upper.isEmpty()) {
        paintCell(painter, rect, lower, enabled, logical);
        return;
    }
    const int top = rect.height() / 2;
    // Every section of a group paints the whole shared top cell; the copies coincide, so
    // whichever sections a partial repaint reaches, the cell comes out whole.
    const auto [first, last] = groupOf(logical);
    // The shared cell usually reaches beyond rect: sections 60, 80 and 50 wide starting at x = 100
    // give a cell from 100 that is 190 wide, whichever of the three is being painted.
    const int left = sectionViewportPosition(logicalIndex(first));
    const int lastLogical = logicalIndex(last);
    const int right = sectionViewportPosition(lastLogical) + sectionSize(lastLogical);
    painter->save();
    paintCell(painter, QRect(left, rect.top(), right - left, top), upper, enabled);
    painter->restore();
    // The lower cell takes the rest of the height, so an odd height leaves no gap: 49 splits into
    // 24 and 25. Only this cell is given the column's index, which keeps sort marks off the shared
    // title.
    paintCell(painter, QRect(rect.left(), rect.top() + top, rect.width(), rect.height() - top), lower, enabled, logical);
}
