#pragma once
// A report over the machine's cores: the range of days split into parts of about as many
// documents each, every part's statement run on a connection of its own in a thread of its
// own, and the parts' rows merged exactly into the one result a single statement gives.
#include "report/AnalysisCriteria.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SqlDialect;
class TQuery;

// Compares two texts as the engine orders them in ORDER BY: true when a comes first. In
// codePoints, whether that is the order of the characters' code points (SQLite's binary
// order, PostgreSQL's "C"), in which texts of Latin-1 characters compare as their bytes.
struct TextOrder {
    std::function<bool(const QString &a, const QString &b)> less;
    bool codePoints = false;
    bool operator()(const QString &a, const QString &b) const { return less(a, b); }
};

// The order the engine of the database registered under databaseName gives texts, when the
// client can reproduce it exactly: SQLite's binary order, and PostgreSQL's for a database in
// the C locale or in a locale this machine has too. None otherwise.
std::optional<TextOrder> engineTextOrder(const QString &databaseName);

// Whether at least least documents count under criteria, of both kinds asked for: the count
// of each kind stops there, so that it costs no more than reading so many documents by the
// date index. True for least 0. Raises EDatabaseError.
bool documentsAtLeast(const QString &databaseName, const SqlDialect &dialect, const AnalysisCriteria &criteria,
                      qint64 least);

// The parts of criteria's range, which together cover it exactly once: the first begins at
// its first day, the last ends with its last day's midnight included, and each one ends where
// the next begins (lastDayExcluded). One part, criteria itself, where splitting does not pay
// or is not done: on Transact-SQL, with Parallel=1, with fewer documents than the data
// source's ParallelMinDocuments, with documents on one day only. maxParts 0: the data
// source's Parallel; for 0, and on SQLite without the entry, as many parts as the machine has
// cores, and no more than eight for each document of the range per goods of the database
// (every part returns its goods rows); one part elsewhere without the entry.
QList<AnalysisCriteria> analysisRangeParts(const QString &databaseName, const AnalysisCriteria &criteria,
                                           int maxParts = 0);

// The parts of criteria by goods: each part has every day of the range and the lines of the
// goods whose codes, compared by their bytes, lie between two cuts through the lines of the
// kinds that count (or a sample of them), about as many lines each; the first part has no
// lower bound and the last none above, so together
// they hold every code once, and their rows are disjoint. One part, criteria itself, under
// the rules of analysisRangeParts; without a Parallel entry PostgreSQL splits so into as many
// parts as the machine has cores, at most DefaultGoodsParts, and SQLite not at all.
inline constexpr int DefaultGoodsParts = 16;
QList<AnalysisCriteria> analysisGoodsParts(const QString &databaseName, const AnalysisCriteria &criteria,
                                           int maxParts = 0);

// The split runAnalysisInParts makes: by goods on PostgreSQL, where every part would read all
// lines of the range's documents anyway (the lines carry no day of their own) and parts by
// goods return disjoint rows; by days elsewhere.
QList<AnalysisCriteria> analysisParts(const QString &databaseName, const AnalysisCriteria &criteria, int maxParts = 0);

// Runs work for every part at once, each in a thread of its own on a database made with the
// settings of the one registered under databaseName (with Spread=Yes, part i tries server i
// of several first), and returns the rows each part opened, in part order; model's fields
// are declared on each, without its calculation. A cancel of databaseName's work reaches
// every part; the first part that fails cancels the others, and its error is raised once all
// have ended. Raises EDatabaseError (EQueryCancelled for a cancel).
using PartWork = std::function<void(const QString &partDatabase, const AnalysisCriteria &part, TQuery &rows)>;
std::vector<std::unique_ptr<TQuery>> runRangeParts(const QString &databaseName, const QList<AnalysisCriteria> &parts,
                                                   const TQuery &model, const PartWork &work);

// Opens result on the rows of the parts, one row per distinct value of keyFields: the
// sumFields summed exactly, the other fields from the first part that has the key; ordered by
// the key fields in order. Every part has the same columns.
void mergeRangeParts(const std::vector<std::unique_ptr<TQuery>> &parts, const QStringList &keyFields,
                     const QStringList &sumFields, const TextOrder &order, TQuery &result);

// One part's statement: its lines and the values bound into them by name.
struct PartStatement {
    QStringList lines;
    QList<QPair<QString, QVariant>> params;
};
using PartStatementOf = std::function<PartStatement(const SqlDialect &dialect, const AnalysisCriteria &part)>;

// Runs statementOf's statement of each part on the part's connection (runRangeParts, result
// the model) and opens result on their rows merged per keyFields, the analysis measures
// summed (mergeRangeParts). Raises as runRangeParts does.
void openMergedParts(const QString &databaseName, const QList<AnalysisCriteria> &parts, const TextOrder &order,
                     const QStringList &keyFields, const PartStatementOf &statementOf, TQuery &result);

// The analysis in parts, when its range splits (see analysisRangeParts): result opened as
// runAnalysisQuery opens it, with the same rows, and true. False, with nothing done, when the
// range stays whole.
bool runAnalysisInParts(const QString &databaseName, const AnalysisCriteria &criteria, TQuery &result);
