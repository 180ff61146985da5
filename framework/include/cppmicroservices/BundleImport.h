#ifndef CPPMICROSERVICES_BUNDLEIMPORT_H
#define CPPMICROSERVICES_BUNDLEIMPORT_H

#include "cppmicroservices/GlobalConfig.h"

#include <string>

namespace cppmicroservices
{
struct BundleActivator;
class BundleContext;
class BundleContextPrivate;
} // namespace cppmicroservices

// A static bundle is linked into the program: its manifest in the archive appended to the
// program, its context functions and activator among the program's exported symbols, where the
// framework finds them when it installs the program's bundles at Init. These macros, used once
// in the program at global scope, refer to those functions so that the linker keeps them.

/// Keeps the context functions of the static bundle `_bundle_name`.
#define CPPMICROSERVICES_INITIALIZE_STATIC_BUNDLE(_bundle_name)                                    \
    extern "C" cppmicroservices::BundleContextPrivate* US_GET_CTX_FUNC(_bundle_name)();            \
    extern "C" void US_SET_CTX_FUNC(_bundle_name)(cppmicroservices::BundleContextPrivate*);        \
    void _dummy_reference_to_##_bundle_name##_bundle_context()                                     \
    {                                                                                              \
        US_GET_CTX_FUNC(_bundle_name)();                                                           \
        US_SET_CTX_FUNC(_bundle_name)(nullptr);                                                    \
    }

/// Keeps the context functions and the activator of the static bundle `_bundle_name`.
#define CPPMICROSERVICES_IMPORT_BUNDLE(_bundle_name)                                               \
    CPPMICROSERVICES_INITIALIZE_STATIC_BUNDLE(_bundle_name)                                        \
    extern "C" cppmicroservices::BundleActivator* US_CREATE_ACTIVATOR_FUNC(_bundle_name)();        \
    extern "C" void US_DESTROY_ACTIVATOR_FUNC(_bundle_name)(cppmicroservices::BundleActivator*);   \
    void _dummy_reference_to_##_bundle_name##_activator()                                          \
    {                                                                                              \
        auto dummyActivator = US_CREATE_ACTIVATOR_FUNC(_bundle_name)();                            \
        US_DESTROY_ACTIVATOR_FUNC(_bundle_name)(dummyActivator);                                   \
    }

#endif // CPPMICROSERVICES_BUNDLEIMPORT_H
