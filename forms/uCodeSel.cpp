/*
 * Collects codes typed one at a time into a list of double-quoted entries. Key presses on the edit
 * and the three push buttons pass through eventFilter first: Enter in the edit leads to
 * bbtnAddClick, Enter on a button clicks it. Each showing the program starts centres the dialog
 * and empties edit and list, so ListBox1 must be read before the dialog is shown again, and
 * filling it before a showing has no effect.
 */
#include "forms/uCodeSel.h"
#include "ui_uCodeSel.h"

#include "common/ErrorReport.h"
#include "contracts/HTMLHelp_Decl.h"
#include "forms/FormPictures.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

TfmCodeSel::TfmCodeSel(QWidget *parent) : QDialog(parent), ui(new Ui::fmCodeSel)
{
    registerSongFontSubstitutes();
    ui->setupUi(this);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    setFont(songFont());
    ui->bbtnAdd->setIcon(formPicture(FormPicture::ArrowIntoList));
    ui->bbtnDel->setIcon(formPicture(FormPicture::ArrowOutOfList));
    ui->ListBox1->setStyleSheet(QStringLiteral("QListWidget::item { height: 12px; padding: 0px; }"));
    ui->Edit1->installEventFilter(this);
    // The buttons are no default buttons (Enter in the field adds a code and must not end
    // the dialog), so Enter on a focused button would do nothing: it presses the button.
    for (QPushButton *button : {ui->OKBtn, ui->BitBtn1, ui->BitBtn2})
        button->installEventFilter(this);

    m_actHelp = new QAction(this);
    m_actHelp->setObjectName(QStringLiteral("actHelp"));
    m_actHelp->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(m_actHelp);
    // Qt does not support exceptions leaving a slot, so a failed help lookup is reported here.
    connect(m_actHelp, &QAction::triggered, this, [this] {
        try {
            ShowContextHelp(windowTitle());
        } catch (const std::exception &error) {
            reportUnhandledError(error);
        }
    });
}

TfmCodeSel::~TfmCodeSel() { delete ui; }

QLineEdit *TfmCodeSel::Edit1() const { return ui->Edit1; }
QListWidget *TfmCodeSel::ListBox1() const { return ui->ListBox1; }

void TfmCodeSel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show by the window system, such as a restore from an icon, must not wipe the codes entered
    // so far.
    if (event->spontaneous())
        return;
    // Half the dialog's size is taken off the screen's centre to get the top left corner: centre
    // (959, 519) and a 300 x 200 dialog give (810, 420).
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TfmCodeSel::FormShow()
{
    ui->Edit1->clear();
    ui->Edit1->setFocus();
    ui->ListBox1->clear();
}

bool TfmCodeSel::eventFilter(QObject *watched, QEvent *event)
{
    // The edit still receives the key afterwards.
    if (watched == ui->Edit1 && event->type() == QEvent::KeyPress)
        Edit1KeyDown(static_cast<QKeyEvent *>(event));
    if (event->type() == QEvent::KeyPress) {
        auto *button = qobject_cast<QPushButton *>(watched);
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmCodeSel::Edit1KeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        bbtnAddClick();
}

void TfmCodeSel::bbtnAddClick()
{
    // The quotes belong to the entry, so duplicates are compared with them and case counts: A01
    // and a01 are two entries.
    const QString entry = QLatin1Char('"') + ui->Edit1->text() + QLatin1Char('"');
    for (int i = 0; i < ui->ListBox1->count(); ++i)
        if (ui->ListBox1->item(i)->text() == entry)
            return;
    ui->ListBox1->addItem(entry);
    // With the text selected, typing the next code replaces the last one.
    ui->Edit1->selectAll();
}

void TfmCodeSel::bbtnDelClick()
{
    const QList<QListWidgetItem *> selected = ui->ListBox1->selectedItems();
    if (ui->ListBox1->count() == 0 || selected.isEmpty())
        return;
    delete selected.first();
    // As after a removal in a list box, no entry is selected, so a second removal
    // needs a new choice.
    ui->ListBox1->clearSelection();
}

void TfmCodeSel::ListBox1DblClick() { bbtnDelClick(); }

void TfmCodeSel::BitBtn1Click()
{
    // Unlike FormShow, this keeps the text in the edit and only selects it.
    ui->ListBox1->clear();
    ui->Edit1->selectAll();
    ui->Edit1->setFocus();
}
