#pragma once
class PrintDBGridEh;

// The stored settings of the analysis window's print component: fitted to the page width,
// 5 mm margins, the header in bold 15-point "宋体" and the footer in 8-point
// "MS Sans Serif", each with a double rule.
void ApplyReportPrintSettings(PrintDBGridEh &print);
