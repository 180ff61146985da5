#ifndef CPPMICROSERVICES_SRC_DS_COMPONENTMANAGER_H
#define CPPMICROSERVICES_SRC_DS_COMPONENTMANAGER_H

#include "BundleLibrary.h"
#include "ComponentContextImpl.h"
#include "ComponentDescription.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceFactory.h"
#include "cppmicroservices/ServiceProperties.h"
#include "cppmicroservices/ServiceRegistration.h"
#include "cppmicroservices/servicecomponent/detail/ComponentInstance.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cppmicroservices::ds
{

class ScrRuntime;

/// Drives one component configuration: UNSATISFIED -> SATISFIED (service registered) -> ACTIVE
/// (instance created on first use, or at once when immediate).
///
/// All transitions run under one recursive lock per component, so that configuration events (CM
/// worker), service events (any registering thread) and first use (the consumer's thread) see a
/// consistent state, and a component's own callbacks may re-enter on the same thread. The
/// registry's lock is never held here.
class ComponentManager : public std::enable_shared_from_this<ComponentManager>
{
public:
    ComponentManager(ComponentDescription description, Bundle bundle, BundleContext bundleContext,
                     std::shared_ptr<BundleLibraryCache> library,
                     std::weak_ptr<ScrRuntime> runtime);
    ~ComponentManager();

    ComponentDescription const& Description() const { return description; }
    long BundleId() const { return bundleId; }

    /// Starts tracking references and configurations and registers the service when satisfied.
    void Enable();
    /// Tears down and stops tracking.
    void Disable();
    /// Final teardown when the bundle stops or the runtime goes down.
    void Dispose();

    /// A configuration of one of this component's pids changed; changeCount 0 = deleted.
    void ConfigurationChanged(std::string const& pid, AnyMap const& properties,
                              unsigned long changeCount);
    /// Configuration Admin appeared or is going away: re-read (or forget) every configuration.
    void ConfigurationAdminChanged(bool available);

    ServiceReferenceBase GetServiceReference() const;
    void EnableComponentOfBundle(std::string const& name);
    void DisableComponentOfBundle(std::string const& name);

    /// Service factory calls.
    InterfaceMapConstPtr GetService();
    void UngetService(InterfaceMapConstPtr const& service);

private:
    enum class State
    {
        Disabled,
        Unsatisfied,
        Satisfied,
        Active,
        Disposed
    };
    struct ConfigState
    {
        AnyMap properties{AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS};
        unsigned long changeCount = 0;
    };

    void ReferenceChanged(std::size_t index, ServiceEvent const& event);
    void ReadConfigurations();
    bool ConfigurationSatisfied() const;
    bool ReferencesSatisfied(ServiceReferenceBase const& excluded) const;
    void Evaluate(ServiceReferenceBase const& excluded = ServiceReferenceBase());
    void Register();
    InterfaceMapConstPtr Activate();
    std::vector<BoundReference> BindServices();
    void Teardown();
    void ApplyConfiguration();
    std::unordered_map<std::string, Any> ComponentProperties() const;
    ServiceProperties RegistrationProperties() const;
    void StopTracking();
    void Log(bool error, std::string const& message, std::exception_ptr e = nullptr) const;

    ComponentDescription const description;
    Bundle const bundle;
    long const bundleId;
    mutable BundleContext bundleContext;
    std::shared_ptr<BundleLibraryCache> const library;
    std::weak_ptr<ScrRuntime> const runtime;
    unsigned long const componentId;

    mutable std::recursive_mutex mutex;
    State state = State::Disabled;
    bool activating = false;
    std::map<std::string, ConfigState> configurations;
    std::vector<ListenerToken> referenceListeners;
    ServiceRegistrationU registration;
    std::shared_ptr<service::component::detail::ComponentInstance> instance;
    std::shared_ptr<ComponentContextImpl> context;
    InterfaceMapConstPtr serviceMap;
};

} // namespace cppmicroservices::ds

#endif
