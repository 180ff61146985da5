#ifndef CPPMICROSERVICES_BUNDLEFINDHOOK_H
#define CPPMICROSERVICES_BUNDLEFINDHOOK_H

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ShrinkableVector.h"

#include <memory>

namespace cppmicroservices
{

class Bundle;
class BundleContext;

/// A service that sees, and may narrow, what BundleContext::GetBundle(long) and GetBundles()
/// return to a bundle other than the system bundle (whose finds see every bundle). Lookups by
/// location are not given to it. Called on the finder's thread, so it must be thread-safe.
struct US_Framework_EXPORT BundleFindHook
{
    virtual ~BundleFindHook();

    /// Removing a bundle from `bundles` hides it from the finder, whose context is `context`.
    virtual void Find(BundleContext const& context, ShrinkableVector<Bundle>& bundles) = 0;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_BUNDLEFINDHOOK_H
