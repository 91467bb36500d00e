#pragma once
// The subtotal rows of a grouped result, added by the client to the goods rows the engine
// summed: each group's subtotal after its goods and the grand total last, exactly as one
// statement with them would give (the same columns, values and order).
class TQuery;

// Opens result on the rows of goods (groupcode, groupname, incode, barcode, fname, specs,
// unit and the nine measures, ordered by group and goods), with the columns tail and rowkind
// and a subtotal row ("S", fname "小计") after each group's goods, a grand total ("T",
// groupname "合计", tail 1) last; no rows give no total. A sum is null where every value
// summed is null. Raises EDatabaseError.
void openWithSubtotals(const TQuery &goods, TQuery &result);

// Opens result as openWithSubtotals does, on the subtotal rows and the grand total alone:
// totals holds one row per group (groupcode, groupname and the nine measures, in the order of
// the groups), the sums of its goods. Raises EDatabaseError.
void openGroupTotals(const TQuery &totals, TQuery &result);
