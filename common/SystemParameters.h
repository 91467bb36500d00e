#pragma once
#include <QString>
#include <cstdint>

// The installation's settings: the one row of table Important, read each time an
// analysis window is shown.
struct SystemParameters {
    QString shopno, p1;
    int32_t p2 = 0;
    QString SPFlag, PLFlag, DHFlag;
    int32_t LogSaveMonth = 0;
    QString ShopMode;
    int32_t DJNum = 0;
    QString CheckBarCode, IsLxKc;
    int32_t PrintRpt = 0, PrtRptMode = 0, Iprecision = 0, Rprecision = 0, Mprecision = 0, Nprecision = 0;
    QString SysType;
};

// The library-wide values.
SystemParameters &SysParams();

// Reads the row into SysParams(); reports an error with a box and returns normally.
void ReadSystemParameters();

// The display format for a number of decimals: "0", "0.00", or "0." when negative.
QString DisplayFormatForPrecision(int precision);
