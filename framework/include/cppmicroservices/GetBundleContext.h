#ifndef CPPMICROSERVICES_GETBUNDLECONTEXT_H
#define CPPMICROSERVICES_GETBUNDLECONTEXT_H

#ifndef US_BUNDLE_NAME
#error Missing US_BUNDLE_NAME preprocessor define
#endif

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleInitialization.h"

extern "C" cppmicroservices::BundleContextPrivate* US_GET_CTX_FUNC(US_BUNDLE_NAME)();

namespace cppmicroservices
{

/// The context the framework handed to this bundle; invalid before that and after the bundle
/// stopped.
static inline BundleContext GetBundleContext()
{
    BundleContextPrivate* ctx = US_GET_CTX_FUNC(US_BUNDLE_NAME)();
    if (ctx == nullptr)
    {
        return BundleContext();
    }
    return detail::MakeBundleContext(ctx);
}

} // namespace cppmicroservices

#endif
