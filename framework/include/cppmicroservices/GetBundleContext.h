#ifndef CPPMICROSERVICES_GETBUNDLECONTEXT_H
#define CPPMICROSERVICES_GETBUNDLECONTEXT_H

#ifndef US_BUNDLE_NAME
#error Missing US_BUNDLE_NAME preprocessor define
#endif

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/GlobalConfig.h"

namespace cppmicroservices
{
class BundleContextPrivate;
}

extern "C" cppmicroservices::BundleContextPrivate* US_CONCAT(_us_get_bundle_context_instance_,
                                                             US_BUNDLE_NAME)();

namespace cppmicroservices
{

/// The context the framework handed to this bundle; invalid before that and after the bundle
/// stopped.
static inline BundleContext GetBundleContext()
{
    BundleContextPrivate* ctx = US_CONCAT(_us_get_bundle_context_instance_, US_BUNDLE_NAME)();
    if (ctx == nullptr)
    {
        return BundleContext();
    }
    return detail::MakeBundleContext(ctx);
}

} // namespace cppmicroservices

#endif
