/*
 * Turns finished report files back into plain values that tests can compare. PDFs and workbooks go
 * through one helper that runs an outside program and returns its standard output, or nothing when
 * the program fails; the callers then split that text into pages, match words in it or parse it as
 * XML. For a workbook, shared strings and styles are read into tables first, because cells refer
 * to both by index. CSV bytes are parsed directly, with no program involved.
 */
#include "ReportReaders.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// A program that cannot start, runs past 120000 ms (two minutes), crashes or exits with a non-zero
// code gives an empty array, so callers cannot tell a failure from empty output.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// With -p the member's bytes go to standard output and nothing is unpacked to disk. A member the
// archive lacks makes unzip exit with an error, so the result is empty.
QByteArray zipMember(const QString &file, const QString &member)
{
    return run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
}

QString builtinFormat(int id)
{
    switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    default: return QStringLiteral("builtin %1").arg(id);
    }
}

} // namespace

QStringList pdfPages(const QString &file)
{
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")}));
    // pdftotext ends every page with a form feed, so two pages split into three parts, the last
    // one empty and dropped below. Empty output splits into one empty string and so ends as an
    // empty list.
    QStringList pages = text.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QList<PdfWord> pdfWords(const QString &file)
{
    const QString text =
        QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")}));
    // One pattern matches both page starts and words, so matches come in document order and a word
    // belongs to the last page start before it.
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        PdfWord word;
        word.page = page;
        word.xMin = m.captured(1).toDouble();
        word.yMin = m.captured(2).toDouble();
        word.xMax = m.captured(3).toDouble();
        word.yMax = m.captured(4).toDouble();
        word.text = m.captured(5);
        words << word;
    }
    return words;
}

QString cellRef(int column, int row)
{
    QString letters;
    // Letters are base 26 without a zero, hence c - 1 in both steps. Column 26 starts at c = 27:
    // 26 % 26 gives A, then c = 26 / 26 = 1 gives another A, so AA.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

XlsxSheet readXlsxSheet(const QString &file)
{
    XlsxSheet sheet;
    const QByteArray sheetXml = zipMember(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QByteArray stylesXml = zipMember(file, QStringLiteral("xl/styles.xml"));
    // Returns with valid still false. The shared strings get no such check, since a workbook may
    // do without that part.
    if (sheetXml.isEmpty() || stylesXml.isEmpty())
        return sheet;

    QStringList shared;
    {
        QXmlStreamReader xml(zipMember(file, QStringLiteral("xl/sharedStrings.xml")));
        QString current;
        bool inItem = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si") {
                inItem = true;
                current.clear();
            } else if (xml.isStartElement() && xml.name() == u"t" && inItem) {
                // An item may hold its text in several runs, which are joined. Items are kept in
                // file order, empty ones included, because cells refer to them by position.
                current += xml.readElementText();
            } else if (xml.isEndElement() && xml.name() == u"si") {
                shared << current;
                inItem = false;
            }
        }
    }

    QMap<int, QString> customFormats;
    // A cell's s attribute indexes xfFormats and xfFonts, which grow together; an entry of xfFonts
    // in turn indexes boldFonts.
    QList<int> xfFormats;
    QList<bool> boldFonts;
    QList<int> xfFonts;
    {
        QXmlStreamReader xml(stylesXml);
        // Styles also hold xf elements in cellStyleXfs and may hold fonts outside the fonts list.
        // Counting those would shift the indexes, so the two flags limit what is collected.
        bool inCellXfs = false;
        bool inFonts = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"fonts")
                inFonts = true;
            else if (xml.isEndElement() && xml.name() == u"fonts")
                inFonts = false;
            else if (inFonts && xml.isStartElement() && xml.name() == u"font")
                boldFonts << false;
            else if (inFonts && xml.isStartElement() && xml.name() == u"b" && !boldFonts.isEmpty())
                boldFonts.last() = true;
            else if (xml.isStartElement() && xml.name() == u"numFmt")
                customFormats.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                     xml.attributes().value(QLatin1String("formatCode")).toString());
            else if (xml.isStartElement() && xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (xml.isEndElement() && xml.name() == u"cellXfs")
                inCellXfs = false;
            else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf") {
                xfFormats << xml.attributes().value(QLatin1String("numFmtId")).toInt();
                xfFonts << xml.attributes().value(QLatin1String("fontId")).toInt();
            }
        }
    }

    QXmlStreamReader xml(sheetXml);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"mergeCell") {
            sheet.merges << xml.attributes().value(QLatin1String("ref")).toString();
        } else if (xml.isStartElement() && xml.name() == u"row") {
            const QXmlStreamAttributes attributes = xml.attributes();
            XlsxRow row;
            row.outlineLevel = attributes.value(QLatin1String("outlineLevel")).toInt();
            row.hidden = attributes.value(QLatin1String("hidden")) == u"1";
            row.collapsed = attributes.value(QLatin1String("collapsed")) == u"1";
            // Rows with default settings are left out, so an empty map means no grouping and no
            // hidden rows.
            if (row.outlineLevel || row.hidden || row.collapsed)
                sheet.rows.insert(attributes.value(QLatin1String("r")).toInt(), row);
        } else if (xml.isStartElement() && xml.name() == u"c") {
            const QString ref = xml.attributes().value(QLatin1String("r")).toString();
            const QString type = xml.attributes().value(QLatin1String("t")).toString();
            const int style = xml.attributes().value(QLatin1String("s")).toInt();
            XlsxCell cell;
            // A missing s attribute reads as style 0, and a style outside the table falls back to
            // format 0, General. Custom formats win over the built-in ids.
            const int formatId = style < xfFormats.size() ? xfFormats.at(style) : 0;
            cell.numberFormat = customFormats.value(formatId, builtinFormat(formatId));
            cell.bold = boldFonts.value(xfFonts.value(style));
            while (!(xml.isEndElement() && xml.name() == u"c") && !xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"v") {
                    // With type s the value is an index: 3 means the fourth shared string.
                    // Otherwise it is the content itself, a number when the type is absent or n.
                    const QString value = xml.readElementText();
                    if (type == u"s")
                        cell.text = shared.value(value.toInt());
                    else {
                        cell.text = value;
                        cell.isNumber = type.isEmpty() || type == u"n";
                    }
                } else if (xml.isStartElement() && xml.name() == u"f") {
                    cell.formula = xml.readElementText();
                } else if (xml.isStartElement() && xml.name() == u"t") {
                    cell.text += xml.readElementText(); // inline string
                }
            }
            static const QRegularExpression digits(QStringLiteral("\\d+$"));
            // Takes the trailing digits of the reference, 12 from AB12. Cells without a value
            // count too.
            sheet.lastRow = std::max(sheet.lastRow, digits.match(ref).captured().toInt());
            sheet.cells.insert(ref, cell);
        }
    }
    // After a parse error the cells read so far stay in the sheet, so check valid before using
    // them.
    sheet.valid = !xml.hasError();
    return sheet;
}

QList<QStringList> csvRecords(const QByteArray &bytes)
{
    QList<QStringList> records;
    // The first three bytes are dropped unchecked as the byte-order mark. The CR LF at the end
    // would give an empty last record, hence SkipEmptyParts.
    for (const QString &line : QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        QStringList fields;
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            // The doubled quote has to be tested before the single one, which toggles quoted. The
            // line a,"x,""y""" gives the fields a and x,"y" because the comma inside the quotes is
            // kept and each doubled quote adds one.
            if (quoted && c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = !quoted;
            } else if (c == u',' && !quoted) {
                fields << field;
                field.clear();
            } else {
                field += c;
            }
        }
        records << (fields << field);
    }
    return records;
}
