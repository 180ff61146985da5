#ifndef CPPMICROSERVICES_DS_MANAGER_COMPONENTCONFIGURATION_H
#define CPPMICROSERVICES_DS_MANAGER_COMPONENTCONFIGURATION_H

#include "cppmicroservices/ServiceReferenceBase.h"

#include <string>

namespace cppmicroservices::ds
{

/// What a component context reaches of the component configuration that created it.
class ComponentConfiguration
{
public:
    virtual ~ComponentConfiguration() = default;

    /// The component's own registration; invalid while it provides no service.
    virtual ServiceReferenceBase GetServiceReference() const = 0;
    virtual void EnableComponentOfBundle(std::string const& name) = 0;
    virtual void DisableComponentOfBundle(std::string const& name) = 0;
};

} // namespace cppmicroservices::ds

#endif
