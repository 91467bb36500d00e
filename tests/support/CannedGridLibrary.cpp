// A stand-in for the grid library that answers what the test puts into the environment
// (CANNED_ANSWER; CANNED_THROW=1 raises instead) and records how it was called. Built
// once with every export and once (CANNED_WITHOUT_GRID_EXPORTS) with SetOldApplication only.
#include "support/CannedGridLibrary.h"

#include <QTableView>
#include <QVariant>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern "C" {
TERVALO_EXPORT CannedRecord cannedRecord;
}

namespace {

RcText g_cell;

#if !defined(CANNED_WITHOUT_GRID_EXPORTS)
void keep(char *target, const char *text)
{
    std::strncpy(target, text ? text : "", CannedRecord::TextSize - 1);
    target[CannedRecord::TextSize - 1] = '\0';
}

char **answer()
{
    if (std::getenv("CANNED_THROW"))
        throw std::runtime_error("canned failure");
    const char *text = std::getenv("CANNED_ANSWER");
    g_cell = text ? RcText::fromBytes(text, int32_t(std::strlen(text))) : RcText();
    return g_cell.cell();
}

char **gridCall(int which, TApplication *application, QTableView *grid)
{
    ++cannedRecord.calls;
    cannedRecord.lastExport = which;
    cannedRecord.application = application;
    cannedRecord.grid = grid;
    keep(cannedRecord.filterProperty, grid ? grid->property(GridFilterProperty).toString().toUtf8().constData() : "");
    return answer();
}
#endif

} // namespace

extern "C" {

#if !defined(CANNED_WITHOUT_GRID_EXPORTS)
TERVALO_EXPORT char **xtShowGridEhLocate(TApplication *application, QTableView *grid)
{
    return gridCall(CannedRecord::Locate, application, grid);
}

TERVALO_EXPORT char **xtShowGridEhFilter(TApplication *application, QTableView *grid)
{
    return gridCall(CannedRecord::Filter, application, grid);
}

TERVALO_EXPORT char **xtSelGridEhColumn(TApplication *application, QTableView *grid)
{
    return gridCall(CannedRecord::Columns, application, grid);
}

TERVALO_EXPORT char **xtShowSelectGrid(TApplication *application, const char *table, const char *fields,
                                       const char *captions, int32_t zero)
{
    ++cannedRecord.calls;
    cannedRecord.lastExport = CannedRecord::Select;
    cannedRecord.application = application;
    keep(cannedRecord.table, table);
    keep(cannedRecord.fields, fields);
    keep(cannedRecord.captions, captions);
    cannedRecord.lengths[0] = RcTextLength(table);
    cannedRecord.lengths[1] = RcTextLength(fields);
    cannedRecord.lengths[2] = RcTextLength(captions);
    cannedRecord.zero = zero;
    return answer();
}
#endif

// Spoils the answer cell: a caller that reads it after this point gets the wrong text.
TERVALO_EXPORT void SetOldApplication()
{
    ++cannedRecord.restores;
    cannedRecord.callsAtRestore = cannedRecord.calls;
    g_cell = RcText::fromBytes("x|spoiled by SetOldApplication", 30);
}

} // extern "C"
