#ifndef CPPMICROSERVICES_DS_COMPONENTRUNTIME_H
#define CPPMICROSERVICES_DS_COMPONENTRUNTIME_H

#include "cppmicroservices/cm/ConfigurationAdmin.hpp"

#include <exception>
#include <memory>
#include <string>

namespace cppmicroservices::ds
{

class ComponentManager;
class ServiceIndex;

/// What a component configuration needs of the runtime that manages it: the log, the current
/// Configuration Admin, its bundle's other components, the services it references, and the
/// component behind a component.id.
class ComponentRuntime
{
public:
    virtual ~ComponentRuntime() = default;

    virtual void Log(bool error, std::string const& message, std::exception_ptr e) = 0;
    /// Null while no Configuration Admin is registered.
    virtual std::shared_ptr<service::cm::ConfigurationAdmin> GetConfigAdmin() = 0;
    /// All components of the bundle for an empty name; std::out_of_range for an unknown one.
    virtual void EnableComponents(long bundleId, std::string const& name) = 0;
    virtual void DisableComponents(long bundleId, std::string const& name) = 0;
    /// The services of an interface, shared by every reference of the runtime that tracks it.
    /// Throws what ServiceIndex::Make throws, and std::logic_error once the runtime is stopped.
    virtual std::shared_ptr<ServiceIndex> Services(std::string const& interfaceName) = 0;
    /// The component configuration of this runtime with that component.id; null if none.
    virtual std::shared_ptr<ComponentManager> FindComponent(unsigned long componentId) = 0;
};

} // namespace cppmicroservices::ds

#endif
