// The load-time entry of libTervalo.so and its two exports.
#include "plugin/CallForm.h"
#include "plugin/Startup.h"

namespace {

// The loader runs these at dlopen and dlclose, as process attach and detach.
__attribute__((constructor)) void processAttach() { LibraryStartUp(); }
__attribute__((destructor)) void processDetach() { LibraryShutDown(); }

} // namespace

extern "C" TERVALO_EXPORT QWidget *CallFormJhThFX(TApplication *HostApplication, void (*DestroyNotify)(),
                                                  TGrantCtrl Grant, int32_t Reserved)
{
    return OpenAnalysisWindow(HostApplication, DestroyNotify, Grant, Reserved);
}

extern "C" TERVALO_EXPORT void SetOldApplication() { RestoreOldApplication(); }
