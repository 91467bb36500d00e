#include "widgets/DBGridEhFooter.h"

#include "widgets/DBGridEh.h"
#include "widgets/DBGridEhModel.h"

#include <QHeaderView>
#include <QPainter>

namespace {
constexpr int CellMargin = 3;
}

DBGridEhFooter::DBGridEhFooter(DBGridEh *grid) : QWidget(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("footer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString DBGridEhFooter::shownText(int logical) const
{
    // A sum wider than its column is shortened visibly, as the cells above it are; clipping
    // it would drop leading digits and show a different amount.
    const int width = m_grid->horizontalHeader()->sectionSize(logical) - 2 * CellMargin;
    return fontMetrics().elidedText(m_grid->footerText(logical), m_grid->textElideMode(), width);
}

int DBGridEhFooter::neededWidth(int logical) const
{
    const QString text = m_grid->footerText(logical);
    // One pixel more for the rule at the cell's right edge.
    return text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(text) + 2 * CellMargin + 1;
}

void DBGridEhFooter::requestFit()
{
    if (m_fitRequested)
        return;
    m_fitRequested = true;
    // After the current change is through: the sums are worked out when first asked for.
    QMetaObject::invokeMethod(this, &DBGridEhFooter::fitColumns, Qt::QueuedConnection);
}

void DBGridEhFooter::fitColumns()
{
    m_fitRequested = false;
    QHeaderView *header = m_grid->horizontalHeader();
    for (int logical = 0; logical < header->count(); ++logical) {
        if (header->isSectionHidden(logical))
            continue;
        const int needed = neededWidth(logical);
        if (header->sectionSize(logical) < needed)
            header->resizeSection(logical, needed);
    }
}

void DBGridEhFooter::paintCell(QPainter &painter, const QRect &rect, int logical) const
{
    painter.fillRect(rect, m_grid->FooterColor());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect.topRight(), rect.bottomRight());
    const QString text = m_grid->footerText(logical);
    if (text.isEmpty())
        return;
    const auto *model = qobject_cast<const DBGridEhModel *>(m_grid->model());
    const Qt::Alignment alignment = model ? model->alignmentOf(logical) : Qt::AlignLeft | Qt::AlignVCenter;
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rect.adjusted(CellMargin, 0, -CellMargin, 0), int(alignment), shownText(logical));
}

void DBGridEhFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_grid->FooterColor());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().topLeft(), rect().topRight());
    const QHeaderView *header = m_grid->horizontalHeader();
    const int frozen = m_grid->frozenColumn();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || logical == frozen)
            continue;
        const int x = header->sectionViewportPosition(logical);
        const int w = header->sectionSize(logical);
        if (x + w < 0 || x > width())
            continue;
        paintCell(painter, QRect(x, 1, w, height() - 1), logical);
        // A display format or a font set since the sums came may ask for more room.
        if (w < neededWidth(logical))
            requestFit();
    }
    // The frozen column's cell does not scroll; the other cells pass under it.
    if (frozen >= 0)
        paintCell(painter, QRect(0, 1, header->sectionSize(frozen), height() - 1), frozen);
}
