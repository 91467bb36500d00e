/*
 * Stacks the pages of a printout in one scrolled column and paints those in sight. Sizes start as
 * device pixels of the printer and reach the screen through the zoom and realSizeScale; pageRect,
 * the scroll ranges and the page lookups share the same spacing and must change together. A new
 * zoom or new pages empties the image cache, then the scroll bars are set, then the current page
 * is scrolled back into place. Scrolling works the other way and derives the current page from the
 * position.
 */
#include "widgets/PrintPreviewView.h"

#include "output/PrintPages.h"

#include <QPageLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr int PageSpacing = 16; // screen pixels between pages and around them
constexpr int ShadowOffset = 3;
constexpr double MinimumZoom = 0.05;
constexpr double MaximumZoom = 8;
// Images of the pages in sight and a few around them; the others go.
constexpr int KeptImages = 12;

} // namespace

PrintPreviewView::PrintPreviewView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("PrintPreviewView"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// The pages are not owned and must stay alive while shown; null shows an empty ground. They have
// to be laid out for this printer beforehand, as only its resolution and paper are read here.
void PrintPreviewView::setPages(PrintPages *pages, const QPrinter &printer)
{
    m_pages = pages;
    m_resolution = printer.resolution();
    const QPageLayout layout = printer.pageLayout();
    m_paper = QSizeF(layout.fullRectPixels(m_resolution).size());
    m_paintOrigin = QPointF(layout.paintRectPixels(m_resolution).topLeft());
    m_images.clear();
    m_painted = 0;
    // After a layout shrinks from 40 pages to 25, page 38 becomes 25. The assignment emits no
    // signal, so the caller refreshes its own display.
    m_currentPage = std::clamp(m_currentPage, 1, std::max(1, pageCount()));
    applyFit();
    updateScrollBars();
    setCurrentPage(m_currentPage);
    viewport()->update();
}

int PrintPreviewView::pageCount() const { return m_pages ? m_pages->pageCount() : 0; }

double PrintPreviewView::realSizeScale() const
{
    // With a 96 dpi screen and a 600 dpi printer this is 0.16: a sheet 4800 device pixels wide
    // takes 768 screen pixels at zoom 1.
    return m_resolution > 0 ? double(logicalDpiX()) / m_resolution : 1;
}

QSizeF PrintPreviewView::pageSizeOnScreen() const { return m_paper * (m_zoom * realSizeScale()); }

// A page narrower than the view is centred, a wider one starts after the spacing. With pages 984
// high, page 1 begins at 16 and page 2 at 1016.
QRectF PrintPreviewView::pageRect(int page) const
{
    const QSizeF size = pageSizeOnScreen();
    const double contentWidth = std::max(double(viewport()->width()), size.width() + 2 * PageSpacing);
    const double x = (contentWidth - size.width()) / 2;
    const double y = PageSpacing + (page - 1) * (size.height() + PageSpacing);
    return QRectF(QPointF(x, y), size);
}

void PrintPreviewView::setZoomFactor(double zoom)
{
    // Set even when the zoom turns out unchanged, so that a later resize no longer refits the
    // page.
    m_fit = Fit::None;
    const double bounded = std::clamp(zoom, MinimumZoom, MaximumZoom);
    if (std::abs(bounded - m_zoom) < 1e-9)
        return;
    // Remembered first, because new scroll ranges can move the bars, and scrollContentsBy then
    // changes m_currentPage.
    const int page = m_currentPage;
    m_zoom = bounded;
    m_images.clear();
    updateScrollBars();
    setCurrentPage(page);
    viewport()->update();
    Q_EMIT zoomChanged(m_zoom);
}

void PrintPreviewView::setFit(Fit fit)
{
    m_fit = fit;
    const int page = m_currentPage;
    applyFit();
    updateScrollBars();
    setCurrentPage(page);
    viewport()->update();
}

void PrintPreviewView::applyFit()
{
    if (m_fit == Fit::None || m_paper.isEmpty())
        return;
    const double scale = realSizeScale();
    const double byWidth = (viewport()->width() - 2.0 * PageSpacing) / (m_paper.width() * scale);
    const double byHeight = (viewport()->height() - 2.0 * PageSpacing) / (m_paper.height() * scale);
    // A view 800 wide leaves 768 for the page, which is zoom 1 for a sheet of 768. A view smaller
    // than the spacing gives a negative value, raised here to the minimum.
    const double zoom = std::clamp(m_fit == Fit::Width ? byWidth : std::min(byWidth, byHeight), MinimumZoom, MaximumZoom);
    if (std::abs(zoom - m_zoom) < 1e-9)
        return;
    m_zoom = zoom;
    // The images are keyed by page number alone, so they must go whenever the zoom changes.
    m_images.clear();
    Q_EMIT zoomChanged(m_zoom);
}

void PrintPreviewView::updateScrollBars()
{
    const QSizeF size = pageSizeOnScreen();
    const int count = pageCount();
    // Three pages 984 high make 16 + 3 * 1000 = 3016; in a view 600 high the bar then runs from 0
    // to 2416.
    const double contentHeight = PageSpacing + count * (size.height() + PageSpacing);
    const double contentWidth = size.width() + 2 * PageSpacing;
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight)) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(1, int(size.height() / 20)));
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth)) - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(1, int(size.width() / 20)));
}

void PrintPreviewView::setCurrentPage(int page)
{
    const int count = pageCount();
    if (count <= 0)
        return;
    page = std::clamp(page, 1, count);
    verticalScrollBar()->setValue(int(pageRect(page).top()) - PageSpacing);
    // Moving the bar has already run updateCurrentPage, which may have picked an earlier page when
    // the bar stopped at its end. The page asked for wins, so a short last page can still become
    // current.
    if (page != m_currentPage) {
        m_currentPage = page;
        Q_EMIT currentPageChanged(page);
    }
}

void PrintPreviewView::updateCurrentPage()
{
    const int count = pageCount();
    if (count <= 0)
        return;
    // The page that fills the upper part of the view: at its top edge the page above
    // still counts until it has mostly scrolled away.
    const double step = pageSizeOnScreen().height() + PageSpacing;
    // With a step of 1000 and a view 600 high the probe lies 200 below the top edge: page 2
    // becomes current at scroll position 808, when its top is still 208 down.
    const double probe = verticalScrollBar()->value() + std::min(viewport()->height() / 3.0, step / 2);
    const int page = std::clamp(int(std::floor((probe - PageSpacing / 2.0) / step)) + 1, 1, count);
    if (page != m_currentPage) {
        m_currentPage = page;
        Q_EMIT currentPageChanged(page);
    }
}

void PrintPreviewView::scrollContentsBy(int, int)
{
    updateCurrentPage();
    viewport()->update();
}

void PrintPreviewView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int page = m_currentPage;
    applyFit();
    updateScrollBars();
    // At a fixed zoom the scroll position is left alone; a fitted page changes size, so its old
    // position would show another place.
    if (m_fit != Fit::None)
        setCurrentPage(page);
    viewport()->update();
}

// Returns the cached image or paints it first. The reference points into the hash and holds only
// until the next call or until the images are cleared.
const QImage &PrintPreviewView::pageImage(int page)
{
    const QSizeF size = pageSizeOnScreen();
    if (const auto known = m_images.constFind(page); known != m_images.cend())
        return *known;
    // The page asked for is not in the cache, so every entry is at least one page away and one is
    // always removed, which holds the cache at KeptImages.
    if (m_images.size() >= KeptImages) {
        // Forget the page farthest from the one asked for.
        int farthest = page;
        for (auto it = m_images.cbegin(); it != m_images.cend(); ++it)
            if (std::abs(it.key() - page) > std::abs(farthest - page))
                farthest = it.key();
        m_images.remove(farthest);
    }

    const double ratio = devicePixelRatioF();
    // Sized in physical pixels for sharp output on dense screens, and at least 1 by 1 so that the
    // image is never null.
    QImage image((size * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // The image takes the printer's resolution, so that fonts given in points come out as
    // large as on paper; the painter scales the whole page down to the screen.
    const int dotsPerMeter = int(std::lround(m_resolution / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is copied into the hash.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(size.width() / m_paper.width(), size.height() / m_paper.height());
        // Comes after the scaling, so the offset counts in device pixels: 300 at a scale of 0.16
        // moves the origin by 48 on the screen. paintPage expects it at the printable area's
        // corner.
        painter.translate(m_paintOrigin);
        painter.setClipRect(QRectF(QPointF(0, 0), m_paper), Qt::IntersectClip);
        m_pages->paintPage(painter, page);
    }
    ++m_painted;
    return *m_images.insert(page, image);
}

void PrintPreviewView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().brush(QPalette::Dark));
    const int count = pageCount();
    if (!m_pages || count <= 0)
        return;
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const double step = pageSizeOnScreen().height() + PageSpacing;
    // With a step of 1000, position 2500 gives floor(2.484) + 1 = page 3. At position 0 the
    // formula gives 0, which the clamp raises to 1.
    const int first = std::clamp(int(std::floor((scroll.y() - PageSpacing) / step)) + 1, 1, count);
    for (int page = first; page <= count; ++page) {
        const QRectF rect = pageRect(page).translated(-scroll);
        if (rect.top() > viewport()->height())
            break;
        // Happens when the view begins in the gap below the first page found.
        if (rect.bottom() < 0)
            continue;
        painter.fillRect(rect.translated(ShadowOffset, ShadowOffset), palette().shadow());
        painter.drawImage(rect.topLeft(), pageImage(page));
        painter.setPen(palette().color(QPalette::Mid));
        // One pixel smaller, as drawRect puts its right and bottom lines just outside the
        // rectangle.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}
