// The bundle's code: only what every bundle has, its context, which the program asks for its
// resources through the bundle.
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/GetBundleContext.h>

extern "C" bool consumer_notes_has_context()
{
    return static_cast<bool>(cppmicroservices::GetBundleContext());
}
