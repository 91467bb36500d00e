/*
 * Loads the plug-in with dlopen and keeps its handle and two entry points, which are set together
 * and cleared together, so a null in one means that nothing is loaded.
 */
#include "host/PluginLibrary.h"

#include <QFile>

#include <dlfcn.h>

#include <stdexcept>

PluginLibrary::~PluginLibrary() { unload(); }

bool PluginLibrary::load(const QString &path, QString *error)
{
    // The earlier library goes first, so a failed load leaves none loaded.
    unload();
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    auto callForm = reinterpret_cast<CallFormJhThFXProc>(dlsym(handle, "CallFormJhThFX"));
    auto setOld = reinterpret_cast<SetOldApplicationProc>(dlsym(handle, "SetOldApplication"));
    if (!callForm || !setOld) {
        *error = path + QStringLiteral(": CallFormJhThFX or SetOldApplication is missing");
        // The members are not set yet, so the handle has to be closed here; unload would not see
        // it.
        dlclose(handle);
        return false;
    }
    m_handle = handle;
    m_callForm = callForm;
    m_setOldApplication = setOld;
    return true;
}

void PluginLibrary::unload() noexcept
{
    if (!m_handle)
        return;
    // Has to run before dlclose, which may unmap the code it points to.
    m_setOldApplication();
    dlclose(m_handle);
    m_handle = nullptr;
    m_callForm = nullptr;
    m_setOldApplication = nullptr;
}

QWidget *PluginLibrary::callForm(TApplication *application, void (*destroyNotify)(), TGrantCtrl grant) const
{
    if (!m_callForm)
        throw std::runtime_error("the plug-in is not loaded");
    return m_callForm(application, destroyNotify, grant, 0);
}
