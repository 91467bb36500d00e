#pragma once
#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSizeF>

class PrintPages;
class QPrinter;

// The pages of a preview one below the other on a grey ground, at a zoom or fitted to the
// view. Only the pages in sight are painted, each into an image kept while it stays near
// the view, so a preview of a thousand pages opens as fast as one of a single page.
class PrintPreviewView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Fit { None, Width, Page };

    explicit PrintPreviewView(QWidget *parent = nullptr);

    // The pages as laid out for the printer's paper; again after their layout changed.
    void setPages(PrintPages *pages, const QPrinter &printer);

    int pageCount() const;
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);

    // Screen pixels per pixel of the paper at its real size: 1 is the page as large as printed.
    double zoomFactor() const { return m_zoom; }
    void setZoomFactor(double zoom);
    Fit fit() const { return m_fit; }
    void setFit(Fit fit);

    // How many page images were painted since the pages were set.
    int paintedPageCount() const { return m_painted; }

Q_SIGNALS:
    void currentPageChanged(int page);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF pageSizeOnScreen() const;
    double realSizeScale() const; // screen pixels per device pixel at zoom 1
    QRectF pageRect(int page) const; // in content coordinates
    void applyFit();
    void updateScrollBars();
    void updateCurrentPage();
    const QImage &pageImage(int page);

    PrintPages *m_pages = nullptr;
    QSizeF m_paper;        // the whole sheet, device pixels
    QPointF m_paintOrigin; // the printable area's top left on the sheet, device pixels
    int m_resolution = 0;
    double m_zoom = 1;
    Fit m_fit = Fit::Width;
    int m_currentPage = 1;
    int m_painted = 0;
    QHash<int, QImage> m_images;
    QSize m_imageSize;
};
