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

    // Joins the realm named by "--realm-id", blocks until a shutdown request arrives through the
    // published handle, tears down and returns ExitCode::Ended; a failing stage returns its own
    // code (nexa/rcf/vela/ExitCode.h).
    int run(std::vector<std::string> args) override;
    void cleanup() override;

private:
    std::shared_ptr<cppmicroservices::AnyMap> m_properties;
    std::shared_ptr<ConfigurationAdmin> m_configAdmin;
    std::unique_ptr<nexa::rcf::common::NexaCommon> m_common;
};

} // namespace nexa::rcf::vela
