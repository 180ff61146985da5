#ifndef CPPMICROSERVICES_DS_MANAGER_COMPONENTSERVICEFACTORY_H
#define CPPMICROSERVICES_DS_MANAGER_COMPONENTSERVICEFACTORY_H

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/ServiceFactory.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceRegistrationBase.h"

#include <memory>

namespace cppmicroservices::ds
{

/// What makes the service object of a component: its component configuration.
class ComponentServiceProvider
{
public:
    virtual ~ComponentServiceProvider() = default;

    /// Creates the instance on first use; throws std::runtime_error naming the cause when it
    /// cannot, so that the framework reports why.
    virtual InterfaceMapConstPtr GetComponentService() = 0;
    virtual void UngetComponentService(InterfaceMapConstPtr const& service) = 0;
};

/// The object registered for a component. It holds its provider weakly: a registration that
/// outlives the component configuration yields nothing.
class ComponentServiceFactory final : public ServiceFactory
{
public:
    explicit ComponentServiceFactory(std::weak_ptr<ComponentServiceProvider> provider);

    InterfaceMapConstPtr GetService(Bundle const& bundle,
                                    ServiceRegistrationBase const& registration) override;
    void UngetService(Bundle const& bundle, ServiceRegistrationBase const& registration,
                      InterfaceMapConstPtr const& service) override;

private:
    std::weak_ptr<ComponentServiceProvider> const provider;
};

} // namespace cppmicroservices::ds

#endif
