#pragma once
// The columns of the analysis result, once: the dataset's fields, the grid's columns and
// titles, which columns carry a footer sum, and which system precision formats each.
#include "platform/db/TField.h"

#include <QString>
#include <QStringList>

#include <vector>

class TQuery;

struct ResultColumn {
    enum class Precision { None, Money, Quantity };

    QString field;
    QString title;     // "lower" or "upper|lower"
    int width;         // -1: the grid's default width
    bool footerSum;    // the footer shows the column's sum
    TFieldType type;
    int size;          // characters of a text field; digits of a decimal
    Precision precision;
    bool calculated;   // worked out on the client from the fields before it
};

// incode, barcode, fname, specs, unit, the nine measures and the calculated margin cha.
const std::vector<ResultColumn> &analysisResultColumns();

// The nine measures: qty1 ... ramt3, in result order.
QStringList analysisMeasureFields();

// The fields whose sums the footer shows.
QStringList analysisFooterFields();

// Declares the result's persistent fields on a closed dataset, named objectPrefix + field,
// and the calculation of cha (retail less purchase value of the net).
void declareAnalysisFields(TQuery &result, const QString &objectPrefix);

// The margin of the current record: ramt3 - iamt3.
void calculateAnalysisMargin(TQuery &result);

// The display formats of the money and of the quantity columns.
void applyAnalysisDisplayFormats(TQuery &result, const QString &moneyFormat, const QString &quantityFormat);
