#ifndef CPPMICROSERVICES_SHAREDLIBRARY_H
#define CPPMICROSERVICES_SHAREDLIBRARY_H

#include "cppmicroservices/FrameworkConfig.h"

#include <memory>
#include <string>

namespace cppmicroservices
{

class SharedLibraryPrivate;

/// A shared library to load and unload: named by a folder, a base name, a prefix ("lib") and a
/// suffix (".so"), or by its file path. Copies share one library and its load state. The file
/// names are fixed once the library is loaded, or once a file path names it. Destroying the last
/// copy does not unload the library.
class US_Framework_EXPORT SharedLibrary
{
public:
    SharedLibrary();
    SharedLibrary(SharedLibrary const& other);

    /// The library `name` in the folder `libPath`.
    SharedLibrary(std::string const& libPath, std::string const& name);

    /// The library at `absoluteFilePath`: its folder and base name are read from it.
    SharedLibrary(std::string const& absoluteFilePath);

    ~SharedLibrary();

    SharedLibrary& operator=(SharedLibrary const& other);

    /// Loads with RTLD_LAZY | RTLD_LOCAL. Throws std::logic_error when loaded already and
    /// std::system_error("Error loading <path>. <the loader's reason>") when loading fails.
    void Load();

    /// Loads with the given dlopen flags, as Load().
    void Load(int flags);

    /// Does nothing when not loaded; throws std::runtime_error when the loader refuses.
    void Unload();

    void SetName(std::string const& name);
    std::string GetName() const;

    /// The file path of the library `name` in this one's folder; this one's file path when a
    /// file path names it.
    std::string GetFilePath(std::string const& name) const;

    /// Names the library by its file path (its folder and base name are read from it); an
    /// empty path names it by folder and base name again. Does nothing while it is loaded.
    void SetFilePath(std::string const& absoluteFilePath);

    std::string GetFilePath() const;

    void SetLibraryPath(std::string const& path);
    std::string GetLibraryPath() const;

    void SetSuffix(std::string const& suffix);
    std::string GetSuffix() const;

    void SetPrefix(std::string const& prefix);
    std::string GetPrefix() const;

    /// The dlopen handle; null while not loaded.
    void* GetHandle() const;

    bool IsLoaded() const;

private:
    std::shared_ptr<SharedLibraryPrivate> d;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SHAREDLIBRARY_H
