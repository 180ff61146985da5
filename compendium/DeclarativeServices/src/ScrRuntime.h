#ifndef CPPMICROSERVICES_DS_SCRRUNTIME_H
#define CPPMICROSERVICES_DS_SCRRUNTIME_H

#include "BundleLog.h"
#include "ComponentRuntime.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceRegistration.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"
#include "cppmicroservices/cm/ConfigurationListener.hpp"

#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::ds
{

class ComponentManager;
class RuntimeWorker;

/// The Declarative Services runtime, started and stopped with its bundle. It finds the
/// components of other bundles in their manifests' "scr" section: it creates them on
/// BUNDLE_STARTED (synchronously, on the starting thread) and for bundles already active when it
/// starts, disposes them on BUNDLE_STOPPING, and hears configuration changes as a
/// ConfigurationListener service (on the Configuration Admin worker thread). A component factory
/// with configurations gets one more component configuration for each configuration of its pids
/// used as a factory pid, made when that configuration is first seen and kept with its bundle.
/// It registers the ServiceComponentRuntime service, whose enabling and disabling it makes on a
/// worker thread of its own.
///
/// It writes its diagnostics to std::clog while the framework property
/// org.cppmicroservices.framework.log is true. Faults that a caller can act on also reach the
/// framework: a faulty component description makes the BUNDLE_STARTED listener throw once the
/// bundle's other components are enabled, and a component that cannot be created makes the
/// service factory throw, each of which the framework reports as a FRAMEWORK_ERROR event.
class ScrRuntime final : public ComponentRuntime, public std::enable_shared_from_this<ScrRuntime>
{
public:
    explicit ScrRuntime(BundleContext context);
    ~ScrRuntime() override;

    void Start();
    /// Disposes every component.
    void Stop();

    std::shared_ptr<service::cm::ConfigurationAdmin> GetConfigAdmin() override;
    void Log(bool error, std::string const& message, std::exception_ptr e) override;
    void EnableComponents(long bundleId, std::string const& name) override;
    void DisableComponents(long bundleId, std::string const& name) override;
    std::shared_ptr<ServiceIndex> Services(std::string const& interfaceName) override;
    std::shared_ptr<ComponentManager> FindComponent(unsigned long componentId) override;
    void OnConfigurationEvent(service::cm::ConfigurationEvent const& event);

    /// For the introspection service: the active bundles that declare components, by id.
    std::vector<long> BundlesWithComponents();
    /// The components of a bundle while it is active, by name; none otherwise.
    std::vector<std::shared_ptr<ComponentManager>> ComponentsOf(long bundleId);
    /// The component `name` of an active bundle; null if none.
    std::shared_ptr<ComponentManager> ComponentNamed(long bundleId, std::string const& name);
    /// Records the request at once and makes it on the worker; the future is ready once made.
    std::shared_future<void> RequestEnabled(std::shared_ptr<ComponentManager> const& component,
                                            bool enable);

private:
    struct BundleComponents
    {
        std::vector<std::shared_ptr<ComponentManager>> managers;
    };

    void BundleChanged(BundleEvent const& event);
    /// Enables the bundle's components; returns what was wrong with its description, also
    /// logged.
    std::vector<std::string> CreateComponents(Bundle const& bundle);
    std::vector<std::string> EnableComponentsOf(Bundle const& bundle);
    void DisposeComponents(long bundleId, bool forget);
    /// Enables the component, indexes its new component.id, and makes the instances of a
    /// component factory for the configurations there are.
    void Enable(std::shared_ptr<ComponentManager> const& component);
    void CreateFactoryInstances(std::shared_ptr<ComponentManager> const& factory);
    /// The instances of the enabled component factories that the factory configuration `pid`
    /// is for.
    void CreateInstancesFor(std::string const& pid);
    /// The instance of `factory` for the factory configuration `pid`, made and enabled unless
    /// it exists or the factory is gone.
    void CreateFactoryInstance(std::shared_ptr<ComponentManager> const& factory,
                               std::string const& pid);
    void ConfigAdminChanged(ServiceEvent const& event);
    std::vector<std::shared_ptr<ComponentManager>> Managers();

    BundleContext context;
    int const libraryLoadOptions;
    compendium::BundleLog const log;

    std::mutex mutex;
    bool running = false;
    std::map<long, BundleComponents> bundles;
    /// Every component configuration of `bundles`, by component.id.
    std::unordered_map<unsigned long, std::shared_ptr<ComponentManager>> byId;
    /// Alive while a reference uses it.
    std::unordered_map<std::string, std::weak_ptr<ServiceIndex>> indexes;
    ListenerToken bundleListener;
    ListenerToken configAdminListener;
    ServiceRegistrationU listenerRegistration;
    ServiceRegistrationU runtimeRegistration;
    std::shared_ptr<RuntimeWorker> const worker;
};

} // namespace cppmicroservices::ds

#endif
