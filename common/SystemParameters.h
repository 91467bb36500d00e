#pragma once
// The system parameters (report/InstallationSettings.h) as the library holds them, read each
// time an analysis window is shown.
#include "report/InstallationSettings.h"

// The library-wide values.
SystemParameters &SysParams();

// Reads the row into SysParams(); reports an error with a box and returns normally.
void ReadSystemParameters();
