// The loader's entry of libTervalo.so: process attach and detach, as the loader runs them at
// dlopen and dlclose.
//
// The linker lays the library's initialisers out in the order of the link, and this object
// is linked after every layer of the library (module/CMakeLists.txt), so the start-up runs
// once all of the library's own static initialisation is done: nothing that start-up sets
// can be initialised again behind it.
#include "app/Startup.h"

namespace {

__attribute__((constructor)) void processAttach() { LibraryStartUp(); }
__attribute__((destructor)) void processDetach() { LibraryShutDown(); }

} // namespace

// What the module's link asks for, so that this object is taken from its archive.
extern "C" void tervaloLoaderEntry() {}
