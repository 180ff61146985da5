#include "manager/ComponentManager.h"

#include "BundleLog.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/SharedLibraryException.h"
#include "cppmicroservices/servicecomponent/ComponentConstants.hpp"
#include "cppmicroservices/servicecomponent/ComponentException.hpp"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace cppmicroservices::ds
{

using service::component::ComponentException;
namespace ComponentConstants = service::component::ComponentConstants;

namespace
{
// component.id counts component configurations of the whole process.
std::atomic<unsigned long> nextComponentId{1};
} // namespace

ComponentManager::ComponentManager(ComponentDescription d, Bundle b, BundleContext ctx,
                                   int libraryLoadOptions, std::weak_ptr<ComponentRuntime> rt)
    : description(std::move(d)), bundle(std::move(b)), bundleId(bundle.GetBundleId()),
      bundleContext(std::move(ctx)), loader(bundle.GetLocation(), bundle.GetSymbolicName(),
                                            libraryLoadOptions, description.SymbolBase()),
      runtime(std::move(rt)), componentId(nextComponentId++), configurations(description)
{
    references.reserve(description.references.size());
    for (auto const& ref : description.references)
    {
        references.emplace_back(ref, bundleContext,
                                [this](ServiceReferenceBase const& service)
                                { return IsOwnService(service); });
    }
}

ComponentManager::~ComponentManager() = default;

void ComponentManager::Log(bool error, std::string const& message, std::exception_ptr e) const
{
    if (auto rt = runtime.lock())
    {
        rt->Log(error,
                "Component " + description.name + " of bundle " + bundle.GetSymbolicName() + ": " +
                    message,
                e);
    }
}

bool ComponentManager::IsOwnService(ServiceReferenceBase const& service) const
{
    Bundle owner = service.GetBundle();
    if (!owner || owner.GetBundleId() != bundleId)
    {
        return false;
    }
    Any const name = service.GetProperty(ComponentConstants::COMPONENT_NAME);
    Any const id = service.GetProperty(ComponentConstants::COMPONENT_ID);
    auto const* n = any_cast<std::string>(&name);
    auto const* i = any_cast<unsigned long>(&id);
    return n != nullptr && i != nullptr && *n == description.name && *i == componentId;
}

void ComponentManager::Enable()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (state != State::Disabled)
    {
        return;
    }
    state = State::Unsatisfied;
    StartTracking();
    auto rt = runtime.lock();
    configurations.Reload(rt ? rt->GetConfigAdmin() : nullptr, [this](std::exception_ptr e)
                          { Log(false, "cannot list configurations", e); });
    Evaluate();
}

void ComponentManager::Disable()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (Stopped())
    {
        return;
    }
    if (rebinding)
    {
        // The library finishes the rebind first: the calls after this one still reach the
        // instance, and the teardown follows them.
        disableWhenRebound = true;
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

void ComponentManager::StartTracking()
{
    std::weak_ptr<ComponentManager> weakSelf = weak_from_this();
    for (std::size_t i = 0; i < references.size(); ++i)
    {
        try
        {
            references[i].Start(
                [weakSelf, i](ServiceEvent const& event)
                {
                    if (auto self = weakSelf.lock())
                    {
                        self->ReferenceChanged(i, event);
                    }
                });
        }
        catch (...)
        {
            Log(true, "cannot track reference " + references[i].Description().name,
                std::current_exception());
        }
    }
}

void ComponentManager::StopTracking()
{
    for (auto& ref : references)
    {
        ref.Stop();
    }
}

bool ComponentManager::Satisfied() const
{
    if (!configurations.Satisfied())
    {
        return false;
    }
    for (auto const& ref : references)
    {
        if (!ref.Satisfied())
        {
            return false;
        }
    }
    return true;
}

std::unordered_map<std::string, Any> ComponentManager::ComponentProperties() const
{
    return configurations.ComponentProperties(description.properties, description.name,
                                              componentId);
}

ServiceProperties ComponentManager::RegistrationProperties() const
{
    auto props = ComponentProperties();
    props.emplace(Constants::SERVICE_SCOPE, description.scope);
    return props;
}

void ComponentManager::Evaluate()
{
    if (Stopped())
    {
        return;
    }
    bool const satisfied = Satisfied();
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
    state = State::Satisfied;
    if (description.ProvidesService())
    {
        auto map = std::make_shared<InterfaceMap>();
        for (auto const& iface : description.interfaces)
        {
            (*map)[iface] = nullptr;
        }
        std::weak_ptr<ComponentServiceProvider> self = weak_from_this();
        (*map)[cppmicroservices::detail::ServiceFactoryKey()] =
            std::make_shared<ComponentServiceFactory>(self);
        try
        {
            auto reg = bundleContext.RegisterService(map, RegistrationProperties());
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
            state = State::Unsatisfied;
            Log(true, "cannot register its service", std::current_exception());
            return;
        }
    }
    if (description.immediate && state == State::Satisfied)
    {
        try
        {
            Activate();
        }
        catch (std::exception const&)
        {
            // Logged by Activate; the service stays registered and the next use tries again.
        }
    }
}

std::vector<BoundReference> ComponentManager::BindServices()
{
    std::vector<BoundReference> result;
    for (auto& ref : references)
    {
        BoundReference bound = ref.BoundServices();
        if (bound.mandatory && bound.services.empty())
        {
            throw ComponentException("no usable service for mandatory reference " + bound.name +
                                     " (" + ref.Description().interfaceName + ")");
        }
        result.push_back(std::move(bound));
    }
    return result;
}

InterfaceMapConstPtr ComponentManager::Activate()
{
    if (state == State::Active)
    {
        return serviceMap;
    }
    if (state != State::Satisfied || activating)
    {
        return nullptr;
    }
    activating = true;
    unsigned long const startedIn = generation;
    std::unique_ptr<ActiveInstance> made;
    InterfaceMapConstPtr map;
    try
    {
        made = std::make_unique<ActiveInstance>(
            loader, bundleContext, weak_from_this(), ComponentProperties(),
            [this] { return BindServices(); },
            [this](std::string const& what, std::exception_ptr e) { Log(true, what, e); });
        map = made->ServiceMap(description.interfaces);
    }
    catch (...)
    {
        auto failure = std::current_exception();
        activating = false;
        made.reset();
        Log(true, "activation failed", failure);
        try
        {
            std::rethrow_exception(failure);
        }
        catch (SharedLibraryException const&)
        {
            // The loader's failure goes to the caller as it is, as with the library.
            throw;
        }
        catch (...)
        {
        }
        throw std::runtime_error("Component " + description.name + " of bundle " +
                                 bundle.GetSymbolicName() +
                                 ": activation failed: " + compendium::ExceptionText(failure));
    }
    activating = false;
    if (generation != startedIn)
    {
        // The component's own code made it unsatisfied meanwhile.
        return nullptr;
    }
    active = std::move(made);
    serviceMap = map;
    state = State::Active;
    RefreshServiceProperties();
    return map;
}

void ComponentManager::RefreshServiceProperties()
{
    if (!registration)
    {
        return;
    }
    try
    {
        registration.SetProperties(RegistrationProperties());
    }
    catch (...)
    {
        Log(true, "cannot update its service properties", std::current_exception());
    }
}

void ComponentManager::Teardown()
{
    ++generation;
    auto reg = std::move(registration);
    registration = nullptr;
    auto deactivating = std::move(active);
    serviceMap.reset();
    if (state == State::Satisfied || state == State::Active)
    {
        state = State::Unsatisfied;
    }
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
    if (deactivating)
    {
        deactivating->Deactivate();
    }
}

void ComponentManager::ReferenceChanged(std::size_t index, ServiceEvent const& event)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (Stopped())
    {
        return;
    }
    auto& ref = references[index];
    ReferenceReaction reaction = ref.Update(event);
    switch (reaction.kind)
    {
    case ReferenceReaction::Kind::None:
        return;
    case ReferenceReaction::Kind::Satisfaction:
        Evaluate();
        return;
    case ReferenceReaction::Kind::Reactivate:
        if (state == State::Satisfied || state == State::Active)
        {
            Teardown();
        }
        Evaluate();
        return;
    case ReferenceReaction::Kind::Rebind:
        // Without an instance there is nothing to call: binding happens at activation.
        if (state == State::Active && active)
        {
            // Held here: the component's own Bind or Unbind may tear it down.
            auto instance = active;
            rebinding = true;
            try
            {
                instance->ApplyBindings(ref, reaction.calls);
            }
            catch (...)
            {
                rebinding = false;
                throw;
            }
            rebinding = false;
            if (std::exchange(disableWhenRebound, false))
            {
                Disable();
            }
        }
        return;
    }
}

void ComponentManager::ApplyConfiguration()
{
    if (!Satisfied())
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
        // Held here: the component's own Modified may tear it down.
        if (auto instance = active; instance && instance->HasModified())
        {
            try
            {
                instance->Modified(ComponentProperties());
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
    if (!Stopped() && configurations.Apply(pid, properties, changeCount))
    {
        ApplyConfiguration();
    }
}

void ComponentManager::ConfigurationAdminChanged(bool available)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (Stopped() || !configurations.Used())
    {
        return;
    }
    auto rt = runtime.lock();
    auto admin = available && rt ? rt->GetConfigAdmin() : nullptr;
    if (configurations.Reload(admin, [this](std::exception_ptr e)
                              { Log(false, "cannot list configurations", e); }))
    {
        ApplyConfiguration();
    }
}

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

InterfaceMapConstPtr ComponentManager::GetComponentService()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return Activate();
}

void ComponentManager::UngetComponentService(InterfaceMapConstPtr const&)
{
    // A singleton component stays active when its last consumer lets go.
}

} // namespace cppmicroservices::ds
