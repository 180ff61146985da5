/*
 * Hands lookups, events and listener changes to the registered hooks through CallHooks. The
 * filtering methods give the hooks shrinkable views over one shared container, so that what a hook
 * removes is gone for the hooks after it and for the caller. The listener methods only notify.
 */
#include "service/ServiceHooks.h"

#include "bundle/BundleContextPrivate.h"
#include "service/HookCalls.h"
#include "service/ListenerInfo.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceEventListenerHook.h"
#include "cppmicroservices/ServiceFindHook.h"

#include <map>

namespace cppmicroservices
{

ServiceFindHook::~ServiceFindHook() = default;
ServiceEventListenerHook::~ServiceEventListenerHook() = default;

void ServiceHooks::FilterServiceReferences(CoreBundleContext& core, BundleContextPrivate* finder,
                                           std::string const& name, std::string const& filter,
                                           std::vector<ServiceReferenceBase>& references)
{
    BundleContext const context = detail::MakeBundleContext(finder);
    CallHooks<ServiceFindHook>(core, "Failed to call find hook",
                               [&](ServiceFindHook& hook)
                               {
                                   // A new view for each hook, but over the same vector: removals
                                   // add up from hook to hook.
                                   ShrinkableVector<ServiceReferenceBase> view(references);
                                   hook.Find(context, name, filter, view);
                               });
}

std::unordered_set<ServiceHooks::ListenerInfoData const*> ServiceHooks::FilterServiceEventReceivers(
    CoreBundleContext& core, ServiceEvent const& event,
    std::vector<std::shared_ptr<ListenerInfoData>> const& listeners)
{
    using Infos = std::vector<ServiceListenerHook::ListenerInfo>;
    // The lists live here; the map the hooks get holds views of them.
    std::map<BundleContext, Infos> lists;
    // Groups the listeners by bundle context. With no valid listener the map is empty, and the
    // hooks are still called.
    for (auto const& info : listeners)
    {
        // A stopped bundle's listeners get nothing, and its context no longer tells it apart.
        if (info->context->IsValid())
        {
            lists[detail::MakeBundleContext(info->context.get())].push_back(
                ServiceListenerEntry::Info(*info));
        }
    }
    // Views refer to the vectors inside `lists`, so `lists` must outlive them and stay unchanged
    // from here on.
    ServiceEventListenerHook::ShrinkableMapType::container_type views;
    for (auto& [context, infos] : lists)
    {
        views.emplace(context, ShrinkableVector<ServiceListenerHook::ListenerInfo>(infos));
    }
    CallHooks<ServiceEventListenerHook>(core, "Failed to call event hook ",
                                        [&](ServiceEventListenerHook& hook)
                                        {
                                            // Wraps `views` itself, so a context that one hook
                                            // takes out is missing for the next.
                                            ServiceEventListenerHook::ShrinkableMapType map(views);
                                            hook.Event(event, map);
                                        });
    // A context taken out of the map takes its listeners with it.
    std::unordered_set<ListenerInfoData const*> kept;
    // Collects what the hooks left. The pointers own nothing and serve as identities; the caller's
    // `listeners` keeps the data alive.
    for (auto const& [context, view] : views)
    {
        for (auto const& info : view)
        {
            kept.insert(ServiceListenerEntry::Data(info));
        }
    }
    return kept;
}

void ServiceHooks::ListenersAdded(CoreBundleContext& core,
                                  std::vector<ServiceListenerHook::ListenerInfo> const& listeners)
{
    CallHooks<ServiceListenerHook>(core, "Failed to call listener hook",
                                   [&](ServiceListenerHook& hook) { hook.Added(listeners); });
}

void ServiceHooks::ListenersRemoved(CoreBundleContext& core,
                                    std::vector<ServiceListenerHook::ListenerInfo> const& listeners)
{
    CallHooks<ServiceListenerHook>(core, "Failed to call listener hook",
                                   [&](ServiceListenerHook& hook) { hook.Removed(listeners); });
}

void ServiceHooks::OpenListenerHook(CoreBundleContext& core, ServiceReferenceBase const& hook)
{
    // Taken before the call: ListenerInfos locks the listener mutex and lets it go again, so the
    // hook runs without it and may add or remove listeners itself.
    auto const listeners = core.listeners.ListenerInfos();
    CallHook<ServiceListenerHook>(core, hook, "Failed to call listener hook",
                                  [&](ServiceListenerHook& h) { h.Added(listeners); });
}

} // namespace cppmicroservices
