#pragma once

#include "rcf/ApplicationService.h"

#include <cppmicroservices/AnyMap.h>
#include <cppmicroservices/cm/ConfigurationAdmin.hpp>
#include <cppmicroservices/servicecomponent/ComponentContext.hpp>

#include <memory>
#include <string>
#include <vector>

namespace nexa::rcf::common
{
class NexaCommon;
}

namespace nexa::rcf::vela
{

// The bundle's one component: Declarative Services creates, activates, modifies and deactivates
// it; the service host calls run. It takes no lock: Activate, Deactivate and destruction must not
// overlap a run in progress.
class NexaVelaDaemon : public ::rcf::ApplicationService
{
public:
    using ComponentContext = cppmicroservices::service::component::ComponentContext;
    using ConfigurationAdmin = cppmicroservices::service::cm::ConfigurationAdmin;

    NexaVelaDaemon(const std::shared_ptr<cppmicroservices::AnyMap>& properties,
                   const std::shared_ptr<ConfigurationAdmin>& configAdmin);
    ~NexaVelaDaemon() override;

    NexaVelaDaemon(const NexaVelaDaemon&) = delete;
    NexaVelaDaemon& operator=(const NexaVelaDaemon&) = delete;

    void Activate(const std::shared_ptr<ComponentContext>& context);
    void Deactivate(const std::shared_ptr<ComponentContext>& context);
    void Modified(const std::shared_ptr<ComponentContext>& context,
                  const std::shared_ptr<cppmicroservices::AnyMap>& properties);

    // What run returns, one name for each way it ends, in the order of the steps that return
    // them. Causes share codes (0 has two, -2 three), so a code alone does not tell them apart.
    enum ExitCode : int
    {
        ConflictingHost = 0, // another host holds the realm: nothing to do
        StorageRootUnavailable = -4,
        StorageAccessDenied = -3,
        StorageConfigurationFailed = -9,
        DiscoveryFailed = -2,
        AgentRegistrationFailed = -7,
        ServiceDependenciesMissing = -2,
        ConfigurationsMissing = -2,
        PublisherServicesMissing = -16, // a service publisher's services did not all come
        RegistrationNotPublished = -8,
        Ended = 0, // a shutdown request ended a whole run
    };

    // Joins the realm named by "--realm-id", blocks until a shutdown request arrives through the
    // published handle, tears down and returns Ended; a failing stage returns its own code.
    int run(std::vector<std::string> args) override;
    void cleanup() override;

private:
    std::shared_ptr<cppmicroservices::AnyMap> m_properties;
    std::shared_ptr<ConfigurationAdmin> m_configAdmin;
    std::unique_ptr<nexa::rcf::common::NexaCommon> m_common;
};

} // namespace nexa::rcf::vela
