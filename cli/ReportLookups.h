#pragma once
#include "report/DetailRun.h"

#include <QString>

#include <optional>

// The names the window shows beside its filters, which its title line repeats: the
// department as its node text in the department selector, the supplier's name.
// Raise EDatabaseError.
std::optional<QString> lookUpDepartmentText(const QString &databaseName, const QString &code); // none: no such department
std::optional<QString> lookUpSupplierName(const QString &databaseName, const QString &code);   // none: no such supplier
// The goods as the result's row names it (code, barcode, name, specs, unit; no
// measures); none when no goods has the code.
std::optional<GoodsRow> lookUpGoods(const QString &databaseName, const QString &incode);
