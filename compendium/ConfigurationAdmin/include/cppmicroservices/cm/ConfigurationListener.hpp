#ifndef CPPMICROSERVICES_CM_CONFIGURATIONLISTENER_HPP
#define CPPMICROSERVICES_CM_CONFIGURATIONLISTENER_HPP

#include "cppmicroservices/ServiceReference.h"
#include "cppmicroservices/cm/ConfigurationAdmin.hpp"

#include <string>
#include <utility>

namespace cppmicroservices::service::cm
{

enum class ConfigurationEventType
{
    CM_UPDATED = 1,
    CM_DELETED = 2
};

// A change of one configuration. For a factory instance "f~n" the full pid is carried as the
// factory pid and the pid is empty; for a plain pid it is the other way round.
class ConfigurationEvent
{
public:
    ConfigurationEvent(ServiceReference<ConfigurationAdmin> configAdmin,
                       ConfigurationEventType const type, std::string factoryPid, std::string pid)
        : configAdmin(std::move(configAdmin)), type(type), factoryPid(std::move(factoryPid)),
          pid(std::move(pid))
    {
    }

    ServiceReference<ConfigurationAdmin> const& getReference() const noexcept
    {
        return configAdmin;
    }
    std::string const& getPid() const noexcept { return pid; }
    std::string const& getFactoryPid() const noexcept { return factoryPid; }
    ConfigurationEventType getType() const noexcept { return type; }

private:
    ServiceReference<ConfigurationAdmin> const configAdmin;
    ConfigurationEventType const type;
    std::string const factoryPid;
    std::string const pid;
};

// Registered as a service; Configuration Admin calls it asynchronously after each change.
class ConfigurationListener
{
public:
    virtual void configurationEvent(ConfigurationEvent const& event) = 0;
    virtual ~ConfigurationListener() noexcept = default;
};

} // namespace cppmicroservices::service::cm

#endif // CPPMICROSERVICES_CM_CONFIGURATIONLISTENER_HPP
