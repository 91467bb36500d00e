#include "forms/TemplateFX.h"
#include "ui_TemplateFX.h"

#include "common/ColourScheme.h"
#include "contracts/HTMLHelp_Decl.h"
#include "common/ErrorReport.h"
#include "forms/FormPictures.h"
#include "widgets/DBNavigator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

struct ToolItem {
    const char *name;
    const char *caption; // empty for a separator
    const char *hint;
    FormPicture picture;
};

// Left to right; "&" marks each button's Alt accelerator.
const ToolItem kToolItems[] = {
    {"TBtnClose", "关闭&X", "关闭Alt+X", FormPicture::ExitDoor},
    {"TBtnSep1", nullptr, nullptr, {}},
    {"TBtnQuery", "查询&Q", "查询Alt+Q", FormPicture::Binoculars},
    {"TBtnSep2", nullptr, nullptr, {}},
    {"TBtnPrint", "打印&P", "打印Alt+P", FormPicture::Printer},
    {"TBtnSep3", nullptr, nullptr, {}},
    {"TBtnSet", "设置&Z", "设置ALT+Z", FormPicture::ColumnBars},
    {"TBtnSep5", nullptr, nullptr, {}},
    {"TBtnPoint", "定位&O", "定位ALT+O", FormPicture::PushPin},
    {"TBtnSep6", nullptr, nullptr, {}},
    {"TBtnFilter", "过滤&T", "过滤ALT+T", FormPicture::Funnel},
    {"TBtnSep7", nullptr, nullptr, {}},
    // The refresh button has a hint but never shows it.
    {"TBtnRefresh", "刷新&B", nullptr, FormPicture::SheetRefresh},
    {"TBtnSep8", nullptr, nullptr, {}},
};

constexpr int kToolButtonWidth = 43;
constexpr int kToolButtonHeight = 35;
constexpr int kSeparatorWidth = 8;

// Takes the key press of an accelerator the window has claimed away from the control it
// goes to (an edit would type the letter) and clicks the button instead. One press only.
class AcceleratorPress : public QObject {
public:
    AcceleratorPress(QWidget *target, QToolButton *button, int key)
        : QObject(target), m_button(button), m_key(key)
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (m_spent || event->type() != QEvent::KeyPress)
            return false;
        m_spent = true;
        deleteLater();
        const auto *press = static_cast<QKeyEvent *>(event);
        if (press->key() != m_key || (press->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier || !m_button
            || !m_button->isEnabled())
            return false;
        m_button->animateClick();
        return true;
    }

private:
    QPointer<QToolButton> m_button;
    int m_key;
    bool m_spent = false;
};

} // namespace

TfrmTemplateFX::TfrmTemplateFX(QWidget *parent) : QMainWindow(parent), ui(new Ui::frmTemplateFX)
{
    registerSongFontSubstitutes();
    ui->setupUi(this);
    setFont(songFont());
    ui->CoolBar1->setFont(songFont());
    setupToolBar();
    setupStatusBar();

    // F1 is bound to the window, not to a control, so it works whichever child has the focus.
    addAction(ui->actHelp);
    connect(ui->actHelp, &QAction::triggered, this, [this] {
        try {
            actHelpExecute();
        } catch (const std::exception &error) {
            reportUnhandledError(error);
        }
    });

    m_expMenus = new QMenu(this);
    m_expMenus->setObjectName(QStringLiteral("pExpMenus"));
    m_expMenus->addAction(ui->pmnuExpExcel);

    connect(TBtnClose(), &QToolButton::clicked, this, &TfrmTemplateFX::TBtnCloseClick);
}

TfrmTemplateFX::~TfrmTemplateFX() { delete ui; }

void TfrmTemplateFX::setupToolBar()
{
    m_toolBar = new QToolBar(ui->CoolBar1);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setContentsMargins(0, 0, 0, 0);
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar { border: none; background: transparent; spacing: 0px; }"));
    ui->CoolBarLayout->addWidget(m_toolBar);

    for (const ToolItem &item : kToolItems) {
        const QString name = QString::fromLatin1(item.name);
        QAction *action = nullptr;
        if (!item.caption) {
            auto *line = new QFrame(m_toolBar);
            line->setObjectName(name + QStringLiteral("Line"));
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setFixedSize(kSeparatorWidth, kToolButtonHeight);
            action = m_toolBar->addWidget(line);
        } else {
            auto *button = new QToolButton(m_toolBar);
            button->setObjectName(name);
            button->setText(QString::fromUtf8(item.caption));
            if (item.hint)
                button->setToolTip(QString::fromUtf8(item.hint));
            button->setIcon(formPicture(item.picture));
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setAutoRaise(true);
            // 43 pixels unless the caption needs more: Qt elides a caption that does not fit
            // (and counts the accelerator's "&" while it measures), which would leave
            // "关…X" where "关闭X" belongs.
            button->setFixedSize(qMax(kToolButtonWidth, button->sizeHint().width()), kToolButtonHeight);
            // Tool buttons never take the focus, so Enter-as-Tab and the tab order skip them.
            button->setFocusPolicy(Qt::NoFocus);
            action = m_toolBar->addWidget(button);
        }
        action->setObjectName(name);
    }

    // Looked up once here; every later use goes through these pointers.
    const auto button = [this](const char *name) { return m_toolBar->findChild<QToolButton *>(QLatin1String(name)); };
    m_btnClose = button("TBtnClose");
    m_btnQuery = button("TBtnQuery");
    m_btnPrint = button("TBtnPrint");
    m_btnSet = button("TBtnSet");
    m_btnPoint = button("TBtnPoint");
    m_btnFilter = button("TBtnFilter");
    m_btnRefresh = button("TBtnRefresh");
}

void TfrmTemplateFX::setupStatusBar()
{
    static const int widths[2] = {60, 100};
    for (int i = 0; i < 2; ++i) {
        auto *panel = new QLabel(ui->StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMinimumWidth(widths[i]);
        if (i == 0) {
            panel->setText(QStringLiteral(" 提示信息"));
            panel->setFixedWidth(widths[i]);
        }
        // The last panel takes the remaining width, so a long status stays readable.
        ui->StatusBar1->addWidget(panel, i == 1 ? 1 : 0);
        m_statusPanels[i] = panel;
    }
    ui->StatusBar1->setSizeGripEnabled(false);
}

void TfrmTemplateFX::DisableToolButtons()
{
    TBtnClose()->setEnabled(false);
    TBtnQuery()->setEnabled(false);
    TBtnPrint()->setEnabled(false);
    TBtnSet()->setEnabled(false);
}

void TfrmTemplateFX::EnableToolButtons()
{
    TBtnClose()->setEnabled(true);
    TBtnQuery()->setEnabled(true);
    TBtnPrint()->setEnabled(true);
    TBtnSet()->setEnabled(true);
}

QWidget *TfrmTemplateFX::clientArea() const { return ui->ClientArea; }

QToolButton *TfrmTemplateFX::TBtnClose() const { return m_btnClose; }
QToolButton *TfrmTemplateFX::TBtnQuery() const { return m_btnQuery; }
QToolButton *TfrmTemplateFX::TBtnPrint() const { return m_btnPrint; }
QToolButton *TfrmTemplateFX::TBtnSet() const { return m_btnSet; }
QToolButton *TfrmTemplateFX::TBtnPoint() const { return m_btnPoint; }
QToolButton *TfrmTemplateFX::TBtnFilter() const { return m_btnFilter; }
QToolButton *TfrmTemplateFX::TBtnRefresh() const { return m_btnRefresh; }

std::array<QToolButton *, 7> TfrmTemplateFX::toolButtons() const
{
    return {m_btnClose, m_btnQuery, m_btnPrint, m_btnSet, m_btnPoint, m_btnFilter, m_btnRefresh};
}

QAction *TfrmTemplateFX::toolAction(const QString &name) const
{
    for (QAction *action : m_toolBar->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

QAction *TfrmTemplateFX::separator(const QString &name) const
{
    return name.startsWith(QLatin1String("TBtnSep")) ? toolAction(name) : nullptr;
}

void TfrmTemplateFX::setToolItemVisible(const QString &name, bool visible)
{
    if (QAction *action = toolAction(name))
        action->setVisible(visible);
}

DBNavigator *TfrmTemplateFX::DBNavigator1() const { return ui->DBNavigator1; }
QStatusBar *TfrmTemplateFX::StatusBar1() const { return ui->StatusBar1; }
QLabel *TfrmTemplateFX::statusPanel(int index) const { return index >= 0 && index < 2 ? m_statusPanels[index] : nullptr; }
QMenu *TfrmTemplateFX::pExpMenus() const { return m_expMenus; }
QAction *TfrmTemplateFX::pmnuExpExcel() const { return ui->pmnuExpExcel; }
QAction *TfrmTemplateFX::actHelp() const { return ui->actHelp; }

void TfrmTemplateFX::FormShow() { ApplyColourScheme(this); }

void TfrmTemplateFX::TBtnCloseClick() { close(); }

void TfrmTemplateFX::actHelpExecute() { ShowContextHelp(helpKeyword()); }

void TfrmTemplateFX::FormCloseQuery(bool *canClose) { *canClose = TBtnClose()->isEnabled(); }

QToolButton *TfrmTemplateFX::acceleratedButton(const QKeyEvent *key) const
{
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return nullptr;
    for (QToolButton *button : toolButtons()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
        if (!mnemonic.isEmpty() && mnemonic[0].key() == key->key() && button->isEnabled()
            && button->isVisibleTo(this))
            return button;
    }
    return nullptr;
}

bool TfrmTemplateFX::event(QEvent *event)
{
    // While the focus is inside the window its own accelerators come first, before the host
    // frame's shortcuts: a menu title of the frame with the same Alt letter would otherwise
    // make the key ambiguous, and then neither of the two acts on it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (QToolButton *button = acceleratedButton(key)) {
            // Keys can reach the window while the application has no active window (a
            // modal dialog gone and no window manager to hand the activation back); they go
            // to the window's own focus widget then.
            QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window()->focusWidget();
            if (focus) {
                new AcceleratorPress(focus, button, key->key());
                key->accept();
                return true;
            }
        }
    }
    return QMainWindow::event(event);
}

void TfrmTemplateFX::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window system's own show (a top-level window restored from an icon) is no new
    // showing of the form.
    if (event->spontaneous())
        return;
    if (m_hiddenInPassing) {
        m_hiddenInPassing = false;
        return;
    }
    try {
        FormShow();
    } catch (const std::exception &error) {
        reportUnhandledError(error);
    }
}

void TfrmTemplateFX::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (event->spontaneous())
        return;
    // Hidden only because something around it was (an MDI subwindow hides itself while it
    // changes between normal and maximised), or by a subwindow being minimised: either way
    // the form was never hidden in its own right, so coming back is no new showing.
    const auto *subWindow = qobject_cast<const QMdiSubWindow *>(parentWidget());
    m_hiddenInPassing = !isHidden() || (subWindow && subWindow->isMinimized());
}

void TfrmTemplateFX::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    FormCloseQuery(&canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}
