#pragma once

#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/cm/ConfigurationAdmin.hpp>

#include <memory>

namespace servicehost
{

// The bundle's component exists only while its configuration does; the host creates it through
// the Configuration Admin service and removes it again before the framework stops.
class HostConfiguration
{
public:
    static constexpr const char* kPid = "tarvexservicehost::rcf::vela";

    // Creates the configuration and waits until Declarative Services has seen it. Throws
    // std::runtime_error when there is no Configuration Admin service.
    explicit HostConfiguration(cppmicroservices::BundleContext context);
    ~HostConfiguration();
    HostConfiguration(const HostConfiguration&) = delete;
    HostConfiguration& operator=(const HostConfiguration&) = delete;

    // Removes the configuration and waits until Declarative Services has deactivated and
    // deleted the component; releases the host's hold on Configuration Admin.
    void remove();

private:
    std::shared_ptr<cppmicroservices::service::cm::ConfigurationAdmin> m_admin;
    std::shared_ptr<cppmicroservices::service::cm::Configuration> m_configuration;
};

} // namespace servicehost
