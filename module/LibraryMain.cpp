// The two exports of libTervalo.so; the loader's entry is in LoaderEntry.cpp.
#include "module/CallForm.h"

extern "C" TERVALO_EXPORT QWidget *CallFormJhThFX(TApplication *HostApplication, void (*DestroyNotify)(),
                                                  TGrantCtrl Grant, int32_t Reserved)
{
    return OpenAnalysisWindow(HostApplication, DestroyNotify, Grant, Reserved);
}

extern "C" TERVALO_EXPORT void SetOldApplication() { RestoreOldApplication(); }
