#ifndef CPPMICROSERVICES_DS_MANAGER_COMPONENTMANAGER_H
#define CPPMICROSERVICES_DS_MANAGER_COMPONENTMANAGER_H

#include "ComponentRuntime.h"
#include "manager/ActiveInstance.h"
#include "manager/ComponentConfiguration.h"
#include "manager/ComponentContextImpl.h"
#include "manager/ComponentLoader.h"
#include "manager/ComponentServiceFactory.h"
#include "manager/ConfigurationTracker.h"
#include "manager/ReferenceManager.h"
#include "metadata/ComponentDescription.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceProperties.h"
#include "cppmicroservices/ServiceRegistration.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::ds
{

/// Drives one component configuration: UNSATISFIED -> SATISFIED (service registered) -> ACTIVE
/// (instance created on first use, or at once when immediate). Its references are tracked by one
/// ReferenceManager each, its configurations by a ConfigurationTracker; this class acts on what
/// they report: it registers, activates, rebinds and tears down.
///
/// All transitions run under one recursive lock per component, so that configuration events (CM
/// worker), service events (any registering thread, synchronously inside RegisterService and
/// Unregister) and first use (the consumer's thread) see a consistent state, and a component's
/// own callbacks may re-enter on the same thread. The registry's lock is never held here.
class ComponentManager final : public ComponentConfiguration,
                               public ComponentServiceProvider,
                               public std::enable_shared_from_this<ComponentManager>
{
public:
    ComponentManager(ComponentDescription description, Bundle bundle, BundleContext bundleContext,
                     int libraryLoadOptions, std::weak_ptr<ComponentRuntime> runtime);
    ~ComponentManager() override;

    ComponentDescription const& Description() const { return description; }
    long BundleId() const { return bundleId; }

    /// Starts tracking references and configurations and registers the service when satisfied.
    void Enable();
    /// Tears down and stops tracking; asked from the component's own Bind or Unbind, once the
    /// rebind that called it has made its last call.
    void Disable();
    /// Final teardown when the bundle stops or the runtime goes down.
    void Dispose();

    /// A configuration of one of this component's pids changed; changeCount 0 = deleted.
    void ConfigurationChanged(std::string const& pid, AnyMap const& properties,
                              unsigned long changeCount);
    /// Configuration Admin appeared or is going away: re-read (or forget) every configuration.
    void ConfigurationAdminChanged(bool available);

    ServiceReferenceBase GetServiceReference() const override;
    void EnableComponentOfBundle(std::string const& name) override;
    void DisableComponentOfBundle(std::string const& name) override;

    InterfaceMapConstPtr GetComponentService() override;
    void UngetComponentService(InterfaceMapConstPtr const& service) override;

private:
    enum class State
    {
        Disabled,
        Unsatisfied,
        Satisfied,
        Active,
        Disposed
    };

    bool Stopped() const { return state == State::Disabled || state == State::Disposed; }
    bool Satisfied() const;
    bool IsOwnService(ServiceReferenceBase const& service) const;
    void ReferenceChanged(std::size_t index, ServiceEvent const& event);
    void Evaluate();
    void Register();
    /// Creates and activates the instance; throws std::runtime_error on failure, with the
    /// instance dropped again.
    InterfaceMapConstPtr Activate();
    std::vector<BoundReference> BindServices();
    void RefreshServiceProperties();
    void Teardown();
    void ApplyConfiguration();
    std::unordered_map<std::string, Any> ComponentProperties() const;
    ServiceProperties RegistrationProperties() const;
    void StartTracking();
    void StopTracking();
    void Log(bool error, std::string const& message, std::exception_ptr e = nullptr) const;

    ComponentDescription const description;
    Bundle const bundle;
    long const bundleId;
    mutable BundleContext bundleContext;
    ComponentLoader loader;
    std::weak_ptr<ComponentRuntime> const runtime;
    unsigned long const componentId;

    mutable std::recursive_mutex mutex;
    State state = State::Disabled;
    bool activating = false;
    /// While a rebind calls the instance, and whether its own code asked to be disabled meanwhile.
    bool rebinding = false;
    bool disableWhenRebound = false;
    /// Counts teardowns, so that an activation sees when the component's own code tore it down.
    unsigned long generation = 0;
    ConfigurationTracker configurations;
    std::vector<ReferenceManager> references;
    ServiceRegistrationU registration;
    // Shared, so that a call into the instance keeps it while the component's code tears it down.
    std::shared_ptr<ActiveInstance> active;
    InterfaceMapConstPtr serviceMap;
};

} // namespace cppmicroservices::ds

#endif
