// The five exports of the grid library. Each answer is left in one cell of the library
// as a counted text (UTF-8) and the cell's address returned; the caller copies it at once.
#include "pelmora/ColumnSetupDialog.h"
#include "pelmora/FilterDialog.h"
#include "pelmora/LocateDialog.h"
#include "pelmora/SelectGridDialog.h"
#include "plugin/Tervalo.h"

#include <QTableView>

#include <cstdint>

namespace {

// The application object of the call in progress; SetOldApplication forgets it, since
// the library has none of its own.
TApplication *g_application = nullptr;

class AnswerCell {
public:
    ~AnswerCell() { RcTextRelease(m_text); }
    char **set(const QString &answer)
    {
        RcTextRelease(m_text);
        const QByteArray bytes = answer.toUtf8();
        m_text = RcTextNew(bytes.constData(), int32_t(bytes.size()));
        return &m_text;
    }

private:
    char *m_text = nullptr;
};

AnswerCell &answerCell()
{
    static AnswerCell cell;
    return cell;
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
        return answerCell().set(QString());
    LocateDialog dialog(grid, dialogParent(application, grid));
    return answerCell().set(dialog.exec() == QDialog::Accepted ? dialog.answer() : QString());
}

TERVALO_EXPORT char **xtShowGridEhFilter(TApplication *application, QTableView *grid)
{
    g_application = application;
    if (!grid || !grid->model())
        return answerCell().set(QString());
    FilterDialog dialog(grid, grid->property("tervaloFilter").toString(), dialogParent(application, grid));
    return answerCell().set(dialog.exec() == QDialog::Accepted ? dialog.answer() : QString());
}

TERVALO_EXPORT char **xtSelGridEhColumn(TApplication *application, QTableView *grid)
{
    g_application = application;
    if (!grid || !grid->model())
        return answerCell().set(QString());
    ColumnSetupDialog dialog(grid, dialogParent(application, grid));
    if (dialog.exec() != QDialog::Accepted)
        return answerCell().set(QString());
    dialog.apply();
    return answerCell().set(QStringLiteral("C|1"));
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
        return answerCell().set(QString());
    }
    return answerCell().set(dialog.exec() == QDialog::Accepted ? dialog.answer() : QString());
}

TERVALO_EXPORT void SetOldApplication() { g_application = nullptr; }

} // extern "C"
