#ifndef CPPMICROSERVICES_CM_CONFIGURATIONADMINIMPL_H
#define CPPMICROSERVICES_CM_CONFIGURATIONADMINIMPL_H

#include "BundleLog.h"
#include "CMWorker.h"
#include "ConfigurationStore.h"
#include "ManagedTargets.h"
#include "ManifestConfigurations.h"
#include "WorkServiceTracker.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/BundleEvent.h"
#include "cppmicroservices/ListenerToken.h"
#include "cppmicroservices/ServiceRegistration.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"
#include "cppmicroservices/cm/ConfigurationListener.hpp"
#include "cppmicroservices/cm/ManagedService.hpp"
#include "cppmicroservices/cm/ManagedServiceFactory.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::cm
{

class ConfigurationImpl;

/// Configuration Admin, registered by its bundle under
/// cppmicroservices::service::cm::ConfigurationAdmin. Each change is told on the worker, one at
/// a time and in order: first to the ConfigurationListener services, then to the matching
/// ManagedService services, then to the matching ManagedServiceFactory services; the futures of
/// Update/Remove are ready after that. Bundles' manifest configurations come and go with them.
class ConfigurationAdminImpl final : public service::cm::ConfigurationAdmin,
                                     public ConfigurationStore,
                                     public std::enable_shared_from_this<ConfigurationAdminImpl>
{
public:
    /// Creates the worker thread; throws std::runtime_error when it cannot.
    explicit ConfigurationAdminImpl(BundleContext bundleContext);
    /// The managed services still tracked hear, on this thread, that every configuration of
    /// theirs that was updated is gone.
    ~ConfigurationAdminImpl() override;

    /// Registers the service, tracks managed services and work services, and provides the
    /// manifest configurations of the bundles already active.
    void Start();
    /// Tracks nothing more, unregisters the service, runs what is queued and joins the worker.
    void Stop();

    std::shared_ptr<service::cm::Configuration> GetConfiguration(std::string const& pid) override;
    std::shared_ptr<service::cm::Configuration>
    CreateFactoryConfiguration(std::string const& factoryPid) override;
    std::shared_ptr<service::cm::Configuration>
    GetFactoryConfiguration(std::string const& factoryPid,
                            std::string const& instanceName) override;
    std::vector<std::shared_ptr<service::cm::Configuration>>
    ListConfigurations(std::string const& filter) override;

    std::shared_ptr<SafeFuture> Notify(ConfigurationChange change,
                                       std::unique_lock<std::mutex>& held) override;
    void Forget(std::string const& pid, ConfigurationImpl const* config) override;
    unsigned long InstanceCount(std::string const& pid) override;

private:
    /// A manifest's configuration: created with its properties (change count 1), or replacing
    /// different properties, and announced; nothing when equal ones are there.
    std::optional<ManifestConfigurations::Provided> Provide(std::string const& pid,
                                                            AnyMap properties);
    std::vector<ConfigurationState>
    UpdatedConfigurations(std::function<bool(std::string const&)> const& match);
    /// The pid's configuration as it is now, if it has one that was updated.
    std::optional<ConfigurationState> CurrentState(std::string const& pid);
    void BundleChanged(BundleEvent const& event);
    void Deliver(ConfigurationChange const& change);

    BundleContext context;
    std::shared_ptr<compendium::BundleLog const> const log;
    std::shared_ptr<CMWorker> worker;
    // Made by Start, which has the weak self they need.
    std::shared_ptr<WorkServiceTracker> workServices;
    std::shared_ptr<ManagedTargets<service::cm::ManagedService>> managedServices;
    std::shared_ptr<ManagedTargets<service::cm::ManagedServiceFactory>> managedFactories;
    std::unique_ptr<ManifestConfigurations> manifests;
    long ownBundleId = -1;

    std::mutex mutex;
    ServiceRegistration<service::cm::ConfigurationAdmin> registration;
    ServiceReference<service::cm::ConfigurationAdmin> ownReference;
    ListenerToken bundleListener;
    std::unordered_map<std::string, std::shared_ptr<ConfigurationImpl>> configurations;
    std::unordered_map<std::string, unsigned long> instanceCounts;
    unsigned long factoryCounter = 0;
};

} // namespace cppmicroservices::cm

#endif
