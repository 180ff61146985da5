#ifndef CPPMICROSERVICES_SERVICECOMPONENT_COMPONENTCONTEXT_HPP
#define CPPMICROSERVICES_SERVICECOMPONENT_COMPONENTCONTEXT_HPP

#include "cppmicroservices/Any.h"
#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceReference.h"
#include "cppmicroservices/servicecomponent/ServiceComponentExport.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::service::component
{

// What a component instance sees of the runtime: its properties, its bundle, and the services
// bound to its references. Once the component is deactivated, GetProperties, EnableComponent,
// DisableComponent and the Locate* lookups throw ComponentException("Context is invalid").
class US_ServiceComponent_EXPORT ComponentContext
{
public:
    virtual ~ComponentContext() noexcept;

    // Merged component properties (manifest, configurations, component.name, component.id).
    virtual std::unordered_map<std::string, cppmicroservices::Any> GetProperties() const = 0;

    // Invalid handle once the bundle's context is invalidated.
    virtual cppmicroservices::BundleContext GetBundleContext() const = 0;

    // Invalid for singleton components.
    virtual cppmicroservices::Bundle GetUsingBundle() const = 0;

    // Empty name = all components of the bundle; unknown name -> std::out_of_range.
    virtual void EnableComponent(std::string const& name) = 0;
    // Unknown or empty name -> std::out_of_range.
    virtual void DisableComponent(std::string const& name) = 0;

    // This component's own registration; invalid if it provides no service.
    virtual cppmicroservices::ServiceReferenceBase GetServiceReference() const = 0;

    // The best-ranked service bound to reference `refName`; nullptr when nothing is bound or it
    // lacks interface T. A mandatory reference whose service could not be made throws
    // ComponentException.
    template <class T>
    std::shared_ptr<T> LocateService(std::string const& refName) const
    {
        return std::static_pointer_cast<T>(LocateService(refName, us_service_interface_iid<T>()));
    }

    // The bound service of reference `refName` that `sRef` refers to, or nullptr. It is the first
    // entry of that service's interface map, whichever interface that is.
    template <class T>
    std::shared_ptr<T> LocateService(std::string const& refName,
                                     cppmicroservices::ServiceReference<T> const& sRef) const
    {
        cppmicroservices::ServiceReferenceBase const& base = sRef;
        return std::static_pointer_cast<T>(LocateService(refName, base));
    }

    // All services bound to reference `refName` that have interface T, best-ranked first.
    template <class T>
    std::vector<std::shared_ptr<T>> LocateServices(std::string const& refName) const
    {
        std::vector<std::shared_ptr<T>> services;
        for (auto& service : LocateServices(refName, us_service_interface_iid<T>()))
        {
            services.push_back(std::static_pointer_cast<T>(service));
        }
        return services;
    }

protected:
    virtual std::shared_ptr<void> LocateService(std::string const& name,
                                                std::string const& type) const = 0;
    virtual std::shared_ptr<void>
    LocateService(std::string const& refName,
                  cppmicroservices::ServiceReferenceBase const& sRef) const = 0;
    virtual std::vector<std::shared_ptr<void>> LocateServices(std::string const& name,
                                                              std::string const& type) const = 0;
};

} // namespace cppmicroservices::service::component

#endif // CPPMICROSERVICES_SERVICECOMPONENT_COMPONENTCONTEXT_HPP
