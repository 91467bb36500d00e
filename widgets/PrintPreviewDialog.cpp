/*
 * Shows a laid-out report in a window whose tool bar turns pages, zooms, changes the paper and
 * prints. The actions work on the view or on the one printer the dialog was given, and the view's
 * signals come back through updatePageControls, which sets the controls from the view and the
 * printer. A change of paper goes through relayOut, which lays the pages out before the view takes
 * them up again. Printing and saving a PDF both run through printTo, which uses the same pages for
 * its own printer and afterwards lays them out for the preview's.
 */
#include "widgets/PrintPreviewDialog.h"

#include "widgets/JobProgress.h"
#include "widgets/PrintDBGridEh.h"
#include "output/PrintPages.h"
#include "widgets/PrintPreviewView.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

constexpr double ZoomStep = 1.25;

// Takes the icon from the desktop theme, or from the style when the theme has none. SP_CustomBase
// means no fallback here: the icon stays empty and the button shows its text alone.
QIcon themeIcon(const char *name, const QStyle *style, QStyle::StandardPixmap fallback)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() && fallback != QStyle::SP_CustomBase ? style->standardIcon(fallback) : icon;
}

} // namespace

// Neither the pages nor the printer are owned, and layOut is not called here: the pages must
// arrive already laid out for this printer.
PrintPreviewDialog::PrintPreviewDialog(PrintPages &pages, QPrinter *printer, QWidget *parent)
    : QDialog(parent), m_pages(pages), m_printer(printer)
{
    setObjectName(QStringLiteral("PrintPreviewDialog"));
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    m_view = new PrintPreviewView(this);
    // Comes before setPages, which may emit zoomChanged while fitting the page; updatePageControls
    // then needs the spin box, labels and actions made here.
    buildToolBar();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);

    connect(m_view, &PrintPreviewView::currentPageChanged, this, &PrintPreviewDialog::updatePageControls);
    connect(m_view, &PrintPreviewView::zoomChanged, this, &PrintPreviewDialog::updatePageControls);
    m_view->setPages(&m_pages, *m_printer);
    updatePageControls();

    // Most of the screen, as a preview of a page wants to be seen.
    const QScreen *screen = parent ? parent->screen() : this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // On a free area of 1920 by 1040 this gives 960 by 936; the fallback area gives 960 by 691.
    resize(std::min(available.width(), 960), int(available.height() * 0.9));
}

PrintPreviewDialog::~PrintPreviewDialog() = default;

void PrintPreviewDialog::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("tbrPreview"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const QStyle *s = style();
    // Appends to the bar, so the order of the calls is the order of the buttons, with the spin box
    // and labels inserted between them. The action is returned for callers that go on to change
    // it.
    auto add = [this](const char *name, const QString &text, const QIcon &icon, const QKeySequence &key,
                      auto slot) {
        QAction *action = m_toolBar->addAction(icon, text);
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    add("actPrint", QStringLiteral("打印"), themeIcon("document-print", s, QStyle::SP_CustomBase),
        QKeySequence::Print, [this] { printWithDialog(); });
    add("actSavePdf", QStringLiteral("另存为PDF"), themeIcon("document-save-as", s, QStyle::SP_DialogSaveButton),
        QKeySequence::Save, [this] { saveAsPdf(); });
    add("actPageSetup", QStringLiteral("页面设置"), themeIcon("document-properties", s, QStyle::SP_CustomBase),
        QKeySequence(), [this] { pageSetup(); });
    m_portrait = add("actPortrait", QStringLiteral("纵向"), QIcon(), QKeySequence(), [this] { setOrientation(false); });
    m_landscape = add("actLandscape", QStringLiteral("横向"), QIcon(), QKeySequence(), [this] { setOrientation(true); });
    // The group is exclusive, so one of the two is checked at a time. setChecked does not emit
    // triggered, so updatePageControls can check them without starting another layout.
    auto *orientation = new QActionGroup(this);
    for (QAction *action : {m_portrait, m_landscape}) {
        action->setCheckable(true);
        orientation->addAction(action);
    }
    m_toolBar->addSeparator();

    add("actFirstPage", QStringLiteral("首页"), themeIcon("go-first", s, QStyle::SP_MediaSkipBackward),
        QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { setCurrentPage(1); });
    // The step is not bounded here but in the view: Page Up on page 1 asks for page 0 and stays on
    // 1.
    add("actPreviousPage", QStringLiteral("上一页"), themeIcon("go-previous", s, QStyle::SP_ArrowLeft),
        QKeySequence(Qt::Key_PageUp), [this] { setCurrentPage(currentPage() - 1); });
    m_page = new QSpinBox(m_toolBar);
    m_page->setObjectName(QStringLiteral("spnPage"));
    // Reports a typed number once it is finished; otherwise typing 125 would jump to pages 1 and
    // 12 on the way.
    m_page->setKeyboardTracking(false);
    m_page->setAlignment(Qt::AlignRight);
    m_toolBar->addWidget(m_page);
    m_pageCount = new QLabel(m_toolBar);
    m_pageCount->setObjectName(QStringLiteral("lblPageCount"));
    m_pageCount->setContentsMargins(4, 0, 4, 0);
    m_toolBar->addWidget(m_pageCount);
    connect(m_page, &QSpinBox::valueChanged, this, &PrintPreviewDialog::setCurrentPage);
    add("actNextPage", QStringLiteral("下一页"), themeIcon("go-next", s, QStyle::SP_ArrowRight),
        QKeySequence(Qt::Key_PageDown), [this] { setCurrentPage(currentPage() + 1); });
    add("actLastPage", QStringLiteral("末页"), themeIcon("go-last", s, QStyle::SP_MediaSkipForward),
        QKeySequence(Qt::CTRL | Qt::Key_End), [this] { setCurrentPage(pageCount()); });
    m_toolBar->addSeparator();

    // Zooming steps by a factor, so out undoes in: 100% goes to 125%, then 156%, and back. The
    // view keeps the result within its limits and gives up fitting.
    add("actZoomOut", QStringLiteral("缩小"), themeIcon("zoom-out", s, QStyle::SP_CustomBase), QKeySequence::ZoomOut,
        [this] { m_view->setZoomFactor(m_view->zoomFactor() / ZoomStep); });
    m_zoom = new QLabel(m_toolBar);
    m_zoom->setObjectName(QStringLiteral("lblZoom"));
    // Room for four digits, so the buttons to the right do not shift when the zoom passes from 80%
    // to 125%.
    m_zoom->setMinimumWidth(m_zoom->fontMetrics().horizontalAdvance(QStringLiteral("8888%")) + 8);
    m_zoom->setAlignment(Qt::AlignCenter);
    m_toolBar->addWidget(m_zoom);
    add("actZoomIn", QStringLiteral("放大"), themeIcon("zoom-in", s, QStyle::SP_CustomBase), QKeySequence::ZoomIn,
        [this] { m_view->setZoomFactor(m_view->zoomFactor() * ZoomStep); });
    add("actFitWidth", QStringLiteral("适合宽度"), themeIcon("zoom-fit-width", s, QStyle::SP_CustomBase), QKeySequence(),
        [this] { m_view->setFit(PrintPreviewView::Fit::Width); });
    add("actFitPage", QStringLiteral("整页"), themeIcon("zoom-fit-best", s, QStyle::SP_CustomBase), QKeySequence(),
        [this] { m_view->setFit(PrintPreviewView::Fit::Page); });
    m_toolBar->addSeparator();
    add("actClose", QStringLiteral("关闭"), themeIcon("window-close", s, QStyle::SP_DialogCloseButton), QKeySequence(),
        [this] { reject(); });
}

int PrintPreviewDialog::pageCount() const { return m_pages.pageCount(); }

int PrintPreviewDialog::currentPage() const { return m_view->currentPage(); }

// The view signals only when its page changes, so the controls are refreshed here for a request
// that left it where it was.
void PrintPreviewDialog::setCurrentPage(int page)
{
    m_view->setCurrentPage(page);
    updatePageControls();
}

void PrintPreviewDialog::updatePageControls()
{
    // Without the blocker, setValue would call setCurrentPage, and scrolling across a page
    // boundary would snap the view to the top of the new page.
    const QSignalBlocker blocker(m_page);
    m_page->setRange(1, std::max(1, pageCount()));
    m_page->setValue(currentPage());
    m_pageCount->setText(QStringLiteral("/ %1").arg(pageCount()));
    m_zoom->setText(QStringLiteral("%1%").arg(std::lround(m_view->zoomFactor() * 100)));
    // Read from the printer each time, because the print and page setup dialogs can change the
    // orientation as well as the two buttons.
    const bool landscape = m_printer->pageLayout().orientation() == QPageLayout::Landscape;
    m_landscape->setChecked(landscape);
    m_portrait->setChecked(!landscape);
}

// Keeps the first message if several failures follow each other. The Close button rejects the
// dialog too, so the result code does not tell a failure; only a non-empty failure() does.
void PrintPreviewDialog::fail(const QString &message)
{
    if (m_failure.isEmpty())
        m_failure = message;
    reject();
}

void PrintPreviewDialog::relayOut()
{
    try {
        // Must come before setPages, which reads the new page count and paper. If it fails, the
        // view is left as it was and the dialog closes.
        m_pages.layOut(*m_printer);
    } catch (const std::exception &error) {
        fail(QString::fromUtf8(error.what()));
        return;
    }
    m_view->setPages(&m_pages, *m_printer);
    updatePageControls();
}

bool PrintPreviewDialog::printTo(QPrinter &printer, const QString &title)
{
    bool printed = true;
    try {
        // Lives only inside the try block, so the progress is gone before a handler closes the
        // dialog and before the pages are laid out again.
        JobProgress progress(this, title);
        printPagesOn(m_pages, printer, &progress);
    } catch (const JobCancelled &) {
        // Nothing printed that matters: the preview stays for another try.
    } catch (const std::exception &error) {
        printed = false;
        fail(QString::fromUtf8(error.what()));
    }
    // The pages follow the preview's printer again, whichever printer they went to.
    if (printed)
        relayOut();
    // Also true after a cancel, since the dialog then stays open; it does not mean that every page
    // came out.
    return printed;
}

void PrintPreviewDialog::print() { printTo(*m_printer, QStringLiteral("打印")); }

void PrintPreviewDialog::printWithDialog()
{
    // The dialog writes the choices into the preview's own printer, so they stay for the next
    // print and the layout follows them after the job.
    QPrintDialog dialog(m_printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, std::max(1, pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    print();
}

void PrintPreviewDialog::saveAsPdf()
{
    // The suggested name is the document's, or the window title when the document has none.
    QString name = m_printer->docName();
    if (name.isEmpty())
        name = windowTitle();
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("另存为PDF"),
                                                QDir::home().filePath(name + QStringLiteral(".pdf")),
                                                QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // "report" becomes "report.pdf", while "report.PDF" keeps its spelling.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    saveAsPdf(path);
}

void PrintPreviewDialog::saveAsPdf(const QString &path)
{
    // A printer of its own keeps the PDF format and file name off the preview's printer. Page
    // layout and full-page mode are copied, so the sheets match the preview; the resolution may
    // differ, which is why printTo lays the pages out anew.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    pdf.setDocName(m_printer->docName());
    pdf.setPageLayout(m_printer->pageLayout());
    pdf.setFullPage(m_printer->fullPage());
    printTo(pdf, QStringLiteral("另存为PDF"));
}

void PrintPreviewDialog::pageSetup()
{
    QPageSetupDialog dialog(m_printer, this);
    dialog.setWindowTitle(QStringLiteral("页面设置"));
    // The dialog has already changed the printer when it is accepted, so only the pages and the
    // view have to follow.
    if (dialog.exec() == QDialog::Accepted)
        relayOut();
}

void PrintPreviewDialog::setOrientation(bool landscape)
{
    const QPageLayout::Orientation wanted = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Clicking the button that is already checked still triggers it; returning here spares a new
    // layout and the repainting of the page images.
    if (m_printer->pageLayout().orientation() == wanted)
        return;
    m_printer->setPageOrientation(wanted);
    relayOut();
}
