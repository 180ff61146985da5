#ifndef CPPMICROSERVICES_SRC_DS_SCRRUNTIME_H
#define CPPMICROSERVICES_SRC_DS_SCRRUNTIME_H

#include "BundleLibrary.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceRegistration.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"
#include "cppmicroservices/cm/ConfigurationListener.hpp"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cppmicroservices::ds
{

class ComponentManager;

/// The Declarative Services runtime built into the framework, started with it by the system
/// bundle. It creates the components of a bundle on BUNDLE_STARTED (synchronously, on the
/// starting thread), disposes them on BUNDLE_STOPPING and hears configuration changes as a
/// ConfigurationListener service (on the Configuration Admin worker thread).
class ScrRuntime : public std::enable_shared_from_this<ScrRuntime>
{
public:
    ScrRuntime(BundleContext systemContext, int libraryLoadOptions);
    ~ScrRuntime();

    void Start();
    /// Disposes every component and gives back the libraries.
    void Stop();

    std::shared_ptr<service::cm::ConfigurationAdmin> GetConfigAdmin();
    void Log(bool error, std::string const& message, std::exception_ptr e);
    void EnableComponents(long bundleId, std::string const& name);
    void DisableComponents(long bundleId, std::string const& name);
    void OnConfigurationEvent(service::cm::ConfigurationEvent const& event);

private:
    struct BundleComponents
    {
        std::vector<std::shared_ptr<ComponentManager>> managers;
        std::shared_ptr<BundleLibraryCache> library;
    };

    void BundleChanged(BundleEvent const& event);
    void CreateComponents(Bundle const& bundle);
    void DisposeComponents(long bundleId, bool forget);
    void ConfigAdminChanged(ServiceEvent const& event);
    std::vector<std::shared_ptr<ComponentManager>> Managers();

    BundleContext context;
    int const libraryLoadOptions;

    std::mutex mutex;
    bool running = false;
    std::map<long, BundleComponents> bundles;
    ListenerToken bundleListener;
    ListenerToken configAdminListener;
    ServiceRegistrationU listenerRegistration;
};

} // namespace cppmicroservices::ds

#endif
