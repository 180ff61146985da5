#ifndef CPPMICROSERVICES_SRC_CM_CONFIGURATIONADMINIMPL_H
#define CPPMICROSERVICES_SRC_CM_CONFIGURATIONADMINIMPL_H

#include "CMWorker.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceRegistration.h"
#include "cppmicroservices/ThreadpoolSafeFuture.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"
#include "cppmicroservices/cm/ConfigurationListener.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::cm
{

class ConfigurationImpl;

/// The framework's built-in Configuration Admin, registered by the system bundle under
/// cppmicroservices::service::cm::ConfigurationAdmin. Listeners (ConfigurationListener services)
/// are told on one worker thread, in order; the futures of Update/Remove are ready after that.
class ConfigurationAdminImpl final : public service::cm::ConfigurationAdmin,
                                     public std::enable_shared_from_this<ConfigurationAdminImpl>
{
public:
    explicit ConfigurationAdminImpl(BundleContext systemContext);
    ~ConfigurationAdminImpl() override;

    void Start();
    /// Unregisters the service, delivers what is queued and joins the worker.
    void Stop();

    std::shared_ptr<service::cm::Configuration> GetConfiguration(std::string const& pid) override;
    std::shared_ptr<service::cm::Configuration>
    CreateFactoryConfiguration(std::string const& factoryPid) override;
    std::shared_ptr<service::cm::Configuration>
    GetFactoryConfiguration(std::string const& factoryPid,
                            std::string const& instanceName) override;
    std::vector<std::shared_ptr<service::cm::Configuration>>
    ListConfigurations(std::string const& filter) override;

    /// Queues the event for every listener; the future is ready once all were called.
    std::shared_ptr<ThreadpoolSafeFuture> Notify(service::cm::ConfigurationEventType type,
                                                 std::string const& pid,
                                                 std::string const& factoryPid);
    /// Drops a removed configuration, so that the pid yields a new object.
    void Forget(std::string const& pid, ConfigurationImpl const* config);
    unsigned long InstanceCount(std::string const& pid);

private:
    void Deliver(service::cm::ConfigurationEvent const& event);

    BundleContext context;
    std::shared_ptr<CMWorker> worker;

    std::mutex mutex;
    ServiceRegistration<service::cm::ConfigurationAdmin> registration;
    ServiceReference<service::cm::ConfigurationAdmin> ownReference;
    std::unordered_map<std::string, std::shared_ptr<ConfigurationImpl>> configurations;
    std::unordered_map<std::string, unsigned long> instanceCounts;
    unsigned long factoryCounter = 0;
};

} // namespace cppmicroservices::cm

#endif
