#include "common/GridServices.h"

#include "common/MsgBox.h"
#include "common/TextHelpers.h"
#include "os/DynamicLibrary.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"
#include "contracts/Tervalo.h"

#include <QTableView>

#include <optional>

namespace {

const QString DefaultLibraryName = QStringLiteral("Pelmora.dll");
QString g_libraryName;

using GridFunction = char **(*)(TApplication *, QTableView *);
using SelectFunction = char **(*)(TApplication *, const char *, const char *, const char *, int32_t);

// Runs one export of the grid library. call receives the export's address and returns
// the library's answer cell (or null when the export's result is not read). Gives the
// answer, or nullopt after a failure (already reported) or an exception inside the call.
template <typename Call> std::optional<QString> callGridLibrary(const char *exportName, Call call)
{
    DynamicLibrary library;
    if (!library.load(gridLibraryName())) {
        ShowErrorMsg(QStringLiteral("DLL文件打开失败，请查找！"));
        return std::nullopt;
    }
    void *function = library.symbol(exportName);
    if (!function) {
        ShowErrorMsg(QStringLiteral("函数连接错误！"));
        return std::nullopt;
    }
    RcText answer;
    try {
        char **cell = call(function);
        // The library's cell is read exactly once, before anything else of it runs, and
        // copied: the text may be a constant of the library, gone once it is unloaded.
        if (cell)
            answer = RcText::fromBytes(*cell, RcTextLength(*cell));
    } catch (...) {
        // The library reports its own failures; nothing of it is trusted after one.
        return std::nullopt;
    }
    if (const auto restore = library.function<SetOldApplicationProc>("SetOldApplication"))
        restore();
    library.unload();
    return answer.toString();
}

std::optional<QString> callGridFunction(const char *exportName, DBGridEh *grid)
{
    return callGridLibrary(exportName, [grid](void *function) {
        return reinterpret_cast<GridFunction>(function)(Application(), grid);
    });
}

// An answer of at most one character means the dialog was left without a result.
bool hasResult(const std::optional<QString> &answer) { return answer && answer->size() > 1; }

bool isFlagSet(const QString &flag) { return flag == QLatin1String("1"); }

} // namespace

void setGridLibraryForTests(const QString &fileName) { g_libraryName = fileName; }

QString gridLibraryName() { return g_libraryName.isEmpty() ? DefaultLibraryName : g_libraryName; }

void LocateInGrid(DBGridEh *grid)
{
    TQuery *dataSet = grid ? grid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active() || dataSet->RecordCount() < 1)
        return;
    const std::optional<QString> answer = callGridFunction("xtShowGridEhLocate", grid);
    if (!hasResult(answer))
        return;

    // Fields taken one at a time; a missing one repeats the last that was there.
    const QChar bar = QLatin1Char('|');
    QString rest = SplitPart(*answer, bar, QLatin1Char('R'));
    const QString fieldName = SplitPart(rest, bar, QLatin1Char('L'));
    rest = SplitPart(rest, bar, QLatin1Char('R'));
    const QString value = SplitPart(rest, bar, QLatin1Char('L'));
    rest = SplitPart(rest, bar, QLatin1Char('R'));
    const QString caseFlag = SplitPart(rest, bar, QLatin1Char('L'));
    const QString partialFlag = SplitPart(rest, bar, QLatin1Char('R'));

    TLocateOptions options = TLocateOption::loCaseInsensitive | TLocateOption::loPartialKey;
    if (isFlagSet(caseFlag))
        options &= ~TLocateOptions(TLocateOption::loCaseInsensitive);
    if (!isFlagSet(partialFlag))
        options &= ~TLocateOptions(TLocateOption::loPartialKey);

    bool found = false;
    try {
        found = dataSet->Locate(fieldName, QVariant(value), options);
    } catch (const std::exception &) {
        ShowErrorMsg(QStringLiteral("数据类型不一致！"));
        return;
    }
    if (!found)
        ShowErrorMsg(QStringLiteral("没有找到相应的数据行！"));
}

void FilterGrid(DBGridEh *grid)
{
    TQuery *dataSet = grid ? grid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        return;
    grid->setProperty(GridFilterProperty, dataSet->Filtered() ? dataSet->Filter() : QString());
    const std::optional<QString> answer = callGridFunction("xtShowGridEhFilter", grid);
    if (!hasResult(answer))
        return;
    const QString expression = SplitPart(*answer, QLatin1Char('|'), QLatin1Char('R'));
    try {
        dataSet->setFilter(expression);
        dataSet->setFiltered(true);
    } catch (const std::exception &) {
        ShowErrorMsg(QStringLiteral("错误的过滤条件!"));
    }
}

void SetupGridColumns(DBGridEh *grid)
{
    TQuery *dataSet = grid ? grid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        return;
    // The dialog changes the grid in place; its result is not read.
    callGridLibrary("xtSelGridEhColumn", [grid](void *function) -> char ** {
        reinterpret_cast<GridFunction>(function)(Application(), grid);
        return nullptr;
    });
}

QString SelectFromGrid(const QString &table, const QString &fields, const QString &captions)
{
    const RcText tableText = RcText::fromString(table);
    const RcText fieldsText = RcText::fromString(fields);
    const RcText captionsText = RcText::fromString(captions);
    const std::optional<QString> answer = callGridLibrary("xtShowSelectGrid", [&](void *function) {
        return reinterpret_cast<SelectFunction>(function)(Application(), tableText.get(), fieldsText.get(),
                                                          captionsText.get(), 0);
    });
    if (!hasResult(answer))
        return QString();
    return SplitPart(*answer, QLatin1Char('|'), QLatin1Char('R'));
}
