/*
 * Opens a window beside its origin: as a subwindow if the origin sits in an MDI area, otherwise as
 * a window of its own.
 */
#include "forms/CompanionWindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QWidget>

QMdiSubWindow *enclosingSubWindow(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *subWindow = qobject_cast<QMdiSubWindow *>(w))
            return subWindow;
    return nullptr;
}

void showCompanionWindow(QWidget *window, QWidget *origin, QWidget *closesWith)
{
    // The frame is looked up only when closesWith goes, because window gets its subwindow further
    // down. Deleting the frame deletes window with it. As context object, window also ends the
    // connection if it is destroyed first.
    if (closesWith)
        QObject::connect(closesWith, &QObject::destroyed, window, [window] {
            QWidget *frame = enclosingSubWindow(window);
            if (!frame)
                frame = window;
            frame->hide();
            frame->deleteLater();
        });

    QMdiSubWindow *originFrame = enclosingSubWindow(origin);
    QMdiArea *area = originFrame ? originFrame->mdiArea() : nullptr;
    if (!area) {
        window->setParent(origin ? origin->window() : nullptr, Qt::Window);
        window->resize(779, 476);
        window->show();
        return;
    }
    QMdiSubWindow *subWindow = area->addSubWindow(window);
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    if (originFrame->isMaximized()) {
        subWindow->showMaximized();
    } else {
        subWindow->resize(originFrame->size());
        subWindow->show();
    }
    area->setActiveSubWindow(subWindow);
}
