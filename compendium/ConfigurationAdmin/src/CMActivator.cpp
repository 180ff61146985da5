#include "ConfigurationAdminImpl.h"

#include "cppmicroservices/BundleActivator.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleInitialization.h"

#include <memory>

CPPMICROSERVICES_INITIALIZE_BUNDLE

namespace cppmicroservices::cm
{

/// Configuration Admin lives from the start of its bundle to its stop: the service is registered
/// with the bundle's context and unregistered, with the worker joined, when the bundle stops.
/// Releasing the admin here, unless a user still holds it, gives the managed services their last
/// notifications on the stopping thread.
class CMActivator final : public BundleActivator
{
public:
    void Start(BundleContext context) override
    {
        auto starting = std::make_shared<ConfigurationAdminImpl>(context);
        try
        {
            starting->Start();
        }
        catch (...)
        {
            starting->Stop();
            throw;
        }
        admin = std::move(starting);
    }

    void Stop(BundleContext) override
    {
        auto stopping = std::move(admin);
        stopping->Stop();
    }

private:
    std::shared_ptr<ConfigurationAdminImpl> admin;
};

} // namespace cppmicroservices::cm

CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR(cppmicroservices::cm::CMActivator)
