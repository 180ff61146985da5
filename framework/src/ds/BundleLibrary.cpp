/*
 * Opens a bundle's shared object with dlopen, resolves symbols in it and passes the bundle its
 * context. The cache opens the file in Acquire and holds it through a strong and a weak pointer,
 * so that Release can drop the first while the second still finds a library others keep open. Each
 * class guards its changing state with its own mutex.
 */
#include "BundleLibrary.h"

#include "BundleContextPrivate.h"

#include <dlfcn.h>

#include <stdexcept>

namespace cppmicroservices::ds
{

BundleLibrary::BundleLibrary(std::string loc, std::string name, int flags)
    : location(std::move(loc)), symbolicName(std::move(name))
{
    dlerror();
    handle = dlopen(location.c_str(), flags);
    if (handle == nullptr)
    {
        char const* err = dlerror();
        throw std::runtime_error("Failed to load bundle library " + location + ": " +
                                 (err != nullptr ? err : "unknown error"));
    }
}

BundleLibrary::~BundleLibrary()
{
    if (handle != nullptr)
    {
        dlclose(handle);
    }
}

void* BundleLibrary::Symbol(std::string const& name, std::string& error) const
{
    dlerror();
    void* sym = dlsym(handle, name.c_str());
    if (sym == nullptr)
    {
        // A symbol may resolve to a null address without a loader message, hence the fallback
        // text.
        char const* err = dlerror();
        error = err != nullptr ? err : ("undefined symbol: " + name);
    }
    return sym;
}

void BundleLibrary::HandOverContext(BundleContext const& context)
{
    BundleContextPrivate* raw = detail::GetPrivate(context);
    if (raw == nullptr)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (raw == handedOver)
    {
        return;
    }
    std::string error;
    auto setter = reinterpret_cast<void (*)(BundleContextPrivate*)>(
        Symbol("_us_set_bundle_context_instance_" + symbolicName, error));
    if (setter == nullptr)
    {
        // handedOver stays unchanged, so the next call looks the setter up again.
        return;
    }
    keptContexts.push_back(raw->shared_from_this());
    setter(raw);
    handedOver = raw;
}

BundleLibraryCache::BundleLibraryCache(std::string loc, std::string name, int f)
    : location(std::move(loc)), symbolicName(std::move(name)), flags(f)
{
}

std::shared_ptr<BundleLibrary> BundleLibraryCache::Acquire(bool& fresh)
{
    std::lock_guard<std::mutex> lock(mutex);
    fresh = false;
    if (auto lib = loaded.lock())
    {
        // After Release a library still held by others is pinned again here instead of being
        // opened a second time.
        pinned = lib;
        return lib;
    }
    auto lib = std::make_shared<BundleLibrary>(location, symbolicName, flags);
    fresh = true;
    loaded = lib;
    pinned = lib;
    return lib;
}

void BundleLibraryCache::Release()
{
    std::lock_guard<std::mutex> lock(mutex);
    pinned.reset();
}

} // namespace cppmicroservices::ds
