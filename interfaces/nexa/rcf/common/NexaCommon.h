/*
 * Declares the interface through which a service joins a realm, with its state hidden behind a
 * private pointer. NexaVelaDaemon::run calls the operations in a fixed order, from the conflict
 * check through storage, registration and the waits to publishing the registration, and stops at
 * the first one that reports failure. It destroys the object before it stops the connector.
 */
#pragma once

#include "agent/spf/frameworksetup/SPFConfiguration.h"
#include "agent/spf/frameworksetup/SPFConfigurationBuilder.h"
#include "agent/utils/FolderLocations.h"
#include "nexa/Shutdown.h"

#include <cppmicroservices/AnyMap.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/cm/ConfigurationAdmin.hpp>

#include <memory>
#include <string>

namespace nexa::rcf::common
{

// The host's common library: realm, storage roots, discovery and agent registration, service
// dependencies and configurations, the shutdown handle, the service-publisher configuration.
class NexaCommon
{
public:
    // NexaVelaDaemon::run compares against each failure by name and returns -4, -3 or -9 in this
    // order; a value it does not know would let the run go on.
    enum class StorageRootResult : int
    {
        Configured = 0,
        RootUnavailable = 1,
        AccessDenied = 2,
        ConfigurationFailed = 3,
    };

    enum class CoreServicesResult : int
    {
        Registered = 0,
        DiscoveryFailed = 1,
        RegistrationFailed = 2,
    };

    using ConfigAdminPtr = std::shared_ptr<cppmicroservices::service::cm::ConfigurationAdmin>;

    explicit NexaCommon(cppmicroservices::BundleContext context);
    // Impl is incomplete here, so the destructor must be defined where it is complete.
    ~NexaCommon();

    NexaCommon(const NexaCommon&) = delete;
    NexaCommon& operator=(const NexaCommon&) = delete;

    // True lets the run go on; false means that another host holds the realm, and run returns 0.
    bool checkForConflictingNexa(const std::string& realmId);
    void configureRealmID(const std::string& realmId, ConfigAdminPtr configAdmin);
    StorageRootResult configureStorageRoots(const std::string& realmId, ConfigAdminPtr configAdmin);
    CoreServicesResult waitForInProcessDiscoveryAndRegisterAgent(ConfigAdminPtr configAdmin);
    void exposeShutdownInterface(const std::shared_ptr<nexa::Shutdown>& shutdown);
    bool waitForServiceDependencies(const cppmicroservices::AnyMap& properties);
    bool waitForConfigurations(const cppmicroservices::AnyMap& properties,
                               ConfigAdminPtr configAdmin);
    const agent::utils::FolderLocations& getFolderLocations() const;
    agent::spf::frameworksetup::SPFConfigurationBuilder
    getSPFConfigurationBuilder(const cppmicroservices::AnyMap& properties,
                               const std::string& profile);
    // Takes an rvalue, so run does its waiting on the configuration's publishers before this call.
    void setSPFConfiguration(agent::spf::frameworksetup::SPFConfiguration&& configuration);
    bool publishAgentRegistration();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace nexa::rcf::common
