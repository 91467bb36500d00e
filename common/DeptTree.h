#pragma once
// deptNodeText, a department's node text, is report/Lookups.h's.
#include "report/Lookups.h"

#include <QString>

class TreeCombo;

// Fills combo with the departments of table dept under a first node "全部", each under
// its parent by level; extraCondition stands between the table and the ordering.
void FillDeptTree(TreeCombo *combo, const QString &extraCondition);
