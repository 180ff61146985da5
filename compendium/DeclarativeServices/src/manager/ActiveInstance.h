#ifndef CPPMICROSERVICES_DS_MANAGER_ACTIVEINSTANCE_H
#define CPPMICROSERVICES_DS_MANAGER_ACTIVEINSTANCE_H

#include "manager/ComponentConfiguration.h"
#include "manager/ComponentContextImpl.h"
#include "manager/ComponentLoader.h"
#include "manager/ReferenceManager.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/servicecomponent/detail/ComponentInstance.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::ds
{

/// One created and activated instance of a component, with the context it sees: created by
/// constructor (constructor, Bind for each dynamic reference, Activate), rebound while it runs,
/// and deactivated once (Deactivate, Unbind for each dynamic reference, context invalidated,
/// instance released).
class ActiveInstance
{
public:
    using LogFn = std::function<void(std::string const&, std::exception_ptr)>;

    /// Makes the instance through `loader`, then its context with the services `bind` gets,
    /// and activates it. Throws what any step threw, with the instance dropped again (without
    /// Deactivate).
    ActiveInstance(ComponentLoader& loader, BundleContext const& bundleContext,
                   std::weak_ptr<ComponentConfiguration> configuration,
                   std::unordered_map<std::string, Any> properties,
                   std::function<std::vector<BoundReference>()> const& bind, LogFn log);
    /// Deactivates, if not done yet.
    ~ActiveInstance();
    ActiveInstance(ActiveInstance const&) = delete;
    ActiveInstance& operator=(ActiveInstance const&) = delete;

    /// The interface map to hand to the framework, checked to hold every interface of the
    /// component; throws std::runtime_error naming a missing one.
    InterfaceMapConstPtr ServiceMap(std::vector<std::string> const& interfaces);

    /// Calls Bind<Name>/Unbind<Name> for a dynamic reference, in order, keeping the context's
    /// bound services in step. Failures are logged.
    void ApplyBindings(ReferenceManager& reference, std::vector<BindingCall> const& calls);

    bool HasModified() const;
    /// New properties: Modified(ctx, props). Throws what Modified throws.
    void Modified(std::unordered_map<std::string, Any> properties);

    void Deactivate();

private:
    std::shared_ptr<service::component::detail::ComponentInstance> instance;
    std::shared_ptr<ComponentContextImpl> context;
    LogFn const log;
};

} // namespace cppmicroservices::ds

#endif
