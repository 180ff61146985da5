#ifndef CPPMICROSERVICES_SRC_DS_BUNDLELIBRARY_H
#define CPPMICROSERVICES_SRC_DS_BUNDLELIBRARY_H

#include "cppmicroservices/BundleContext.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cppmicroservices
{
class BundleContextPrivate;
}

namespace cppmicroservices::ds
{

/// A bundle's shared object, opened by Declarative Services on first use. Component instances and
/// the service pointers handed out hold it, so it is closed only after the last of them is gone.
class BundleLibrary
{
public:
    /// Opens the file; throws std::runtime_error naming it when it is not a loadable library.
    BundleLibrary(std::string location, std::string symbolicName, int flags);
    ~BundleLibrary();
    BundleLibrary(BundleLibrary const&) = delete;
    BundleLibrary& operator=(BundleLibrary const&) = delete;

    /// Gives the bundle its context through _us_set_bundle_context_instance_<name>, if the
    /// library has it and the context changed since the last call.
    void HandOverContext(BundleContext const& context);

    /// nullptr when missing; `error` then holds the loader's message.
    void* Symbol(std::string const& name, std::string& error) const;

    std::string const location;

private:
    std::string const symbolicName;
    void* handle = nullptr;
    std::mutex mutex;
    BundleContextPrivate* handedOver = nullptr;
    // Contexts whose address the library holds stay alive as long as it is loaded.
    std::vector<std::shared_ptr<BundleContextPrivate>> keptContexts;
};

/// Per bundle: the library once opened stays cached until the bundle is uninstalled or the
/// runtime stops.
class BundleLibraryCache
{
public:
    BundleLibraryCache(std::string location, std::string symbolicName, int flags);

    /// `fresh` tells whether this call opened the file.
    std::shared_ptr<BundleLibrary> Acquire(bool& fresh);
    /// Forgets the cached library (it closes once nothing holds it any more).
    void Release();

private:
    std::string const location;
    std::string const symbolicName;
    int const flags;
    std::mutex mutex;
    std::shared_ptr<BundleLibrary> pinned;
    std::weak_ptr<BundleLibrary> loaded;
};

} // namespace cppmicroservices::ds

#endif
