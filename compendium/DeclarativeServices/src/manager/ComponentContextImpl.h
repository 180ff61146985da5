#ifndef CPPMICROSERVICES_DS_MANAGER_COMPONENTCONTEXTIMPL_H
#define CPPMICROSERVICES_DS_MANAGER_COMPONENTCONTEXTIMPL_H

#include "manager/ComponentConfiguration.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceReference.h"
#include "cppmicroservices/servicecomponent/ComponentContext.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::ds
{

/// The services bound to one reference of a component instance, best first: those of its
/// creation, then for a dynamic reference as it is rebound.
struct BoundReference
{
    std::string name;
    bool mandatory = true;
    struct Service
    {
        ServiceReferenceU reference;
        InterfaceMapConstPtr service;
    };
    std::vector<Service> services;
};

/// What one component instance sees of the runtime. Invalidated after Deactivate; then the bound
/// services are given back.
class ComponentContextImpl final : public service::component::ComponentContext
{
public:
    ComponentContextImpl(std::weak_ptr<ComponentConfiguration> configuration,
                         BundleContext bundleContext,
                         std::unordered_map<std::string, Any> properties,
                         std::vector<BoundReference> bound);

    std::unordered_map<std::string, Any> GetProperties() const override;
    BundleContext GetBundleContext() const override;
    Bundle GetUsingBundle() const override;
    void EnableComponent(std::string const& name) override;
    void DisableComponent(std::string const& name) override;
    ServiceReferenceBase GetServiceReference() const override;

    void SetProperties(std::unordered_map<std::string, Any> properties);
    /// Gives the bound services back; members then throw ComponentException.
    void Invalidate();
    /// Dynamic rebinding: adds a service to a reference, in ranking order (once only).
    void AddBound(std::string const& refName, BoundReference::Service service);
    /// The bound service of a reference that `ref` refers to; null when not bound.
    InterfaceMapConstPtr FindBound(std::string const& refName,
                                   ServiceReferenceBase const& ref) const;
    /// Lets one bound service of a reference go.
    void RemoveBound(std::string const& refName, ServiceReferenceBase const& ref);

protected:
    std::shared_ptr<void> LocateService(std::string const& name,
                                        std::string const& type) const override;
    std::shared_ptr<void> LocateService(std::string const& refName,
                                        ServiceReferenceBase const& sRef) const override;
    std::vector<std::shared_ptr<void>> LocateServices(std::string const& name,
                                                      std::string const& type) const override;

private:
    void CheckValid() const;
    BoundReference const* Find(std::string const& name) const;
    BoundReference* Find(std::string const& name);

    std::weak_ptr<ComponentConfiguration> const configuration;
    BundleContext const bundleContext;
    mutable std::mutex mutex;
    bool valid = true;
    std::unordered_map<std::string, Any> properties;
    std::vector<BoundReference> bound;
};

} // namespace cppmicroservices::ds

#endif
