#include "widgets/GridXlsxWriter.h"

#include "db/Decimal.h"
#include "db/TField.h"
#include "db/TQuery.h"
#include "contracts/Values.h"
#include "widgets/DBGridEh.h"
#include "widgets/GridAsShown.h"
#include "widgets/JobProgress.h"
#include "widgets/PartialFile.h"

#include <QAbstractItemModel>
#include <QFile>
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
    ShownColumn shown;
    const TField *field = nullptr;
    CellKind kind = CellKind::Text;
    QString numberFormat;
    bool subtotalled = false; // added up in the summary rows
};

bool isNumericVariant(const QVariant &value)
{
    return isIntegerMetaType(value.typeId()) || isFloatMetaType(value.typeId())
        || value.metaType() == QMetaType::fromType<Decimal>();
}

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

std::vector<ExportColumn> exportColumns(const DBGridEh &grid)
{
    const QAbstractItemModel *model = grid.model();
    const TQuery *dataSet = grid.DataSet();
    std::vector<ExportColumn> columns;
    for (ShownColumn &shown : shownColumns(grid)) {
        ExportColumn column;
        column.shown = std::move(shown);
        if (dataSet && !column.shown.fieldName.isEmpty())
            column.field = dataSet->FindField(column.shown.fieldName);
        const DBGridEh::Column &declared = grid.Columns()[size_t(column.shown.logical)];
        column.subtotalled = declared.footer == DBGridEh::FooterValueType::Sum || declared.subtotalled;
        if (column.field) {
            if (isNumericType(column.field->DataType())) {
                column.kind = CellKind::Number;
                column.numberFormat = xlsxNumberFormat(column.field->DisplayFormat());
            }
        } else if (model && model->rowCount() > 0
                   && isNumericVariant(model->data(model->index(0, column.shown.logical), Qt::EditRole))) {
            column.kind = CellKind::Number;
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

// The grid's outline of groups as the sheet's row grouping: each row at its level, hidden
// where the grid hides it, a summary row marked collapsed when its members are hidden.
class Outline {
public:
    Outline(const DBGridEh &grid, int rows) : m_grid(grid)
    {
        m_levels.reserve(size_t(rows));
        m_firstMember.assign(size_t(rows), -1);
        for (int r = 0; r < rows; ++r) {
            const DBGridEh::RowLook look = grid.rowLook(r);
            m_levels.push_back(look.outlineLevel);
            m_any = m_any || look.outlineLevel > 0 || !grid.isRowShown(r);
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
    Decimal membersSum(const TField &field) const
    {
        Decimal sum;
        for (int r = 0; r < int(m_levels.size()); ++r)
            if (!m_grid.rowLook(r).summary)
                sum += Decimal::fromVariant(field.valueAt(r));
        return sum;
    }
    // The first of the rows a summary row adds up; -1 for any other row.
    int firstMember(int row) const { return m_firstMember[size_t(row)]; }

    void setRowOptions(lxw_worksheet *sheet, int sheetRow, int row) const
    {
        if (!m_any)
            return;
        lxw_row_col_options options{};
        options.level = uint8_t(std::clamp(m_levels[size_t(row)], 0, 7));
        options.hidden = !m_grid.isRowShown(row);
        options.collapsed = m_firstMember[size_t(row)] >= 0 && !m_grid.isRowShown(row - 1);
        if (options.level > 0 || options.hidden || options.collapsed)
            check(worksheet_set_row_opt(sheet, lxw_row_t(sheetRow), LXW_DEF_ROW_HEIGHT, nullptr, &options));
    }

private:
    const DBGridEh &m_grid;
    std::vector<int> m_levels;
    std::vector<int> m_firstMember;
    bool m_any = false;
    bool m_summaries = false;
};

// The formula of a cell that totals::totals names: a row's total over its cells, or the
// total row's sum over the rows above; empty for any other cell.
QString sumFormula(const GridSumFormulas *totals, const std::vector<ExportColumn> &columns, int logical, int row,
                   int sheetColumn, int sheetRow, int firstDataRow)
{
    if (!totals)
        return QString();
    const auto sheetColumnOf = [&](int wanted) {
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].shown.logical == wanted)
                return int(c);
        return -1;
    };
    const int first = sheetColumnOf(totals->firstColumn);
    const int last = sheetColumnOf(totals->lastColumn);
    if (first < 0 || last < first)
        return QString();
    if (row == totals->totalRow) {
        const bool summed = logical == totals->totalColumn || (sheetColumn >= first && sheetColumn <= last);
        if (!summed || sheetRow == firstDataRow)
            return QString();
        return QStringLiteral("=SUM(%1:%2)").arg(cellName(sheetColumn, firstDataRow), cellName(sheetColumn, sheetRow - 1));
    }
    if (logical != totals->totalColumn)
        return QString();
    return QStringLiteral("=SUM(%1:%2)").arg(cellName(first, sheetRow), cellName(last, sheetRow));
}

void writeSheet(lxw_workbook *workbook, const DBGridEh &grid, const QStringList &headLines, JobProgress *progress,
                const GridSumFormulas *totals)
{
    const QAbstractItemModel *model = grid.model();
    if (!model)
        throw writeError(QStringLiteral("表格没有数据"));
    const std::vector<ExportColumn> columns = exportColumns(grid);
    if (columns.empty())
        throw writeError(QStringLiteral("表格没有可输出的列"));
    const int lastCol = int(columns.size()) - 1;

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
                                          uint32_t(std::max(columns[size_t(c)].shown.width, 8)), nullptr));

    int row = 0;
    for (int i = 0; i < headLines.size(); ++i, ++row)
        writeRange(sheet, row, 0, row, lastCol, headLines.at(i), i == 0 ? formats.heading() : formats.headLine());

    std::vector<ShownColumn> shown;
    for (const auto &c : columns)
        shown.push_back(c.shown);
    const bool twoLevels = hasUpperTitles(shown);
    const int titleTop = row;
    for (const TitleGroup &group : titleGroups(shown)) {
        if (!twoLevels || group.upper.isEmpty()) {
            writeRange(sheet, titleTop, group.first, twoLevels ? titleTop + 1 : titleTop, group.first,
                       shown[size_t(group.first)].lower, formats.title());
            continue;
        }
        writeRange(sheet, titleTop, group.first, titleTop, group.first + group.count - 1, group.upper,
                   formats.title());
        for (int c = group.first; c < group.first + group.count; ++c)
            writeText(sheet, titleTop + 1, c, shown[size_t(c)].lower, formats.title());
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

    const int rows = model->rowCount();
    const int firstDataRow = row;
    const Outline outline(grid, rows);
    if (progress)
        progress->start(QStringLiteral("正在输出第 %1 行，共 %2 行"), rows);
    for (int r = 0; r < rows; ++r, ++row) {
        if (progress)
            progress->advance(r + 1);
        const DBGridEh::RowLook look = grid.rowLook(r);
        outline.setRowOptions(sheet, row, r);
        const std::vector<lxw_format *> &formats = look.bold ? footerFormats : cellFormats;
        for (int c = 0; c <= lastCol; ++c) {
            const ExportColumn &column = columns[size_t(c)];
            lxw_format *format = formats[size_t(c)];
            if (column.kind == CellKind::Number) {
                // The value itself, not its text: the spreadsheet computes with it and
                // shows it through the number format.
                const QVariant value = column.field ? column.field->valueAt(r)
                                                    : model->data(model->index(r, column.shown.logical), Qt::EditRole);
                const int membersFrom = outline.firstMember(r);
                const QString total =
                    value.isNull() ? QString() : sumFormula(totals, columns, column.shown.logical, r, c, row, firstDataRow);
                if (value.isNull()) {
                    check(worksheet_write_blank(sheet, lxw_row_t(row), lxw_col_t(c), format));
                } else if (!total.isEmpty()) {
                    check(worksheet_write_formula_num(sheet, lxw_row_t(row), lxw_col_t(c), total.toUtf8().constData(),
                                                      format, numberOf(value)));
                } else if (membersFrom >= 0 && column.subtotalled) {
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
                writeText(sheet, row, c, model->data(model->index(r, column.shown.logical), Qt::DisplayRole).toString(),
                          format);
            }
        }
    }

    // The footer row: a sum stays a live formula over the rows above it, so the sheet
    // keeps adding up when a user edits it, its cached result the grid's own sum; other
    // footers as their text. Over rows with subtotals among them it is a SUBTOTAL too,
    // which counts each member once.
    // A column added up in the subtotals only is added up there too, as its subtotals are.
    const QString sumFunction = outline.hasSummaries() ? QStringLiteral("=SUBTOTAL(9,%1:%2)") : QStringLiteral("=SUM(%1:%2)");
    for (int c = 0; c <= lastCol; ++c) {
        const ExportColumn &column = columns[size_t(c)];
        const QString text = grid.footerText(column.shown.logical);
        const bool subtotalOnly = column.subtotalled && text.isEmpty() && outline.hasSummaries() && column.field;
        if (column.kind == CellKind::Number && (!text.isEmpty() || subtotalOnly) && rows > 0) {
            const QString formula = sumFunction.arg(cellName(c, firstDataRow), cellName(c, row - 1));
            const double cached = subtotalOnly ? numberOf(QVariant::fromValue(outline.membersSum(*column.field)))
                                               : numberOf(grid.footerValue(column.shown.logical));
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
void closeWorkbook(WorkbookPtr workbook, JobProgress *progress)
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

void writeGridXlsx(const DBGridEh &grid, const QStringList &headLines, const QString &path, JobProgress *progress,
                   const GridSumFormulas *totals)
{
    PartialFile partial(path);
    if (progress)
        progress->watch(&grid);
    lxw_workbook_options options{};
    WorkbookPtr workbook(workbook_new_opt(QFile::encodeName(partial.path()).constData(), &options));
    if (!workbook)
        throw writeError(QStringLiteral("无法建立工作簿"));
    writeSheet(workbook.get(), grid, headLines, progress, totals);
    closeWorkbook(std::move(workbook), progress);
    partial.commit();
}
