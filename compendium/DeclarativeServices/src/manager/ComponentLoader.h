#ifndef CPPMICROSERVICES_DS_MANAGER_COMPONENTLOADER_H
#define CPPMICROSERVICES_DS_MANAGER_COMPONENTLOADER_H

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/servicecomponent/detail/ComponentInstance.hpp"

#include <memory>
#include <string>

namespace cppmicroservices::ds
{

/// Makes the instances of one component from its bundle's library, through the entry points
/// NewInstance_<sym> and DeleteInstance_<sym>. The library is opened, with `flags`, by the
/// first instance made from its location.
class ComponentLoader
{
public:
    ComponentLoader(std::string location, std::string symbolicName, int flags,
                    std::string symbolBase);

    /// Opens the library if needed, hands it `context` and makes a new instance, freed through
    /// DeleteInstance_<sym> by the library that allocated it. Throws std::runtime_error naming
    /// the cause.
    std::shared_ptr<service::component::detail::ComponentInstance>
    NewInstance(BundleContext const& context);

private:
    std::string const location;
    std::string const symbolicName;
    int const flags;
    std::string const symbolBase;
};

} // namespace cppmicroservices::ds

#endif
