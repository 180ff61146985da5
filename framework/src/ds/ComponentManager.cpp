/*
 * Drives one declarative component through its states: Disabled, Unsatisfied, Satisfied, Active
 * and Disposed. Enable starts tracking references, reads the configurations and calls Evaluate,
 * which compares the conditions with the state and calls Register or Teardown. Register publishes
 * a factory, and the instance is created by Activate, either at once for an immediate component or
 * when a consumer first asks for the service. Service and configuration events enter later and may
 * tear down, rebind or update the component. The public entry points that change state take one
 * recursive mutex, because registry calls and component code can come back on the same thread; the
 * private steps rely on the caller holding it.
 */
#include "ComponentManager.h"

#include "ExceptionText.h"
#include "ScrRuntime.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/servicecomponent/ComponentConstants.hpp"
#include "cppmicroservices/servicecomponent/ComponentException.hpp"

#include <atomic>
#include <stdexcept>

namespace cppmicroservices::ds
{

using service::component::ComponentException;
using service::component::detail::ComponentInstance;

namespace
{
// component.id counts component configurations of the whole process.
std::atomic<unsigned long> nextComponentId{1};

// A null map and a map without the interface both give null, so callers can't tell the two apart.
std::shared_ptr<void> InterfaceOf(InterfaceMapConstPtr const& map, std::string const& id)
{
    if (!map)
    {
        return nullptr;
    }
    auto it = map->find(id);
    return it == map->end() ? nullptr : it->second;
}

/// The object registered for a component: it creates the instance on first use.
class ComponentServiceFactory final : public ServiceFactory
{
public:
    explicit ComponentServiceFactory(std::weak_ptr<ComponentManager> m) : manager(std::move(m)) {}

    InterfaceMapConstPtr GetService(Bundle const&, ServiceRegistrationBase const&) override
    {
        if (auto m = manager.lock())
        {
            return m->GetService();
        }
        return nullptr;
    }

    void UngetService(Bundle const&, ServiceRegistrationBase const&,
                      InterfaceMapConstPtr const& service) override
    {
        if (auto m = manager.lock())
        {
            m->UngetService(service);
        }
    }

private:
    // Weak because the manager keeps the registration that leads to this factory; a strong pointer
    // would close a cycle.
    std::weak_ptr<ComponentManager> const manager;
};
} // namespace

// bundleId is read from the member bundle, since the parameter b has been moved from by then;
// bundle must therefore stay declared before bundleId in the class. The counter is incremented
// after its value is taken, so the first manager of the process gets id 1.
ComponentManager::ComponentManager(ComponentDescription d, Bundle b, BundleContext ctx,
                                   std::shared_ptr<BundleLibraryCache> lib,
                                   std::weak_ptr<ScrRuntime> rt)
    : description(std::move(d)), bundle(std::move(b)), bundleId(bundle.GetBundleId()),
      bundleContext(std::move(ctx)), library(std::move(lib)), runtime(std::move(rt)),
      componentId(nextComponentId++)
{
    // Creating the entries up front makes this map the list of pids that matter: later code looks
    // pids up here and ignores those it doesn't find. A pid listed twice gets one entry.
    for (auto const& pid : description.configurationPids)
    {
        configurations[pid] = ConfigState();
    }
}

ComponentManager::~ComponentManager() = default;

void ComponentManager::Log(bool error, std::string const& message, std::exception_ptr e) const
{
    // Once the runtime is gone the message is dropped.
    if (auto rt = runtime.lock())
    {
        std::string text = "Component " + description.name + " of bundle " +
                           bundle.GetSymbolicName() + ": " + message;
        if (e)
        {
            text += ": " + ExceptionText(e);
        }
        rt->Log(error, text, e);
    }
}

void ComponentManager::Enable()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (state != State::Disabled)
    {
        return;
    }
    // Set before the listeners are added, because ReferenceChanged ignores events while the state
    // is Disabled. Events from other threads wait for the mutex until Enable is done.
    state = State::Unsatisfied;
    // The listeners capture a weak pointer, so a tracked reference doesn't keep the manager alive.
    // They also capture the index of the reference, which means description.references must not be
    // reordered or shortened while they exist.
    std::weak_ptr<ComponentManager> weakSelf = weak_from_this();
    for (std::size_t i = 0; i < description.references.size(); ++i)
    {
        auto const& ref = description.references[i];
        // With K as the object class key, interface IFoo and target (a=1) give (&(K=IFoo)(a=1));
        // without a target the filter is just (K=IFoo). The target must bring its own parentheses.
        std::string filter = "(" + Constants::OBJECTCLASS + "=" + ref.interfaceName + ")";
        if (!ref.target.empty())
        {
            filter = "(&" + filter + ref.target + ")";
        }
        try
        {
            referenceListeners.push_back(bundleContext.AddServiceListener(
                [weakSelf, i](ServiceEvent const& event)
                {
                    if (auto self = weakSelf.lock())
                    {
                        self->ReferenceChanged(i, event);
                    }
                },
                filter));
        }
        catch (...)
        {
            // The loop goes on, so one reference that can't be tracked doesn't keep the others
            // from being tracked.
            Log(true, "cannot track reference " + ref.name + " with filter " + filter,
                std::current_exception());
        }
    }
    // The first look at configurations and services comes after the listeners are in place; a
    // service registered in between then still produces an event and isn't missed.
    ReadConfigurations();
    Evaluate();
}

void ComponentManager::Disable()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (state == State::Disabled || state == State::Disposed)
    {
        return;
    }
    Teardown();
    StopTracking();
    state = State::Disabled;
}

void ComponentManager::Dispose()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (state == State::Disposed)
    {
        return;
    }
    Teardown();
    StopTracking();
    state = State::Disposed;
}

void ComponentManager::StopTracking()
{
    for (auto& token : referenceListeners)
    {
        try
        {
            bundleContext.RemoveListener(std::move(token));
        }
        catch (std::exception const&)
        {
            // The bundle's context is already gone and its listeners with it.
        }
    }
    referenceListeners.clear();
}

// Policies other than "require" don't hold the component back. With "require", each listed pid
// needs a configuration, and a change count of 0 stands for none: counts 2 and 0 for two pids give
// false.
bool ComponentManager::ConfigurationSatisfied() const
{
    if (!description.UsesConfiguration() || description.configurationPolicy != "require")
    {
        return true;
    }
    for (auto const& kv : configurations)
    {
        if (kv.second.changeCount == 0)
        {
            return false;
        }
    }
    return true;
}

// Checks that each mandatory reference has at least one matching service other than `excluded`.
// That argument names a service on its way out, which the registry may still list; an empty
// reference excludes nothing. It only looks at references and doesn't fetch the services, so
// BindServices can still fail later.
bool ComponentManager::ReferencesSatisfied(ServiceReferenceBase const& excluded) const
{
    for (auto const& ref : description.references)
    {
        if (!ref.mandatory)
        {
            continue;
        }
        try
        {
            bool found = false;
            for (auto const& r : bundleContext.GetServiceReferences(ref.interfaceName, ref.target))
            {
                if (!excluded || !(r == excluded))
                {
                    found = true;
                    break;
                }
            }
            if (!found)
            {
                return false;
            }
        }
        catch (std::exception const&)
        {
            // A lookup that throws counts as unsatisfied, so the error doesn't reach the thread
            // that delivered the event.
            return false;
        }
    }
    return true;
}

void ComponentManager::ReadConfigurations()
{
    if (!description.UsesConfiguration())
    {
        return;
    }
    // All entries are cleared first, so a configuration that is no longer listed leaves nothing
    // behind. If there is no Configuration Admin or the listing fails, they stay cleared.
    for (auto& kv : configurations)
    {
        kv.second = ConfigState();
    }
    auto rt = runtime.lock();
    auto admin = rt ? rt->GetConfigAdmin() : nullptr;
    if (!admin)
    {
        return;
    }
    // Listed without a filter and matched here, so that any character may appear in a pid.
    std::vector<std::shared_ptr<service::cm::Configuration>> listed;
    try
    {
        listed = admin->ListConfigurations(std::string());
    }
    catch (...)
    {
        Log(false, "cannot list configurations", std::current_exception());
        return;
    }
    for (auto const& config : listed)
    {
        try
        {
            auto it = configurations.find(config->GetPid());
            if (it != configurations.end())
            {
                it->second.properties = config->GetProperties();
                it->second.changeCount = config->GetChangeCount();
            }
        }
        catch (std::exception const&)
        {
            // Removed meanwhile; its deletion event follows.
        }
    }
}

// Merges by overwriting. With a=1 in the manifest, a=2 under the first pid and a=3 under the
// second, the result has a=3; if the second pid has no configuration, it has a=2.
std::unordered_map<std::string, Any> ComponentManager::ComponentProperties() const
{
    std::unordered_map<std::string, Any> props;
    for (auto const& kv : description.properties)
    {
        props[kv.first] = kv.second;
    }
    if (description.UsesConfiguration())
    {
        // In list order: a later pid wins over an earlier one, every pid over the manifest.
        for (auto const& pid : description.configurationPids)
        {
            auto const& c = configurations.at(pid);
            if (c.changeCount == 0)
            {
                continue;
            }
            for (auto const& kv : c.properties)
            {
                props[kv.first] = kv.second;
            }
        }
    }
    props.emplace(service::component::ComponentConstants::COMPONENT_NAME, description.name);
    props.emplace(service::component::ComponentConstants::COMPONENT_ID, componentId);
    return props;
}

// Builds the complete set each time, for the first registration and for later updates alike,
// because SetProperties on a registration replaces the properties as a whole.
ServiceProperties ComponentManager::RegistrationProperties() const
{
    auto props = ComponentProperties();
    ServiceProperties result(props.begin(), props.end());
    result.emplace(Constants::SERVICE_SCOPE, description.scope);
    return result;
}

// Acts only when conditions and state disagree: a satisfied component that is Unsatisfied gets
// registered, an unsatisfied one that is Satisfied or Active gets torn down. Calling it again
// without a change does nothing, so event handlers can call it freely while they hold the mutex.
void ComponentManager::Evaluate(ServiceReferenceBase const& excluded)
{
    if (state == State::Disabled || state == State::Disposed)
    {
        return;
    }
    bool satisfied = ConfigurationSatisfied() && ReferencesSatisfied(excluded);
    if (satisfied && state == State::Unsatisfied)
    {
        Register();
    }
    else if (!satisfied && (state == State::Satisfied || state == State::Active))
    {
        Teardown();
    }
}

void ComponentManager::Register()
{
    // Must precede RegisterService, which calls listeners before it returns. A listener may ask
    // for the service right away, and Activate only works from Satisfied.
    state = State::Satisfied;
    if (description.ProvidesService())
    {
        auto map = std::make_shared<InterfaceMap>();
        // The keys announce the interfaces; their objects stay null because the factory entry
        // added below supplies them on request.
        for (auto const& iface : description.interfaces)
        {
            (*map)[iface] = nullptr;
        }
        (*map)[cppmicroservices::detail::ServiceFactoryKey()] =
            std::make_shared<ComponentServiceFactory>(weak_from_this());
        try
        {
            auto reg = bundleContext.RegisterService(map, RegistrationProperties());
            // The member registration is still empty while RegisterService runs, so a Teardown
            // from a listener can't unregister this one. The state tells whether that happened;
            // Active is fine too, as a listener may already have fetched the service.
            if (state == State::Satisfied || state == State::Active)
            {
                registration = reg;
            }
            else
            {
                // Torn down by a listener while registering.
                reg.Unregister();
            }
        }
        catch (...)
        {
            // Going back to Unsatisfied lets a later Evaluate try the registration again.
            state = State::Unsatisfied;
            Log(true, "cannot register its service", std::current_exception());
            return;
        }
    }
    // Activate checks the state itself, so a component torn down or already activated during
    // registration is left as it is. If activation fails here, the component stays Satisfied and a
    // consumer's request tries again.
    if (description.immediate)
    {
        Activate();
    }
}

// Collects services in the order the registry returns them and skips those that can't be obtained.
// If the first of three matches yields null, a single reference binds only the second, while a
// multiple one binds the second and third. An optional reference without services still gets an
// entry, with an empty list.
std::vector<BoundReference> ComponentManager::BindServices()
{
    std::vector<BoundReference> result;
    for (auto const& ref : description.references)
    {
        BoundReference bound;
        bound.name = ref.name;
        bound.mandatory = ref.mandatory;
        for (auto const& r : bundleContext.GetServiceReferences(ref.interfaceName, ref.target))
        {
            if (!r)
            {
                continue;
            }
            if (auto service = bundleContext.GetService(r))
            {
                bound.services.push_back(BoundReference::Service{r, service});
                if (!ref.multiple)
                {
                    break;
                }
            }
        }
        if (bound.mandatory && bound.services.empty())
        {
            // Reached although ReferencesSatisfied was true when references exist but none yields
            // a service; the exception ends the activation in Activate.
            throw ComponentException("no usable service for mandatory reference " + ref.name +
                                     " (" + ref.interfaceName + ")");
        }
        result.push_back(std::move(bound));
    }
    return result;
}

// Returns the existing map when already Active, otherwise creates, binds and activates the
// instance. Null means that the component isn't ready, is already being activated further up the
// stack, or failed; failures are logged, not thrown. The caller holds the mutex.
InterfaceMapConstPtr ComponentManager::Activate()
{
    if (state == State::Active)
    {
        return serviceMap;
    }
    // The recursive mutex doesn't stop the same thread from coming back, for example when the
    // component asks for its own service while it is being activated. The flag makes that inner
    // call return null instead of creating a second instance.
    if (state != State::Satisfied || activating)
    {
        return nullptr;
    }
    activating = true;
    std::shared_ptr<ComponentInstance> inst;
    std::shared_ptr<ComponentContextImpl> ctx;
    try
    {
        bool fresh = false;
        auto lib = library->Acquire(fresh);
        // Done before NewInstance runs, so the bundle's code can already use its context there.
        lib->HandOverContext(bundleContext);
        std::string const sym = description.SymbolBase();
        std::string newError;
        std::string deleteError;
        auto newInstance =
            reinterpret_cast<ComponentInstance* (*)()>(lib->Symbol("NewInstance_" + sym, newError));
        auto deleteInstance = reinterpret_cast<void (*)(ComponentInstance*)>(
            lib->Symbol("DeleteInstance_" + sym, deleteError));
        // Both functions are required before anything is created, since an instance without its
        // delete function could not be freed.
        if (newInstance == nullptr || deleteInstance == nullptr)
        {
            // A library that was open before this call may serve other components of the bundle,
            // so its place in the cache is kept.
            if (fresh)
            {
                // Nothing of it is in use: close it again.
                library->Release();
            }
            throw std::runtime_error("Unable to find entry-point functions in bundle " +
                                     lib->location +
                                     ". Error: " + (newError.empty() ? deleteError : newError));
        }
        ComponentInstance* raw = newInstance();
        if (raw == nullptr)
        {
            throw std::runtime_error("NewInstance_" + sym + " returned no instance");
        }
        // Freed by the bundle that allocated it; the library stays loaded while it exists.
        inst = std::shared_ptr<ComponentInstance>(raw, [deleteInstance, lib](ComponentInstance* p)
                                                  { deleteInstance(p); });
        // If BindServices throws, ctx is still null and the handler below has only the instance to
        // drop.
        ctx = std::make_shared<ComponentContextImpl>(weak_from_this(), bundleContext,
                                                     ComponentProperties(), BindServices());
        inst->CreateInstance(ctx);
        try
        {
            inst->BindReferences(ctx);
        }
        catch (...)
        {
            // A failed bind is logged and the activation goes on, unlike an exception from
            // CreateInstance or Activate, which reaches the outer handler.
            Log(true, "binding references failed", std::current_exception());
        }
        inst->Activate();
        InterfaceMapPtr map = inst->GetInterfaceMap();
        // Checking here makes a missing interface fail the activation instead of reaching a
        // consumer as an absent entry. A null map is accepted only when the component declares no
        // interfaces.
        for (auto const& iface : description.interfaces)
        {
            if (!map || map->find(iface) == map->end())
            {
                throw std::runtime_error("the instance does not provide interface " + iface);
            }
        }
        // Every pointer handed out keeps the library loaded until its last copy is gone.
        auto wrapped = std::make_shared<InterfaceMap>();
        if (map)
        {
            for (auto const& kv : *map)
            {
                // The wrapper's deleter doesn't free raw; it owns a copy of the original pointer
                // and of the library. Resetting the original inside the body makes the object's
                // destructor, which is code of the bundle, run while lib is still held.
                std::shared_ptr<void> original = kv.second;
                void* raw = original.get();
                (*wrapped)[kv.first] = std::shared_ptr<void>(raw, [original, lib](void*) mutable
                                                             { original.reset(); });
            }
        }
        // The members are set only after all steps have succeeded, so a failure above leaves them
        // untouched and the state Satisfied.
        instance = inst;
        context = ctx;
        serviceMap = wrapped;
        state = State::Active;
        activating = false;
        return serviceMap;
    }
    catch (...)
    {
        // Without this reset, each later attempt would be turned away at the top of the method.
        activating = false;
        Log(true, "activation failed", std::current_exception());
        if (ctx)
        {
            // The instance may have stored the context, so it is made unusable before the
            // references to it are dropped.
            ctx->Invalidate();
        }
        ctx.reset();
        inst.reset();
        return nullptr;
    }
}

// Ends the current registration and instance but keeps the listeners, so the component can come
// back through Evaluate. The members are moved into locals and the state is changed before any
// outside code runs; a call that re-enters from a listener or from Deactivate then finds nothing
// left to tear down twice.
void ComponentManager::Teardown()
{
    auto reg = std::move(registration);
    registration = nullptr;
    auto inst = std::move(instance);
    instance.reset();
    auto ctx = std::move(context);
    context.reset();
    // Drops only the manager's own copy; consumers may hold the map and the pointers in it for
    // longer.
    serviceMap.reset();
    if (state == State::Satisfied || state == State::Active)
    {
        state = State::Unsatisfied;
    }
    // The service is withdrawn before the instance is deactivated, so consumers are told to let go
    // while it still works.
    if (reg)
    {
        try
        {
            reg.Unregister();
        }
        catch (std::logic_error const&)
        {
            // Already unregistered with its bundle.
        }
    }
    // Deactivate and UnbindReferences have separate handlers, so a failure in the first doesn't
    // skip the second or the release below.
    if (inst)
    {
        try
        {
            inst->Deactivate();
        }
        catch (...)
        {
            Log(true, "Deactivate failed", std::current_exception());
        }
        try
        {
            inst->UnbindReferences();
        }
        catch (...)
        {
            Log(true, "unbinding references failed", std::current_exception());
        }
    }
    if (ctx)
    {
        // Comes last because the instance may still use its context in Deactivate and
        // UnbindReferences.
        ctx->Invalidate();
    }
    ctx.reset();
    inst.reset();
}

// Brings the component in line with the stored configurations. Evaluate alone would not do,
// because it does nothing when the state already fits, whereas here changed properties must still
// reach the registration or the instance.
void ComponentManager::ApplyConfiguration()
{
    bool satisfied = ConfigurationSatisfied() && ReferencesSatisfied(ServiceReferenceBase());
    if (!satisfied)
    {
        if (state == State::Satisfied || state == State::Active)
        {
            Teardown();
        }
        return;
    }
    switch (state)
    {
    case State::Unsatisfied:
        Register();
        return;
    case State::Satisfied:
        // No instance exists yet, so only the published properties need an update; Activate reads
        // the merged properties afresh. The registration is empty for a component that provides no
        // service.
        if (registration)
        {
            try
            {
                registration.SetProperties(RegistrationProperties());
            }
            catch (...)
            {
                Log(true, "cannot update its service properties", std::current_exception());
                Teardown();
            }
        }
        return;
    case State::Active:
        if (instance && instance->DoesModifiedMethodExist())
        {
            try
            {
                // The context is updated first so that Modified can read the new values, and the
                // registration last, so that consumers see them only once the instance has
                // accepted them.
                context->SetProperties(ComponentProperties());
                instance->Modified();
                if (registration)
                {
                    registration.SetProperties(RegistrationProperties());
                }
                return;
            }
            catch (...)
            {
                Log(true, "Modified failed; the component is reactivated",
                    std::current_exception());
            }
        }
        // Reached when there is no Modified method or the update failed. Teardown leaves the state
        // Unsatisfied, and Evaluate then registers with the new properties; a component that isn't
        // immediate gets its new instance only at the next request.
        Teardown();
        Evaluate();
        return;
    default:
        return;
    }
}

void ComponentManager::ConfigurationChanged(std::string const& pid, AnyMap const& properties,
                                            unsigned long changeCount)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (state == State::Disabled || state == State::Disposed || !description.UsesConfiguration())
    {
        return;
    }
    auto it = configurations.find(pid);
    if (it == configurations.end())
    {
        return;
    }
    // ReadConfigurations may have picked up a change whose event was still queued. With a stored
    // count of 2, an event with 2 is skipped, while 3 or 0 is applied.
    if (it->second.changeCount == changeCount)
    {
        // Already seen (also: a deletion of a configuration that never counted).
        return;
    }
    it->second.properties = properties;
    it->second.changeCount = changeCount;
    ApplyConfiguration();
}

// Rereads the configurations when the Configuration Admin appears and clears them when it goes.
// Comparing change counts before and after avoids a needless reactivation: if one pid stays at 1
// and another drops from 2 to 0, the component is updated once.
void ComponentManager::ConfigurationAdminChanged(bool available)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (state == State::Disabled || state == State::Disposed || !description.UsesConfiguration())
    {
        return;
    }
    std::map<std::string, unsigned long> before;
    for (auto const& kv : configurations)
    {
        before[kv.first] = kv.second.changeCount;
    }
    if (available)
    {
        ReadConfigurations();
    }
    else
    {
        for (auto& kv : configurations)
        {
            kv.second = ConfigState();
        }
    }
    for (auto const& kv : configurations)
    {
        if (before[kv.first] != kv.second.changeCount)
        {
            ApplyConfiguration();
            // One call is enough, since ApplyConfiguration works from all entries together.
            return;
        }
    }
}

// Handles an event for the reference at `index`, whose listener filter has already matched
// interface and target. A new or modified service can satisfy the component or be bound to the
// running instance; a departing one is replaced, unbound, or ends the instance. In the Satisfied
// state an arrival needs no action, as services are bound only at activation.
void ComponentManager::ReferenceChanged(std::size_t index, ServiceEvent const& event)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (state == State::Disabled || state == State::Disposed)
    {
        return;
    }
    auto const& ref = description.references[index];
    ServiceReferenceU changed = event.GetServiceReference();
    switch (event.GetType())
    {
    case ServiceEvent::SERVICE_REGISTERED:
    case ServiceEvent::SERVICE_MODIFIED:
        if (state == State::Unsatisfied)
        {
            Evaluate();
        }
        else if (state == State::Active && context && !context->IsBound(changed))
        {
            auto bound = context->Bound(ref.name);
            // A dynamic reference takes the newcomer without a restart if it accepts several
            // services or has none yet.
            if (ref.dynamic && (ref.multiple || bound.empty()))
            {
                if (auto service = bundleContext.GetService(changed))
                {
                    bound.push_back(BoundReference::Service{changed, service});
                    // The context gets the service before the bind method runs, so the instance
                    // can already find it there.
                    context->Rebind(ref.name, bound);
                    try
                    {
                        instance->InvokeBindMethod(ref.name,
                                                   InterfaceOf(service, ref.interfaceName));
                    }
                    catch (...)
                    {
                        Log(true, "binding " + ref.name + " failed", std::current_exception());
                    }
                }
            }
            else if (!ref.dynamic && ref.greedy &&
                     (bound.empty() || bound.front().reference < changed))
            {
                // A greedy static reference moves to the better service: reactivate.
                Teardown();
                // The state is Unsatisfied after Teardown, so this registers the component again
                // and the next activation binds afresh.
                Evaluate();
            }
        }
        return;
    case ServiceEvent::SERVICE_UNREGISTERING:
    case ServiceEvent::SERVICE_MODIFIED_ENDMATCH:
        if (state == State::Active && context && context->IsBound(changed))
        {
            if (ref.dynamic)
            {
                // Splits the bound services into the departing one and the rest, which decides
                // whether the instance can carry on.
                auto bound = context->Bound(ref.name);
                std::vector<BoundReference::Service> remaining;
                std::shared_ptr<void> departing;
                for (auto const& s : bound)
                {
                    if (s.reference == changed)
                    {
                        departing = InterfaceOf(s.service, ref.interfaceName);
                    }
                    else
                    {
                        remaining.push_back(s);
                    }
                }
                // Only a single reference needs a search, because a multiple one already has its
                // other matches bound.
                if (remaining.empty() && !ref.multiple)
                {
                    for (auto const& r :
                         bundleContext.GetServiceReferences(ref.interfaceName, ref.target))
                    {
                        // The registry may still list the departing service while its event is
                        // being delivered.
                        if (r == changed)
                        {
                            continue;
                        }
                        if (auto service = bundleContext.GetService(r))
                        {
                            remaining.push_back(BoundReference::Service{r, service});
                            break;
                        }
                    }
                }
                // The instance survives if a service is left or the reference is optional; a
                // mandatory reference left with none falls through to Teardown.
                if (!remaining.empty() || !ref.mandatory)
                {
                    // Bind the replacement before letting the old one go.
                    try
                    {
                        // For a multiple reference the remaining services are bound already, so no
                        // bind call is made.
                        if (!remaining.empty() && !ref.multiple)
                        {
                            instance->InvokeBindMethod(
                                ref.name,
                                InterfaceOf(remaining.front().service, ref.interfaceName));
                        }
                        instance->InvokeUnbindMethod(ref.name, departing);
                    }
                    catch (...)
                    {
                        Log(true, "rebinding " + ref.name + " failed", std::current_exception());
                    }
                    // Also runs after a failed bind or unbind call, so that the context stops
                    // holding the departing service.
                    context->Rebind(ref.name, remaining);
                    return;
                }
            }
            // A static reference can't change under a running instance, so losing a bound service
            // ends it even if others match.
            Teardown();
        }
        // Passing `changed` keeps the departing service from satisfying the component again. If
        // another one matches, the component is registered again at once; if not, a merely
        // Satisfied component is torn down here.
        Evaluate(changed);
        return;
    }
}

// Gives an empty reference when the component isn't registered or its registration has already
// become invalid.
ServiceReferenceBase ComponentManager::GetServiceReference() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!registration)
    {
        return ServiceReferenceU();
    }
    try
    {
        return registration.GetReference();
    }
    catch (std::logic_error const&)
    {
        return ServiceReferenceU();
    }
}

// Forwards with this bundle's id, so a name is looked up only among the components of the same
// bundle. The manager's mutex isn't taken here.
void ComponentManager::EnableComponentOfBundle(std::string const& name)
{
    if (auto rt = runtime.lock())
    {
        rt->EnableComponents(bundleId, name);
    }
}

void ComponentManager::DisableComponentOfBundle(std::string const& name)
{
    if (auto rt = runtime.lock())
    {
        rt->DisableComponents(bundleId, name);
    }
}

InterfaceMapConstPtr ComponentManager::GetService()
{
    // Concurrent first requests are serialised here: one creates the instance, and the others then
    // get the same map.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return Activate();
}

void ComponentManager::UngetService(InterfaceMapConstPtr const&)
{
    // A singleton component stays active when its last consumer lets go.
}

} // namespace cppmicroservices::ds
