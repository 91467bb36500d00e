#pragma once
// The columns of the analysis result, once: the dataset's fields, the grid's columns and
// titles, which columns carry a footer sum, and which system precision formats each.
#include "db/Decimal.h"
#include "db/TField.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class TQuery;

// Every money and quantity figure (measures, margin, sums) is kept and written with the four
// decimals of the host's numeric(19,4) columns, whatever scale an engine delivers; a change
// in percent with two, rounded half away from zero.
inline constexpr int MeasureScale = 4;
inline constexpr int PercentScale = 2;

struct ResultColumn {
    enum class Precision { None, Money, Quantity, Percent };

    QString field;
    QString title;     // "lower" or "upper|lower"
    int width;         // -1: the grid's default width
    bool footerSum;    // the footer shows the column's sum
    TFieldType type;
    int size;          // characters of a text field; digits of a decimal
    Precision precision;
    bool calculated;   // worked out on the client from the fields before it
};

// Which documents a measure column sums: what the receipts brought in, what the returns took
// back, or the net, the first less the second.
enum class MeasureSide { Received, Returned, Net };
inline constexpr MeasureSide MeasureSides[] = {MeasureSide::Received, MeasureSide::Returned, MeasureSide::Net};

// One measure of the document lines, in a column of each side: <stem>1, <stem>2, <stem>3. A
// line of a receipt or of a return counts into it its own columns named here, added. The
// statements of every view and the result's columns are made from these entries (the
// reference server's verbatim texts aside), so a new measure is a new entry.
struct DocumentMeasure {
    QString stem;
    QStringList receiptColumns;
    QStringList returnColumns;
    // The lower titles under 进货, 退货 and 合计.
    QString receivedTitle;
    QString returnedTitle;
    QString netTitle;
    int width;
    bool footerSum;
    ResultColumn::Precision precision;

    QString field(MeasureSide side) const;
    QString title(MeasureSide side) const;
    // The columns of a line of a receipt (Received) or of a return (Returned); none for the net.
    const QStringList &lineColumns(MeasureSide side) const;
};

// qty (quantity), iamt (purchase value), ramt (retail value): the order of the columns of each side.
const std::vector<DocumentMeasure> &documentMeasures();

// incode, barcode, fname, specs, unit, the measures of each side in turn and the calculated
// margin cha.
const std::vector<ResultColumn> &analysisResultColumns();
// groupcode and groupname ahead of the analysis columns.
const std::vector<ResultColumn> &groupedResultColumns();
// The key (incode and the goods texts, or groupcode and groupname), the net of the later
// period (本期), of the earlier (上期), the change (增减) and the change in percent (增减%),
// the last calculated: empty where the earlier value is zero.
const std::vector<ResultColumn> &comparisonResultColumns(bool grouped);

// The measures of every side: qty1 ... ramt3, in result order.
QStringList analysisMeasureFields();
// The measures of one side: qty1, iamt1, ramt1 for the received.
QStringList analysisMeasureFields(MeasureSide side);

// The fields whose sums the footer shows.
QStringList analysisFooterFields();

// Declares the result's persistent fields on a closed dataset, named objectPrefix + field,
// and the calculation of cha (retail less purchase value of the net).
void declareAnalysisFields(TQuery &result, const QString &objectPrefix);
// The same for the grouped result and for the comparison of periods (whose calculation is
// the change in percent).
void declareGroupedFields(TQuery &result, const QString &objectPrefix);
// The fields of a grouping's goods rows as its statements give them, without the calculated
// ones: typed columns for the rows the client sums and merges.
void declareGroupedGoodsFields(TQuery &goods);
void declareComparisonFields(TQuery &result, const QString &objectPrefix, bool grouped);

// The decimals a column's values are kept at: MeasureScale, PercentScale, or -1 for a text.
int scaleOf(const ResultColumn &column);

// (later - earlier) / |earlier| * 100 as a Decimal of PercentScale decimals, rounded half
// away from zero; null when earlier is zero.
QVariant changePercent(const Decimal &later, const Decimal &earlier);

// The margin of the current record: ramt3 - iamt3, exactly.
void calculateAnalysisMargin(TQuery &result);

// The display formats of the money and of the quantity columns, for a dataset declared with
// the given columns.
void applyAnalysisDisplayFormats(TQuery &result, const QString &moneyFormat, const QString &quantityFormat);
void applyDisplayFormats(TQuery &result, const std::vector<ResultColumn> &columns, const QString &moneyFormat,
                         const QString &quantityFormat);
