#pragma once
class DBGridEh;
class QAction;

// Offers an action on the rows of a grid: a double click on a row (in the frozen column
// too), Ctrl+Enter on the focused row, and the grid's context menu, each with that row made
// current first. The action runs only while it is enabled; its owner keeps that up to date.
// The context menu is a child of the grid named "pmnuGrid".
void offerRowAction(DBGridEh *grid, QAction *action);
