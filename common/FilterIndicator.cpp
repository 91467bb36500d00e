/*
 * Shows a grid's filter state and lets the user lift the filter. refresh reads everything anew
 * from the grid's current dataset, and runs at construction, on each rowsReloaded and after
 * clearFilter; no filter state is kept besides the label's.
 */
#include "common/FilterIndicator.h"

#include "db/TQuery.h"
#include "widgets/DBGridEh.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

// The filter's text is the user's own and may be long: the panel shows its start.
constexpr int FilterTextWidth = 260;

} // namespace

FilterIndicator::FilterIndicator(DBGridEh *grid, QWidget *parent)
    : QWidget(parent), m_grid(grid), m_state(new QLabel(this)), m_clear(new QToolButton(this))
{
    setObjectName(QStringLiteral("FilterIndicator"));
    m_state->setObjectName(QStringLiteral("lblFilterState"));
    // Plain text, since a filter may hold "<" or ">", which the label could otherwise take for
    // markup.
    m_state->setTextFormat(Qt::PlainText);
    m_state->setStyleSheet(QStringLiteral("QLabel { color: #800000; }"));
    m_clear->setObjectName(QStringLiteral("tbtnClearFilter"));
    m_clear->setText(QStringLiteral("取消过滤"));
    m_clear->setAutoRaise(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_state);
    layout->addWidget(m_clear);
    connect(m_clear, &QToolButton::clicked, this, &FilterIndicator::clearFilter);
    connect(grid, &DBGridEh::rowsReloaded, this, &FilterIndicator::refresh);
    refresh();
}

// Hiding leaves the last text in the label, so visibility decides. isVisibleTo also answers while
// the parent window itself is not yet shown.
QString FilterIndicator::text() const { return isVisibleTo(parentWidget()) ? m_state->text() : QString(); }

void FilterIndicator::refresh()
{
    const TQuery *data = m_grid->DataSet();
    // A switched-on filter of blanks only counts as none.
    const bool filtered = data && data->Active() && data->Filtered() && !data->Filter().trimmed().isEmpty();
    if (filtered) {
        const QString filter = data->Filter().simplified();
        const QString shown = m_state->fontMetrics().elidedText(filter, Qt::ElideRight, FilterTextWidth);
        // The filter goes in last, so a "%1" within it, as in a like '%1%', is not taken for a
        // placeholder.
        m_state->setText(QStringLiteral("已过滤: %1/%2记录  %3").arg(data->RecordCount()).arg(data->AllRecordCount()).arg(shown));
        m_state->setToolTip(filter);
    }
    setVisible(filtered);
}

void FilterIndicator::clearFilter()
{
    TQuery *data = m_grid->DataSet();
    // Only switches filtering off; the filter's text is not cleared here.
    if (data && data->Active())
        data->setFiltered(false);
    refresh();
}
