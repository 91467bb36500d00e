/*
 * Owns one dlopen handle and closes it on unload, reload or destruction. load() maps the name and
 * chooses where to look, while loadFile() does the opening and sets both the handle and the error
 * text. Pointers from symbol() are good only while the library stays loaded.
 */
#include "os/DynamicLibrary.h"

#include "os/FilePaths.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <utility>

DynamicLibrary::DynamicLibrary(const QString &name) { load(name); }

DynamicLibrary::~DynamicLibrary() { unload(); }

// The source's handle becomes null, so its destructor does not close the library that now belongs
// here.
DynamicLibrary::DynamicLibrary(DynamicLibrary &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_error(std::move(other.m_error))
{
}

DynamicLibrary &DynamicLibrary::operator=(DynamicLibrary &&other) noexcept
{
    if (this != &other) {
        unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_error = std::move(other.m_error);
    }
    return *this;
}

QString DynamicLibrary::platformFileName(const QString &name)
{
    if (name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return QStringLiteral("lib") + name.left(name.size() - 4) + QStringLiteral(".so");
    // Unlike the .dll case, the stem is lowered too: "Grid.OCX" becomes "libgrid.so".
    if (name.endsWith(QLatin1String(".ocx"), Qt::CaseInsensitive))
        return QStringLiteral("lib") + name.left(name.size() - 4).toLower() + QStringLiteral(".so");
    return name;
}

bool DynamicLibrary::load(const QString &name)
{
    unload();
    const QString fileName = platformFileName(name);
    if (fileName.contains(QLatin1Char('/')))
        return loadFile(fileName);
    const QString besideHost = joinedPath(executableFolder(), fileName);
    // A file that exists but does not load falls through to the system's search, and the error
    // text is then that of the second try.
    if (QFileInfo::exists(besideHost) && loadFile(besideHost))
        return true;
    return loadFile(fileName);
}

bool DynamicLibrary::loadFile(const QString &path)
{
    unload();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    m_error = m_handle ? QString() : QString::fromLocal8Bit(dlerror());
    return m_handle != nullptr;
}

void DynamicLibrary::unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

void *DynamicLibrary::symbol(const char *name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

void *DynamicLibrary::programSymbol(const char *name) { return dlsym(RTLD_DEFAULT, name); }

QString DynamicLibrary::pluginDirectory()
{
    // dladdr names the module that contains this very function, hence the library it is linked
    // into, not the program.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&DynamicLibrary::pluginDirectory), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    return executableFolder();
}
