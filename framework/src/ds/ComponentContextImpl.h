/*
 * Declares the view of the runtime that a component instance is given, together with the record of
 * services bound to it. The manager fills the bound list at activation, reads it through IsBound
 * and Bound when service events arrive, and replaces one reference's services through Rebind.
 * Invalidate ends the context's use and comes after the instance has been deactivated and unbound.
 */
#ifndef CPPMICROSERVICES_SRC_DS_COMPONENTCONTEXTIMPL_H
#define CPPMICROSERVICES_SRC_DS_COMPONENTCONTEXTIMPL_H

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

class ComponentManager;

/// The services bound to one reference at the time a component instance was created, best first.
struct BoundReference
{
    std::string name;
    bool mandatory = true;
    struct Service
    {
        ServiceReferenceU reference;
        InterfaceMapConstPtr service;
    };
    // Empty when an optional reference found no usable service; for a mandatory one the manager
    // gives up the activation instead.
    std::vector<Service> services;
};

/// What one component instance sees of the runtime. Invalidated after Deactivate; then the bound
/// services are given back.
class ComponentContextImpl final : public service::component::ComponentContext
{
public:
    ComponentContextImpl(std::weak_ptr<ComponentManager> manager, BundleContext bundleContext,
                         std::unordered_map<std::string, Any> properties,
                         std::vector<BoundReference> bound);

    std::unordered_map<std::string, Any> GetProperties() const override;
    BundleContext GetBundleContext() const override;
    Bundle GetUsingBundle() const override;
    void EnableComponent(std::string const& name) override;
    void DisableComponent(std::string const& name) override;
    ServiceReferenceBase GetServiceReference() const override;

    void SetProperties(std::unordered_map<std::string, Any> properties);
    // The manager also calls this when an activation fails after the context was built, as the
    // instance may have kept a copy.
    void Invalidate();
    bool IsBound(ServiceReferenceBase const& ref) const;
    /// Replaces the services of one reference (dynamic rebinding).
    void Rebind(std::string const& refName, std::vector<BoundReference::Service> services);
    // Returned by value, so the manager can edit the list and hand it to Rebind without touching
    // the stored one.
    std::vector<BoundReference::Service> Bound(std::string const& refName) const;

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

    // Weak because the manager owns the context; a strong pointer back would keep both alive for
    // good.
    std::weak_ptr<ComponentManager> const manager;
    BundleContext const bundleContext;
    // Mutable so that const members can lock it too.
    mutable std::mutex mutex;
    bool valid = true;
    std::unordered_map<std::string, Any> properties;
    std::vector<BoundReference> bound;
};

} // namespace cppmicroservices::ds

#endif
