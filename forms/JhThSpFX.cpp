#include "forms/JhThSpFX.h"
#include "ui_JhThSpFX.h"

#include "report/Lookups.h"
#include "common/DeptTree.h"
#include "common/SystemParameters.h"
#include "common/ErrorReport.h"
#include "forms/AnalysisViews.h"
#include "forms/FormPictures.h"
#include "forms/GoodsDetail.h"
#include "forms/GridRowAction.h"
#include "forms/ReportPrintSettings.h"
#include "report/ReportVariant.h"
#include "output/ShortDate.h"
#include "forms/uCodeSel.h"
#include "widgets/DBNavigator.h"
#include "forms/ReportWindowHelper.h"
#include "db/DataSetSums.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "report/OptionalColumns.h"
#include "report/ResultColumns.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolButton>

#include <memory>

namespace {

// Blanks and control characters, the bytes up to 32 that a trimmed code never keeps.
QString trimBlanksAndControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

TfrmJhThSpFX::TfrmJhThSpFX(QWidget *parent) : TfrmTemplateFX(parent), ui(new Ui::frmJhThSpFX)
{
    // Owns the generated form until construction has succeeded: a failing FormCreate
    // leaves the constructor, and the destructor, which would free it, never runs.
    std::unique_ptr<Ui::frmJhThSpFX> uiGuard(ui);
    m_notifyOfCreation = PendingDestroyNotify();

    ui->setupUi(this);
    setObjectName(QStringLiteral("frmJhThSpFX"));
    clientArea()->layout()->addWidget(ui->ClientPane);

    // The datasets come after the widgets, so that while the window is torn down the
    // grid and the navigator go before the dataset they show.
    m_queryhead = new TQuery(this);
    m_queryhead->setObjectName(QStringLiteral("Queryhead"));
    m_qryTemp = new TQuery(this);
    m_qryTemp->setObjectName(QStringLiteral("qryTemp"));
    declareResultFields();
    m_sums = new DataSetSums(this);
    m_sums->setDataSet(m_queryhead);
    m_sums->setFields(analysisFooterFields());

    setupReport();

    setupGrid();
    setupFilterPanel();

    setToolItemVisible(QStringLiteral("TBtnSep6"), false);
    setToolItemVisible(QStringLiteral("TBtnRefresh"), false);
    setToolItemVisible(QStringLiteral("TBtnSep8"), false);
    connect(TBtnQuery(), &QToolButton::clicked, this, &TfrmJhThSpFX::TBtnQueryClick);
    connect(TBtnPrint(), &QToolButton::clicked, this, &TfrmJhThSpFX::TBtnPrintClick);
    connect(TBtnSet(), &QToolButton::clicked, this, &TfrmJhThSpFX::TBtnSetClick);
    connect(TBtnPoint(), &QToolButton::clicked, this, &TfrmJhThSpFX::TBtnPointClick);
    connect(TBtnFilter(), &QToolButton::clicked, this, &TfrmJhThSpFX::TBtnFilterClick);
    setupExportMenu();

    DBNavigator1()->setDataSet(m_queryhead);
    watchKeys();
    setupDetail();
    setupAnalysis();
    setupVariants();
    setupChoices();

    FormCreate();
    uiGuard.release();
}

TfrmJhThSpFX::~TfrmJhThSpFX()
{
    // A query still running loses its window: the worker's thread ends (or is left to the
    // library's unload) before anything the job could tell about goes.
    m_report->abandon();
    FormDestroy();
    ui->DBGrid1->setDataSet(nullptr);
    DBNavigator1()->setDataSet(nullptr);
    delete m_views;
    m_views = nullptr;
    delete ui;
}

void TfrmJhThSpFX::declareResultFields()
{
    declareAnalysisFields(*m_queryhead, QStringLiteral("Queryhead"));
    m_queryhead->OnCalcFields = [this](TQuery &dataSet) { QueryHeadCalcFields(dataSet); };
}

void TfrmJhThSpFX::setupGrid()
{
    DBGridEh *grid = ui->DBGrid1;
    setupAnalysisGridColumns(*grid);
    grid->setFooterColor(palette().color(QPalette::Button));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One highlighted cell; moving on leaves no selection behind.
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setDataSet(m_queryhead);
    grid->setSums(m_sums);
}

void TfrmJhThSpFX::setupDetail()
{
    m_pmnuDetail = new QAction(QStringLiteral("查看明细"), this);
    m_pmnuDetail->setObjectName(QStringLiteral("pmnuDetail"));
    m_pmnuDetail->setEnabled(false);
    connect(m_pmnuDetail, &QAction::triggered, this, &TfrmJhThSpFX::pmnuDetailClick);
    offerRowAction(ui->DBGrid1, m_pmnuDetail);
    // The query that opens the result runs on these very filters, which cannot change
    // before it has ended.
    connect(m_queryhead, &TQuery::opened, this, [this] {
        m_resultCriteria = criteriaOfFilters();
        m_resultTitleLine = ReportTitleLine();
        ++m_resultSerial;
    });
    // No detail of a result that a changed filter has closed.
    const auto offerDetail = [this] { m_pmnuDetail->setEnabled(m_queryhead->RecordCount() > 0); };
    connect(m_queryhead, &TQuery::opened, this, offerDetail);
    connect(m_queryhead, &TQuery::closed, this, offerDetail);
    connect(m_queryhead, &TQuery::rowsChanged, this, offerDetail);
}

void TfrmJhThSpFX::pmnuDetailClick()
{
    const int row = m_queryhead->RecNo();
    if (!m_queryhead->Active() || row < 0)
        return;
    try {
        TfrmGoodsDetail::open(this, m_grant,
                              {m_resultCriteria, m_resultTitleLine, goodsRowAt(*m_queryhead, row), m_resultSerial});
    } catch (const std::exception &error) {
        reportUnhandledError(error);
    }
}

void TfrmJhThSpFX::setupFilterPanel()
{
    ui->spbtnCode->setIcon(formPicture(FormPicture::PencilOnSheet));
    ui->spbtnBarCode->setIcon(formPicture(FormPicture::PencilOnSheet));
    ui->SpeedButton2->setIcon(formPicture(FormPicture::FolderTree));

    for (QListWidget *list : {ui->ListBox_Code, ui->ListBoxBarCode})
        list->setStyleSheet(QStringLiteral("QListWidget::item { height: 12px; padding: 0px; }"));

    QPalette nameColours = ui->editCustname->palette();
    nameColours.setColor(QPalette::Base, nameColours.color(QPalette::Button));
    ui->editCustname->setPalette(nameColours);

    for (QCheckBox *kind : {ui->chkBoxJH, ui->chkBoxTH}) {
        QPalette maroon = kind->palette();
        maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
        maroon.setColor(QPalette::ButtonText, QColor(0x80, 0x00, 0x00));
        kind->setPalette(maroon);
    }
    ui->DateTimePicker1->setMinimumDate(QDate(1900, 1, 1));
    ui->DateTimePicker2->setMinimumDate(QDate(1900, 1, 1));
    // The pickers show a date as the printed title writes it.
    ui->DateTimePicker1->setDisplayFormat(shortDateFormat());
    ui->DateTimePicker2->setDisplayFormat(shortDateFormat());
}

// Key preview: every control of the window passes its keys through the window first.
void TfrmJhThSpFX::watchKeys()
{
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

// True for the window's own controls; popups (a calendar, the tree of the department
// selector) are windows of their own and keep their Enter.
bool TfrmJhThSpFX::belongsToWindow(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == this)
            return true;
        if (w->isWindow())
            return false;
    }
    return false;
}

bool TfrmJhThSpFX::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && belongsToWindow(static_cast<QWidget *>(watched)))
        if (FormKeyPress(static_cast<QKeyEvent *>(event)))
            return true;
    return TfrmTemplateFX::eventFilter(watched, event);
}

bool TfrmJhThSpFX::FormKeyPress(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && queryRunning()) {
        cancelQuery();
        return true;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    focusNextChild();
    return true;
}

DBGridEh *TfrmJhThSpFX::DBGrid1() const { return ui->DBGrid1; }

void TfrmJhThSpFX::setGrant(const TGrantCtrl &grant)
{
    m_grantText = RcText::retain(grant.text);
    m_grant = grant;
}

void TfrmJhThSpFX::FormCreate()
{
    ui->Edit_stype->clear();
    ui->ListBox_Code->clear();
    ui->ListBoxBarCode->clear();
    FillDeptTree(ui->cmbGrpCode, QString());
}

void TfrmJhThSpFX::FormShow()
{
    TfrmTemplateFX::FormShow();
    DestroyNotify = m_notifyOfCreation;
    ReadSystemParameters();
    SetDisplayFormats();
    ui->DateTimePicker1->setDate(QDate::currentDate());
    ui->DateTimePicker2->setDate(QDate::currentDate());
    // A new window starts as the user's default variant says, once.
    if (!m_defaultVariantOffered) {
        m_defaultVariantOffered = true;
        if (const QString name = defaultVariant(); !name.isEmpty())
            applyReportVariant(name, QDate::currentDate());
    }
}

void TfrmJhThSpFX::SetDisplayFormats()
{
    applyAnalysisDisplayFormats(*m_queryhead, DisplayFormatForPrecision(SysParams().Mprecision),
                                DisplayFormatForPrecision(SysParams().Nprecision));
    m_views->applyDisplayFormats(DisplayFormatForPrecision(SysParams().Mprecision),
                                 DisplayFormatForPrecision(SysParams().Nprecision));
    // An open result is shown again with the new formats.
    ui->DBGrid1->viewport()->update();
}

void TfrmJhThSpFX::QueryHeadCalcFields(TQuery &dataSet)
{
    calculateAnalysisMargin(dataSet);
    calculateRowRatios(dataSet);
}

void TfrmJhThSpFX::FormDestroy()
{
    auto notify = DestroyNotify ? DestroyNotify : m_notifyOfCreation;
    DestroyNotify = nullptr;
    m_notifyOfCreation = nullptr;
    if (notify)
        notify();
}

void TfrmJhThSpFX::closeEvent(QCloseEvent *event)
{
    TfrmTemplateFX::closeEvent(event);
    if (!event->isAccepted())
        return;
    // A query goes with the window, once it has removed its view on its connection.
    m_report->closing();
    FormClose();
}

void TfrmJhThSpFX::FormClose()
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Inside an MDI frame the window is its subwindow's widget: the frame goes with it,
    // whether the close began at the window or at the subwindow.
    if (auto *subWindow = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        subWindow->setAttribute(Qt::WA_DeleteOnClose);
        subWindow->deleteLater();
    }
}

void TfrmJhThSpFX::TBtnCloseClick() { TfrmTemplateFX::TBtnCloseClick(); }

void TfrmJhThSpFX::EditCustChange()
{
    const QString text = ui->EditCust->text();
    const QString trimmed = trimBlanksAndControls(text);
    if (trimmed != text) {
        // Setting the trimmed text runs this handler again, and that run does the rest.
        ui->EditCust->setText(trimmed);
        return;
    }
    if (!m_supplierCodes.isEmpty() && trimmed == m_supplierCodes.join(u',')) {
        // The several suppliers chosen in their list, whose names need no look-up.
        ui->CheckBox1->setChecked(true);
        ui->editCustname->setText(listedNames(m_supplierNames));
        return;
    }
    // Anything typed is one supplier's code again.
    m_supplierCodes.clear();
    m_supplierNames.clear();
    ui->CheckBox1->setChecked(!trimmed.isEmpty());
    // A code that cannot be passed to the database names no supplier. The query, which
    // takes the code as it stands, says why in its one box.
    if (!TQuery::isStorableText(trimmed)) {
        ui->editCustname->clear();
        return;
    }
    try {
        m_qryTemp->Close();
        m_qryTemp->setDatabaseName(PluginDatabaseName());
        m_qryTemp->SQL().clear();
        m_qryTemp->SQL() << supplierLookupStatement();
        m_qryTemp->setParam(QStringLiteral("custno"), trimmed);
        m_qryTemp->Open();
        ui->editCustname->setText(m_qryTemp->IsEmpty() ? QString()
                                                       : m_qryTemp->FieldByName(QStringLiteral("custname"))->AsString());
    } catch (const std::exception &error) {
        reportUnhandledError(error);
    }
}

void TfrmJhThSpFX::cboxCodeClick() { closeResult(); }
void TfrmJhThSpFX::DateTimePicker1Change() { closeResult(); }
void TfrmJhThSpFX::cmbGrpCodeChange() { closeResult(); }
void TfrmJhThSpFX::chkBoxJHClick() { closeResult(); }
void TfrmJhThSpFX::CheckBox1Click() { closeResult(); }

void TfrmJhThSpFX::spbtnCodeClick() { chooseCodes(ui->ListBox_Code, ui->cboxCode); }
void TfrmJhThSpFX::spbtnBarCodeClick() { chooseCodes(ui->ListBoxBarCode, ui->cboxBarCode); }

void TfrmJhThSpFX::chooseCodes(QListWidget *target, QCheckBox *filter)
{
    target->clear();
    auto dialog = std::make_unique<TfmCodeSel>(this);
    const QPointer<TfmCodeSel> alive(dialog.get());
    const int result = dialog->exec();
    if (!alive) {
        // The window went while the dialog was open, and took its child dialog along.
        (void)dialog.release();
        return;
    }
    if (result == QDialog::Rejected)
        return;
    QListWidget *chosen = dialog->ListBox1();
    for (int i = 0; i < chosen->count(); ++i)
        target->addItem(chosen->item(i)->clone());
    filter->setChecked(true);
}
