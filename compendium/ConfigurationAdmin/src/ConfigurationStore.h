#ifndef CPPMICROSERVICES_CM_CONFIGURATIONSTORE_H
#define CPPMICROSERVICES_CM_CONFIGURATIONSTORE_H

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/cm/ConfigurationListener.hpp"

#include <memory>
#include <mutex>
#include <string>

namespace cppmicroservices::cm
{

class ConfigurationImpl;
class SafeFuture;

/// The factory pid of a factory configuration's pid: the text before its first '~'; empty for a
/// pid without one.
inline std::string FactoryPidOf(std::string const& pid)
{
    auto const tilde = pid.find('~');
    return tilde == std::string::npos ? std::string() : pid.substr(0, tilde);
}

/// One stored change of a configuration, as everyone is told about it.
struct ConfigurationChange
{
    service::cm::ConfigurationEventType type;
    std::string pid;
    std::string factoryPid;
    /// CM_UPDATED: the change count this change reached, and the properties it stored (in the
    /// map type they were given in). CM_DELETED: 0 and an empty map.
    unsigned long changeCount;
    AnyMap properties;
};

/// What a configuration object needs of the admin that keeps it.
class ConfigurationStore
{
public:
    virtual ~ConfigurationStore() = default;

    /// Queues the change for every listener and managed service; the future is ready once all
    /// were called. `held` is the lock under which the change was made, unlocked once the
    /// change is queued: the changes of one configuration are told in the order they were made.
    virtual std::shared_ptr<SafeFuture> Notify(ConfigurationChange change,
                                               std::unique_lock<std::mutex>& held) = 0;
    /// Drops a removed configuration, so that the pid yields a new object.
    virtual void Forget(std::string const& pid, ConfigurationImpl const* config) = 0;
    /// How many objects have existed under the pid.
    virtual unsigned long InstanceCount(std::string const& pid) = 0;
};

} // namespace cppmicroservices::cm

#endif
