#pragma once
#include <QString>

class TreeCombo;

// Fills combo with the departments of table dept under a first node "全部", each under
// its parent by level; extraCondition stands between the table and the ordering.
void FillDeptTree(TreeCombo *combo, const QString &extraCondition);

// A department's node text: its code, "-", its description.
QString deptNodeText(const QString &code, const QString &description);
