#ifndef CPPMICROSERVICES_SRC_BUNDLE_BUNDLEHOOKS_H
#define CPPMICROSERVICES_SRC_BUNDLE_BUNDLEHOOKS_H

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleEvent.h"

#include <memory>
#include <vector>

namespace cppmicroservices
{

class BundleContext;
class BundleContextPrivate;
class CoreBundleContext;

/// Where the framework calls the bundle hooks (find, event). The callers ask HookRegistrations
/// first; no lock is held while a hook runs. (The name is the one ShrinkableVector befriends.)
class BundleHooks
{
public:
    /// The find hooks narrow what `finder` gets of GetBundle(id) and GetBundles(); the system
    /// bundle's finds are left whole.
    static void FilterBundles(CoreBundleContext& core, BundleContextPrivate* finder,
                              std::vector<Bundle>& bundles);

    /// What a bundle other than the system bundle gets when it installs a location installed
    /// already: as with the library, each bundle there is offered to the find hooks alone, with
    /// its own context (invalid while it is not started). Throws std::runtime_error when the
    /// hooks take out every one.
    static void FilterReinstalled(CoreBundleContext& core, BundleContextPrivate* installer,
                                  std::vector<Bundle>& bundles);

    /// The contexts, of `contexts` (those with bundle listeners), whose listeners the event
    /// hooks leave to get `event`.
    static std::vector<BundleContextPrivate const*>
    FilterBundleEventReceivers(CoreBundleContext& core, BundleEvent const& event,
                               std::vector<BundleContextPrivate*> const& contexts);

private:
    static void Find(CoreBundleContext& core, BundleContext const& context,
                     std::vector<Bundle>& bundles);
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_SRC_BUNDLE_BUNDLEHOOKS_H
