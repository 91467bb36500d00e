#include "output/XlsxWriter.h"

#include "db/Decimal.h"
#include "db/TField.h"
#include "output/OutputProgress.h"
#include "output/PartialFile.h"
#include "report/ReportTable.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::runtime_error writeError(const QString &message) { return std::runtime_error(message.toStdString()); }

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw writeError(QString::fromUtf8(lxw_strerror(error)));
}

// A workbook abandoned half built (a failure, a cancel) is freed without being written
// out; a complete one is closed, which writes it, on purpose.
struct WorkbookCloser {
    void operator()(lxw_workbook *workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookCloser>;

enum class CellKind { Text, Number };

struct ExportColumn {
    CellKind kind = CellKind::Text;
    QString numberFormat;
};

double numberOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toDouble();
    return value.toDouble();
}

// Keeps one format object per look, as the workbook stores each one it is given.
class Formats {
public:
    explicit Formats(lxw_workbook *workbook) : m_workbook(workbook) {}

    lxw_format *heading()
    {
        if (!m_heading) {
            m_heading = base();
            format_set_bold(m_heading);
            format_set_font_size(m_heading, 15);
            format_set_align(m_heading, LXW_ALIGN_CENTER);
        }
        return m_heading;
    }
    lxw_format *headLine()
    {
        if (!m_headLine)
            m_headLine = base();
        return m_headLine;
    }
    lxw_format *title()
    {
        if (!m_title) {
            m_title = base();
            format_set_bold(m_title);
            format_set_align(m_title, LXW_ALIGN_CENTER);
            format_set_border(m_title, LXW_BORDER_THIN);
        }
        return m_title;
    }
    lxw_format *cell(const QString &numberFormat, bool footer)
    {
        const QString key = (footer ? QStringLiteral("F") : QStringLiteral("C")) + numberFormat;
        if (lxw_format *known = m_cells.value(key))
            return known;
        lxw_format *format = base();
        format_set_border(format, LXW_BORDER_THIN);
        if (!numberFormat.isEmpty())
            format_set_num_format(format, numberFormat.toUtf8().constData());
        if (footer)
            format_set_bold(format);
        m_cells.insert(key, format);
        return format;
    }

private:
    lxw_format *base()
    {
        lxw_format *format = workbook_add_format(m_workbook);
        if (!format)
            throw writeError(QStringLiteral("内存不足"));
        format_set_font_name(format, "宋体");
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        return format;
    }

    lxw_workbook *m_workbook;
    lxw_format *m_heading = nullptr;
    lxw_format *m_headLine = nullptr;
    lxw_format *m_title = nullptr;
    QHash<QString, lxw_format *> m_cells;
};

std::vector<ExportColumn> exportColumns(const ReportTable &table)
{
    std::vector<ExportColumn> columns;
    for (int c = 0; c < table.columnCount(); ++c) {
        ExportColumn column;
        if (const TField *field = table.field(c); field && isNumericType(field->DataType())) {
            column.kind = CellKind::Number;
            column.numberFormat = xlsxNumberFormat(field->DisplayFormat());
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

// "G5" for column 6, row 4 (both 0-based).
QString cellName(int col, int row)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

void writeText(lxw_worksheet *sheet, int row, int col, const QString &text, lxw_format *format)
{
    if (text.isEmpty())
        check(worksheet_write_blank(sheet, lxw_row_t(row), lxw_col_t(col), format));
    else
        check(worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), format));
}

void writeRange(lxw_worksheet *sheet, int row0, int col0, int row1, int col1, const QString &text, lxw_format *format)
{
    if (row0 == row1 && col0 == col1)
        writeText(sheet, row0, col0, text, format);
    else
        check(worksheet_merge_range(sheet, lxw_row_t(row0), lxw_col_t(col0), lxw_row_t(row1), lxw_col_t(col1),
                                    text.toUtf8().constData(), format));
}

// The table's outline of groups as the sheet's row grouping: each row at its level, hidden
// where the table hides it, a summary row marked collapsed when its members are hidden.
class Outline {
public:
    Outline(const ReportTable &table, int rows) : m_table(table)
    {
        m_levels.reserve(size_t(rows));
        m_firstMember.assign(size_t(rows), -1);
        for (int r = 0; r < rows; ++r) {
            const ReportRowLook look = table.rowLook(r);
            m_levels.push_back(look.outlineLevel);
            m_any = m_any || look.outlineLevel > 0 || !table.isRowShown(r);
            if (!look.summary)
                continue;
            int first = r;
            while (first > 0 && m_levels[size_t(first - 1)] > look.outlineLevel)
                --first;
            if (first < r) {
                m_firstMember[size_t(r)] = first;
                m_summaries = true;
            }
        }
    }

    bool hasSummaries() const { return m_summaries; }
    // What SUBTOTAL over every row gives: the sum of the rows that are no summary.
    Decimal membersSum(int column) const
    {
        Decimal sum;
        for (int r = 0; r < int(m_levels.size()); ++r)
            if (!m_table.rowLook(r).summary)
                sum += Decimal::fromVariant(m_table.value(r, column));
        return sum;
    }
    // The first of the rows a summary row adds up; -1 for any other row.
    int firstMember(int row) const { return m_firstMember[size_t(row)]; }

    // Before the row's cells: the sheet takes its rows in order.
    void setRowOptions(lxw_worksheet *sheet, int sheetRow, int row) const
    {
        if (!m_any)
            return;
        lxw_row_col_options options{};
        options.level = uint8_t(std::clamp(m_levels[size_t(row)], 0, 7));
        options.hidden = !m_table.isRowShown(row);
        options.collapsed = m_firstMember[size_t(row)] >= 0 && !m_table.isRowShown(row - 1);
        if (options.level > 0 || options.hidden || options.collapsed)
            check(worksheet_set_row_opt(sheet, lxw_row_t(sheetRow), LXW_DEF_ROW_HEIGHT, nullptr, &options));
    }

private:
    const ReportTable &m_table;
    std::vector<int> m_levels;
    std::vector<int> m_firstMember;
    bool m_any = false;
    bool m_summaries = false;
};

// The formula of a cell that the table's sum formulas name: a row's total over its cells,
// or the total row's sum over the rows above; empty for any other cell.
QString sumFormula(const ReportTable &table, int column, int row, int sheetRow, int firstDataRow)
{
    const std::optional<GridSumFormulas> &totals = table.sumFormulas();
    if (!totals)
        return QString();
    const int first = table.columnOfDeclared(totals->firstColumn);
    const int last = table.columnOfDeclared(totals->lastColumn);
    if (first < 0 || last < first)
        return QString();
    const int declared = table.column(column).declared;
    if (row == totals->totalRow) {
        const bool summed = declared == totals->totalColumn || (column >= first && column <= last);
        if (!summed || sheetRow == firstDataRow)
            return QString();
        return QStringLiteral("=SUM(%1:%2)").arg(cellName(column, firstDataRow), cellName(column, sheetRow - 1));
    }
    if (declared != totals->totalColumn)
        return QString();
    return QStringLiteral("=SUM(%1:%2)").arg(cellName(first, sheetRow), cellName(last, sheetRow));
}

void writeSheet(lxw_workbook *workbook, const ReportTable &table, OutputProgress *progress)
{
    if (table.isStale())
        throw writeError(QStringLiteral("表格没有数据"));
    const std::vector<ExportColumn> columns = exportColumns(table);
    if (columns.empty())
        throw writeError(QStringLiteral("表格没有可输出的列"));
    const int lastCol = int(columns.size()) - 1;
    const QStringList headLines = table.title().isEmpty() && table.titleLines().isEmpty()
                                      ? QStringList()
                                      : QStringList{table.title()} + table.titleLines();

    // The report's title names the sheet where the spreadsheet allows it as a name.
    QByteArray sheetName;
    if (const QString title = headLines.value(0); !title.isEmpty() && title.size() <= 31
        && !title.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\']"))))
        sheetName = title.toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, sheetName.isEmpty() ? nullptr : sheetName.constData());
    if (!sheet)
        throw writeError(QStringLiteral("无法建立工作表"));
    Formats formats(workbook);

    for (int c = 0; c <= lastCol; ++c)
        check(worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c),
                                          uint32_t(std::max(table.column(c).width, 8)), nullptr));

    int row = 0;
    for (int i = 0; i < headLines.size(); ++i, ++row)
        writeRange(sheet, row, 0, row, lastCol, headLines.at(i), i == 0 ? formats.heading() : formats.headLine());

    // The titles row by row, as the sheet takes them: the upper row's cells first, then a
    // single-level title's merge down over both rows (which only pads the lower row), then
    // the lower titles.
    const bool twoLevels = table.hasUpperTitles();
    const int titleTop = row;
    const std::vector<ReportTitleGroup> groups = table.titleGroups();
    for (const ReportTitleGroup &group : groups) {
        if (!twoLevels || group.upper.isEmpty())
            writeText(sheet, titleTop, group.first, table.column(group.first).lower, formats.title());
        else
            writeRange(sheet, titleTop, group.first, titleTop, group.first + group.count - 1, group.upper,
                       formats.title());
    }
    if (twoLevels) {
        for (const ReportTitleGroup &group : groups)
            if (group.upper.isEmpty())
                check(worksheet_merge_range(sheet, lxw_row_t(titleTop), lxw_col_t(group.first), lxw_row_t(titleTop + 1),
                                            lxw_col_t(group.first), table.column(group.first).lower.toUtf8().constData(),
                                            formats.title()));
        for (const ReportTitleGroup &group : groups)
            if (!group.upper.isEmpty())
                for (int c = group.first; c < group.first + group.count; ++c)
                    writeText(sheet, titleTop + 1, c, table.column(c).lower, formats.title());
    }
    row = titleTop + (twoLevels ? 2 : 1);
    worksheet_freeze_panes(sheet, lxw_row_t(row), 0);
    // Printed from the spreadsheet, the sheet behaves like the report: one page wide,
    // the column titles again on every page.
    worksheet_set_paper(sheet, 9); // A4
    worksheet_fit_to_pages(sheet, 1, 0);
    check(worksheet_repeat_rows(sheet, lxw_row_t(titleTop), lxw_row_t(row - 1)));

    std::vector<lxw_format *> cellFormats, footerFormats;
    for (const auto &c : columns) {
        cellFormats.push_back(formats.cell(c.kind == CellKind::Number ? c.numberFormat : QString(), false));
        footerFormats.push_back(formats.cell(c.kind == CellKind::Number ? c.numberFormat : QString(), true));
    }

    const int rows = table.rowCount();
    const int firstDataRow = row;
    const Outline outline(table, rows);
    if (progress)
        progress->start(QStringLiteral("正在输出第 %1 行，共 %2 行"), rows);
    for (int r = 0; r < rows; ++r, ++row) {
        if (progress) {
            progress->advance(r + 1);
            if (table.isStale())
                throw writeError(QStringLiteral("表格的数据在输出时改变了"));
        }
        const ReportRowLook look = table.rowLook(r);
        outline.setRowOptions(sheet, row, r);
        const std::vector<lxw_format *> &formats = look.bold ? footerFormats : cellFormats;
        for (int c = 0; c <= lastCol; ++c) {
            const ExportColumn &column = columns[size_t(c)];
            lxw_format *format = formats[size_t(c)];
            if (column.kind == CellKind::Number) {
                // The value itself, not its text: the spreadsheet computes with it and
                // shows it through the number format.
                const QVariant value = table.value(r, c);
                const int membersFrom = outline.firstMember(r);
                const QString total = value.isNull() ? QString() : sumFormula(table, c, r, row, firstDataRow);
                if (value.isNull()) {
                    check(worksheet_write_blank(sheet, lxw_row_t(row), lxw_col_t(c), format));
                } else if (!total.isEmpty()) {
                    check(worksheet_write_formula_num(sheet, lxw_row_t(row), lxw_col_t(c), total.toUtf8().constData(),
                                                      format, numberOf(value)));
                } else if (membersFrom >= 0 && table.column(c).subtotalled) {
                    // A summed column of a summary row adds up its members where the sheet
                    // can see it; SUBTOTAL leaves other subtotals out of a total over them.
                    const QString formula = QStringLiteral("=SUBTOTAL(9,%1:%2)")
                                                .arg(cellName(c, firstDataRow + membersFrom), cellName(c, row - 1));
                    check(worksheet_write_formula_num(sheet, lxw_row_t(row), lxw_col_t(c),
                                                      formula.toUtf8().constData(), format, numberOf(value)));
                } else {
                    check(worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c), numberOf(value), format));
                }
            } else {
                writeText(sheet, row, c, table.text(r, c), format);
            }
        }
    }

    // The footer row: a sum stays a live formula over the rows above it, so the sheet
    // keeps adding up when a user edits it, its cached result the table's own sum; other
    // footers as their text. Over rows with subtotals among them it is a SUBTOTAL too,
    // which counts each member once.
    // A column added up in the subtotals only is added up there too, as its subtotals are.
    const QString sumFunction = outline.hasSummaries() ? QStringLiteral("=SUBTOTAL(9,%1:%2)") : QStringLiteral("=SUM(%1:%2)");
    for (int c = 0; c <= lastCol; ++c) {
        const ExportColumn &column = columns[size_t(c)];
        const QString text = table.footerText(c);
        const bool subtotalOnly = table.column(c).subtotalled && text.isEmpty() && outline.hasSummaries() && table.field(c);
        if (column.kind == CellKind::Number && (!text.isEmpty() || subtotalOnly) && rows > 0) {
            const QString formula = sumFunction.arg(cellName(c, firstDataRow), cellName(c, row - 1));
            const double cached = subtotalOnly ? numberOf(QVariant::fromValue(outline.membersSum(c)))
                                               : numberOf(table.footerValue(c));
            check(worksheet_write_formula_num(sheet, lxw_row_t(row), lxw_col_t(c), formula.toUtf8().constData(),
                                              footerFormats[size_t(c)], cached));
        } else {
            writeText(sheet, row, c, text, footerFormats[size_t(c)]);
        }
    }
}

// Writing the workbook out (compressing its parts) takes a while for a large sheet and
// counts nothing; it runs beside the event loop, which keeps going meanwhile. The workbook
// is plain data of the library by then, touched by that thread alone.
void closeWorkbook(WorkbookPtr workbook, OutputProgress *progress)
{
    if (!progress) {
        check(workbook_close(workbook.release()));
        return;
    }
    progress->startWaiting(QStringLiteral("正在保存文件..."));
    std::atomic<bool> done{false};
    lxw_error result = LXW_NO_ERROR;
    std::thread closer([&, book = workbook.release()] {
        result = workbook_close(book);
        done = true;
    });
    auto join = qScopeGuard([&] { closer.join(); });
    while (!done) {
        // A cancel now still waits for the file, which is then dropped.
        progress->keepAlive();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    closer.join();
    join.dismiss();
    progress->keepAlive();
    check(result);
}

} // namespace

QString xlsxNumberFormat(const QString &displayFormat)
{
    if (displayFormat.endsWith(QLatin1Char('.')))
        return displayFormat.chopped(1);
    return displayFormat;
}

void writeTableXlsx(const ReportTable &table, const QString &path, OutputProgress *progress)
{
    PartialFile partial(path);
    // Row after row to a file of the library's own beside the workbook, not kept in memory.
    const QByteArray folder = QFile::encodeName(QFileInfo(partial.path()).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(folder.constData());
    WorkbookPtr workbook(workbook_new_opt(QFile::encodeName(partial.path()).constData(), &options));
    if (!workbook)
        throw writeError(QStringLiteral("无法建立工作簿"));
    writeSheet(workbook.get(), table, progress);
    closeWorkbook(std::move(workbook), progress);
    partial.commit();
}
