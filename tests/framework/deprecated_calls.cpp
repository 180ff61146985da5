// The calls the library marks deprecated, each on a line of its own marked "deprecated"; the
// calls beside them are not. check_deprecations.py compiles this file and compares the lines the
// compiler warns about with the marks.
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ShrinkableMap.h"
#include "cppmicroservices/ShrinkableVector.h"

#include <string>

using namespace cppmicroservices;

struct Receiver
{
    void OnService(ServiceEvent const&) {}
    void OnBundle(BundleEvent const&) {}
    void OnFramework(FrameworkEvent const&) {}
};

void OnService(ServiceEvent const&) {}
void OnBundle(BundleEvent const&) {}
void OnFramework(FrameworkEvent const&) {}

void Use(BundleContext c, Receiver* r, ShrinkableMap<std::string, int>& map,
         ShrinkableVector<int>& vector, ShrinkableVector<int> const& constVector)
{
    c.RemoveServiceListener(OnService);                    // deprecated
    c.RemoveBundleListener(OnBundle);                      // deprecated
    c.RemoveFrameworkListener(OnFramework);                // deprecated
    c.AddServiceListener(r, &Receiver::OnService);         // deprecated
    c.AddServiceListener(r, &Receiver::OnService, "");     // deprecated
    c.RemoveServiceListener(r, &Receiver::OnService);      // deprecated
    c.AddBundleListener(r, &Receiver::OnBundle);           // deprecated
    c.RemoveBundleListener(r, &Receiver::OnBundle);        // deprecated
    c.AddFrameworkListener(r, &Receiver::OnFramework);     // deprecated
    c.RemoveFrameworkListener(r, &Receiver::OnFramework);  // deprecated
    (void)map["key"];                                      // deprecated
    (void)vector[0];                                       // deprecated
    (void)constVector[0];                                  // deprecated
    c.RemoveListener(c.AddServiceListener(OnService));     // not deprecated
    c.RemoveListener(c.AddBundleListener(OnBundle));       // not deprecated
    c.RemoveListener(c.AddFrameworkListener(OnFramework)); // not deprecated
    (void)map.at("key");                                   // not deprecated
    (void)vector.at(0);                                    // not deprecated
}
