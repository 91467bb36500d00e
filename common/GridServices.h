#pragma once
#include <QString>

class DBGridEh;

// The dialogs of the grid library, loaded for each single use: loaded, the export looked
// up by name, called with the current application object, its answer copied, the
// library's SetOldApplication called, unloaded, and only then the answer acted on.
//
// Texts cross to the library as counted texts in UTF-8. Before the filter dialog opens,
// the grid's dynamic property GridFilterProperty (contracts/Tervalo.h) is set to the filter
// in force on its dataset (empty when it is not filtered): the library sees only the view.
void LocateInGrid(DBGridEh *grid);
void FilterGrid(DBGridEh *grid);
void SetupGridColumns(DBGridEh *grid);
QString SelectFromGrid(const QString &table, const QString &fields, const QString &captions);

// The library file the wrappers load; "Pelmora.dll" (found by the usual search) unless a
// test points it at another file. An empty name restores the default.
void setGridLibraryForTests(const QString &fileName);
QString gridLibraryName();
