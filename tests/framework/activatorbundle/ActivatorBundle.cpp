// A bundle with an activator: it registers fwtest::Started as it starts, so that a test sees the
// bundle's code ran.
#include "Started.h"

#include "cppmicroservices/BundleActivator.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleInitialization.h"

#include <memory>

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
        context.RegisterService<fwtest::Started>(std::make_shared<StartedImpl>());
    }
    void Stop(cppmicroservices::BundleContext) override {}
};

} // namespace

CPPMICROSERVICES_INITIALIZE_BUNDLE
CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR(Activator)
