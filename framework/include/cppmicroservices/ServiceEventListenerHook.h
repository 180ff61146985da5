#ifndef CPPMICROSERVICES_SERVICEEVENTLISTENERHOOK_H
#define CPPMICROSERVICES_SERVICEEVENTLISTENERHOOK_H

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceListenerHook.h"
#include "cppmicroservices/ShrinkableMap.h"
#include "cppmicroservices/ShrinkableVector.h"

namespace cppmicroservices
{

class BundleContext;
class ServiceEvent;

/// A service that sees every service event before the service listeners get it, and may keep
/// it from some of them. Called on the thread that registers, modifies or unregisters the
/// service, so it must be thread-safe.
struct US_Framework_EXPORT ServiceEventListenerHook
{
    /// The service listeners by the context of the bundle that added them.
    using ShrinkableMapType =
        ShrinkableMap<BundleContext, ShrinkableVector<ServiceListenerHook::ListenerInfo>>;

    virtual ~ServiceEventListenerHook();

    /// Removing a listener's info from its context's list, or the context from the map, keeps
    /// the event from that listener, or from all of that bundle's.
    virtual void Event(ServiceEvent const& event, ShrinkableMapType& listeners) = 0;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SERVICEEVENTLISTENERHOOK_H
