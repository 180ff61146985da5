#include "bundle/BundleHooks.h"

#include "bundle/BundleContextPrivate.h"
#include "bundle/BundlePrivate.h"
#include "service/HookCalls.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEventHook.h"
#include "cppmicroservices/BundleFindHook.h"

namespace cppmicroservices
{

BundleFindHook::~BundleFindHook() = default;
BundleEventHook::~BundleEventHook() = default;

void BundleHooks::FilterBundles(CoreBundleContext& core, BundleContextPrivate* finder,
                                std::vector<Bundle>& bundles)
{
    auto const finderBundle = finder->bundle.lock();
    if (!finderBundle || finderBundle->id == 0)
    {
        return;
    }
    BundleContext const context = detail::MakeBundleContext(finder);
    CallHooks<BundleFindHook>(core, "Failed to call Bundle FindHook ",
                              [&](BundleFindHook& hook)
                              {
                                  ShrinkableVector<Bundle> view(bundles);
                                  hook.Find(context, view);
                              });
}

std::vector<BundleContextPrivate const*>
BundleHooks::FilterBundleEventReceivers(CoreBundleContext& core, BundleEvent const& event,
                                        std::vector<BundleContextPrivate*> const& contexts)
{
    std::vector<BundleContext> receivers;
    receivers.reserve(contexts.size());
    for (auto* context : contexts)
    {
        receivers.push_back(detail::MakeBundleContext(context));
    }
    CallHooks<BundleEventHook>(core, "Failed to call Bundle EventHook",
                               [&](BundleEventHook& hook)
                               {
                                   ShrinkableVector<BundleContext> view(receivers);
                                   hook.Event(event, view);
                               });
    std::vector<BundleContextPrivate const*> kept;
    kept.reserve(receivers.size());
    for (auto const& context : receivers)
    {
        kept.push_back(detail::GetPrivate(context));
    }
    return kept;
}

} // namespace cppmicroservices
