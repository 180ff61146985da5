#ifndef CPPMICROSERVICES_DS_MANAGER_COMPONENTLOADER_H
#define CPPMICROSERVICES_DS_MANAGER_COMPONENTLOADER_H

#include "BundleLibrary.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/servicecomponent/detail/ComponentInstance.hpp"

#include <memory>
#include <string>

namespace cppmicroservices::ds
{

/// Makes the instances of one component from its bundle's library, through the entry points
/// NewInstance_<sym> and DeleteInstance_<sym>.
class ComponentLoader
{
public:
    ComponentLoader(std::shared_ptr<BundleLibraryCache> library, std::string symbolBase);

    /// Opens the library if needed, hands it `context` and makes a new instance, freed through
    /// DeleteInstance_<sym> by the library that allocated it. Throws std::runtime_error naming
    /// the cause.
    std::shared_ptr<service::component::detail::ComponentInstance>
    NewInstance(BundleContext const& context);

private:
    std::shared_ptr<BundleLibraryCache> const library;
    std::string const symbolBase;
};

} // namespace cppmicroservices::ds

#endif
