// The activation of a component configuration: claimed under the component's lock, run without
// it. When an activation is to bind the service of another component of the runtime that is
// satisfied and neither active nor being activated, that activation is claimed and run first, by
// the same walk, instead of nested inside the framework's call of the other's factory; getting
// the other's service then returns at once. So a chain of delayed components of any length is
// created in bounded stack, with the entry points, constructors and Activate calls in the order
// the nested calls would have made them.
#include "manager/ActivationGraph.h"
#include "manager/ComponentManager.h"

#include "BundleLog.h"

#include "cppmicroservices/SharedLibraryException.h"
#include "cppmicroservices/servicecomponent/ComponentConstants.hpp"
#include "cppmicroservices/servicecomponent/ComponentException.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>

namespace cppmicroservices::ds
{

using service::component::ComponentException;
namespace ComponentConstants = service::component::ComponentConstants;

/// Ends the claim of an activation that is dropped before Finish (a failure on the way, such as
/// no memory), so that no other first use waits for it for ever.
class ComponentManager::Claimed
{
public:
    explicit Claimed(ComponentManager* c) : component(c) {}
    Claimed(Claimed&& other) noexcept : component(std::exchange(other.component, nullptr)) {}
    Claimed& operator=(Claimed&& other) noexcept
    {
        std::swap(component, other.component);
        return *this;
    }
    ~Claimed()
    {
        if (component != nullptr)
        {
            std::lock_guard<std::mutex> lock(component->mutex);
            component->EndActivation();
        }
    }
    /// Finish ends the claim itself.
    void Finished() { component = nullptr; }

private:
    ComponentManager* component;
};

struct ComponentManager::Activation
{
    explicit Activation(std::shared_ptr<ComponentManager> c) : component(std::move(c)) {}

    std::shared_ptr<ComponentManager> component;
    /// Declared before the instance: a dropped activation lets its instance go first.
    Claimed claim{nullptr};
    unsigned long generation = 0;
    std::unordered_map<std::string, Any> properties;
    /// Per reference, the services bound when the activation was claimed.
    std::vector<std::vector<ServiceReferenceU>> services;
    std::vector<BoundReference> bound;
    std::unique_ptr<ActiveInstance> instance;
    std::exception_ptr failure;
    /// The service to get next: services[reference][service].
    std::size_t reference = 0;
    std::size_t service = 0;
    /// Whether the component behind it was looked for, and the one activated first, if any.
    bool looked = false;
    std::shared_ptr<ComponentManager> dependency;
};

ComponentManager::Activation ComponentManager::Claim()
{
    Activation activation(shared_from_this());
    activation.generation = generation;
    activation.properties = ComponentProperties();
    for (auto const& ref : references)
    {
        activation.services.push_back(ref.Bound());
        activation.bound.push_back(
            BoundReference{ref.Description().name, ref.Description().mandatory, {}});
    }
    // Claimed last, once nothing is left to fail.
    ActivationGraph::Instance().Claim(this);
    activating = true;
    activation.claim = Claimed(this);
    return activation;
}

std::exception_ptr ComponentManager::TakeWalkFailure()
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = std::find_if(walkFailures.begin(), walkFailures.end(),
                           [](auto const& f) { return f.first == std::this_thread::get_id(); });
    if (it == walkFailures.end())
    {
        return nullptr;
    }
    auto failure = it->second;
    walkFailures.erase(it);
    return failure;
}

void ComponentManager::EndActivation()
{
    activating = false;
    ActivationGraph::Instance().Release(this);
    activationDone.notify_all();
}

InterfaceMapConstPtr ComponentManager::GetComponentService()
{
    if (auto failure = TakeWalkFailure())
    {
        std::rethrow_exception(failure);
    }
    std::optional<Activation> claimed;
    {
        std::unique_lock<std::mutex> lock(mutex);
        auto& graph = ActivationGraph::Instance();
        while (activating && state == State::Satisfied)
        {
            if (graph.ClaimedByCaller(this) || !graph.BeginWait(this))
            {
                // Its activation waits for the calling thread, also through other threads: to
                // this caller the component is not available.
                return nullptr;
            }
            activationDone.wait(lock, [this] { return !activating; });
            graph.EndWait();
        }
        if (state == State::Active)
        {
            return serviceMap;
        }
        if (state != State::Satisfied)
        {
            return nullptr;
        }
        claimed = Claim();
    }
    return RunActivations(std::move(*claimed));
}

void ComponentManager::ActivateImmediately()
{
    try
    {
        GetComponentService();
    }
    catch (std::exception const&)
    {
        // Logged by Finish; the service stays registered and the next use tries again.
    }
}

std::optional<ComponentManager::Activation>
ComponentManager::ClaimThrough(ServiceReferenceBase const& service)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (state != State::Satisfied || activating || !registration)
    {
        return std::nullopt;
    }
    try
    {
        if (!(registration.GetReference() == service))
        {
            return std::nullopt;
        }
    }
    catch (std::logic_error const&)
    {
        return std::nullopt;
    }
    return Claim();
}

std::optional<ComponentManager::Activation>
ComponentManager::ClaimDependency(ServiceReferenceU const& service) const
{
    auto rt = runtime.lock();
    if (!rt)
    {
        return std::nullopt;
    }
    Any id;
    try
    {
        id = service.GetProperty(ComponentConstants::COMPONENT_ID);
    }
    catch (std::exception const&)
    {
        return std::nullopt;
    }
    auto const* componentId = any_cast<unsigned long>(&id);
    auto dependency = componentId != nullptr ? rt->FindComponent(*componentId) : nullptr;
    return dependency ? dependency->ClaimThrough(service) : std::nullopt;
}

bool ComponentManager::NextService(Activation& activation) const
{
    if (activation.failure)
    {
        return false;
    }
    while (activation.reference < activation.services.size())
    {
        if (activation.service < activation.services[activation.reference].size())
        {
            return true;
        }
        auto const& ref = description.references[activation.reference];
        if (ref.mandatory && activation.bound[activation.reference].services.empty())
        {
            activation.failure = std::make_exception_ptr(
                ComponentException("no usable service for mandatory reference " + ref.name + " (" +
                                   ref.interfaceName + ")"));
            return false;
        }
        ++activation.reference;
        activation.service = 0;
    }
    return false;
}

InterfaceMapConstPtr ComponentManager::RunActivations(Activation first)
{
    // The activations under way, each waiting for the one above it.
    std::vector<Activation> stack;
    auto begin = [&stack](Activation activation)
    {
        ComponentManager* component = activation.component.get();
        try
        {
            // The bundle's entry point comes before the binding, as with the library.
            activation.instance = std::make_unique<ActiveInstance>(
                component->loader, component->bundleContext,
                [component](std::string const& what, std::exception_ptr e)
                { component->Log(true, what, e); });
        }
        catch (...)
        {
            activation.failure = std::current_exception();
        }
        stack.push_back(std::move(activation));
    };
    begin(std::move(first));
    for (;;)
    {
        Activation& top = stack.back();
        ComponentManager& component = *top.component;
        if (component.NextService(top))
        {
            ServiceReferenceU const service = top.services[top.reference][top.service];
            if (!top.looked)
            {
                top.looked = true;
                if (auto dependency = component.ClaimDependency(service))
                {
                    top.dependency = dependency->component;
                    begin(std::move(*dependency));
                    continue;
                }
            }
            auto object = ServiceObject(component.bundleContext, service);
            if (top.dependency)
            {
                // Heard by the framework through the factory, or not to be heard at all.
                top.dependency->TakeWalkFailure();
                top.dependency.reset();
            }
            if (object)
            {
                top.bound[top.reference].services.push_back(
                    BoundReference::Service{service, object});
            }
            ++top.service;
            top.looked = false;
            continue;
        }
        if (stack.size() == 1)
        {
            return component.Finish(top);
        }
        try
        {
            component.Finish(top);
        }
        catch (...)
        {
            std::lock_guard<std::mutex> lock(component.mutex);
            component.walkFailures.emplace_back(std::this_thread::get_id(),
                                                std::current_exception());
        }
        stack.pop_back();
    }
}

InterfaceMapConstPtr ComponentManager::Finish(Activation& activation)
{
    std::exception_ptr failure = activation.failure;
    InterfaceMapConstPtr map;
    if (!failure)
    {
        try
        {
            activation.instance->Activate(weak_from_this(), std::move(activation.properties),
                                          std::move(activation.bound));
            map = activation.instance->ServiceMap(description.interfaces);
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    }
    if (failure)
    {
        activation.instance.reset();
        activation.claim.Finished();
        {
            std::lock_guard<std::mutex> lock(mutex);
            EndActivation();
        }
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
    std::shared_ptr<ActiveInstance> made = std::move(activation.instance);
    activation.claim.Finished();
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        EndActivation();
        if (generation != activation.generation || state != State::Satisfied)
        {
            // Torn down meanwhile, also by the component's own code: `made` is deactivated as it
            // goes, after the lock.
            return nullptr;
        }
        active = made;
        serviceMap = map;
        state = State::Active;
        Post([this, decidedIn = generation] { RefreshServiceProperties(decidedIn, false); });
        for (auto& rebind : pendingRebinds)
        {
            PostRebind(rebind.reference, std::move(rebind.calls));
        }
        pendingRebinds.clear();
        taken = TakeQueue();
    }
    RunQueueIf(taken);
    return map;
}

} // namespace cppmicroservices::ds
