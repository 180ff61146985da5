#ifndef CPPMICROSERVICES_CM_CONFIGURATIONADMIN_HPP
#define CPPMICROSERVICES_CM_CONFIGURATIONADMIN_HPP

#include "cppmicroservices/cm/Configuration.hpp"

#include <memory>
#include <string>
#include <vector>

namespace cppmicroservices::service::cm
{

// The Configuration Admin service.
class ConfigurationAdmin
{
public:
    virtual ~ConfigurationAdmin() noexcept = default;

    // The existing configuration for `pid`, or a new one with no properties (sends no event).
    virtual std::shared_ptr<Configuration> GetConfiguration(std::string const& pid) = 0;
    // A new configuration with pid "<factoryPid>~<unique name>".
    virtual std::shared_ptr<Configuration>
    CreateFactoryConfiguration(std::string const& factoryPid) = 0;
    // GetConfiguration("<factoryPid>~<instanceName>").
    virtual std::shared_ptr<Configuration>
    GetFactoryConfiguration(std::string const& factoryPid, std::string const& instanceName) = 0;
    // Configurations updated at least once whose properties (plus "pid") match `filter`.
    virtual std::vector<std::shared_ptr<Configuration>>
    ListConfigurations(std::string const& filter = {}) = 0;
};

} // namespace cppmicroservices::service::cm

#endif // CPPMICROSERVICES_CM_CONFIGURATIONADMIN_HPP
