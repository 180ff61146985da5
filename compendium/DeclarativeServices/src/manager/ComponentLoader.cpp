/*
 * Makes component instances through a pair of functions looked up by name in the bundle's library,
 * which is opened and given the bundle context first.
 */
#include "manager/ComponentLoader.h"

#include "BundleLibrary.h"

#include <stdexcept>

namespace cppmicroservices::ds
{

using service::component::detail::ComponentInstance;

ComponentLoader::ComponentLoader(std::string loc, std::string name, int f, std::string sym)
    : location(std::move(loc)), symbolicName(std::move(name)), flags(f), symbolBase(std::move(sym))
{
}

std::shared_ptr<ComponentInstance> ComponentLoader::NewInstance(BundleContext const& context)
{
    auto lib = BundleLibrary::Open(location, flags, context.GetBundle());
    // The context is handed over before the entry points are looked up, so it is in place when
    // NewInstance_ runs.
    lib->HandOverContext(context, symbolicName);
    std::string newError;
    std::string deleteError;
    auto newInstance = reinterpret_cast<ComponentInstance* (*)()>(
        lib->Symbol("NewInstance_" + symbolBase, newError));
    auto deleteInstance = reinterpret_cast<void (*)(ComponentInstance*)>(
        lib->Symbol("DeleteInstance_" + symbolBase, deleteError));
    // Both are required before either is called: an instance made without its delete function
    // could not be freed.
    if (newInstance == nullptr || deleteInstance == nullptr)
    {
        // When both lookups fail, the message of the first is preferred.
        throw std::runtime_error("Unable to find entry-point functions in bundle " + lib->location +
                                 ". Error: " + (newError.empty() ? deleteError : newError));
    }
    ComponentInstance* raw = newInstance();
    if (raw == nullptr)
    {
        throw std::runtime_error("NewInstance_" + symbolBase + " returned no instance");
    }
    // Freed by the library that allocated it.
    return std::shared_ptr<ComponentInstance>(raw, deleteInstance);
}

} // namespace cppmicroservices::ds
