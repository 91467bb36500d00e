// The documents behind a row of the analysis window and the document behind one of their
// lines, opened from the window as a user does, in an MDI frame, on SQLite and PostgreSQL:
// the detail's footer is the clicked row, the document is what the database holds, and
// both windows print, export, follow the rights and close like the report they come from.
#include "FormsFixture.h"
#include "ReportReaders.h"
#include "support/ModalWatcher.h"

#include "forms/DocumentDetail.h"
#include "forms/GoodsDetail.h"
#include "forms/JhThSpFX.h"
#include "db/Decimal.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "widgets/PrintDBGridEh.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Receipts R1, R2 and the void R3, the return T1; G004 has lines but no goods row. Money
// with three decimals, so that the footer's rounding is seen.
const QStringList Documents{
    QStringLiteral("insert into goods values ('G001', '6901', '苹果', '500g', '袋', '01')"),
    QStringLiteral("insert into goods values ('G002', '6902', '香蕉', '1kg', '把', '01')"),
    QStringLiteral("insert into goods values ('G003', '6903', '梨', '', '个', '02')"),
    QStringLiteral("insert into sptoxs values ('R1', '2026-03-02 00:00:00', '1', '01', '001')"),
    QStringLiteral("insert into sptoxs values ('R2', '2026-03-05 00:00:00', '1', '0101', '002')"),
    QStringLiteral("insert into sptoxs values ('R3', '2026-03-06 00:00:00', '0', '01', '001')"),
    QStringLiteral("insert into sptoxsitem values ('R1', 'G001', '6901', '苹果', '500g', '袋', 10, 2, 100.5, 150.25)"),
    QStringLiteral("insert into sptoxsitem values ('R1', 'G002', '6902', '香蕉', '1kg', '把', 5, 0, 20, 30)"),
    QStringLiteral("insert into sptoxsitem values ('R2', 'G001', '6901', '苹果', '500g', '袋', 3, null, 33.333, 40)"),
    QStringLiteral("insert into sptoxsitem values ('R2', 'G003', '6903', '梨', '', '个', 1, 0, 1, 2)"),
    QStringLiteral("insert into sptoxsitem values ('R2', 'G004', '', '无档案', '', '', 7, 0, 7, 7)"),
    QStringLiteral("insert into sptoxsitem values ('R3', 'G001', '6901', '苹果', '500g', '袋', 100, 0, 1000, 1000)"),
    QStringLiteral("insert into spTuiHuo values ('T1', '2026-03-08 00:00:00', '1', '01', '001')"),
    QStringLiteral("insert into spTuiHuoitem values ('T1', 'G001', '6901', '苹果', '500g', '袋', 2, 20.1, 30)"),
};

using testsupport::grant;

using testsupport::ModalWatcher;

template <typename T> T *child(QWidget *window, const char *name)
{
    T *widget = window->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no %s in the window", name);
    return widget;
}

void doubleClickRow(DBGridEh *grid, int row, int column = 2)
{
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    const QPoint at = grid->visualRect(index).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

QString columnText(const DBGridEh *grid, const char *field)
{
    return grid->footerText(grid->columnOfField(QLatin1String(field)));
}

QString printedText(PrintDBGridEh &print, const QString &file)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    print.preparePrinter(printer);
    print.print(printer);
    return pdfPages(file).join(u'\f');
}

} // namespace

class TestDetailWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void detailFooterIsTheRow_data();
    void detailFooterIsTheRow();
    void documentOfALine_data();
    void documentOfALine();
    void offeredOnlyOnAResult();
    void criteriaOfTheResultNotOfTheControls();
    void rights();
    void changedAndVanishedData();
    void aFailedReadShowsTheError();
    void printAndExport();
    void closing();
    void lookOfBothWindows();

private:
    void start(testsupport::Engine engine = testsupport::Engine::Sqlite);
    void query();
    TfrmGoodsDetail *openDetailOfRow(int row);
    // A double click on the line, and the document it opens once it has been read.
    TfrmDocumentDetail *openDocumentOfLine(TfrmGoodsDetail *detail, int line);
    // 刷新, and its reading to the end.
    void refresh(TfrmDetailFX *window);
    QList<TfrmDetailFX *> detailWindows() const;

    std::unique_ptr<FormsFixture> m_fixture;
    TfrmJhThSpFX *m_window = nullptr;
};

void TestDetailWindows::start(testsupport::Engine engine)
{
    m_fixture.reset();
    m_fixture = std::make_unique<FormsFixture>(engine);
    m_fixture->exec(Documents);
    m_window = m_fixture->openWindow();
    m_window->setGrant(grant('Y', 'Y'));
    QVERIFY(QTest::qWaitForWindowExposed(&m_fixture->frame()));
    child<QDateEdit>(m_window, "DateTimePicker1")->setDate(QDate(2026, 3, 1));
    child<QDateEdit>(m_window, "DateTimePicker2")->setDate(QDate(2026, 3, 31));
    child<QCheckBox>(m_window, "chkBoxJH")->setChecked(true);
    child<QCheckBox>(m_window, "chkBoxTH")->setChecked(true);
}

void TestDetailWindows::query()
{
    m_window->TBtnQuery()->click();
    QVERIFY(m_window->waitForQuery());
    QVERIFY2(m_fixture->application().boxes.isEmpty(), qPrintable(m_fixture->application().texts().join(u'\n')));
    QVERIFY(m_window->Queryhead()->RecordCount() > 0);
}

QList<TfrmDetailFX *> TestDetailWindows::detailWindows() const
{
    QList<TfrmDetailFX *> windows;
    for (QMdiSubWindow *subWindow : m_fixture->area()->subWindowList())
        if (auto *detail = qobject_cast<TfrmDetailFX *>(subWindow->widget()))
            windows << detail;
    return windows;
}

TfrmGoodsDetail *TestDetailWindows::openDetailOfRow(int row)
{
    const int before = int(detailWindows().size());
    doubleClickRow(m_window->DBGrid1(), row);
    if (detailWindows().size() != before + 1)
        return nullptr;
    auto *detail = qobject_cast<TfrmGoodsDetail *>(m_fixture->area()->activeSubWindow()->widget());
    // The lines are read on the detail's own worker.
    if (detail && !detail->waitForQuery())
        return nullptr;
    return detail;
}

TfrmDocumentDetail *TestDetailWindows::openDocumentOfLine(TfrmGoodsDetail *detail, int line)
{
    doubleClickRow(detail->DBGrid1(), line);
    auto *document = qobject_cast<TfrmDocumentDetail *>(m_fixture->area()->activeSubWindow()->widget());
    if (document && !document->waitForQuery())
        return nullptr;
    return document;
}

void TestDetailWindows::refresh(TfrmDetailFX *window)
{
    window->TBtnRefresh()->click();
    QVERIFY(window->waitForQuery());
}

void TestDetailWindows::cleanup()
{
    m_fixture.reset();
    m_window = nullptr;
}

void TestDetailWindows::detailFooterIsTheRow_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("filter");
    for (const testsupport::Engine engine : testsupport::allEngines())
        for (const char *filter : {"both kinds", "receipts", "returns", "supplier 001"})
            QTest::newRow(qPrintable(testsupport::engineName(engine) + QStringLiteral(": ") + QLatin1String(filter)))
                << int(engine) << QString::fromLatin1(filter);
}

// Every row of the result opened by a double click: the detail's footer shows, column by
// column, exactly the row's values, as values and as the texts on screen.
void TestDetailWindows::detailFooterIsTheRow()
{
    QFETCH(int, engine);
    QFETCH(QString, filter);
    TERVALO_REQUIRE_ENGINE(testsupport::Engine(engine));
    start(testsupport::Engine(engine));
    if (filter == QLatin1String("receipts"))
        child<QCheckBox>(m_window, "chkBoxTH")->setChecked(false);
    else if (filter == QLatin1String("returns"))
        child<QCheckBox>(m_window, "chkBoxJH")->setChecked(false);
    else if (filter == QLatin1String("supplier 001"))
        child<QLineEdit>(m_window, "EditCust")->setText(QStringLiteral("001"));
    query();

    const TQuery &result = *m_window->Queryhead();
    for (int row = 0; row < result.RecordCount(); ++row) {
        TfrmGoodsDetail *detail = openDetailOfRow(row);
        QVERIFY2(detail, qPrintable(QStringLiteral("row %1 opened nothing").arg(row)));
        const QString goods = result.FieldByName(QStringLiteral("incode"))->valueAt(row).toString();
        QCOMPARE(detail->source().row.incode, goods);
        QVERIFY(detail->windowTitle().contains(goods));
        QCOMPARE(detail->statusPanel(1)->text(),
                 QStringLiteral("查询完成,共:%1记录").arg(detail->qryDetail()->RecordCount()));
        const DBGridEh *grid = detail->DBGrid1();
        for (const char *field : {"qty1", "iamt1", "ramt1", "qty2", "iamt2", "ramt2", "qty3", "iamt3", "ramt3"}) {
            const TField *shown = result.FieldByName(QLatin1String(field));
            QCOMPARE(Decimal::fromVariant(grid->footerValue(grid->columnOfField(QLatin1String(field)))),
                     Decimal::fromVariant(shown->valueAt(row)));
            QCOMPARE(columnText(grid, field), shown->displayTextAt(row));
        }
        QCOMPARE(columnText(grid, "cha"), result.FieldByName(QStringLiteral("cha"))->displayTextAt(row));
        // A void document never shows.
        for (int line = 0; line < detail->qryDetail()->RecordCount(); ++line)
            QVERIFY(detail->qryDetail()->FieldByName(QStringLiteral("orderno"))->valueAt(line) != QStringLiteral("R3"));
        detail->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCOMPARE(detailWindows().size(), 0);
}

void TestDetailWindows::documentOfALine_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("footer");
    QTest::addColumn<bool>("gifts");
    for (const testsupport::Engine engine :
         {testsupport::Engine::Sqlite, testsupport::Engine::PostgreSql, testsupport::Engine::TransactSql}) {
        const QString prefix = testsupport::engineName(engine) + QStringLiteral(": ");
        // Every line of the document, also that of a goods without a master row.
        QTest::newRow(qPrintable(prefix + QStringLiteral("receipt")))
            << int(engine) << 1 << QStringLiteral("进货单 R2")
            << QStringList{QStringLiteral("进货"), QStringLiteral("R2"), QStringLiteral("2026-03-05 00:00:00"),
                           QStringLiteral("1"), QStringLiteral("0101"), QStringLiteral("水果"), QStringLiteral("002"),
                           QStringLiteral("供应商二")}
            << QStringList{QStringLiteral("11"), QStringLiteral("0"), QStringLiteral("41.33"), QStringLiteral("49.00")}
            << true;
        QTest::newRow(qPrintable(prefix + QStringLiteral("return")))
            << int(engine) << 2 << QStringLiteral("退货单 T1")
            << QStringList{QStringLiteral("退货"), QStringLiteral("T1"), QStringLiteral("2026-03-08 00:00:00"),
                           QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("生鲜部"), QStringLiteral("001"),
                           QStringLiteral("供应商一")}
            << QStringList{QStringLiteral("2"), QString(), QStringLiteral("20.10"), QStringLiteral("30.00")} << false;
    }
}

// A double click on a line of the detail opens its whole document.
void TestDetailWindows::documentOfALine()
{
    QFETCH(int, engine);
    QFETCH(int, line);
    QFETCH(QString, caption);
    QFETCH(QStringList, header);
    QFETCH(QStringList, footer);
    QFETCH(bool, gifts);
    TERVALO_REQUIRE_ENGINE(testsupport::Engine(engine));
    start(testsupport::Engine(engine));
    query();
    TfrmGoodsDetail *detail = openDetailOfRow(0); // G001: R1, R2, then T1
    QVERIFY(detail);
    QCOMPARE(detail->qryDetail()->RecordCount(), 3);

    TfrmDocumentDetail *document = openDocumentOfLine(detail, line);
    QVERIFY(document);
    QCOMPARE(document->windowTitle(), caption);
    QStringList shown;
    for (const char *edit : {"editKind", "editOrderNo", "editDate", "editStat", "editGrpNo", "editGrpName",
                             "editCustNo", "editCustName"})
        shown << child<QLineEdit>(document, edit)->text();
    QCOMPARE(shown, header);
    const DBGridEh *grid = document->DBGrid1();
    QCOMPARE(grid->columnOfField(QStringLiteral("giftqty")) >= 0, gifts);
    QStringList sums{columnText(grid, "qty"), gifts ? columnText(grid, "giftqty") : QString(), columnText(grid, "iamt"),
                     columnText(grid, "ramt")};
    QCOMPARE(sums, footer);
    QCOMPARE(document->statusPanel(1)->text(),
             QStringLiteral("查询完成,共:%1记录").arg(document->qryLines()->RecordCount()));

    // The same line again brings the open document forward instead of a second one.
    m_fixture->area()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(detail->parentWidget()));
    doubleClickRow(detail->DBGrid1(), line);
    QCOMPARE(m_fixture->area()->activeSubWindow()->widget(), document);
    QCOMPARE(detailWindows().size(), 2);
    QVERIFY(m_fixture->application().boxes.isEmpty());
}

// The detail is offered on the rows of an open result only: not before a query, not after a
// filter change closed it. Ctrl+Enter and the context menu offer it too; Enter alone moves on.
void TestDetailWindows::offeredOnlyOnAResult()
{
    start();
    QVERIFY(!m_window->pmnuDetail()->isEnabled());
    query();
    QVERIFY(m_window->pmnuDetail()->isEnabled());

    DBGridEh *grid = m_window->DBGrid1();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 0));
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(detailWindows().size(), 0);
    QVERIFY(!grid->hasFocus());

    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 0));
    QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(detailWindows().size(), 1);
    auto *detail = qobject_cast<TfrmGoodsDetail *>(detailWindows().first());
    QCOMPARE(detail->source().row.incode, QStringLiteral("G002"));
    delete detail->parentWidget();

    // The context menu at a row makes it current and offers "查看明细".
    auto *menu = grid->findChild<QMenu *>(QStringLiteral("pmnuGrid"));
    QVERIFY(menu);
    QCOMPARE(menu->actions(), QList<QAction *>{m_window->pmnuDetail()});
    QCOMPARE(m_window->pmnuDetail()->text(), QStringLiteral("查看明细"));
    const QRect cell = grid->visualRect(grid->model()->index(2, 3));
    QContextMenuEvent click(QContextMenuEvent::Mouse, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid->viewport(), &click);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(m_window->Queryhead()->RecNo(), 2);
    menu->hide();
    m_window->pmnuDetail()->trigger();
    QCOMPARE(qobject_cast<TfrmGoodsDetail *>(detailWindows().first())->source().row.incode, QStringLiteral("G003"));
    delete detailWindows().first()->parentWidget();

    // A closed result offers nothing, whichever way it is asked for.
    child<QDateEdit>(m_window, "DateTimePicker1")->setDate(QDate(2026, 2, 1));
    QVERIFY(!m_window->Queryhead()->Active());
    QVERIFY(!m_window->pmnuDetail()->isEnabled());
    m_window->pmnuDetail()->trigger();
    doubleClickRow(grid, 0);
    QCOMPARE(detailWindows().size(), 0);
    QVERIFY(m_fixture->application().boxes.isEmpty());
}

// Typing another supplier code while the supplier box stays ticked leaves the result open;
// its detail still follows the supplier of the query.
void TestDetailWindows::criteriaOfTheResultNotOfTheControls()
{
    start();
    child<QLineEdit>(m_window, "EditCust")->setText(QStringLiteral("001"));
    query();
    child<QLineEdit>(m_window, "EditCust")->setText(QStringLiteral("002"));
    QVERIFY(m_window->Queryhead()->Active());
    TfrmGoodsDetail *detail = openDetailOfRow(0);
    QVERIFY(detail);
    QCOMPARE(detail->source().criteria.supplierCodes, QStringList{QStringLiteral("001")});
    QCOMPARE(detail->qryDetail()->RecordCount(), 2); // R1 and T1, not R2 of supplier 002
    QVERIFY(detail->reportTitleLine().contains(QStringLiteral("供应商:供应商一")));
    QCOMPARE(columnText(detail->DBGrid1(), "iamt3"), m_window->Queryhead()->FieldByName(QStringLiteral("iamt3"))->displayTextAt(0));
}

void TestDetailWindows::rights()
{
    start();
    query();
    // The query right is the window's; without it a detail shows only the warning.
    m_window->setGrant(grant('N', 'Y'));
    doubleClickRow(m_window->DBGrid1(), 0);
    QCOMPARE(detailWindows().size(), 0);
    QCOMPARE(m_fixture->application().texts(), QStringList{QStringLiteral("该用户无此权限！")});
    QCOMPARE(m_fixture->application().boxes.first().flags, 0x30u);
    m_fixture->application().boxes.clear();

    // The detail keeps the rights it was opened with: printing needs the print right, and so
    // does the export.
    m_window->setGrant(grant('Y', 'N'));
    TfrmGoodsDetail *detail = openDetailOfRow(0);
    QVERIFY(detail);
    ModalWatcher watcher;
    detail->TBtnPrint()->click();
    detail->pmnuExpExcel()->trigger();
    QVERIFY(watcher.shown.isEmpty());
    QCOMPARE(m_fixture->application().texts(),
             (QStringList{QStringLiteral("该用户无此权限！"), QStringLiteral("该用户无此权限！")}));
    m_fixture->application().boxes.clear();

    // Its document too needs the query right, and so does reading it again.
    detail->setGrant(grant('N', 'N'));
    doubleClickRow(detail->DBGrid1(), 0);
    detail->TBtnRefresh()->click();
    QCOMPARE(detailWindows().size(), 1);
    QCOMPARE(m_fixture->application().texts(),
             (QStringList{QStringLiteral("该用户无此权限！"), QStringLiteral("该用户无此权限！")}));
}

// The detail shows what the database holds now and says when that is no longer the row; a
// goods or document that has gone leaves an empty window with a status, not an error box.
void TestDetailWindows::changedAndVanishedData()
{
    start();
    query();
    TfrmGoodsDetail *detail = openDetailOfRow(0);
    QVERIFY(detail);
    TfrmDocumentDetail *document = openDocumentOfLine(detail, 1);
    QVERIFY(document);
    QCOMPARE(document->orderNo(), QStringLiteral("R2"));

    m_fixture->exec({QStringLiteral("update sptoxsitem set iamt = 34 where orderno = 'R2' and incode = 'G001'")});
    refresh(detail);
    QCOMPARE(detail->statusPanel(1)->text(),
             QStringLiteral("查询完成,共:3记录；合计与查询结果不符：数据在查询后已有变动"));
    QCOMPARE(columnText(detail->DBGrid1(), "iamt1"), QStringLiteral("134.50"));

    // Set back to status 0, the document leaves the detail and its own window alike.
    m_fixture->exec({QStringLiteral("update sptoxs set stat = '0' where orderno = 'R2'")});
    refresh(document);
    QCOMPARE(document->statusPanel(1)->text(), QStringLiteral("该单据已不存在"));
    QCOMPARE(document->qryLines()->RecordCount(), 0);
    QVERIFY(child<QLineEdit>(document, "editGrpNo")->text().isEmpty());
    refresh(detail);
    QCOMPARE(detail->qryDetail()->RecordCount(), 2);

    m_fixture->exec({QStringLiteral("delete from sptoxsitem where incode = 'G001'"),
                     QStringLiteral("delete from spTuiHuoitem where incode = 'G001'")});
    refresh(detail);
    QCOMPARE(detail->statusPanel(1)->text(), QStringLiteral("该商品已没有满足条件的单据"));
    QVERIFY(!detail->pmnuDocument()->isEnabled());
    QVERIFY2(m_fixture->application().boxes.isEmpty(), qPrintable(m_fixture->application().texts().join(u'\n')));
}

// A read that fails is the query's failure: the box with the engine's message, and a status
// that no longer says the read is running; the window stays and reads again once it can.
void TestDetailWindows::aFailedReadShowsTheError()
{
    start();
    query();
    TfrmGoodsDetail *detail = openDetailOfRow(0);
    QVERIFY(detail);
    m_fixture->exec({QStringLiteral("alter table spTuiHuoitem rename to spTuiHuoitemGone")});
    refresh(detail);
    QCOMPARE(m_fixture->application().boxes.size(), 1);
    QVERIFY2(m_fixture->application().texts().first().startsWith(QStringLiteral("操作失败！")),
             qPrintable(m_fixture->application().texts().first()));
    QVERIFY(m_fixture->application().texts().first().contains(QStringLiteral("spTuiHuoitem"), Qt::CaseInsensitive));
    QCOMPARE(detail->statusPanel(1)->text(), QStringLiteral("查询失败"));
    QVERIFY(!detail->qryDetail()->Active());
    QVERIFY(detail->TBtnRefresh()->isEnabled());

    m_fixture->exec({QStringLiteral("alter table spTuiHuoitemGone rename to spTuiHuoitem")});
    refresh(detail);
    QCOMPARE(detail->qryDetail()->RecordCount(), 3);
    QCOMPARE(m_fixture->application().boxes.size(), 1);
}

void TestDetailWindows::printAndExport()
{
    start();
    query();
    TfrmGoodsDetail *detail = openDetailOfRow(0);
    QVERIFY(detail);

    {
        ModalWatcher preview;
        detail->TBtnPrint()->click();
        QCOMPARE(preview.shown, QStringList{QStringLiteral("PrintPreviewDialog")});
    }
    QVERIFY(m_fixture->application().boxes.isEmpty());
    PrintDBGridEh &print = *detail->PrintDBGridEh1();
    QCOMPARE(print.grid(), detail->DBGrid1());
    QCOMPARE(print.PageHeader.CenterText, QStringList{QStringLiteral("商品实收明细表")});
    QCOMPARE(print.TopMargin, 5.0);
    QVERIFY(print.FitGridToPageWidth);
    QCOMPARE(print.PageHeader.lineType, PrintDBGridEh::LineType::DoubleLine);

    QTemporaryDir folder;
    const QString page = printedText(print, folder.filePath(QStringLiteral("detail.pdf")));
    for (const QString &text : {QStringLiteral("商品实收明细表"), QStringLiteral("商品:G001 苹果 500g 袋"),
                                QStringLiteral("单据:进货,退货"), QStringLiteral("时间范围:"), QStringLiteral("打印时间："),
                                QStringLiteral("R1"), QStringLiteral("T1"), QStringLiteral("生鲜部"),
                                QStringLiteral("133.83"), QStringLiteral("113.73"), QStringLiteral("46.52")})
        QVERIFY2(page.contains(text), qPrintable(text + QStringLiteral(" not in:\n") + page));
    QVERIFY(!page.contains(QStringLiteral("R3")));

    // Its document prints under its own header, its header fields in the title line.
    TfrmDocumentDetail *document = openDocumentOfLine(detail, 0);
    QVERIFY(document);
    {
        ModalWatcher preview;
        document->TBtnPrint()->click();
        QCOMPARE(preview.shown, QStringList{QStringLiteral("PrintPreviewDialog")});
    }
    QCOMPARE(document->PrintDBGridEh1()->PageHeader.CenterText, QStringList{QStringLiteral("进货单")});
    const QString documentPage = printedText(*document->PrintDBGridEh1(), folder.filePath(QStringLiteral("doc.pdf")));
    for (const QString &text : {QStringLiteral("进货单"), QStringLiteral("单据号:R1"), QStringLiteral("部门:01-生鲜部"),
                                QStringLiteral("供应商:001-供应商一"), QStringLiteral("香蕉"), QStringLiteral("赠送数量"),
                                QStringLiteral("120.50"), QStringLiteral("180.25")})
        QVERIFY2(documentPage.contains(text), qPrintable(text + QStringLiteral(" not in:\n") + documentPage));

    const QString chosen = folder.filePath(QStringLiteral("明细"));
    {
        ModalWatcher save([&](QWidget *modal) {
            if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosen);
                static_cast<QDialog *>(dialog)->accept();
            }
        });
        detail->pmnuExpExcel()->trigger();
        QCOMPARE(save.shown, QStringList{QStringLiteral("QFileDialog")});
    }
    const XlsxSheet sheet = readXlsxSheet(chosen + QStringLiteral(".xlsx"));
    QVERIFY(sheet.valid);
    QCOMPARE(sheet.cells.value(QStringLiteral("A1")).text, QStringLiteral("商品实收明细表"));
    QVERIFY(sheet.cells.value(QStringLiteral("A2")).text.startsWith(QStringLiteral("商品:G001 苹果")));
    QCOMPARE(sheet.cells.value(QStringLiteral("B5")).text, QStringLiteral("R1"));
    QCOMPARE(sheet.lastRow, 8); // two heading lines, two title rows, three lines, the footer
    QVERIFY(m_fixture->application().boxes.isEmpty());

    // The export again over that file, its progress cancelled: the file stays as it was.
    QFile written(chosen + QStringLiteral(".xlsx"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    written.close();
    qputenv("TERVALO_PROGRESS_DELAY_MS", "0");
    const auto restoreDelay = qScopeGuard([] { qunsetenv("TERVALO_PROGRESS_DELAY_MS"); });
    ModalWatcher cancel(
        [&](QWidget *modal) {
            if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                dialog->setOption(QFileDialog::DontConfirmOverwrite);
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosen);
                static_cast<QDialog *>(dialog)->accept();
            }
        },
        0);
    detail->pmnuExpExcel()->trigger();
    QCOMPARE(cancel.shown, (QStringList{QStringLiteral("QFileDialog"), QStringLiteral("QProgressDialog")}));
    QVERIFY2(m_fixture->application().boxes.isEmpty(), qPrintable(m_fixture->application().texts().join(u'\n')));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), before);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")), QStringList());
}

// Esc and Alt+X close a detail; the analysis window takes its details along when it goes.
void TestDetailWindows::closing()
{
    start();
    query();
    TfrmGoodsDetail *detail = openDetailOfRow(0);
    QVERIFY(detail);
    detail->DBGrid1()->setFocus();
    QTest::keyClick(detail->DBGrid1(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(detailWindows().size(), 0);

    detail = openDetailOfRow(0);
    QVERIFY(detail);
    detail->DBGrid1()->setFocus();
    QTest::keyClick(detail->DBGrid1(), Qt::Key_X, Qt::AltModifier);
    QTRY_COMPARE(detailWindows().size(), 0);
    // Esc belongs to the detail windows: the analysis window stays.
    QTest::keyClick(m_window->DBGrid1(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_fixture->area()->subWindowList().size(), 1);

    detail = openDetailOfRow(0);
    doubleClickRow(detail->DBGrid1(), 0);
    QCOMPARE(detailWindows().size(), 2);
    m_window->close();
    // The analysis window goes first, and its details with the deletions that leaves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_fixture->area()->subWindowList().size(), 0);
    m_window = nullptr;
}

// Both windows follow the host's colour scheme; with TERVALO_SCREENSHOT_DIR set they are saved
// there as PNG to be looked at.
void TestDetailWindows::lookOfBothWindows()
{
    start();
    m_fixture->exec({QStringLiteral("insert into syscolor values ('TDBGridEh', 12648447)")});
    query();
    TfrmGoodsDetail *detail = openDetailOfRow(0);
    QVERIFY(detail);
    // Read when the window is shown, as every window of the report reads it.
    const QColor scheme(0xff, 0xff, 0xc0);
    QCOMPARE(detail->DBGrid1()->Color(), scheme);
    doubleClickRow(detail->DBGrid1(), 0);
    auto *document = qobject_cast<TfrmDocumentDetail *>(m_fixture->area()->activeSubWindow()->widget());
    QVERIFY(document);
    QCOMPARE(document->DBGrid1()->Color(), scheme);

    const QString folder = qEnvironmentVariable("TERVALO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    for (TfrmDetailFX *window : {static_cast<TfrmDetailFX *>(detail), static_cast<TfrmDetailFX *>(document)}) {
        m_fixture->area()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(window->parentWidget()));
        QTest::qWait(50);
        QVERIFY(m_fixture->frame().grab().save(folder + u'/' + window->objectName() + QStringLiteral(".png")));
    }
}

QTEST_MAIN(TestDetailWindows)
#include "tst_detailwindows.moc"
