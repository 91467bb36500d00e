// The analysis window's cross table: its entries in the analysis menu, and the detail behind
// a cell.
#include "forms/JhThSpFX.h"
#include "ui_JhThSpFX.h"

#include "common/ErrorReport.h"
#include "report/AnalysisLevels.h"
#include "forms/AnalysisViews.h"
#include "forms/GoodsDetail.h"
#include "forms/PivotDialog.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "report/GroupedRun.h"
#include "report/PivotRun.h"

#include <QActionGroup>
#include <QMenu>

void TfrmJhThSpFX::setupPivot()
{
    // What made the table on screen, for the details behind its cells.
    connect(m_views->qryPivot(), &TQuery::opened, this, [this] {
        m_resultCriteria = criteriaOfFilters();
        m_resultTitleLine = ReportTitleLine();
        ++m_resultSerial;
    });
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(ui->DBGrid1),
                                    static_cast<QAbstractItemView *>(ui->DBGrid1->frozenView())})
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
            if (m_views->shownView() != AnalysisViews::View::Pivot)
                return;
            try {
                openPivotCellDetail(index.row(), index.column());
            } catch (const std::exception &error) {
                reportUnhandledError(error);
            }
        });
}

void TfrmJhThSpFX::addPivotMenu(QMenu *menu)
{
    const AnalysisChoices current = m_views->choices();
    QMenu *pivot = menu->addMenu(QStringLiteral("透视表"));
    pivot->setObjectName(QStringLiteral("pmnuPivot"));
    auto *kinds = new QActionGroup(menu);
    QAction *none = pivot->addAction(QStringLiteral("不使用透视表"));
    none->setObjectName(QStringLiteral("actPivotNone"));
    none->setCheckable(true);
    none->setChecked(!current.pivot);
    kinds->addAction(none);
    connect(none, &QAction::triggered, this, [this] {
        AnalysisChoices choices = m_views->choices();
        choices.pivot = false;
        applyAnalysisChoices(choices);
    });
    const QString shown = current.pivot ? QStringLiteral("透视表:%1 × %2 (%3)...")
                                              .arg(pivotRowsTitle(current.pivotShape), pivotColumnsTitle(current.pivotShape),
                                                   pivotMeasureTitle(current.pivotShape.measure))
                                        : QStringLiteral("透视表...");
    QAction *chosen = pivot->addAction(shown, this, &TfrmJhThSpFX::actPivotClick);
    chosen->setObjectName(QStringLiteral("actPivot"));
    chosen->setCheckable(true);
    chosen->setChecked(current.pivot);
    kinds->addAction(chosen);
}

void TfrmJhThSpFX::actPivotClick()
{
    // The levels as the 分析 menu last read them; without them the keys without levels are
    // still offered.
    AnalysisChoices choices = m_views->choices();
    TfrmPivotDialog dialog(m_levels.categoryLengths, m_levels.departmentLevels, this);
    dialog.setShape(choices.pivotShape);
    if (dialog.exec() != QDialog::Accepted)
        return;
    choices.pivot = true;
    choices.pivotShape = dialog.shape();
    // The cross table is a view of its own: no groups or earlier period beside it.
    choices.grouping = GroupKind::None;
    choices.comparison = ComparisonKind::None;
    applyAnalysisChoices(choices);
}

TfrmGoodsDetail *TfrmJhThSpFX::openPivotCellDetail(int row, int gridColumn)
{
    const TQuery *pivot = m_views->qryPivot();
    const PivotTable &table = m_views->pivotTable();
    if (!pivot->Active() || row < 0 || row >= pivot->RecordCount() || table.shape.rows != PivotRows::Goods
        || rowKindAt(*pivot, row) != GoodsRowKind || gridColumn < 0
        || size_t(gridColumn) >= ui->DBGrid1->Columns().size())
        return nullptr;
    const QString field = ui->DBGrid1->Columns()[size_t(gridColumn)].fieldName;
    int column = -1;
    if (field.startsWith(u'c') && field.size() > 1) {
        bool numeric = false;
        column = field.mid(1).toInt(&numeric);
        if (!numeric)
            return nullptr;
    } else if (field != u"total" && field != u"rowcode" && field != u"rowname") {
        return nullptr;
    }
    const std::optional<AnalysisCriteria> criteria = pivotCellCriteria(table, m_resultCriteria, column);
    if (!criteria)
        return nullptr;
    GoodsRow goods;
    goods.incode = pivot->FieldByName(QStringLiteral("rowcode"))->valueAt(row).toString();
    goods.fname = pivot->FieldByName(QStringLiteral("rowname"))->valueAt(row).toString();
    // The detail compares its sums with the cell's measure where the detail sums it.
    const QVariant cell = pivot->FieldByName(field == u"rowcode" || field == u"rowname" ? QStringLiteral("total") : field)
                              ->valueAt(row);
    if (table.shape.measure != u"cha")
        goods.measures.insert(table.shape.measure, cell.isNull() ? Decimal() : Decimal::fromVariant(cell));
    QString title = m_resultTitleLine;
    if (column >= 0)
        title += QStringLiteral("    ") + pivotColumnsTitle(table.shape) + u':' + table.columns[size_t(column)].title;
    // Each cell is a detail of its own; the serial tells them apart from the goods' other cells.
    return TfrmGoodsDetail::open(this, m_grant, {*criteria, title, goods, m_resultSerial * 1000 + quint64(column + 1)});
}
