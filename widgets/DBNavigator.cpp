/*
 * Builds four buttons in the fixed order first, prior, next, last and ties them to one dataset at
 * a time. A click only moves the dataset; the enabled state follows from the dataset's own
 * signals, which all lead to updateButtons(). The index 0 to 3 is shared by the Buttons table,
 * m_buttons, the click handlers and button(), so a change of order has to be made in all of them.
 */
#include "widgets/DBNavigator.h"

#include "db/TQuery.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace {

struct ButtonSpec {
    const char *name;
    const char *hint;
    QStyle::StandardPixmap icon;
};

constexpr ButtonSpec Buttons[4] = {
    {"nbFirst", "第一条记录", QStyle::SP_MediaSkipBackward},
    {"nbPrior", "上一条记录", QStyle::SP_MediaSeekBackward},
    {"nbNext", "下一条记录", QStyle::SP_MediaSeekForward},
    {"nbLast", "最后一条记录", QStyle::SP_MediaSkipForward},
};

} // namespace

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(Buttons[i].name));
        button->setToolTip(QString::fromUtf8(Buttons[i].hint));
        button->setIcon(style()->standardIcon(Buttons[i].icon));
        button->setAutoRaise(false);
        // Keeps the keyboard focus where it is, so stepping through records does not take it from
        // the widget in use.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    connect(m_buttons[0], &QToolButton::clicked, this, [this] { if (m_dataSet) m_dataSet->First(); });
    connect(m_buttons[1], &QToolButton::clicked, this, [this] { if (m_dataSet) m_dataSet->Prior(); });
    connect(m_buttons[2], &QToolButton::clicked, this, [this] { if (m_dataSet) m_dataSet->Next(); });
    connect(m_buttons[3], &QToolButton::clicked, this, [this] { if (m_dataSet) m_dataSet->Last(); });
    resize(200, 24);
    updateButtons();
}

void DBNavigator::setDataSet(TQuery *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &TQuery::opened, this, &DBNavigator::updateButtons);
        connect(dataSet, &TQuery::closed, this, &DBNavigator::updateButtons);
        connect(dataSet, &TQuery::rowsChanged, this, &DBNavigator::updateButtons);
        connect(dataSet, &TQuery::currentChanged, this, &DBNavigator::updateButtons);
        // m_dataSet is a plain pointer, so it has to be nulled before updateButtons(), which would
        // otherwise call into the destroyed dataset.
        connect(dataSet, &QObject::destroyed, this, [this] {
            m_dataSet = nullptr;
            updateButtons();
        });
    }
    updateButtons();
}

QToolButton *DBNavigator::button(int index) const
{
    return index >= 0 && index < 4 ? m_buttons[index] : nullptr;
}

void DBNavigator::updateButtons()
{
    const bool open = m_dataSet && m_dataSet->Active() && m_dataSet->RecordCount() > 0;
    const int row = open ? m_dataSet->RecNo() : -1;
    // Rows count from 0: with 5 rows last is 4, so at row 4 the next and last buttons are
    // disabled; with a single row all four are.
    const int last = open ? m_dataSet->RecordCount() - 1 : -1;
    const bool atFirst = !open || row <= 0;
    const bool atLast = !open || row >= last;
    m_buttons[0]->setEnabled(!atFirst);
    m_buttons[1]->setEnabled(!atFirst);
    m_buttons[2]->setEnabled(!atLast);
    m_buttons[3]->setEnabled(!atLast);
}
