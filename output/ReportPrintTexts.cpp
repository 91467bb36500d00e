#include "output/ReportPrintTexts.h"

#include "output/ShortDate.h"

#include <mutex>

namespace {

// Appends count blanks to text; a count of zero or less appends nothing.
QString AppendBlanks(const QString &text, int count)
{
    return count > 0 ? text + QString(count, QLatin1Char(' ')) : text;
}

} // namespace

void ApplyReportPrintSettings(PrintLayout &print)
{
    print.FitGridToPageWidth = true;
    print.TopMargin = print.BottomMargin = print.LeftMargin = print.RightMargin = 5;
    // Font names of their own: Qt's font cache keeps them beyond the library's unloading.
    QFont header(QString::fromUtf8("宋体"));
    header.setPointSize(15);
    header.setBold(true);
    print.PageHeader.Font = header;
    print.PageHeader.lineType = PrintLayout::LineType::DoubleLine;
    QFont footer(QString::fromUtf8("MS Sans Serif"));
    footer.setPointSize(8);
    print.PageFooter.Font = footer;
    print.PageFooter.lineType = PrintLayout::LineType::DoubleLine;
    print.gridFont = songFont();
}

// Font names go into Qt's substitution table and font cache, which outlive the library:
// they must be texts of their own, not literals in the library's memory, or loading the
// library again compares against unmapped text.
void registerSongFontSubstitutes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitutions(QString::fromUtf8("宋体"),
                                   {QString::fromUtf8("AR PL UMing CN"), QString::fromUtf8("WenQuanYi Zen Hei")});
    });
}

QFont songFont(int pointSize, bool bold)
{
    registerSongFontSubstitutes();
    QFont font(QString::fromUtf8("宋体"), pointSize);
    font.setBold(bold);
    return font;
}

QString reportTitle() { return QStringLiteral("商品实收报表"); }

QString reportTitleLine(const std::optional<QString> &supplierName, const QString &departmentText,
                        const QDate &firstDay, const QDate &lastDay)
{
    const QString supplier = supplierName ? QStringLiteral("供应商:") + *supplierName : QStringLiteral(" ");
    return supplier + AppendBlanks(QString(), 20) + QStringLiteral("部门:") + departmentText
           + AppendBlanks(QString(), 40) + QStringLiteral("时间范围:") + shortDateText(firstDay) + QStringLiteral(" 至 ")
           + shortDateText(lastDay);
}

QString listedNames(const QStringList &names) { return names.join(QStringLiteral("、")); }

QString reportPrintTimeText(const QDateTime &moment)
{
    return QStringLiteral("打印时间：") + moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void setReportTexts(PrintLayout &print, const QString &titleLine, const QDateTime &moment)
{
    setReportTexts(print, reportTitle(), titleLine, moment);
}

void setReportTexts(PrintLayout &print, const QString &title, const QString &titleLine, const QDateTime &moment)
{
    print.PageHeader.CenterText = QStringList{title};
    print.Title = QStringList{titleLine};
    print.PageFooter.LeftText = QStringList{reportPrintTimeText(moment)};
}
