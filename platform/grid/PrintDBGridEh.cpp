#include "platform/grid/PrintDBGridEh.h"

#include "platform/grid/DBGridEh.h"
#include "platform/grid/GridAsShown.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMetaObject>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Screen pixels of the grid at the 96 dpi its widths are measured in.
constexpr double ScreenDpi = 96.0;

std::runtime_error printError(const QString &message) { return std::runtime_error(message.toStdString()); }

double mmToDevice(double mm, const QPrinter &printer) { return mm * printer.resolution() / 25.4; }

// Families that carry the Chinese glyphs where the named Windows font is not installed.
QFont withFallbacks(QFont font)
{
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    for (const char *name : {"SimSun", "AR PL UMing CN", "WenQuanYi Zen Hei", "Noto Sans CJK SC"})
        if (!families.contains(QLatin1String(name)))
            families << QString::fromLatin1(name);
    font.setFamilies(families);
    return font;
}

bool bandHasText(const PrintDBGridEh::PageBand &band)
{
    return !band.LeftText.isEmpty() || !band.CenterText.isEmpty() || !band.RightText.isEmpty();
}

int bandLineCount(const PrintDBGridEh::PageBand &band)
{
    return int(std::max({band.LeftText.size(), band.CenterText.size(), band.RightText.size()}));
}

} // namespace

// One reading of the grid: everything the pages show, so that repaints of the preview
// neither touch the grid again nor see it change.
struct PrintDBGridEh::Snapshot {
    std::vector<ShownColumn> columns;
    std::vector<TitleGroup> groups;
    std::vector<Qt::Alignment> alignment; // per shown column
    std::vector<QString> cells;           // rows * columns, row by row
    std::vector<QString> footer;          // per shown column
    std::vector<bool> bold;               // per printed row
    int rows = 0;
    int gridWidth = 0; // screen pixels
    bool twoLevels = false;
    QFont font; // pixel-sized, in screen pixels of the grid

    const QString &cell(int row, int column) const { return cells[size_t(row) * columns.size() + size_t(column)]; }
};

// Where things stand on a page, in device pixels of the printer (grid rows in screen
// pixels of the grid, scaled by `scale`).
struct PrintDBGridEh::Geometry {
    QFont headerFont, footerFont, titleFont;
    double pageWidth = 0, pageHeight = 0;
    double headerHeight = 0; // texts and rule
    double footerHeight = 0;
    double titleLineHeight = 0;
    double titleHeight = 0;
    double gridTop = 0;
    double scale = 1;
    double rowHeight = 0; // grid pixels
    double cellPadding = 0; // grid pixels
    double ruleGap = 0, rulePen = 0;
    double gridPen = 0; // grid pixels
    int rowsPerPage = 0;
    int pages = 0;
};

namespace {

PrintDBGridEh::Snapshot takeSnapshot(const DBGridEh *grid)
{
    if (!grid)
        throw printError(QStringLiteral("没有指定要打印的表格"));
    const QAbstractItemModel *model = grid->model();
    if (!model)
        throw printError(QStringLiteral("表格没有数据"));

    PrintDBGridEh::Snapshot s;
    s.columns = shownColumns(*grid);
    if (s.columns.empty())
        throw printError(QStringLiteral("表格没有可打印的列"));
    s.groups = titleGroups(s.columns);
    s.twoLevels = hasUpperTitles(s.columns);
    for (const auto &c : s.columns)
        s.gridWidth += std::max(c.width, 0);
    if (s.gridWidth <= 0)
        throw printError(QStringLiteral("表格没有可打印的列"));

    // The rows the grid shows: those of a collapsed group stay off the paper too.
    std::vector<int> shownRows;
    for (int r = 0; r < model->rowCount(); ++r)
        if (grid->isRowShown(r))
            shownRows.push_back(r);
    s.rows = int(shownRows.size());
    const size_t columnCount = s.columns.size();
    s.alignment.assign(columnCount, Qt::AlignLeft);
    for (size_t c = 0; c < columnCount; ++c) {
        if (s.rows > 0) {
            const QVariant a = model->data(model->index(shownRows.front(), s.columns[c].logical), Qt::TextAlignmentRole);
            if (a.isValid())
                s.alignment[c] = Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask;
        }
        if (!(s.alignment[c] & Qt::AlignHorizontal_Mask))
            s.alignment[c] = Qt::AlignLeft;
    }
    s.cells.reserve(size_t(s.rows) * columnCount);
    s.bold.reserve(size_t(s.rows));
    for (const int r : shownRows) {
        for (size_t c = 0; c < columnCount; ++c)
            s.cells.push_back(model->data(model->index(r, s.columns[c].logical), Qt::DisplayRole).toString());
        s.bold.push_back(grid->rowLook(r).bold);
    }
    for (const auto &c : s.columns)
        s.footer.push_back(grid->footerText(c.logical));

    QFont font = grid->font();
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * ScreenDpi / 72.0))));
    s.font = withFallbacks(font);
    return s;
}

PrintDBGridEh::Geometry layOut(const PrintDBGridEh &report, QPrinter &printer, const PrintDBGridEh::Snapshot &s)
{
    PrintDBGridEh::Geometry g;
    const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
    g.pageWidth = paint.width();
    g.pageHeight = paint.height();
    if (g.pageWidth <= 0 || g.pageHeight <= 0)
        throw printError(QStringLiteral("纸张没有可打印的区域"));

    g.ruleGap = mmToDevice(0.6, printer);
    g.rulePen = mmToDevice(0.2, printer);
    const double bandSpacing = mmToDevice(1.5, printer);
    auto ruleHeight = [&](PrintDBGridEh::LineType type) {
        switch (type) {
        case PrintDBGridEh::LineType::None: return 0.0;
        case PrintDBGridEh::LineType::SingleLine: return g.rulePen;
        case PrintDBGridEh::LineType::DoubleLine: return 2 * g.rulePen + g.ruleGap;
        }
        return 0.0;
    };

    g.headerFont = withFallbacks(report.PageHeader.Font);
    g.footerFont = withFallbacks(report.PageFooter.Font);
    const QFontMetricsF headerMetrics(g.headerFont, &printer);
    const QFontMetricsF footerMetrics(g.footerFont, &printer);
    if (bandHasText(report.PageHeader) || report.PageHeader.lineType != PrintDBGridEh::LineType::None)
        g.headerHeight = bandLineCount(report.PageHeader) * headerMetrics.lineSpacing() + bandSpacing
                         + ruleHeight(report.PageHeader.lineType) + bandSpacing;
    if (bandHasText(report.PageFooter) || report.PageFooter.lineType != PrintDBGridEh::LineType::None)
        g.footerHeight = bandSpacing + ruleHeight(report.PageFooter.lineType) + bandSpacing
                         + bandLineCount(report.PageFooter) * footerMetrics.lineSpacing();

    // The title keeps its blanks and stays on one line: a line wider than the page is
    // drawn smaller rather than wrapped or cut.
    QFont titleFont = s.font;
    titleFont.setPointSizeF(9);
    titleFont = withFallbacks(titleFont);
    double widest = 0;
    for (const QString &line : report.Title)
        widest = std::max(widest, QFontMetricsF(titleFont, &printer).horizontalAdvance(line));
    if (widest > g.pageWidth)
        titleFont.setPointSizeF(std::max(1.0, 9 * g.pageWidth / widest * 0.98));
    g.titleFont = titleFont;
    const QFontMetricsF titleMetrics(titleFont, &printer);
    g.titleLineHeight = titleMetrics.lineSpacing();
    g.titleHeight = report.Title.isEmpty() ? 0 : report.Title.size() * g.titleLineHeight + bandSpacing;

    g.gridTop = g.headerHeight + g.titleHeight;
    g.scale = report.FitGridToPageWidth ? g.pageWidth / s.gridWidth : printer.resolution() / ScreenDpi;
    const QFontMetricsF gridMetrics(s.font);
    g.rowHeight = std::ceil(gridMetrics.height() + 6);
    g.cellPadding = 3;
    g.gridPen = mmToDevice(0.15, printer) / g.scale;

    const double available = g.pageHeight - g.gridTop - g.footerHeight;
    const int titleRows = s.twoLevels ? 2 : 1;
    const double rowDevice = g.rowHeight * g.scale;
    g.rowsPerPage = int(std::floor((available - titleRows * rowDevice) / rowDevice + 1e-9));
    if (g.rowsPerPage < 1)
        throw printError(QStringLiteral("纸张太小，放不下表格的一行"));
    // The footer row needs a row's room after the last row; a full last page pushes it
    // onto a page of its own, with the titles above it again.
    g.pages = s.rows / g.rowsPerPage + 1;
    return g;
}

void drawRule(QPainter &painter, const PrintDBGridEh::Geometry &g, PrintDBGridEh::LineType type, double top)
{
    if (type == PrintDBGridEh::LineType::None)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRect(QRectF(0, top, g.pageWidth, g.rulePen));
    if (type == PrintDBGridEh::LineType::DoubleLine)
        painter.drawRect(QRectF(0, top + g.rulePen + g.ruleGap, g.pageWidth, g.rulePen));
    painter.restore();
}

void drawBandTexts(QPainter &painter, const PrintDBGridEh::PageBand &band, const QFont &font, double pageWidth,
                   double top)
{
    painter.setFont(font);
    const double line = QFontMetricsF(font, painter.device()).lineSpacing();
    auto draw = [&](const QStringList &texts, Qt::Alignment alignment) {
        for (int i = 0; i < texts.size(); ++i)
            painter.drawText(QRectF(0, top + i * line, pageWidth, line), int(alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                             texts.at(i));
    };
    draw(band.LeftText, Qt::AlignLeft);
    draw(band.CenterText, Qt::AlignHCenter);
    draw(band.RightText, Qt::AlignRight);
}

// A cell's text is never cut off: one wider than its room is drawn narrower to fit, since a
// number that loses its leading digits to the clip reads as another number.
void drawCellText(QPainter &painter, const QFontMetricsF &metrics, const QRectF &room, int flags, const QString &text)
{
    const double width = metrics.horizontalAdvance(text);
    if (width <= room.width() || room.width() <= 0) {
        painter.drawText(room, flags, text);
        return;
    }
    painter.save();
    painter.translate(room.left(), 0);
    painter.scale(room.width() / width, 1);
    painter.drawText(QRectF(0, room.top(), width, room.height()), flags, text);
    painter.restore();
}

void paintGrid(QPainter &painter, const PrintDBGridEh::Snapshot &s, const PrintDBGridEh::Geometry &g, int firstRow,
               int endRow, bool withFooter)
{
    const int columnCount = int(s.columns.size());
    const double h = g.rowHeight;
    const double pad = g.cellPadding;
    const double titleHeight = (s.twoLevels ? 2 : 1) * h;
    const int bodyRows = endRow - firstRow + (withFooter ? 1 : 0);
    const double bottom = titleHeight + bodyRows * h;
    const double width = s.gridWidth;

    std::vector<double> left(size_t(columnCount) + 1, 0);
    for (int c = 0; c < columnCount; ++c)
        left[size_t(c) + 1] = left[size_t(c)] + std::max(s.columns[size_t(c)].width, 0);

    painter.save();
    painter.translate(0, g.gridTop);
    painter.scale(g.scale, g.scale);
    painter.setFont(s.font);
    const QFontMetricsF metrics(s.font, painter.device());
    QFont boldFont = s.font;
    boldFont.setBold(true);
    const QFontMetricsF boldMetrics(boldFont, painter.device());
    QPen pen(Qt::black);
    pen.setWidthF(g.gridPen);
    painter.setPen(pen);

    // Titles: a group's upper cell spans its columns; a single-level title fills both rows.
    const int textFlags = Qt::AlignVCenter | Qt::TextSingleLine;
    for (const TitleGroup &group : s.groups) {
        const double x0 = left[size_t(group.first)];
        const double x1 = left[size_t(group.first + group.count)];
        if (group.upper.isEmpty() || !s.twoLevels) {
            const ShownColumn &c = s.columns[size_t(group.first)];
            const QRectF cell(x0, 0, x1 - x0, titleHeight);
            painter.drawRect(cell);
            drawCellText(painter, metrics, cell.adjusted(pad, 0, -pad, 0), int(Qt::AlignHCenter) | textFlags, c.lower);
            continue;
        }
        const QRectF upper(x0, 0, x1 - x0, h);
        painter.drawRect(upper);
        drawCellText(painter, metrics, upper.adjusted(pad, 0, -pad, 0), int(Qt::AlignHCenter) | textFlags, group.upper);
        for (int c = group.first; c < group.first + group.count; ++c) {
            const QRectF lower(left[size_t(c)], h, left[size_t(c) + 1] - left[size_t(c)], h);
            painter.drawRect(lower);
            drawCellText(painter, metrics, lower.adjusted(pad, 0, -pad, 0), int(Qt::AlignHCenter) | textFlags,
                         s.columns[size_t(c)].lower);
        }
    }

    // Rules of the body: one line per row boundary and per column boundary, not a
    // rectangle per cell, which keeps the page's drawing small.
    for (int r = 0; r <= bodyRows; ++r) {
        const double y = titleHeight + r * h;
        painter.drawLine(QLineF(0, y, width, y));
    }
    for (int c = 0; c <= columnCount; ++c)
        painter.drawLine(QLineF(left[size_t(c)], titleHeight, left[size_t(c)], bottom));

    // Texts column by column, each clipped to its column so a long text never runs into
    // the next one; one clip per column and page instead of one per cell.
    for (int c = 0; c < columnCount; ++c) {
        const double x0 = left[size_t(c)] + pad;
        const double w = left[size_t(c) + 1] - left[size_t(c)] - 2 * pad;
        if (w <= 0)
            continue;
        painter.save();
        painter.setClipRect(QRectF(x0, titleHeight, w, bodyRows * h));
        const int flags = int(s.alignment[size_t(c)]) | textFlags;
        double y = titleHeight;
        for (int r = firstRow; r < endRow; ++r, y += h) {
            const QString &text = s.cell(r, c);
            if (text.isEmpty())
                continue;
            if (s.bold[size_t(r)]) {
                painter.setFont(boldFont);
                drawCellText(painter, boldMetrics, QRectF(x0, y, w, h), flags, text);
                painter.setFont(s.font);
            } else {
                drawCellText(painter, metrics, QRectF(x0, y, w, h), flags, text);
            }
        }
        if (withFooter && !s.footer[size_t(c)].isEmpty())
            drawCellText(painter, metrics, QRectF(x0, y, w, h), flags, s.footer[size_t(c)]);
        painter.restore();
    }
    painter.restore();
}

void paintReport(const PrintDBGridEh &report, QPrinter &printer, const PrintDBGridEh::Snapshot &s)
{
    const PrintDBGridEh::Geometry g = layOut(report, printer, s);

    int firstPage = 1;
    int lastPage = g.pages;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        firstPage = std::max(1, printer.fromPage());
        lastPage = std::min(g.pages, printer.toPage() > 0 ? printer.toPage() : g.pages);
    }

    QPainter painter;
    if (!painter.begin(&printer))
        throw printError(QStringLiteral("无法开始打印"));
    const double bandSpacing = mmToDevice(1.5, printer);
    const QFontMetricsF headerMetrics(g.headerFont, &printer);
    for (int page = firstPage; page <= lastPage; ++page) {
        if (page > firstPage && !printer.newPage())
            throw printError(QStringLiteral("无法开始新的一页"));

        if (g.headerHeight > 0) {
            drawBandTexts(painter, report.PageHeader, g.headerFont, g.pageWidth, 0);
            const double ruleTop = bandLineCount(report.PageHeader) * headerMetrics.lineSpacing() + bandSpacing;
            drawRule(painter, g, report.PageHeader.lineType, ruleTop);
        }
        if (!report.Title.isEmpty()) {
            painter.setFont(g.titleFont);
            for (int i = 0; i < report.Title.size(); ++i)
                painter.drawText(QRectF(0, g.headerHeight + i * g.titleLineHeight, g.pageWidth, g.titleLineHeight),
                                 int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), report.Title.at(i));
        }

        const int firstRow = (page - 1) * g.rowsPerPage;
        const int endRow = std::min(s.rows, firstRow + g.rowsPerPage);
        paintGrid(painter, s, g, firstRow, endRow, page == g.pages);

        if (g.footerHeight > 0) {
            const double footerTop = g.pageHeight - g.footerHeight;
            drawRule(painter, g, report.PageFooter.lineType, footerTop + bandSpacing);
            const double textTop = g.pageHeight - bandLineCount(report.PageFooter)
                                                       * QFontMetricsF(g.footerFont, &printer).lineSpacing();
            drawBandTexts(painter, report.PageFooter, g.footerFont, g.pageWidth, textTop);
        }
    }
    if (!painter.end())
        throw printError(QStringLiteral("打印输出失败"));
}

} // namespace

PrintDBGridEh::PrintDBGridEh(QObject *parent) : QObject(parent) {}

PrintDBGridEh::~PrintDBGridEh() = default;

void PrintDBGridEh::preparePrinter(QPrinter &printer) const
{
    printer.setFullPage(false);
    if (!printer.setPageMargins(QMarginsF(LeftMargin, TopMargin, RightMargin, BottomMargin), QPageLayout::Millimeter))
        throw printError(QStringLiteral("无法设置页边距"));
}

void PrintDBGridEh::print(QPrinter &printer)
{
    const Snapshot s = takeSnapshot(m_grid);
    paintReport(*this, printer, s);
}

int PrintDBGridEh::pageCountFor(QPrinter &printer)
{
    const Snapshot s = takeSnapshot(m_grid);
    return layOut(*this, printer, s).pages;
}

void PrintDBGridEh::Preview(QWidget *parent)
{
    const Snapshot s = takeSnapshot(m_grid);

    QPrinter printer(QPrinter::HighResolution);
    // The preview itself needs no printer: without one it renders for PDF output, and
    // the printer dialog it opens offers printing to a PDF file.
    if (QPrinterInfo::availablePrinters().isEmpty() || !printer.isValid())
        printer.setOutputFormat(QPrinter::PdfFormat);
    preparePrinter(printer);
    layOut(*this, printer, s); // a page that cannot hold the report fails here, before the dialog

    if (!parent && m_grid)
        parent = m_grid->window();
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    QString failure;
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
        try {
            paintReport(*this, *target, s);
        } catch (const std::exception &e) {
            // Qt cannot carry an exception through its event loop: leave the dialog and
            // raise it from here once exec() has returned.
            if (failure.isEmpty())
                failure = QString::fromUtf8(e.what());
            QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
        }
    });
    dialog.exec();
    if (!failure.isEmpty())
        throw printError(failure);
}
