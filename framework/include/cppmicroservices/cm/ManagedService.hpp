#ifndef CPPMICROSERVICES_CM_MANAGEDSERVICE_HPP
#define CPPMICROSERVICES_CM_MANAGEDSERVICE_HPP

#include "cppmicroservices/AnyMap.h"

namespace cppmicroservices::service::cm
{

// A service that receives the properties of the configuration whose pid it was registered with.
class ManagedService
{
public:
    virtual ~ManagedService() noexcept = default;
    virtual void Updated(AnyMap const& properties) = 0;
};

} // namespace cppmicroservices::service::cm

#endif // CPPMICROSERVICES_CM_MANAGEDSERVICE_HPP
