#include "BundleLibrary.h"

#include "cppmicroservices/BundleInitialization.h"
#include "cppmicroservices/SharedLibraryException.h"

#include <dlfcn.h>

#include <cerrno>
#include <map>
#include <system_error>

namespace cppmicroservices::ds
{

namespace
{
std::mutex openedMutex;
// Never destroyed: the libraries it holds stay loaded until the process ends.
auto* const opened = new std::map<std::string, std::shared_ptr<BundleLibrary>>();
} // namespace

std::shared_ptr<BundleLibrary> BundleLibrary::Open(std::string const& location, int flags,
                                                   Bundle const& bundle)
{
    std::lock_guard<std::mutex> lock(openedMutex);
    auto it = opened->find(location);
    if (it != opened->end())
    {
        return it->second;
    }
    dlerror();
    void* handle = dlopen(location.c_str(), flags);
    if (handle == nullptr)
    {
        // Worded as the library words it: the loader's reason, then the text of errno as the
        // loader left it, once from the error that carries it and once from this exception.
        std::error_code const code(errno, std::generic_category());
        char const* err = dlerror();
        std::system_error const failure(code, "Error loading " + location + ". " +
                                                  (err != nullptr ? err : "unknown error"));
        throw SharedLibraryException(code, failure.what(), bundle);
    }
    auto library = std::make_shared<BundleLibrary>(location, handle);
    opened->emplace(location, library);
    return library;
}

BundleLibrary::BundleLibrary(std::string loc, void* h) : location(std::move(loc)), handle(h) {}

void* BundleLibrary::Symbol(std::string const& name, std::string& error) const
{
    dlerror();
    void* sym = dlsym(handle, name.c_str());
    if (sym == nullptr)
    {
        // dlerror gives null when the symbol exists but its value is null, hence the fallback
        // text.
        char const* err = dlerror();
        error = err != nullptr ? err : ("undefined symbol: " + name);
    }
    return sym;
}

void BundleLibrary::HandOverContext(BundleContext const& context, std::string const& symbolicName)
{
    BundleContextPrivate* raw = detail::GetPrivate(context);
    if (raw == nullptr)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (handedOver == context)
    {
        return;
    }
    std::string error;
    auto setter = reinterpret_cast<void (*)(BundleContextPrivate*)>(
        Symbol("_us_set_bundle_context_instance_" + symbolicName, error));
    // A library without the setter is no error; handedOver stays as it was, so the next call looks
    // again.
    if (setter == nullptr)
    {
        return;
    }
    setter(raw);
    // The library now holds only this address; the context handed over before may go.
    handedOver = context;
}

} // namespace cppmicroservices::ds
