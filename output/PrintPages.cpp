#include "output/PrintPages.h"

#include "output/OutputProgress.h"
#include "output/PrintGlyphBatch.h"
#include "output/PrintTextShaper.h"
#include "report/ReportTable.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Screen pixels of the grid at the 96 dpi its widths are measured in.
constexpr double ScreenDpi = 96.0;

std::runtime_error printError(const QString &message) { return std::runtime_error(message.toStdString()); }

// A printer's resolution is its logical one, as for a PDF writer.
int resolutionOf(const QPagedPaintDevice &device) { return device.logicalDpiY(); }

double mmToDevice(double mm, const QPagedPaintDevice &device) { return mm * resolutionOf(device) / 25.4; }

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

bool bandHasText(const PrintLayout::PageBand &band)
{
    return !band.LeftText.isEmpty() || !band.CenterText.isEmpty() || !band.RightText.isEmpty();
}

int bandLineCount(const PrintLayout::PageBand &band)
{
    return int(std::max({band.LeftText.size(), band.CenterText.size(), band.RightText.size()}));
}

QString pageNumberText(int page, int pages) { return QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(pages); }

} // namespace

// One reading of the grid and of the report's texts: everything the pages show, so that
// repaints neither touch the grid again nor see it change.
struct PrintPages::Snapshot {
    PrintLayout::PageBand pageHeader, pageFooter;
    QStringList title;
    bool fitToPageWidth = true;
    // The page footer's right place, when the report leaves it empty, numbers the pages.
    bool numberPages = false;

    std::vector<ReportTitleGroup> groups;
    std::vector<int> widths;              // per column, screen pixels
    std::vector<Qt::Alignment> alignment; // per column
    std::vector<int> shownRows;           // the table's rows on paper, in order
    std::vector<bool> bold;               // per printed row
    int rows = 0;
    int gridWidth = 0; // screen pixels
    bool twoLevels = false;
    QFont font; // pixel-sized, in screen pixels of the table
};

// Where things stand on a page, in device pixels of the printer (grid rows in screen
// pixels of the grid, scaled by `scale`).
struct PrintPages::Geometry {
    QFont headerFont, footerFont, titleFont;
    double pageWidth = 0, pageHeight = 0;
    double headerHeight = 0; // texts and rule
    double footerHeight = 0;
    double headerRuleTop = 0;
    double footerTextTop = 0;
    double bandSpacing = 0;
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

// The texts of the grid as laid out for the device being painted: kept from page to page,
// made anew when the device's resolution differs.
struct PrintPages::Painting {
    std::optional<PrintTextShaper> normal, bold;
    int dpiX = 0, dpiY = 0;

    void prepare(const QFont &font, QPaintDevice *device)
    {
        if (normal && dpiX == device->logicalDpiX() && dpiY == device->logicalDpiY()) {
            normal->setDevice(device);
            bold->setDevice(device);
            return;
        }
        QFont boldFont = font;
        boldFont.setBold(true);
        normal.emplace(font, device);
        bold.emplace(boldFont, device);
        dpiX = device->logicalDpiX();
        dpiY = device->logicalDpiY();
    }
};

namespace {

void takeSnapshot(const ReportTable &table, const PrintLayout &layout, PrintPages::Snapshot &s,
                  OutputProgress *progress)
{
    if (table.isStale())
        throw printError(QStringLiteral("表格没有数据"));

    s.pageHeader = layout.PageHeader;
    s.pageFooter = layout.PageFooter;
    if (s.pageFooter.RightText.isEmpty()) {
        s.numberPages = true;
        // As wide as the widest number it will show, for the room the footer takes.
        s.pageFooter.RightText = QStringList{pageNumberText(1, 1)};
    }
    s.title = layout.Title;
    s.fitToPageWidth = layout.FitGridToPageWidth;

    const int columnCount = table.columnCount();
    if (columnCount == 0)
        throw printError(QStringLiteral("表格没有可打印的列"));
    s.groups = table.titleGroups();
    s.twoLevels = table.hasUpperTitles();
    for (const auto &c : table.columns()) {
        s.widths.push_back(c.width);
        s.gridWidth += std::max(c.width, 0);
    }
    if (s.gridWidth <= 0)
        throw printError(QStringLiteral("表格没有可打印的列"));

    // The rows the table shows: those of a collapsed group stay off the paper too.
    const int tableRows = table.rowCount();
    for (int r = 0; r < tableRows; ++r)
        if (table.isRowShown(r))
            s.shownRows.push_back(r);
    s.rows = int(s.shownRows.size());
    s.alignment.assign(size_t(columnCount), Qt::AlignLeft);
    // Without a row the footer stands at the left, as a grid without rows aligns nothing.
    if (s.rows > 0)
        for (int c = 0; c < columnCount; ++c)
            if (const Qt::Alignment a = table.column(c).alignment & Qt::AlignHorizontal_Mask)
                s.alignment[size_t(c)] = a;
    s.bold.reserve(size_t(s.rows));
    // Reading a large result lets the owner's events run: the table must not change
    // meanwhile, or the pages would mix two states of it.
    if (progress)
        progress->start(QStringLiteral("正在读取第 %1 行，共 %2 行"), s.rows);
    int read = 0;
    for (const int r : s.shownRows) {
        s.bold.push_back(table.rowLook(r).bold);
        if (progress) {
            progress->advance(++read);
            if (table.isStale())
                throw printError(QStringLiteral("表格的数据在准备打印时改变了"));
        }
    }

    QFont font = layout.gridFont;
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * ScreenDpi / 72.0))));
    s.font = withFallbacks(font);
}

void layOutPages(const PrintPages::Snapshot &s, const QPagedPaintDevice &printer, PrintPages::Geometry &g)
{
    g = PrintPages::Geometry();
    const QRect paint = printer.pageLayout().paintRectPixels(resolutionOf(printer));
    g.pageWidth = paint.width();
    g.pageHeight = paint.height();
    if (g.pageWidth <= 0 || g.pageHeight <= 0)
        throw printError(QStringLiteral("纸张没有可打印的区域"));

    g.ruleGap = mmToDevice(0.6, printer);
    g.rulePen = mmToDevice(0.2, printer);
    g.bandSpacing = mmToDevice(1.5, printer);
    auto ruleHeight = [&](PrintLayout::LineType type) {
        switch (type) {
        case PrintLayout::LineType::None: return 0.0;
        case PrintLayout::LineType::SingleLine: return g.rulePen;
        case PrintLayout::LineType::DoubleLine: return 2 * g.rulePen + g.ruleGap;
        }
        return 0.0;
    };

    g.headerFont = withFallbacks(s.pageHeader.Font);
    g.footerFont = withFallbacks(s.pageFooter.Font);
    const QFontMetricsF headerMetrics(g.headerFont, &printer);
    const QFontMetricsF footerMetrics(g.footerFont, &printer);
    if (bandHasText(s.pageHeader) || s.pageHeader.lineType != PrintLayout::LineType::None)
        g.headerHeight = bandLineCount(s.pageHeader) * headerMetrics.lineSpacing() + g.bandSpacing
                         + ruleHeight(s.pageHeader.lineType) + g.bandSpacing;
    if (bandHasText(s.pageFooter) || s.pageFooter.lineType != PrintLayout::LineType::None)
        g.footerHeight = g.bandSpacing + ruleHeight(s.pageFooter.lineType) + g.bandSpacing
                         + bandLineCount(s.pageFooter) * footerMetrics.lineSpacing();
    g.headerRuleTop = bandLineCount(s.pageHeader) * headerMetrics.lineSpacing() + g.bandSpacing;
    g.footerTextTop = g.pageHeight - bandLineCount(s.pageFooter) * footerMetrics.lineSpacing();

    // The title keeps its blanks and stays on one line: a line wider than the page is
    // drawn smaller rather than wrapped or cut.
    QFont titleFont = s.font;
    titleFont.setPointSizeF(9);
    titleFont = withFallbacks(titleFont);
    double widest = 0;
    for (const QString &line : s.title)
        widest = std::max(widest, QFontMetricsF(titleFont, &printer).horizontalAdvance(line));
    if (widest > g.pageWidth)
        titleFont.setPointSizeF(std::max(1.0, 9 * g.pageWidth / widest * 0.98));
    g.titleFont = titleFont;
    const QFontMetricsF titleMetrics(titleFont, &printer);
    g.titleLineHeight = titleMetrics.lineSpacing();
    g.titleHeight = s.title.isEmpty() ? 0 : s.title.size() * g.titleLineHeight + g.bandSpacing;

    g.gridTop = g.headerHeight + g.titleHeight;
    g.scale = s.fitToPageWidth ? g.pageWidth / s.gridWidth : resolutionOf(printer) / ScreenDpi;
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
}

void drawRule(QPainter &painter, const PrintPages::Geometry &g, PrintLayout::LineType type, double top)
{
    if (type == PrintLayout::LineType::None)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRect(QRectF(0, top, g.pageWidth, g.rulePen));
    if (type == PrintLayout::LineType::DoubleLine)
        painter.drawRect(QRectF(0, top + g.rulePen + g.ruleGap, g.pageWidth, g.rulePen));
    painter.restore();
}

void drawBandTexts(QPainter &painter, const PrintLayout::PageBand &band, const QFont &font, double pageWidth,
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

// The cell texts of a page, placed as drawText places one line in a rectangle, vertically
// centred. A text is never cut off: one wider than its room is drawn narrower to fit, since
// a number that loses its leading digits to the clip reads as another number.
class CellTexts {
public:
    CellTexts(QPainter &painter, PrintTextShaper &shaper) : m_painter(painter), m_shaper(shaper), m_batch(shaper) {}
    ~CellTexts() { m_batch.flush(m_painter); }

    void place(const QRectF &room, Qt::Alignment alignment, const QString &text)
    {
        if (text.isEmpty() || room.width() <= 0)
            return;
        const ShapedText &shaped = m_shaper.shape(text);
        const double top = room.top() + (room.height() - shaped.height) / 2;
        // Aligned in the room, or in the text's own advance when it is drawn narrower.
        const bool fits = shaped.advance <= room.width();
        const double width = fits ? room.width() : shaped.advance;
        double x = 0;
        if (alignment & Qt::AlignRight)
            x = width - shaped.natural;
        else if (alignment & Qt::AlignHCenter)
            x = (width - shaped.natural) / 2;
        if (fits) {
            m_batch.add(shaped, QPointF(room.left() + x, top));
            return;
        }
        m_painter.save();
        m_painter.translate(room.left(), 0);
        m_painter.scale(room.width() / shaped.advance, 1);
        PrintGlyphBatch::draw(m_painter, m_shaper, shaped, QPointF(x, top));
        m_painter.restore();
    }

private:
    QPainter &m_painter;
    PrintTextShaper &m_shaper;
    PrintGlyphBatch m_batch;
};

void paintGrid(QPainter &painter, const ReportTable &table, const PrintPages::Snapshot &s,
               const PrintPages::Geometry &g, PrintPages::Painting &texts, int firstRow, int endRow, bool withFooter)
{
    const int columnCount = int(s.widths.size());
    const double h = g.rowHeight;
    const double pad = g.cellPadding;
    const double titleHeight = (s.twoLevels ? 2 : 1) * h;
    const int bodyRows = endRow - firstRow + (withFooter ? 1 : 0);
    const double bottom = titleHeight + bodyRows * h;
    const double width = s.gridWidth;

    std::vector<double> left(size_t(columnCount) + 1, 0);
    for (int c = 0; c < columnCount; ++c)
        left[size_t(c) + 1] = left[size_t(c)] + std::max(s.widths[size_t(c)], 0);

    painter.save();
    painter.translate(0, g.gridTop);
    painter.scale(g.scale, g.scale);
    painter.setFont(s.font);
    QPen pen(Qt::black);
    pen.setWidthF(g.gridPen);
    painter.setPen(pen);
    texts.prepare(s.font, painter.device());

    {
        CellTexts normal(painter, *texts.normal);
        CellTexts bold(painter, *texts.bold);

        // Titles: a group's upper cell spans its columns; a single-level title fills both rows.
        for (const ReportTitleGroup &group : s.groups) {
            const double x0 = left[size_t(group.first)];
            const double x1 = left[size_t(group.first + group.count)];
            if (group.upper.isEmpty() || !s.twoLevels) {
                const QRectF cell(x0, 0, x1 - x0, titleHeight);
                painter.drawRect(cell);
                normal.place(cell.adjusted(pad, 0, -pad, 0), Qt::AlignHCenter, table.column(group.first).lower);
                continue;
            }
            const QRectF upper(x0, 0, x1 - x0, h);
            painter.drawRect(upper);
            normal.place(upper.adjusted(pad, 0, -pad, 0), Qt::AlignHCenter, group.upper);
            for (int c = group.first; c < group.first + group.count; ++c) {
                const QRectF lower(left[size_t(c)], h, left[size_t(c) + 1] - left[size_t(c)], h);
                painter.drawRect(lower);
                normal.place(lower.adjusted(pad, 0, -pad, 0), Qt::AlignHCenter, table.column(c).lower);
            }
        }

        // Rules of the body: one line per row boundary and per column boundary, not a
        // rectangle per cell, which keeps the page's drawing small.
        std::vector<QLineF> rules;
        rules.reserve(size_t(bodyRows + columnCount) + 2);
        for (int r = 0; r <= bodyRows; ++r) {
            const double y = titleHeight + r * h;
            rules.emplace_back(0, y, width, y);
        }
        for (int c = 0; c <= columnCount; ++c)
            rules.emplace_back(left[size_t(c)], titleHeight, left[size_t(c)], bottom);
        painter.drawLines(rules.data(), int(rules.size()));

        for (int c = 0; c < columnCount; ++c) {
            const double x0 = left[size_t(c)] + pad;
            const double w = left[size_t(c) + 1] - left[size_t(c)] - 2 * pad;
            if (w <= 0)
                continue;
            const Qt::Alignment alignment = s.alignment[size_t(c)];
            double y = titleHeight;
            for (int r = firstRow; r < endRow; ++r, y += h)
                (s.bold[size_t(r)] ? bold : normal)
                    .place(QRectF(x0, y, w, h), alignment, table.text(s.shownRows[size_t(r)], c));
            if (withFooter)
                normal.place(QRectF(x0, y, w, h), alignment, table.footerText(c));
        }
    }
    painter.restore();
}

} // namespace

PrintPages::PrintPages(const ReportTable &table, const PrintLayout &layout, OutputProgress *progress)
    : m_table(table), m_snapshot(std::make_unique<Snapshot>()), m_geometry(std::make_unique<Geometry>()),
      m_painting(std::make_unique<Painting>())
{
    takeSnapshot(table, layout, *m_snapshot, progress);
}

PrintPages::~PrintPages() = default;

void PrintPages::layOut(const QPagedPaintDevice &device) { layOutPages(*m_snapshot, device, *m_geometry); }

int PrintPages::pageCount() const { return m_geometry->pages; }

int PrintPages::rowCount() const { return m_snapshot->rows; }

void PrintPages::paintPage(QPainter &painter, int page)
{
    const Snapshot &s = *m_snapshot;
    const Geometry &g = *m_geometry;
    if (page < 1 || page > g.pages)
        return;
    if (g.headerHeight > 0) {
        drawBandTexts(painter, s.pageHeader, g.headerFont, g.pageWidth, 0);
        drawRule(painter, g, s.pageHeader.lineType, g.headerRuleTop);
    }
    if (!s.title.isEmpty()) {
        painter.setFont(g.titleFont);
        for (int i = 0; i < s.title.size(); ++i)
            painter.drawText(QRectF(0, g.headerHeight + i * g.titleLineHeight, g.pageWidth, g.titleLineHeight),
                             int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), s.title.at(i));
    }

    const int firstRow = (page - 1) * g.rowsPerPage;
    const int endRow = std::min(s.rows, firstRow + g.rowsPerPage);
    paintGrid(painter, m_table, s, g, *m_painting, firstRow, endRow, page == g.pages);

    if (g.footerHeight > 0) {
        drawRule(painter, g, s.pageFooter.lineType, g.pageHeight - g.footerHeight + g.bandSpacing);
        PrintLayout::PageBand footer = s.pageFooter;
        if (s.numberPages)
            footer.RightText = QStringList{pageNumberText(page, g.pages)};
        drawBandTexts(painter, footer, g.footerFont, g.pageWidth, g.footerTextTop);
    }
}

void PrintPages::print(QPagedPaintDevice &device, int first, int last, OutputProgress *progress,
                       const std::function<void()> &abandon)
{
    layOut(device);
    const Geometry &g = *m_geometry;
    const int firstPage = first > 0 ? std::max(1, first) : 1;
    const int lastPage = last > 0 ? std::min(g.pages, last) : g.pages;

    QPainter painter;
    if (!painter.begin(&device))
        throw printError(QStringLiteral("无法开始打印"));
    bool ended = false;
    const auto drop = qScopeGuard([&] {
        if (ended)
            return;
        if (abandon)
            abandon();
        painter.end();
    });
    if (progress)
        progress->start(QStringLiteral("正在打印第 %1 页，共 %2 页"), lastPage - firstPage + 1);
    for (int page = firstPage; page <= lastPage; ++page) {
        if (page > firstPage && !device.newPage())
            throw printError(QStringLiteral("无法开始新的一页"));
        paintPage(painter, page);
        if (progress)
            progress->advance(page - firstPage + 1);
    }
    if (m_table.isStale())
        throw printError(QStringLiteral("表格的数据在准备打印时改变了"));
    ended = true;
    if (!painter.end())
        throw printError(QStringLiteral("打印输出失败"));
}

bool endsWithPdfTrailer(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16 || !file.seek(file.size() - 16))
        return false;
    return file.read(16).trimmed().endsWith("%%EOF");
}
