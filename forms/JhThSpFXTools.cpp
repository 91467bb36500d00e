#include "forms/JhThSpFX.h"

#include "common/GridServices.h"
#include "widgets/DBGridEh.h"

#include <QCheckBox>
#include <QLineEdit>

// The grid tools and the supplier chooser: dialogs of the grid library.

void TfrmJhThSpFX::TBtnPointClick() { LocateInGrid(DBGrid1()); }

void TfrmJhThSpFX::TBtnFilterClick() { FilterGrid(DBGrid1()); }

void TfrmJhThSpFX::TBtnSetClick() { SetupGridColumns(DBGrid1()); }

void TfrmJhThSpFX::bbtnCustClick()
{
    const QString code = SelectFromGrid(QStringLiteral("customer order by custno "), QStringLiteral("custno|custname"),
                                        QStringLiteral("供应商编码|供应商名称"));
    auto *editCust = findChild<QLineEdit *>(QStringLiteral("EditCust"));
    if (!code.isEmpty()) {
        if (editCust)
            editCust->setText(code);
        if (auto *checkBox1 = findChild<QCheckBox *>(QStringLiteral("CheckBox1")))
            checkBox1->setChecked(true);
        // The change handler has run once for the new text; the supplier's name is looked
        // up again now that the supplier filter is certainly on.
        EditCustChange();
    }
    if (editCust)
        editCust->setFocus();
}
