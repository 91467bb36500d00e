#pragma once
// The statements of the goods receipt analysis, built from the window's criteria without
// touching a widget or a connection, so that every engine's text can be checked alone.
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <optional>

class SqlDialect;

// What the window asks for. An absent optional means the filter does not apply.
struct AnalysisCriteria {
    bool purchases = false; // receipts (进货)
    bool returns = false;   // returns (退货)
    QDateTime firstDay;     // midnight of the first day
    QDateTime lastDay;      // midnight of the last day
    std::optional<QString> departmentCode; // documents of this department and those below it
    std::optional<QString> supplierCode;
    std::optional<QStringList> goodsCodes; // an empty list still applies: only "aaa" matches
    std::optional<QString> category;       // prefix of goods.stype; LIKE wildcards keep their meaning
    std::optional<QString> nameFragment;   // contained in goods.fname; may be empty
    std::optional<QStringList> barcodes;   // main barcode or any of barincode
};

// The Part's own statement shape, or the one the engine runs best (same rows, values, order).
enum class AnalysisShape { EngineDefault, Reference };

struct AnalysisStatements {
    QString viewStatement;   // one line that creates the view; takes no parameters
    QStringList resultLines; // the result statement, one piece per line
    QList<QPair<QString, QVariant>> resultParams; // bound by name into the result statement
};

// Both statements for one query. At least one document kind must be asked for.
AnalysisStatements buildAnalysisStatements(const SqlDialect &dialect, const AnalysisCriteria &criteria,
                                           const QString &viewName,
                                           AnalysisShape shape = AnalysisShape::EngineDefault);

// Removes the view of that name when there is one; harmless otherwise.
QString dropViewStatement(const SqlDialect &dialect, const QString &viewName);

// "TempView" + hhnnss of the given time + digits that differ between processes and between
// the queries of one process, so that queries started in the same second never share a view:
// the process id in 10 digits, a token of the process in 6, then a counter of its queries.
QString newAnalysisViewName(const QTime &time = QTime::currentTime());

// The code of a list entry made by the code list dialog: the text between its first and
// last character (the entry is the code between double quotes).
QString codeOfListEntry(const QString &entry);

// Runs dropViewStatement on the plug-in database through a query object of its own.
// Errors are not caught here (EDatabaseError passes to the caller).
void DropViewIfExists(const QString &viewName);
