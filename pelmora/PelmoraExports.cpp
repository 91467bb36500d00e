// The five exports of the grid library. Each answer is left in one cell of the library
// as a counted text (UTF-8) and the cell's address returned; the caller copies it at once.
#include "pelmora/ColumnSetupDialog.h"
#include "pelmora/FilterDialog.h"
#include "pelmora/LocateDialog.h"
#include "pelmora/SelectGridDialog.h"
#include "contracts/Tervalo.h"

#include <QTableView>

#include <cstdint>

namespace {

// The application object of the call in progress; SetOldApplication forgets it, since
// the library has none of its own.
TApplication *g_application = nullptr;

// The answer of the last call, left in the library's one cell until the next replaces it.
char **answerCell(const QString &answer)
{
    static RcText cell;
    cell = RcText::fromString(answer);
    return cell.cell();
}

QString textOf(const char *counted) { return QString::fromUtf8(counted, RcTextLength(counted)); }

QWidget *dialogParent(TApplication *application, QTableView *grid)
{
    if (grid)
        return grid->window();
    QMdiArea *area = application ? application->mdiArea() : nullptr;
    return area ? area->window() : nullptr;
}

void showError(const QString &text)
{
    const QString caption = QStringLiteral("管理系统");
    if (g_application)
        g_application->messageBox(text, caption, 0x10);
    else
        QMessageBox::critical(nullptr, caption, text);
}

} // namespace

extern "C" {

TERVALO_EXPORT char **xtShowGridEhLocate(TApplication *application, QTableView *grid)
{
    g_application = application;
    if (!grid || !grid->model())
        return answerCell(QString());
    LocateDialog dialog(grid, dialogParent(application, grid));
    return answerCell(dialog.exec() == QDialog::Accepted ? dialog.answer() : QString());
}

TERVALO_EXPORT char **xtShowGridEhFilter(TApplication *application, QTableView *grid)
{
    g_application = application;
    if (!grid || !grid->model())
        return answerCell(QString());
    FilterDialog dialog(grid, grid->property(GridFilterProperty).toString(), dialogParent(application, grid));
    return answerCell(dialog.exec() == QDialog::Accepted ? dialog.answer() : QString());
}

TERVALO_EXPORT char **xtSelGridEhColumn(TApplication *application, QTableView *grid)
{
    g_application = application;
    if (!grid || !grid->model())
        return answerCell(QString());
    ColumnSetupDialog dialog(grid, dialogParent(application, grid));
    if (dialog.exec() != QDialog::Accepted)
        return answerCell(QString());
    dialog.apply();
    return answerCell(QStringLiteral("C|1"));
}

TERVALO_EXPORT char **xtShowSelectGrid(TApplication *application, const char *table, const char *fields,
                                       const char *captions, int32_t)
{
    g_application = application;
    const QString tableText = textOf(table);
    SelectGridDialog dialog(SelectGridDialog::connectionFor(tableText), tableText, textOf(fields), textOf(captions),
                            dialogParent(application, nullptr));
    if (!dialog.errorText().isEmpty()) {
        showError(QStringLiteral("读取数据失败：") + dialog.errorText());
        return answerCell(QString());
    }
    return answerCell(dialog.exec() == QDialog::Accepted ? dialog.answer() : QString());
}

TERVALO_EXPORT void SetOldApplication() { g_application = nullptr; }

} // extern "C"
