#ifndef CPPMICROSERVICES_DS_BUNDLELIBRARY_H
#define CPPMICROSERVICES_DS_BUNDLELIBRARY_H

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"

#include <memory>
#include <mutex>
#include <string>

namespace cppmicroservices::ds
{

/// A bundle's shared object, opened by Declarative Services for the bundle's first component
/// instance, once per location for the whole process, as the library does: it stays loaded
/// until the process ends, because code of it can outlive its bundle (objects handed out, threads
/// it started, its static objects), and a bundle installed again from the same file finds it
/// loaded.
class BundleLibrary
{
public:
    /// The library at `location`, opened with `flags` by the first call for that location.
    /// Throws a SharedLibraryException for `bundle` naming the file and the loader's reason when
    /// it is not a loadable library; a later call tries again.
    static std::shared_ptr<BundleLibrary> Open(std::string const& location, int flags,
                                               Bundle const& bundle);

    BundleLibrary(std::string location, void* handle);
    BundleLibrary(BundleLibrary const&) = delete;
    BundleLibrary& operator=(BundleLibrary const&) = delete;

    /// Gives the bundle `symbolicName` its context through
    /// _us_set_bundle_context_instance_<symbolicName>, if the library has it and the context
    /// changed since the last call.
    void HandOverContext(BundleContext const& context, std::string const& symbolicName);

    /// nullptr when missing; `error` then holds the loader's message.
    void* Symbol(std::string const& name, std::string& error) const;

    std::string const location;

private:
    void* const handle;
    std::mutex mutex;
    // The library holds this context's address, so it is kept alive while the library keeps it.
    BundleContext handedOver;
};

} // namespace cppmicroservices::ds

#endif
