#ifndef CPPMICROSERVICES_CM_MANAGEDSERVICEFACTORY_HPP
#define CPPMICROSERVICES_CM_MANAGEDSERVICEFACTORY_HPP

#include "cppmicroservices/AnyMap.h"

#include <string>

namespace cppmicroservices::service::cm
{

// Receives every instance configuration of the factory pid it was registered with.
class ManagedServiceFactory
{
public:
    virtual ~ManagedServiceFactory() noexcept = default;
    virtual void Updated(std::string const& pid, AnyMap const& properties) = 0;
    virtual void Removed(std::string const& pid) = 0;
};

} // namespace cppmicroservices::service::cm

#endif // CPPMICROSERVICES_CM_MANAGEDSERVICEFACTORY_HPP
