#ifndef CPPMICROSERVICES_SRC_SERVICE_SERVICEHOOKS_H
#define CPPMICROSERVICES_SRC_SERVICE_SERVICEHOOKS_H

#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceListenerHook.h"
#include "cppmicroservices/ServiceReferenceBase.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace cppmicroservices
{

class BundleContextPrivate;
class CoreBundleContext;

/// Where the framework calls the service hooks (find, event listener, listener). The callers
/// ask HookRegistrations first, so that nothing here runs while no hook is registered; no lock
/// is held while a hook runs. (The name is the one ShrinkableVector and ShrinkableMap befriend.)
class ServiceHooks
{
public:
    using ListenerInfoData = ServiceListenerHook::ListenerInfoData;

    /// The find hooks narrow what `finder` gets of a lookup of `name` with `filter`.
    static void FilterServiceReferences(CoreBundleContext& core, BundleContextPrivate* finder,
                                        std::string const& name, std::string const& filter,
                                        std::vector<ServiceReferenceBase>& references);

    /// The listeners, of `listeners` (every service listener), that the event listener hooks
    /// leave to get `event`: each hook sees them by their bundle's context.
    static std::unordered_set<ListenerInfoData const*>
    FilterServiceEventReceivers(CoreBundleContext& core, ServiceEvent const& event,
                                std::vector<std::shared_ptr<ListenerInfoData>> const& listeners);

    static void ListenersAdded(CoreBundleContext& core,
                               std::vector<ServiceListenerHook::ListenerInfo> const& listeners);
    static void ListenersRemoved(CoreBundleContext& core,
                                 std::vector<ServiceListenerHook::ListenerInfo> const& listeners);
    /// A listener hook just registered learns of every listener there is.
    static void OpenListenerHook(CoreBundleContext& core, ServiceReferenceBase const& hook);
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SRC_SERVICE_SERVICEHOOKS_H
