#pragma once
#include <QString>

// A library loaded for as long as the object lives. "Pelmora.dll" style names map to
// "libPelmora.so"; a bare name is looked for in the host executable's folder first,
// then by the system's search.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    explicit DynamicLibrary(const QString &name);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;
    DynamicLibrary(DynamicLibrary &&other) noexcept;
    DynamicLibrary &operator=(DynamicLibrary &&other) noexcept;

    bool load(const QString &name);
    // Loads a file by its full path, without any search.
    bool loadFile(const QString &path);
    void unload();
    bool isLoaded() const { return m_handle != nullptr; }
    void *symbol(const char *name) const;
    template <typename F> F function(const char *name) const { return reinterpret_cast<F>(symbol(name)); }
    const QString &errorString() const { return m_error; }

    // The platform file name of a library name: "Pelmora.dll" -> "libPelmora.so".
    static QString platformFileName(const QString &name);
    // A function or object that the program, or a library loaded with it, exports; null when
    // none does. How a plug-in finds what its host offers beyond a fixed contract.
    static void *programSymbol(const char *name);
    // The folder the plug-in itself was loaded from (the "system directory" of its helpers).
    static QString pluginDirectory();

private:
    void *m_handle = nullptr;
    QString m_error;
};
