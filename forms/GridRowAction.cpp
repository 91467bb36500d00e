#include "forms/GridRowAction.h"

#include "widgets/DBGridEh.h"

#include <QAction>
#include <QMenu>

namespace {

// Moves the grid to the row of index, keeping the column the focus is in.
void makeCurrent(DBGridEh *grid, const QModelIndex &index)
{
    const int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : index.column();
    grid->setCurrentIndex(grid->model()->index(index.row(), column));
}

void offerOn(DBGridEh *grid, QAbstractItemView *view, QAction *action, QMenu *menu)
{
    QObject::connect(view, &QAbstractItemView::doubleClicked, action, [grid, action](const QModelIndex &index) {
        if (!index.isValid())
            return;
        makeCurrent(grid, index);
        if (action->isEnabled())
            action->trigger();
    });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, menu, [grid, view, menu](const QPoint &at) {
        const QModelIndex index = view->indexAt(at);
        if (index.isValid())
            makeCurrent(grid, index);
        menu->popup(view->viewport()->mapToGlobal(at));
    });
}

} // namespace

void offerRowAction(DBGridEh *grid, QAction *action)
{
    auto *menu = new QMenu(grid);
    menu->setObjectName(QStringLiteral("pmnuGrid"));
    menu->addAction(action);
    // On the grid alone, so that the Enter of the window's other controls keeps its meaning.
    action->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    action->setShortcutContext(Qt::WidgetShortcut);
    grid->addAction(action);
    offerOn(grid, grid, action, menu);
    if (QTableView *frozen = grid->frozenView())
        offerOn(grid, frozen, action, menu);
}
