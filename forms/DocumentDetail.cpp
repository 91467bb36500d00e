/*
 * Shows one stored document in a detail window, its header in line edits and its lines in a grid.
 * open() checks the query right, then either brings a matching window forward or builds one, gives
 * it the grant, shows it and starts reload(). reload() hands the report helper a job of two
 * functions: the first fills fresh datasets from the database, the second moves their rows into
 * the two datasets the window is bound to. showHeader() then copies the header record into the
 * edits, from which the printed title line is also taken.
 */
#include "forms/DocumentDetail.h"
#include "ui_DocumentDetail.h"

#include "common/SystemParameters.h"
#include "forms/FormPictures.h"
#include "forms/ReportWindowHelper.h"
#include "widgets/DBNavigator.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "report/DetailRun.h"

#include <QLayout>
#include <QLineEdit>
#include <QScopeGuard>

#include <memory>

namespace {

// A code without a name stands alone, so no dash is left dangling: "12" and "Fresh" give
// "12-Fresh", "12" and an empty name give "12".
QString codeAndName(const QString &code, const QString &name)
{
    return name.isEmpty() ? code : code + u'-' + name;
}

} // namespace

TfrmDocumentDetail::TfrmDocumentDetail(DocumentKind kind, const QString &orderNo, QWidget *parent)
    : TfrmDetailFX(parent), ui(new Ui::frmDocumentDetail), m_kind(kind), m_orderNo(orderNo)
{
    // A constructor that throws never reaches the destructor, so the guard frees ui until the last
    // line releases it to the destructor's delete.
    std::unique_ptr<Ui::frmDocumentDetail> uiGuard(ui);
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmDocumentDetail"));
    setWindowTitle(documentKindText(kind) + QStringLiteral("单 ") + orderNo);
    clientArea()->layout()->addWidget(ui->ClientPane);
    // The button colour as background makes the header edits look like display fields rather than
    // input.
    for (QLineEdit *edit : ui->PanelHead->findChildren<QLineEdit *>()) {
        QPalette shaded = edit->palette();
        shaded.setColor(QPalette::Base, shaded.color(QPalette::Button));
        edit->setPalette(shaded);
    }

    // Both datasets are children of the window, so Qt deletes them with it. Their fields are
    // declared before anything is read, and reload() copies these declarations to its own
    // datasets.
    m_qryHeader = new TQuery(this);
    m_qryHeader->setObjectName(QStringLiteral("qryHeader"));
    declareDocumentHeaderFields(*m_qryHeader);
    m_qryLines = new TQuery(this);
    m_qryLines->setObjectName(QStringLiteral("qryLines"));
    declareDocumentLineFields(*m_qryLines, kind);

    // The order matters: setupGrid() binds the grid to m_qryLines, and setupTools() needs grid and
    // datasets in place. showHeader() then shows kind and number, which are known before the first
    // read.
    setupGrid();
    setupTools();
    showHeader();
    uiGuard.release();
}

TfrmDocumentDetail::~TfrmDocumentDetail()
{
    // Grid and navigator let go of their datasets while both sides still exist; the datasets are
    // deleted later, when the QObject base destroys the window's children.
    ui->DBGrid1->setDataSet(nullptr);
    DBNavigator1()->setDataSet(nullptr);
    delete ui;
}

DBGridEh *TfrmDocumentDetail::DBGrid1() const { return ui->DBGrid1; }

void TfrmDocumentDetail::setupGrid()
{
    using Footer = DBGridEh::FooterValueType;
    std::vector<DBGridEh::Column> columns{
        {QStringLiteral("incode"), QStringLiteral("商品编码"), 77, Footer::None},
        {QStringLiteral("barcode"), QStringLiteral("条码"), 85, Footer::None},
        {QStringLiteral("fname"), QStringLiteral("商品名称"), 173, Footer::None},
        {QStringLiteral("specs"), QStringLiteral("规格"), 46, Footer::None},
        {QStringLiteral("unit"), QStringLiteral("单位"), 37, Footer::None},
        {QStringLiteral("qty"), QStringLiteral("数量"), 60, Footer::Sum},
    };
    // A receipt has nine columns, with giftqty between quantity and cost amount. Any other kind
    // has eight, and its ramt column carries the return caption instead of the sales one.
    if (m_kind == DocumentKind::Receipt)
        columns.push_back({QStringLiteral("giftqty"), QStringLiteral("赠送数量"), 60, Footer::Sum});
    columns.push_back({QStringLiteral("iamt"), QStringLiteral("进价金额"), 80, Footer::Sum});
    columns.push_back({QStringLiteral("ramt"),
                       m_kind == DocumentKind::Receipt ? QStringLiteral("售价金额") : QStringLiteral("退货金额"), 80,
                       Footer::Sum});
    DBGridEh *grid = ui->DBGrid1;
    grid->setColumns(columns);
    grid->setFont(songFont());
    grid->setFooterColor(palette().color(QPalette::Button));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setDataSet(m_qryLines);
}

void TfrmDocumentDetail::SetDisplayFormats()
{
    const QString money = DisplayFormatForPrecision(SysParams().Mprecision);
    const QString quantity = DisplayFormatForPrecision(SysParams().Nprecision);
    for (const char *name : {"iamt", "ramt"})
        m_qryLines->FieldByName(QLatin1String(name))->setDisplayFormat(money);
    // FindField returns null for a field that is not declared, so giftqty may be absent; iamt and
    // ramt are fetched with FieldByName because both are expected for either kind.
    for (const char *name : {"qty", "giftqty"})
        if (TField *field = m_qryLines->FindField(QLatin1String(name)))
            field->setDisplayFormat(quantity);
    ui->DBGrid1->viewport()->update();
}

TfrmDocumentDetail *TfrmDocumentDetail::open(QWidget *origin, QWidget *analysis, const TGrantCtrl &grant,
                                             DocumentKind kind, const QString &orderNo)
{
    // The right is checked before the search, so without it even an already open document is not
    // brought forward.
    if (!detailQueryGranted(grant))
        return nullptr;
    // The search covers the whole top-level window of the anchor. A match needs the same analysis
    // window, kind and number; it is returned as it stands, without a new read or a new grant.
    if (QWidget *anchor = analysis ? analysis : origin) {
        for (TfrmDocumentDetail *open : anchor->window()->findChildren<TfrmDocumentDetail *>()) {
            if (open->analysisWindow() == analysis && open->m_kind == kind && open->m_orderNo == orderNo) {
                open->bringForward();
                return open;
            }
        }
    }
    auto *window = new TfrmDocumentDetail(kind, orderNo);
    window->setGrant(grant);
    window->showBeside(origin, analysis);
    // Reading starts last, once the grant is set and the window stands in its frame. The caller
    // may get the window before its rows have arrived; waitForQuery() waits for them.
    window->reload();
    return window;
}

void TfrmDocumentDetail::reload()
{
    report().start([this] {
        // Header and lines are read into datasets of their own and replace those on screen whole.
        auto header = std::make_shared<TQuery>();
        header->setObjectName(m_qryHeader->objectName());
        header->declareFieldsLike(*m_qryHeader);
        auto lines = std::make_shared<TQuery>();
        lines->setObjectName(m_qryLines->objectName());
        lines->declareFieldsLike(*m_qryLines);
        // The two functions share the new datasets through shared pointers. The first holds copies
        // of kind and number and does not touch the window, so it can run on the worker thread;
        // the second changes widgets and the shown datasets.
        return ReportWindowHelper::Job{
            [header, lines, kind = m_kind, orderNo = m_orderNo](const QString &databaseName) {
                openDocument(databaseName, kind, orderNo, *header, *lines);
            },
            [this, header, lines](std::exception_ptr error) {
                // The guard runs on each way out, the rethrow included, so the edits follow the
                // header dataset: after an error they are blank except for kind and number.
                const auto show = qScopeGuard([this] { showHeader(); });
                for (TQuery *shown : {m_qryHeader, m_qryLines})
                    shown->setFiltered(false);
                // After a failed read both datasets are closed first, so no rows of an earlier
                // read stay on screen as if they were current; the error then passes on to the
                // helper.
                if (error) {
                    m_qryHeader->Close();
                    m_qryLines->Close();
                    std::rethrow_exception(error);
                }
                m_qryHeader->takeRows(*header);
                m_qryLines->takeRows(*lines);
                // Deleted since, or set back to status "0": said, not raised.
                return m_qryHeader->RecordCount() == 0
                           ? QStringLiteral("该单据已不存在")
                           : QStringLiteral("查询完成,共:%1记录").arg(m_qryLines->RecordCount());
            }};
    });
}

void TfrmDocumentDetail::showHeader()
{
    const bool found = m_qryHeader->Active() && m_qryHeader->RecordCount() > 0;
    // Without a record this gives an empty text and leaves the dataset alone, so the edits can be
    // filled before the first read and after a failed one.
    auto value = [&](const char *field) {
        return found ? m_qryHeader->FieldByName(QLatin1String(field))->AsString() : QString();
    };
    ui->editKind->setText(documentKindText(m_kind));
    ui->editOrderNo->setText(m_orderNo);
    ui->editDate->setText(value("sdate"));
    ui->editStat->setText(value("stat"));
    ui->editGrpNo->setText(value("grpno"));
    ui->editGrpName->setText(value("grpname"));
    ui->editCustNo->setText(value("custno"));
    ui->editCustName->setText(value("custname"));
    // setText leaves the cursor at the end, which would scroll a long name to its tail; position 0
    // shows its beginning.
    for (QLineEdit *edit : ui->PanelHead->findChildren<QLineEdit *>())
        edit->setCursorPosition(0);
}

QString TfrmDocumentDetail::reportTitle() const { return documentKindText(m_kind) + QStringLiteral("单"); }

// The values come from the edits as showHeader() left them, so the printout agrees with the
// screen. Before a successful read the labels stand with empty values.
QString TfrmDocumentDetail::reportTitleLine() const
{
    return QStringLiteral("单据号:") + m_orderNo + QStringLiteral("    日期:") + ui->editDate->text()
        + QStringLiteral("    部门:") + codeAndName(ui->editGrpNo->text(), ui->editGrpName->text())
        + QStringLiteral("    供应商:") + codeAndName(ui->editCustNo->text(), ui->editCustName->text())
        + QStringLiteral("    状态:") + ui->editStat->text();
}
