#ifndef CPPMICROSERVICES_CM_CONFIGURATIONSTORE_H
#define CPPMICROSERVICES_CM_CONFIGURATIONSTORE_H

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

/// One stored change of a configuration (an update or a removal), as it is queued. Everyone is
/// told about it with the pid's state when the change is delivered, as the library does: an
/// update that finds its configuration removed is told as a removal, a removal that finds the
/// pid's next object updated as an update of it, and the properties told are the latest.
struct ConfigurationChange
{
    std::string pid;
    std::string factoryPid;
    /// Which object of the pid made the change (1 for the first), and the change count the object
    /// had after it.
    unsigned long instance;
    unsigned long changeCount;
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
