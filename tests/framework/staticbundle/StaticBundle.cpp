// A static bundle: linked into the test program, it registers fwtest::Started, with the property
// "from" = "static_bundle", as it starts.
#include "Started.h"

#include "cppmicroservices/BundleActivator.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleInitialization.h"

#include <memory>
#include <string>

namespace
{

struct StartedImpl : fwtest::Started
{
};

class Activator : public cppmicroservices::BundleActivator
{
public:
    void Start(cppmicroservices::BundleContext context) override
    {
        context.RegisterService<fwtest::Started>(std::make_shared<StartedImpl>(),
                                                 {{"from", std::string("static_bundle")}});
    }
    void Stop(cppmicroservices::BundleContext) override {}
};

} // namespace

CPPMICROSERVICES_INITIALIZE_BUNDLE
CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR(Activator)
