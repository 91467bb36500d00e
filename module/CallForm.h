#pragma once
#include "contracts/Tervalo.h"

// What the exports do; the module's entry points forward here.
QWidget *OpenAnalysisWindow(TApplication *HostApplication, void (*DestroyNotify)(), TGrantCtrl Grant, int32_t Reserved);
void RestoreOldApplication();
