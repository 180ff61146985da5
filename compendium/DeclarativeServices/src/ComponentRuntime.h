#ifndef CPPMICROSERVICES_DS_COMPONENTRUNTIME_H
#define CPPMICROSERVICES_DS_COMPONENTRUNTIME_H

#include "cppmicroservices/cm/ConfigurationAdmin.hpp"

#include <exception>
#include <memory>
#include <string>

namespace cppmicroservices::ds
{

/// What a component configuration needs of the runtime that manages it: the log, the current
/// Configuration Admin, and its bundle's other components.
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
};

} // namespace cppmicroservices::ds

#endif
