#pragma once
// Windows that open beside another report window of the host's frame and go with one.
class QMdiSubWindow;
class QWidget;

// The frame's subwindow that holds the widget; null outside a frame.
QMdiSubWindow *enclosingSubWindow(const QWidget *widget);

// Shows window beside origin: in origin's frame, maximised when origin is, else at its size,
// and active; a window of its own where origin has no frame. The window goes when
// closesWith is destroyed: hidden at once and deleted later, since whoever destroys
// closesWith may hold a list of the frame's windows with this one in it.
void showCompanionWindow(QWidget *window, QWidget *origin, QWidget *closesWith);
