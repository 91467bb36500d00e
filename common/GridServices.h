#pragma once
#include <QString>

class DBGridEh;

// The dialogs of the grid library, loaded for each single use.
void LocateInGrid(DBGridEh *grid);
void FilterGrid(DBGridEh *grid);
void SetupGridColumns(DBGridEh *grid);
QString SelectFromGrid(const QString &table, const QString &fields, const QString &captions);
