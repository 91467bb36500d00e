#pragma once
#include "contracts/Tervalo.h"

#include <QString>

// The loaded plug-in. Unloading follows the host's order: SetOldApplication first, then
// the library goes; no window of the plug-in may be left by then.
class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary &) = delete;
    PluginLibrary &operator=(const PluginLibrary &) = delete;

    // dlopen with RTLD_NOW | RTLD_LOCAL and both exports resolved; false with a message.
    bool load(const QString &path, QString *error);
    void unload() noexcept;
    bool isLoaded() const { return m_handle != nullptr; }

    // Raises what the plug-in raises (a std::exception).
    QWidget *callForm(TApplication *application, void (*destroyNotify)(), TGrantCtrl grant) const;

private:
    void *m_handle = nullptr;
    CallFormJhThFXProc m_callForm = nullptr;
    SetOldApplicationProc m_setOldApplication = nullptr;
};
