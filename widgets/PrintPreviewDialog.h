#pragma once
#include <QDialog>
#include <QString>

class PrintPages;
class PrintPreviewView;
class QAction;
class QLabel;
class QPrinter;
class QSpinBox;
class QToolBar;

// The print preview of a report: its pages at a zoom or fitted to the window, paged
// through; printed from here, saved as a PDF, on another paper or orientation. The pages
// are counted at once and painted as they come into sight (PrintPreviewView); printing
// shows its progress and can be cancelled.
//
// A print that fails closes the preview with failure() set, for its opener to report.
class PrintPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // The pages stay laid out for printer, which outlives the dialog.
    PrintPreviewDialog(PrintPages &pages, QPrinter *printer, QWidget *parent = nullptr);
    ~PrintPreviewDialog() override;

    QPrinter *printer() const { return m_printer; }
    PrintPreviewView *view() const { return m_view; }
    int pageCount() const;
    int currentPage() const;
    QString failure() const { return m_failure; }

public Q_SLOTS:
    // Prints to the printer as it is set up, without asking.
    void print();
    // Asks for the printer and the pages, then prints.
    void printWithDialog();
    // Asks for a file and writes the pages to it as a PDF.
    void saveAsPdf();
    // Writes the pages to the file as a PDF, on the preview's paper.
    void saveAsPdf(const QString &path);
    void pageSetup();
    void setCurrentPage(int page);

private:
    void buildToolBar();
    void relayOut();
    void updatePageControls();
    void setOrientation(bool landscape);
    // Runs one printing job; false when it failed (the dialog is closing then).
    bool printTo(QPrinter &printer, const QString &title);
    void fail(const QString &message);

    PrintPages &m_pages;
    QPrinter *m_printer;
    PrintPreviewView *m_view = nullptr;
    QToolBar *m_toolBar = nullptr;
    QSpinBox *m_page = nullptr;
    QLabel *m_pageCount = nullptr;
    QLabel *m_zoom = nullptr;
    QAction *m_portrait = nullptr;
    QAction *m_landscape = nullptr;
    QString m_failure;
};
