// The activation of a component configuration: claimed under the component's lock, run without
// it, committed under it again.
#include "manager/ActivationGraph.h"
#include "manager/ComponentManager.h"

#include "BundleLog.h"

#include "cppmicroservices/servicecomponent/ComponentException.hpp"

#include <stdexcept>
#include <utility>

namespace cppmicroservices::ds
{

using service::component::ComponentException;

struct ComponentManager::Activation
{
    std::shared_ptr<ComponentManager> component;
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
};

ComponentManager::Activation ComponentManager::Claim()
{
    activating = true;
    ActivationGraph::Instance().Claim(this);
    Activation activation;
    activation.component = shared_from_this();
    activation.generation = generation;
    activation.properties = ComponentProperties();
    for (auto const& ref : references)
    {
        activation.services.push_back(ref.Bound());
        activation.bound.push_back(
            BoundReference{ref.Description().name, ref.Description().mandatory, {}});
    }
    return activation;
}

void ComponentManager::EndActivation()
{
    activating = false;
    ActivationGraph::Instance().Release(this);
    activationDone.notify_all();
}

InterfaceMapConstPtr ComponentManager::GetComponentService()
{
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
    return RunActivation(std::move(*claimed));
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

InterfaceMapConstPtr ComponentManager::RunActivation(Activation activation)
{
    try
    {
        // The bundle's entry point comes before the binding, as with the library.
        activation.instance = std::make_unique<ActiveInstance>(
            loader, bundleContext,
            [this](std::string const& what, std::exception_ptr e) { Log(true, what, e); });
    }
    catch (...)
    {
        activation.failure = std::current_exception();
    }
    while (NextService(activation))
    {
        ServiceReferenceU const service =
            activation.services[activation.reference][activation.service];
        if (auto object = ServiceObject(bundleContext, service))
        {
            activation.bound[activation.reference].services.push_back(
                BoundReference::Service{service, object});
        }
        ++activation.service;
    }
    return Finish(activation);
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
        {
            std::lock_guard<std::mutex> lock(mutex);
            EndActivation();
        }
        Log(true, "activation failed", failure);
        throw std::runtime_error("Component " + description.name + " of bundle " +
                                 bundle.GetSymbolicName() +
                                 ": activation failed: " + compendium::ExceptionText(failure));
    }
    std::shared_ptr<ActiveInstance> made = std::move(activation.instance);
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
