/*
 * Loads and unloads a shared library through dlopen and dlclose and works out its file path. The
 * path is either put together from directory, prefix, base name and suffix, or given whole through
 * SetFilePath, which then takes precedence. Copies of a SharedLibrary share one state object, so
 * loading or renaming through one shows in the others. The path must be settled before Load: while
 * a handle is held, the setters silently do nothing.
 */
#include "cppmicroservices/SharedLibrary.h"

#include "util/LoadError.h"

#include <dlfcn.h>

#include <cerrno>
#include <stdexcept>

namespace cppmicroservices
{

class SharedLibraryPrivate
{
public:
    /// Whether the names may change: not once loaded, nor once a file path names the library.
    bool Settable() const { return handle == nullptr && filePath.empty(); }

    std::string FilePath(std::string const& baseName) const
    {
        // With library path "/opt/x", prefix "lib", base name "foo" and suffix ".so" this gives
        // "/opt/x/libfoo.so"; once filePath is set, baseName has no effect.
        return filePath.empty() ? libraryPath + "/" + prefix + baseName + suffix : filePath;
    }

    void* handle = nullptr;
    std::string name;
    std::string libraryPath;
    std::string prefix = US_LIB_PREFIX;
    std::string suffix = US_LIB_EXT;
    std::string filePath;
};

SharedLibrary::SharedLibrary() : d(std::make_shared<SharedLibraryPrivate>()) {}

SharedLibrary::SharedLibrary(SharedLibrary const& other) = default;

SharedLibrary::SharedLibrary(std::string const& libPath, std::string const& name) : SharedLibrary()
{
    d->libraryPath = libPath;
    d->name = name;
}

SharedLibrary::SharedLibrary(std::string const& absoluteFilePath) : SharedLibrary()
{
    SetFilePath(absoluteFilePath);
}

// Doesn't call dlclose: a loaded library stays loaded unless Unload is called.
SharedLibrary::~SharedLibrary() = default;

SharedLibrary& SharedLibrary::operator=(SharedLibrary const& other) = default;

void SharedLibrary::Load()
{
    Load(RTLD_LAZY | RTLD_LOCAL);
}

void SharedLibrary::Load(int flags)
{
    std::string const path = GetFilePath();
    if (d->handle != nullptr)
    {
        throw std::logic_error("Library already loaded: " + path);
    }
    // Old loader text and errno are cleared so that ThrowLoadError can't report an earlier failure
    // as the reason for this one.
    dlerror();
    errno = 0;
    void* handle = dlopen(path.c_str(), flags);
    if (handle == nullptr)
    {
        ThrowLoadError(path);
    }
    d->handle = handle;
}

void SharedLibrary::Unload()
{
    if (d->handle == nullptr)
    {
        return;
    }
    void* handle = d->handle;
    // Cleared before dlclose, so even if that fails and this throws, IsLoaded is false and a
    // second Unload returns at once.
    d->handle = nullptr;
    if (dlclose(handle) != 0)
    {
        char const* reason = dlerror();
        throw std::runtime_error("Error unloading " + GetFilePath() + ". " +
                                 (reason != nullptr ? reason : ""));
    }
}

void SharedLibrary::SetName(std::string const& name)
{
    if (d->Settable())
    {
        d->name = name;
    }
}

std::string SharedLibrary::GetName() const
{
    return d->name;
}

std::string SharedLibrary::GetFilePath(std::string const& name) const
{
    return d->FilePath(name);
}

// Splits the path so that the getters match it: "/opt/x/libfoo.so" gives library path "/opt/x"
// and, with prefix "lib" and suffix ".so", name "foo". Without a slash the library path becomes
// empty.
void SharedLibrary::SetFilePath(std::string const& absoluteFilePath)
{
    if (d->handle != nullptr)
    {
        return;
    }
    d->filePath = absoluteFilePath;
    auto const slash = absoluteFilePath.find_last_of('/');
    d->libraryPath = slash == std::string::npos ? std::string() : absoluteFilePath.substr(0, slash);
    std::string file =
        slash == std::string::npos ? absoluteFilePath : absoluteFilePath.substr(slash + 1);
    // The base name, without one leading prefix and one trailing suffix.
    if (file.compare(0, d->prefix.size(), d->prefix) == 0)
    {
        file.erase(0, d->prefix.size());
    }
    // The size check keeps the subtraction from wrapping around when the name is shorter than the
    // suffix.
    if (file.size() >= d->suffix.size() &&
        file.compare(file.size() - d->suffix.size(), d->suffix.size(), d->suffix) == 0)
    {
        file.erase(file.size() - d->suffix.size());
    }
    d->name = file;
}

std::string SharedLibrary::GetFilePath() const
{
    return d->FilePath(d->name);
}

void SharedLibrary::SetLibraryPath(std::string const& path)
{
    if (d->Settable())
    {
        d->libraryPath = path;
    }
}

std::string SharedLibrary::GetLibraryPath() const
{
    return d->libraryPath;
}

void SharedLibrary::SetSuffix(std::string const& suffix)
{
    if (d->Settable())
    {
        d->suffix = suffix;
    }
}

std::string SharedLibrary::GetSuffix() const
{
    return d->suffix;
}

void SharedLibrary::SetPrefix(std::string const& prefix)
{
    if (d->Settable())
    {
        d->prefix = prefix;
    }
}

std::string SharedLibrary::GetPrefix() const
{
    return d->prefix;
}

void* SharedLibrary::GetHandle() const
{
    return d->handle;
}

bool SharedLibrary::IsLoaded() const
{
    return d->handle != nullptr;
}

} // namespace cppmicroservices
