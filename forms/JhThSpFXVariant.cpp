// The analysis window's report saved as a variant (报表方案), in the words of tervalo-report,
// which runs it as the window would.
#include "forms/JhThSpFX.h"
#include "ui_JhThSpFX.h"

#include "common/MsgBox.h"
#include "forms/AnalysisViews.h"
#include "forms/ReportVariant.h"

#include <QDateEdit>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QString dayWord(const QDate &day, bool relative, const QDate &today)
{
    if (!relative)
        return day.toString(Qt::ISODate);
    const qint64 before = day.daysTo(today);
    return before == 0 ? QStringLiteral("today") : QStringLiteral("today-%1").arg(before);
}

QStringList analysisArguments(const AnalysisChoices &choices)
{
    QStringList arguments;
    if (choices.pivot) {
        arguments << QStringLiteral("--pivot") << pivotRowsText(choices.pivotSpec) + u',' + pivotColumnsText(choices.pivotSpec)
                  << QStringLiteral("--measure") << choices.pivotSpec.measure;
        return arguments;
    }
    switch (choices.grouping) {
    case GroupKind::None:
        break;
    case GroupKind::Supplier:
        arguments << QStringLiteral("--group") << QStringLiteral("supplier");
        break;
    case GroupKind::Category:
        arguments << QStringLiteral("--group") << QStringLiteral("category:%1").arg(choices.categoryLevel);
        break;
    case GroupKind::Department:
        arguments << QStringLiteral("--group") << QStringLiteral("department:%1").arg(choices.departmentLevel);
        break;
    }
    switch (choices.comparison) {
    case ComparisonKind::None:
        break;
    case ComparisonKind::YearBefore:
        arguments << QStringLiteral("--compare") << QStringLiteral("year");
        break;
    case ComparisonKind::Preceding:
        arguments << QStringLiteral("--compare") << QStringLiteral("preceding");
        break;
    case ComparisonKind::Chosen:
        arguments << QStringLiteral("--compare")
                  << choices.chosenFirst.toString(Qt::ISODate) + QStringLiteral("..") + choices.chosenLast.toString(Qt::ISODate);
        break;
    }
    if (choices.abc)
        arguments << QStringLiteral("--abc") << choices.abcField << QStringLiteral("--abc-limits")
                  << QStringLiteral("%1,%2").arg(choices.thresholds.aPercent).arg(choices.thresholds.bPercent);
    return arguments;
}

} // namespace

QStringList TfrmJhThSpFX::reportArguments(bool relativeDays, const QDate &today) const
{
    const AnalysisCriteria criteria = criteriaOfFilters();
    QStringList arguments{QStringLiteral("--from"), dayWord(ui->DateTimePicker1->date(), relativeDays, today),
                          QStringLiteral("--to"), dayWord(ui->DateTimePicker2->date(), relativeDays, today)};
    // Neither kind ticked counts both, as the query does.
    QStringList kinds;
    if (criteria.purchases || !criteria.returns)
        kinds << QStringLiteral("receipts");
    if (criteria.returns || !criteria.purchases)
        kinds << QStringLiteral("returns");
    arguments << QStringLiteral("--kinds") << kinds.join(u',');
    const auto text = [&](const char *option, const std::optional<QString> &value) {
        if (value)
            arguments << QStringLiteral("--") + QLatin1String(option) << *value;
    };
    const auto list = [&](const char *option, const std::optional<QStringList> &codes) {
        if (codes && !codes->isEmpty())
            arguments << QStringLiteral("--") + QLatin1String(option) << codes->join(u',');
    };
    list("dept", criteria.departmentCodes);
    list("supplier", criteria.supplierCodes);
    list("codes", criteria.goodsCodes);
    list("barcodes", criteria.barcodes);
    text("category", criteria.category);
    if (criteria.nameFragment && !criteria.nameFragment->isEmpty())
        text("name", criteria.nameFragment);
    return arguments + analysisArguments(m_views->choices());
}

bool TfrmJhThSpFX::saveReportVariant(const QString &name, bool relativeDays)
{
    if (!isVariantName(name))
        return false;
    saveVariant(name, reportArguments(relativeDays, QDate::currentDate()));
    return true;
}

void TfrmJhThSpFX::actSaveVariantClick()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("保存为方案"), QStringLiteral("方案名称:"),
                                               QLineEdit::Normal, QString(), &ok)
                             .trimmed();
    if (!ok || name.isEmpty())
        return;
    const bool relative = QMessageBox::question(this, QStringLiteral("保存为方案"),
                                                QStringLiteral("日期按相对今天的天数保存(否:按固定日期保存)?"))
                          == QMessageBox::Yes;
    if (!saveReportVariant(name, relative))
        ShowWarningMsg(QStringLiteral("方案名称不能含有 / 或 \\"));
}
