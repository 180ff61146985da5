#ifndef CPPMICROSERVICES_CM_MANAGEDSERVICE_HPP
#define CPPMICROSERVICES_CM_MANAGEDSERVICE_HPP

#include "cppmicroservices/AnyMap.h"

namespace cppmicroservices::service::cm
{

// A service that receives the properties of the configuration whose pid it was registered with.
// Configuration Admin reads that pid once, at the registration: the first non-empty string of
// the property "service" (a map) at "pid", "component" (a map) at "name", "service.pid" and
// "component.name"; a service without one is ignored.
//
// Updated is called on Configuration Admin's worker, never on the caller of Update: once soon
// after the registration if the configuration was updated before; after each Update, and each
// UpdateIfDifferent that stored; with an empty map when the configuration is removed, and when
// Configuration Admin itself goes (then on the thread that lets it go). A configuration that was
// never updated brings no call. Calls for one pid come one at a time, in order; what Updated
// throws is caught and logged.
class ManagedService
{
public:
    virtual ~ManagedService() noexcept = default;
    virtual void Updated(AnyMap const& properties) = 0;
};

} // namespace cppmicroservices::service::cm

#endif // CPPMICROSERVICES_CM_MANAGEDSERVICE_HPP
