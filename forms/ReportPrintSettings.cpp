#include "forms/ReportPrintSettings.h"

#include "platform/grid/PrintDBGridEh.h"

void ApplyReportPrintSettings(PrintDBGridEh &print)
{
    print.FitGridToPageWidth = true;
    print.TopMargin = print.BottomMargin = print.LeftMargin = print.RightMargin = 5;
    QFont header(QStringLiteral("宋体"));
    header.setPointSize(15);
    header.setBold(true);
    print.PageHeader.Font = header;
    print.PageHeader.lineType = PrintDBGridEh::LineType::DoubleLine;
    QFont footer(QStringLiteral("MS Sans Serif"));
    footer.setPointSize(8);
    print.PageFooter.Font = footer;
    print.PageFooter.lineType = PrintDBGridEh::LineType::DoubleLine;
}
