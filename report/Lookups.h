#pragma once
// The names a report shows beside its filters, read on a connection named by the caller.
#include "report/DetailRun.h"

#include <QString>

#include <optional>

// The statement of the supplier look-up, which the analysis window and the command share:
// a supplier by its code (:custno), with its name.
QString supplierLookupStatement();

// A department's node text: its code, "-", its description.
QString deptNodeText(const QString &code, const QString &description);

// The names the window shows beside its filters, which its title line repeats: the
// department as its node text in the department selector, the supplier's name.
// Raise EDatabaseError.
std::optional<QString> lookUpDepartmentText(const QString &databaseName, const QString &code); // none: no such department
std::optional<QString> lookUpSupplierName(const QString &databaseName, const QString &code);   // none: no such supplier
// The goods as the result's row names it (code, barcode, name, specs, unit; no
// measures); none when no goods has the code.
std::optional<GoodsRow> lookUpGoods(const QString &databaseName, const QString &incode);
