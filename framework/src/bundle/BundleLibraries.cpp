#include "bundle/BundleLibraries.h"

#include "bundle/ExecutableBundles.h"
#include "util/LoadError.h"

#include <dlfcn.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace cppmicroservices::bundlelibraries
{

namespace
{
std::mutex librariesMutex;
// Never destroyed: the libraries stay loaded until the process ends.
auto* const loaded = new std::map<std::string, void*>();
// Per library and bundle, the context whose address it holds.
auto* const handedOver =
    new std::map<std::pair<void*, std::string>, std::shared_ptr<BundleContextPrivate>>();
} // namespace

void* Load(std::string const& location, int options)
{
    std::lock_guard<std::mutex> lock(librariesMutex);
    auto it = loaded->find(location);
    if (it != loaded->end())
    {
        return it->second;
    }
    dlerror();
    errno = 0;
    // A bundle the program carries is the program: its symbols are looked up there.
    void* handle = location == ExecutablePath() ? dlopen(nullptr, RTLD_LAZY)
                                                : dlopen(location.c_str(), options);
    if (handle == nullptr)
    {
        ThrowLoadError(location);
    }
    loaded->emplace(location, handle);
    return handle;
}

bool HandOver(void* library, std::string const& symbolicName,
              std::shared_ptr<BundleContextPrivate> const& context)
{
    auto setContext = reinterpret_cast<void (*)(BundleContextPrivate*)>(
        dlsym(library, ("_us_set_bundle_context_instance_" + symbolicName).c_str()));
    if (setContext == nullptr)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(librariesMutex);
    setContext(context.get());
    (*handedOver)[{library, symbolicName}] = context;
    return true;
}

} // namespace cppmicroservices::bundlelibraries
