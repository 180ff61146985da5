#ifndef CPPMICROSERVICES_DS_MANAGER_ACTIVEINSTANCE_H
#define CPPMICROSERVICES_DS_MANAGER_ACTIVEINSTANCE_H

#include "manager/ComponentConfiguration.h"
#include "manager/ComponentContextImpl.h"
#include "manager/ComponentLoader.h"
#include "manager/ReferenceManager.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceReference.h"
#include "cppmicroservices/servicecomponent/detail/ComponentInstance.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::ds
{

/// One instance of a component, with the context it sees: made by the bundle's entry point,
/// then created by constructor and activated (constructor, Bind for each dynamic reference,
/// Activate), rebound while it runs, and deactivated once (Deactivate, Unbind for each dynamic
/// reference, context invalidated, instance released). The component's lock is never held while
/// it is called.
class ActiveInstance
{
public:
    using LogFn = std::function<void(std::string const&, std::exception_ptr)>;

    /// Makes the instance through `loader` (NewInstance_<sym>). Throws what that throws.
    ActiveInstance(ComponentLoader& loader, BundleContext bundleContext, LogFn log);
    /// Deactivates, if activated and not deactivated yet; else just releases the instance.
    ~ActiveInstance();
    ActiveInstance(ActiveInstance const&) = delete;
    ActiveInstance& operator=(ActiveInstance const&) = delete;

    /// Gives the instance its context with the `bound` services, constructs and activates it.
    /// Throws what any step threw, with the instance dropped again (without Deactivate).
    void Activate(std::weak_ptr<ComponentConfiguration> configuration,
                  std::unordered_map<std::string, Any> properties,
                  std::vector<BoundReference> bound);

    /// The interface map to hand to the framework, checked to hold every interface of the
    /// component; throws std::runtime_error naming a missing one.
    InterfaceMapConstPtr ServiceMap(std::vector<std::string> const& interfaces);

    /// Calls Bind<Name>/Unbind<Name> for a dynamic reference, in order, keeping the context's
    /// bound services in step; all of them, also when one of them makes the component disable
    /// itself (its teardown follows, as with the library). Failures are logged.
    void ApplyBindings(ReferenceDescription const& reference,
                       std::vector<BindingCall> const& calls);

    /// Whether the component has a Modified method; known once activated.
    bool HasModified() const { return hasModified; }
    /// New properties: Modified(ctx, props). Throws what Modified throws.
    void Modified(std::unordered_map<std::string, Any> properties);

    void Deactivate();

private:
    BundleContext const bundleContext;
    LogFn const log;
    std::shared_ptr<service::component::detail::ComponentInstance> instance;
    std::shared_ptr<ComponentContextImpl> context;
    bool activated = false;
    bool hasModified = false;
};

} // namespace cppmicroservices::ds

#endif
