#pragma once
// What one analysis asks for, taken from the window's filters (or a command line) and
// handed to the statement builder; no widget and no connection in sight.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The kinds of document the analysis counts, as the goods detail's column `doctype` holds them.
enum class DocumentKind { Receipt = 1, Return = 2 };

// An absent optional, or an empty list of departments or suppliers, means the filter does
// not apply.
struct AnalysisCriteria {
    bool purchases = false; // receipts (进货)
    bool returns = false;   // returns (退货)
    QDateTime firstDay;     // midnight of the first day
    QDateTime lastDay;      // midnight of the last day
    // Documents dated before lastDay only, not at it: a part of a range split in several,
    // which ends where the next part begins.
    bool lastDayExcluded = false;
    // Documents of any of these departments and those below them; of any of these suppliers.
    // One code gives the statements that one department or supplier always gave.
    QStringList departmentCodes;
    QStringList supplierCodes;
    std::optional<QStringList> goodsCodes; // an empty list still applies: only "aaa" matches
    std::optional<QString> category;       // prefix of goods.stype; LIKE wildcards keep their meaning
    std::optional<QString> nameFragment;   // contained in goods.fname; may be empty
    std::optional<QStringList> barcodes;   // main barcode or any of barincode
    // Lines of the goods whose code, compared by its bytes, is at or after goodsFrom and
    // before goodsBefore (an empty bound is open): a part of a report split by goods.
    QString goodsFrom;
    QString goodsBefore;
};

// The code of a list entry made by the code list dialog: the text between its first and
// last character (the entry is the code between double quotes).
QString codeOfListEntry(const QString &entry);
