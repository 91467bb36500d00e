/*
 * Shows the document lines behind one row of an analysis result in a window of its own. open()
 * checks the query right, then either raises the window already showing that row or builds one,
 * gives it the grant, shows it and calls reload(). reload() fills a separate dataset and hands its
 * rows to m_qryDetail, which the grid displays and whose signals enable the action that opens a
 * line's document. What was asked for stays in m_source, copied at construction, so later changes
 * in the analysis window do not reach it.
 */
#include "forms/GoodsDetail.h"
#include "ui_GoodsDetail.h"

#include "common/SystemParameters.h"
#include "forms/DocumentDetail.h"
#include "report/GoodsDetailReport.h"
#include "forms/GridRowAction.h"
#include "forms/ReportPrintSettings.h"
#include "forms/ReportWindowHelper.h"
#include "widgets/DBNavigator.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "report/ResultColumns.h"

#include <QAction>
#include <QLayout>

#include <memory>

TfrmGoodsDetail::TfrmGoodsDetail(const Source &source, QWidget *parent)
    : TfrmDetailFX(parent), ui(new Ui::frmGoodsDetail), m_source(source)
{
    // C++ runs no destructor for an object whose constructor throws, so the guard frees ui until
    // release() at the end.
    std::unique_ptr<Ui::frmGoodsDetail> uiGuard(ui);
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmGoodsDetail"));
    setWindowTitle(QStringLiteral("商品实收明细 ") + m_source.row.incode + u' ' + m_source.row.fname);
    clientArea()->layout()->addWidget(ui->ClientPane);
    ui->LabelGoods->setText(goodsDetailGoodsText(m_source.row));
    ui->LabelCriteria->setText(QStringLiteral("单据:") + goodsDetailKindsText(m_source.criteria) + QStringLiteral("    ")
                               + m_source.criteriaTitle.simplified());

    // The dataset after the widgets, so that the grid goes before the dataset it shows.
    m_qryDetail = new TQuery(this);
    m_qryDetail->setObjectName(QStringLiteral("qryDetail"));
    // The fields must be declared before setupGrid() binds the dataset, and reload() copies them
    // for each read.
    declareGoodsDetailFields(*m_qryDetail);

    setupGrid();
    setupTools();

    m_pmnuDocument = new QAction(QStringLiteral("查看单据"), this);
    m_pmnuDocument->setObjectName(QStringLiteral("pmnuDocument"));
    m_pmnuDocument->setEnabled(false);
    connect(m_pmnuDocument, &QAction::triggered, this, &TfrmGoodsDetail::pmnuDocumentClick);
    offerRowAction(ui->DBGrid1, m_pmnuDocument);
    const auto offerDocument = [this] { m_pmnuDocument->setEnabled(m_qryDetail->RecordCount() > 0); };
    connect(m_qryDetail, &TQuery::opened, this, offerDocument);
    connect(m_qryDetail, &TQuery::closed, this, offerDocument);
    connect(m_qryDetail, &TQuery::rowsChanged, this, offerDocument);
    uiGuard.release();
}

TfrmGoodsDetail::~TfrmGoodsDetail()
{
    // m_qryDetail is a child of the window and is deleted only after this body, so both widgets
    // let go of it before ui is deleted.
    ui->DBGrid1->setDataSet(nullptr);
    DBNavigator1()->setDataSet(nullptr);
    delete ui;
}

DBGridEh *TfrmGoodsDetail::DBGrid1() const { return ui->DBGrid1; }

void TfrmGoodsDetail::setupGrid()
{
    DBGridEh *grid = ui->DBGrid1;
    setupReportGridColumns(*grid, goodsDetailGridColumns());
    grid->setFooterColor(palette().color(QPalette::Button));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setDataSet(m_qryDetail);
}

void TfrmGoodsDetail::SetDisplayFormats()
{
    applyAnalysisDisplayFormats(*m_qryDetail, DisplayFormatForPrecision(SysParams().Mprecision),
                                DisplayFormatForPrecision(SysParams().Nprecision));
    ui->DBGrid1->viewport()->update();
}

TfrmGoodsDetail *TfrmGoodsDetail::open(QWidget *analysis, const TGrantCtrl &grant, const Source &source)
{
    // Tested before the search, so a detail already open is not raised either without the right.
    if (!detailQueryGranted(grant))
        return nullptr;
    if (analysis) {
        // All three must match. If goods A1 are open from result 3 and the query is run again as
        // result 4, A1 gets a second window, because the first still shows the lines of result 3.
        for (TfrmGoodsDetail *open : analysis->window()->findChildren<TfrmGoodsDetail *>()) {
            if (open->analysisWindow() == analysis && open->m_source.resultSerial == source.resultSerial
                && open->m_source.row.incode == source.row.incode) {
                open->bringForward();
                return open;
            }
        }
    }
    auto *window = new TfrmGoodsDetail(source);
    window->setGrant(grant);
    window->showBeside(analysis, analysis);
    window->reload();
    return window;
}

void TfrmGoodsDetail::reload()
{
    report().start([this] {
        // The lines are read into a dataset of their own and replace those on screen whole.
        auto lines = std::make_shared<TQuery>();
        lines->setObjectName(m_qryDetail->objectName());
        lines->declareFieldsLike(*m_qryDetail);
        // The reading function captures copies and no window pointer; only the second function
        // touches the window. Both share lines, which lives until the last of them is gone.
        return ReportWindowHelper::Job{
            [lines, criteria = m_source.criteria, goods = m_source.row.incode](const QString &databaseName) {
                openGoodsDetail(databaseName, criteria, goods, *lines);
            },
            [this, lines](std::exception_ptr error) {
                // A filter put on the lines before does not carry over to the new ones.
                m_qryDetail->setFiltered(false);
                // Lines of an earlier read must not stay on screen after a failure, so the dataset
                // closes before the error is passed on.
                if (error) {
                    m_qryDetail->Close();
                    std::rethrow_exception(error);
                }
                // The rows go in first, since the count and the footer sums below are taken from
                // what the grid now shows.
                m_qryDetail->takeRows(*lines);
                if (m_qryDetail->RecordCount() == 0) {
                    // Gone since the query, or no longer within its criteria: said, not raised.
                    return goodsDetailEmptyText();
                }
                // The footer sums are compared with the row the window was opened from. With 5
                // lines and a differing measure, the message gives 5 records and adds that the
                // totals no longer match the result.
                if (!changedMeasures(*ui->DBGrid1->sums(), m_source.row).isEmpty())
                    return QStringLiteral("查询完成,共:%1记录；合计与查询结果不符：数据在查询后已有变动")
                        .arg(m_qryDetail->RecordCount());
                return QStringLiteral("查询完成,共:%1记录").arg(m_qryDetail->RecordCount());
            }};
    });
}

QList<QObject *> TfrmGoodsDetail::heldWhileQuerying() const { return {m_pmnuDocument}; }

void TfrmGoodsDetail::pmnuDocumentClick()
{
    // Rows count from 0, so only a negative number means no current line. The slot is public and
    // can be called while the action is disabled, hence the test here.
    const int row = m_qryDetail->RecNo();
    if (!m_qryDetail->Active() || row < 0)
        return;
    // A document type that maps to no kind opens nothing, and kind is dereferenced only after that
    // test.
    const auto kind = documentKindOf(m_qryDetail->FieldByName(QStringLiteral("doctype"))->valueAt(row));
    if (!kind)
        return;
    TfrmDocumentDetail::open(this, analysisWindow(), Grant(), *kind,
                             m_qryDetail->FieldByName(QStringLiteral("orderno"))->valueAt(row).toString());
}

QString TfrmGoodsDetail::reportTitle() const { return goodsDetailTitle(); }

QString TfrmGoodsDetail::reportTitleLine() const
{
    // Built from the stored criteria, so a printout states those of the result even when the
    // analysis window's filters have changed since.
    return goodsDetailTitleLine(m_source.row, m_source.criteria, m_source.criteriaTitle);
}
