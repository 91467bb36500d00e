#pragma once
// Reads back what the report writers produced, through the outside tools a user's
// programs would use: pdftotext for a PDF, unzip for the parts of an .xlsx workbook.
#include <QMap>
#include <QString>
#include <QStringList>

// The text of a PDF, one entry per page, laid out as on the page (pdftotext -layout).
QStringList pdfPages(const QString &file);

// Each word of a PDF with the box its glyphs take, in points from the page's top left
// (pdftotext -bbox); a glyph cut off by a clip still counts with its whole box.
struct PdfWord {
    int page = 0; // 1-based
    QString text;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};
QList<PdfWord> pdfWords(const QString &file);

struct XlsxCell {
    bool isNumber = false;
    QString text;         // a string cell's text, or a number's value as written
    QString numberFormat; // "General", "0", "0.00", ...
    QString formula;      // without the leading "="
    bool bold = false;
};

// A row's outline in the sheet's row grouping.
struct XlsxRow {
    int outlineLevel = 0;
    bool hidden = false;
    bool collapsed = false;
};

struct XlsxSheet {
    QMap<QString, XlsxCell> cells; // by reference, "A1"
    QStringList merges;            // "A1:O1"
    QMap<int, XlsxRow> rows;       // by 1-based row, those with their own settings
    int lastRow = 0;               // 1-based
    bool valid = false;
};

// The first worksheet of a workbook, with shared strings and number formats resolved.
XlsxSheet readXlsxSheet(const QString &file);
QString cellRef(int column, int row); // 0-based column, 1-based row

// The records of a CSV written by the reports: UTF-8 after a byte-order mark, lines ended by
// CR LF, fields quoted only where they need it (a quote inside doubled).
QList<QStringList> csvRecords(const QByteArray &bytes);
