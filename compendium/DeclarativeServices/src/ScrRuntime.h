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
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::ds
{

class ComponentManager;

/// The Declarative Services runtime, started and stopped with its bundle. It finds the
/// components of other bundles in their manifests' "scr" section: it creates them on
/// BUNDLE_STARTED (synchronously, on the starting thread) and for bundles already active when it
/// starts, disposes them on BUNDLE_STOPPING, and hears configuration changes as a
/// ConfigurationListener service (on the Configuration Admin worker thread).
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
};

} // namespace cppmicroservices::ds

#endif
