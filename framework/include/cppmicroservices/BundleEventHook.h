#ifndef CPPMICROSERVICES_BUNDLEEVENTHOOK_H
#define CPPMICROSERVICES_BUNDLEEVENTHOOK_H

#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ShrinkableVector.h"

namespace cppmicroservices
{

class BundleContext;
class BundleEvent;

/// A service that sees every bundle event once, before the bundle listeners get it, and may
/// keep it from the listeners of some bundles. Called on the thread that causes the event, so
/// it must be thread-safe.
struct US_Framework_EXPORT BundleEventHook
{
    virtual ~BundleEventHook();

    /// `contexts` are those of the bundles with bundle listeners; removing one keeps the event
    /// from that bundle's listeners.
    virtual void Event(BundleEvent const& event, ShrinkableVector<BundleContext>& contexts) = 0;
};

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_BUNDLEEVENTHOOK_H
