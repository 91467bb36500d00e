/*
 * Fills three combo boxes from the category lengths and department levels it is given, and
 * converts between their selections and a PivotShape. Each row and column entry carries a command
 * word as its item data, and both directions go through that word: setShape looks up the word
 * written from the shape, and shape() parses the word of the current entry. The displayed texts
 * play no part in this.
 */
#include "forms/PivotDialog.h"
#include "ui_PivotDialog.h"

#include "report/StoredChoices.h"
#include "forms/FormPictures.h"

#include <QComboBox>

namespace {

// Each entry carries the command's word for it ("category:2"), which the shape reads back.
void addEntry(QComboBox *box, const QString &text, const QString &word) { box->addItem(text, word); }

void choose(QComboBox *box, const QString &word)
{
    int index = box->findData(word);
    if (index < 0)
        // A level the structure no longer has: the first entry of the same kind.
        index = box->findData(word.section(u':', 0, 0) + QStringLiteral(":1"));
    // With "dept:4" not offered, the lookup above tries "dept:1"; if that is missing too, findData
    // returns -1 and max makes it 0, so the first entry is selected instead of none.
    box->setCurrentIndex(std::max(index, 0));
}

} // namespace

TfrmPivotDialog::TfrmPivotDialog(const QList<int> &categoryLengths, const QList<int> &departmentLevels, QWidget *parent)
    : QDialog(parent), ui(new Ui::frmPivotDialog)
{
    ui->setupUi(this);
    setFont(songFont());
    const auto categories = [&](QComboBox *box) {
        // Levels count from 1 while the list is indexed from 0: lengths {2, 4} give "category:1"
        // with 2 digits and "category:2" with 4.
        for (int level = 1; level <= categoryLengths.size(); ++level)
            addEntry(box, QStringLiteral("品类第%1级(%2位编码)").arg(level).arg(categoryLengths.at(level - 1)),
                     QStringLiteral("category:%1").arg(level));
    };
    const auto departments = [&](QComboBox *box) {
        // Here the list holds the level numbers themselves, so {1, 3} gives "dept:1" and "dept:3".
        for (const int level : departmentLevels)
            addEntry(box, QStringLiteral("部门第%1级").arg(level), QStringLiteral("dept:%1").arg(level));
    };
    addEntry(ui->cboPivotRows, QStringLiteral("商品"), QStringLiteral("goods"));
    categories(ui->cboPivotRows);
    addEntry(ui->cboPivotRows, QStringLiteral("供应商"), QStringLiteral("supplier"));
    departments(ui->cboPivotRows);

    const char *const periods[][2] = {{"日", "day"}, {"周", "week"}, {"月", "month"}, {"季度", "quarter"}, {"年", "year"}};
    for (const auto &period : periods)
        addEntry(ui->cboPivotColumns, QStringLiteral("按") + QString::fromUtf8(period[0]), QLatin1String(period[1]));
    addEntry(ui->cboPivotColumns, QStringLiteral("供应商"), QStringLiteral("supplier"));
    departments(ui->cboPivotColumns);
    categories(ui->cboPivotColumns);
    addEntry(ui->cboPivotColumns, QStringLiteral("单据类别(进货/退货)"), QStringLiteral("kind"));

    for (const QString &field : pivotMeasureFields())
        ui->cboPivotMeasure->addItem(pivotMeasureTitle(field), field);
}

TfrmPivotDialog::~TfrmPivotDialog() { delete ui; }

void TfrmPivotDialog::setShape(const PivotShape &shape)
{
    choose(ui->cboPivotRows, pivotRowsText(shape));
    choose(ui->cboPivotColumns, pivotColumnsText(shape));
    // The measure's item data is the bare field name, without a kind or level, so an unknown one
    // falls straight back to the first entry.
    ui->cboPivotMeasure->setCurrentIndex(std::max(ui->cboPivotMeasure->findData(shape.measure), 0));
}

PivotShape TfrmPivotDialog::shape() const
{
    PivotShape shape;
    parsePivotRows(ui->cboPivotRows->currentData().toString(), shape);
    parsePivotColumns(ui->cboPivotColumns->currentData().toString(), shape);
    shape.measure = ui->cboPivotMeasure->currentData().toString();
    return shape;
}
