#include "bundle/BundleHooks.h"

#include "bundle/BundleContextPrivate.h"
#include "bundle/BundlePrivate.h"
#include "service/HookCalls.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEventHook.h"
#include "cppmicroservices/BundleFindHook.h"

#include <stdexcept>

namespace cppmicroservices
{

BundleFindHook::~BundleFindHook() = default;
BundleEventHook::~BundleEventHook() = default;

namespace
{
bool IsSystemBundle(BundleContextPrivate* context)
{
    auto const bundle = context->bundle.lock();
    return !bundle || bundle->id == 0;
}
} // namespace

void BundleHooks::FilterBundles(CoreBundleContext& core, BundleContextPrivate* finder,
                                std::vector<Bundle>& bundles)
{
    if (IsSystemBundle(finder))
    {
        return;
    }
    Find(core, detail::MakeBundleContext(finder), bundles);
}

void BundleHooks::FilterReinstalled(CoreBundleContext& core, BundleContextPrivate* installer,
                                    std::vector<Bundle>& bundles)
{
    if (IsSystemBundle(installer))
    {
        return;
    }
    std::vector<Bundle> kept;
    for (auto const& bundle : bundles)
    {
        std::vector<Bundle> one{bundle};
        auto const context = BundlePrivate::Get(bundle)->GetContext();
        Find(core, detail::MakeBundleContext(context.get()), one);
        kept.insert(kept.end(), one.begin(), one.end());
    }
    if (kept.empty())
    {
        throw std::runtime_error("All bundles rejected by a bundle hook");
    }
    bundles.swap(kept);
}

void BundleHooks::Find(CoreBundleContext& core, BundleContext const& context,
                       std::vector<Bundle>& bundles)
{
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
