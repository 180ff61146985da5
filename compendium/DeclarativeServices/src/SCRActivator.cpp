#include "ScrRuntime.h"

#include "cppmicroservices/BundleActivator.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleInitialization.h"

#include <memory>

CPPMICROSERVICES_INITIALIZE_BUNDLE

namespace cppmicroservices::ds
{

/// Declarative Services runs from the start of its bundle to its stop: the runtime listens with
/// the bundle's context and disposes every component, giving back their libraries, at the stop.
class SCRActivator final : public BundleActivator
{
public:
    void Start(BundleContext context) override
    {
        runtime = std::make_shared<ScrRuntime>(context);
        runtime->Start();
    }

    void Stop(BundleContext) override
    {
        auto stopping = std::move(runtime);
        stopping->Stop();
    }

private:
    std::shared_ptr<ScrRuntime> runtime;
};

} // namespace cppmicroservices::ds

CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR(cppmicroservices::ds::SCRActivator)
