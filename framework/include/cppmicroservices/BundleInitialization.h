/*
 * Gives a bundle a global slot for its context pointer, with a C setter to fill it and a C getter
 * to read it. The slot starts out null, which GetBundleContext() turns into an invalid context. It
 * is atomic, so one thread can read while another stores, but it holds a raw pointer and does not
 * keep the context alive. The setter alone is marked US_ABI_EXPORT, so with hidden visibility the
 * getter stays inside the bundle's own library.
 */
#ifndef CPPMICROSERVICES_BUNDLEINITIALIZATION_H
#define CPPMICROSERVICES_BUNDLEINITIALIZATION_H

#include "cppmicroservices/GlobalConfig.h"

#include <atomic>
#include <functional>

namespace cppmicroservices
{
// The macro and the function type just pass pointers to this class, so no definition is needed.
class BundleContextPrivate;
using SetBundleContextFn = std::function<void(BundleContextPrivate*)>;
} // namespace cppmicroservices

// Use exactly once per bundle, at global scope, with US_BUNDLE_NAME set to the symbolic name.
#define CPPMICROSERVICES_INITIALIZE_BUNDLE                                                         \
    std::atomic<cppmicroservices::BundleContextPrivate*> US_CONCAT(_us_bundle_context_instance_,   \
                                                                   US_BUNDLE_NAME){nullptr};       \
    extern "C" cppmicroservices::BundleContextPrivate* US_CONCAT(_us_get_bundle_context_instance_, \
                                                                 US_BUNDLE_NAME)()                 \
    {                                                                                              \
        return US_CONCAT(_us_bundle_context_instance_, US_BUNDLE_NAME).load();                     \
    }                                                                                              \
    extern "C" US_ABI_EXPORT void US_CONCAT(_us_set_bundle_context_instance_, US_BUNDLE_NAME)(     \
        cppmicroservices::BundleContextPrivate * ctx)                                              \
    {                                                                                              \
        US_CONCAT(_us_bundle_context_instance_, US_BUNDLE_NAME).store(ctx);                        \
    }

#endif
