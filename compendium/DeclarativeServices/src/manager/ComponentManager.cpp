/*
 * Runs the life of one component: it is enabled, registered once its references and configurations
 * are satisfied, refreshed or rebuilt when they change, and torn down. Events and calls change the
 * state under `mutex` and post the work that reaches foreign code, such as registering, rebinding
 * or deactivating, to a queue. The caller takes the queue with TakeQueue before unlocking and runs
 * it with RunQueueIf afterwards, because steps lock `mutex` themselves. Steps can run late, so
 * those that depend on the current state carry the `generation` or the instance they were decided
 * for, and drop out after a teardown.
 */
#include "manager/ComponentManager.h"

#include "BundleLog.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/servicecomponent/ComponentConstants.hpp"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace cppmicroservices::ds
{

namespace ComponentConstants = service::component::ComponentConstants;

namespace
{
// component.id counts component configurations of the whole process.
std::atomic<unsigned long> nextComponentId{1};
} // namespace

// Members are initialized in the order the class declares them, so `description` and `bundle` must
// stay declared ahead of `bundleId`, `loader`, `enableRequested` and `configurations`, which read
// them here after the arguments were moved from.
ComponentManager::ComponentManager(ComponentDescription d, Bundle b, BundleContext ctx,
                                   int libraryLoadOptions, std::weak_ptr<ComponentRuntime> rt)
    : description(std::move(d)), bundle(std::move(b)), bundleId(bundle.GetBundleId()),
      bundleContext(std::move(ctx)), loader(bundle.GetLocation(), bundle.GetSymbolicName(),
                                            libraryLoadOptions, description.SymbolBase()),
      runtime(std::move(rt)), enableRequested(description.enabled), configurations(description)
{
    references.reserve(description.references.size());
    for (auto const& ref : description.references)
    {
        references.emplace_back(ref, [this](ServiceReferenceBase const& service)
                                { return IsOwnService(service); });
    }
}

ComponentManager::~ComponentManager() = default;

// Writes through the runtime, so a message is dropped once the runtime is gone. It does not lock
// `mutex` and can be called with it held, as StartTracking does, or without.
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

// Compares the bundle, then component.name, then component.id, since two configurations of one
// component share the first two but not the id. A reference without a bundle, or a property that
// is absent or of another type, counts as not its own.
bool ComponentManager::IsOwnService(ServiceReferenceBase const& service) const
{
    Bundle owner = service.GetBundle();
    if (!owner || owner.GetBundleId() != bundleId)
    {
        return false;
    }
    Any const name = service.GetProperty(ComponentConstants::COMPONENT_NAME);
    auto const* n = any_cast<std::string>(&name);
    if (n == nullptr || *n != description.name)
    {
        return false;
    }
    if (description.IsFactory())
    {
        // A component factory's own service carries no component.id.
        return true;
    }
    Any const id = service.GetProperty(ComponentConstants::COMPONENT_ID);
    auto const* i = any_cast<unsigned long>(&id);
    return i != nullptr && *i == componentId;
}

// The caller holds `mutex`. The call stands left of `||` so that the step is posted even when
// `queueTaken` is already set, and the old value is kept because a later Post may return false: if
// Teardown's first step gives true and its second false, the flag stays true.
void ComponentManager::Post(WorkQueue::Step step)
{
    queueTaken = work.Post(std::move(step)) || queueTaken;
}

// Called under the same lock as the Post before it. Resetting the flag leaves the running of the
// queue to one caller.
bool ComponentManager::TakeQueue()
{
    return std::exchange(queueTaken, false);
}

// Must be called without `mutex`, which is not recursive and which the steps lock. The shared
// pointer keeps the manager alive during the call, as many steps hold only a plain `this`.
void ComponentManager::RunQueueIf(bool taken)
{
    if (taken)
    {
        RunWork(shared_from_this());
    }
}

// Takes one step under the lock and runs it without; false means the queue was empty. A step that
// throws is logged and still counts as run, so the steps behind it are not lost.
bool ComponentManager::RunNextStep()
{
    WorkQueue::Step step;
    {
        std::lock_guard<std::mutex> lock(mutex);
        step = work.Next();
    }
    if (!step)
    {
        return false;
    }
    try
    {
        step();
    }
    catch (...)
    {
        try
        {
            Log(true, "an unexpected failure", std::current_exception());
        }
        catch (...)
        {
            // Not even that could be written; the queue goes on.
        }
    }
    return true;
}

// Returns false unless the component was Disabled, so also when it is disposed; the wish is
// recorded in `enableRequested` in either case.
bool ComponentManager::Enable()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        enableRequested = true;
        if (state != State::Disabled)
        {
            return false;
        }
        // Each enabling makes a new component configuration.
        componentId = nextComponentId++;
        state = State::Unsatisfied;
        // Until LoadConfigurations clears this, Evaluate does nothing, so a reference event during
        // the load cannot register the component before its configurations are known.
        enabling = true;
        StartTracking();
    }
    LoadConfigurations(true, true);
    return true;
}

void ComponentManager::Disable()
{
    Stop(State::Disabled);
}

bool ComponentManager::IsEnabled() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return enableRequested;
}

void ComponentManager::RequestEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(mutex);
    enableRequested = enabled;
}

void ComponentManager::Dispose()
{
    Stop(State::Disposed);
}

// The two ends differ: disposing goes ahead from any state but Disposed, so a disabled component
// can still be disposed, while disabling a stopped one does no more than clear `enableRequested`.
void ComponentManager::Stop(State final)
{
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (final == State::Disabled)
        {
            enableRequested = false;
        }
        if (final == State::Disposed ? state == State::Disposed : Stopped())
        {
            return;
        }
        Teardown();
        StopTracking();
        // Set after Teardown, which puts a registered or active component back to Unsatisfied and
        // would overwrite it.
        state = final;
        enabling = false;
        taken = TakeQueue();
    }
    RunQueueIf(taken);
}

// A reference that cannot be tracked is logged and the others are still started. Each listener
// holds the manager weakly, so tracking does not keep it alive, and carries the epoch of its
// enabling: an event from epoch 1 that arrives after a new enabling made it 2 is dropped by
// ReferenceChanged.
void ComponentManager::StartTracking()
{
    ++trackingEpoch;
    std::weak_ptr<ComponentManager> weakSelf = weak_from_this();
    auto rt = runtime.lock();
    for (std::size_t i = 0; i < references.size(); ++i)
    {
        try
        {
            if (!rt)
            {
                throw std::logic_error("Declarative Services is stopped");
            }
            references[i].Start(rt->Services(references[i].Description().interfaceName),
                                [weakSelf, i, epoch = trackingEpoch](ServiceEvent const& event)
                                {
                                    if (auto self = weakSelf.lock())
                                    {
                                        self->ReferenceChanged(i, epoch, event);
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

// Reads the configurations without the lock and installs them only if no event came in between. If
// `seen` is 3 and ConfigurationChanged raises the count to 4 during the read, the snapshot is
// thrown away and the loop reads again.
void ComponentManager::LoadConfigurations(bool enablingLoad, bool available)
{
    for (;;)
    {
        unsigned long seen = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (Stopped())
            {
                return;
            }
            seen = configurationEvents;
        }
        auto rt = runtime.lock();
        auto admin = available && rt ? rt->GetConfigAdmin() : nullptr;
        auto snapshot = configurations.Read(admin, [this](std::exception_ptr e)
                                            { Log(false, "cannot list configurations", e); });
        bool taken = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (Stopped())
            {
                return;
            }
            if (configurationEvents != seen)
            {
                // A change came meanwhile: what was read may be older than what it said.
                continue;
            }
            bool const changed = configurations.Replace(std::move(snapshot));
            // The load of an enabling evaluates even when nothing changed, because Evaluate was
            // held back until now; `enabling` has to be cleared first or it would return at once.
            // A later load acts only on a change.
            if (enablingLoad)
            {
                enabling = false;
                Evaluate();
            }
            else if (changed)
            {
                ApplyConfiguration();
            }
            taken = TakeQueue();
        }
        RunQueueIf(taken);
        return;
    }
}

// The caller holds `mutex`. A description that makes factory instances is never satisfied itself,
// whatever its references and configurations say.
bool ComponentManager::Satisfied() const
{
    if (description.MakesFactoryInstances() || !configurations.Satisfied())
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
    if (description.IsFactory())
    {
        // As with the library: the factory's properties instead of the manifest's, and no
        // component.id.
        std::unordered_map<std::string, Any> properties(description.factoryProperties.begin(),
                                                        description.factoryProperties.end());
        // emplace leaves an existing key alone, so a factory property of one of these two names
        // keeps its own value.
        properties.emplace(ComponentConstants::COMPONENT_FACTORY, description.factory);
        properties.emplace(ComponentConstants::COMPONENT_NAME, description.name);
        return properties;
    }
    return configurations.ComponentProperties(description.properties, description.name,
                                              componentId);
}

// Everything is read under one lock, so the state, the properties and the bound services belong to
// the same moment. A stopped component has no snapshot.
std::optional<ComponentManager::Snapshot> ComponentManager::TakeSnapshot() const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (Stopped())
    {
        return std::nullopt;
    }
    Snapshot snapshot;
    snapshot.state = state == State::Active      ? Snapshot::State::Active
                     : state == State::Satisfied ? Snapshot::State::Satisfied
                                                 : Snapshot::State::Unsatisfied;
    snapshot.id = componentId;
    snapshot.properties = ComponentProperties();
    for (auto const& ref : references)
    {
        snapshot.references.push_back(Snapshot::Reference{ref.Satisfied(), ref.Bound()});
    }
    return snapshot;
}

ServiceProperties ComponentManager::RegistrationProperties() const
{
    auto props = ComponentProperties();
    props.emplace(Constants::SERVICE_SCOPE, description.scope);
    return props;
}

// The caller holds `mutex`. It acts only when the answer of Satisfied() and the state disagree, so
// it can be called after any change without registering twice.
void ComponentManager::Evaluate()
{
    if (Stopped() || enabling)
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

// The state becomes Satisfied at once although the service is registered later by the step; a
// second Evaluate in between therefore posts nothing. The count raised here must be lowered
// exactly once on each path through RegisterService.
void ComponentManager::Register()
{
    state = State::Satisfied;
    ++registrationsPending;
    Post([this, decidedIn = generation] { RegisterService(decidedIn); });
}

void ComponentManager::RegisterService(unsigned long decidedIn)
{
    bool const providesService = description.ProvidesService();
    ServiceProperties properties;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (generation != decidedIn || state != State::Satisfied)
        {
            // Torn down before its turn came.
            --registrationsPending;
            return;
        }
        if (providesService)
        {
            properties = RegistrationProperties();
        }
        else
        {
            // With no service to register nothing stays pending; otherwise the count is lowered
            // after the framework's call has returned or thrown.
            --registrationsPending;
        }
    }
    if (providesService)
    {
        auto map = std::make_shared<InterfaceMap>();
        // The null entries only name the interfaces; the objects come from the factory entry added
        // below.
        for (auto const& iface : description.interfaces)
        {
            (*map)[iface] = nullptr;
        }
        std::weak_ptr<ComponentServiceProvider> self = weak_from_this();
        (*map)[cppmicroservices::detail::ServiceFactoryKey()] =
            std::make_shared<ComponentServiceFactory>(self);
        ServiceRegistrationU made;
        try
        {
            // Called without `mutex`: service listeners run inside this call and may come back to
            // this manager, to activate it or to tear it down.
            made = bundleContext.RegisterService(map, properties);
        }
        catch (...)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                --registrationsPending;
                // Back to Unsatisfied, so that a later Evaluate can try again, unless a teardown
                // or an activation has changed things meanwhile.
                if (generation == decidedIn && state == State::Satisfied)
                {
                    state = State::Unsatisfied;
                }
            }
            Log(true, "cannot register its service", std::current_exception());
            return;
        }
        bool current = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            --registrationsPending;
            // Active is accepted too: a listener can get the new service, and so activate the
            // component, before RegisterService returns.
            current =
                generation == decidedIn && (state == State::Satisfied || state == State::Active);
            if (current)
            {
                registration = made;
            }
        }
        if (!current)
        {
            // Torn down by a listener while registering.
            try
            {
                // `made` was never stored in `registration`, so the teardown could not unregister
                // it and it has to be done here.
                made.Unregister();
            }
            catch (std::logic_error const&)
            {
                // Already unregistered with its bundle.
            }
            return;
        }
    }
    // Reached with the registration stored, or with no service to provide. The lock was released
    // since, but GetComponentService checks the state again and makes no instance after a
    // teardown.
    if (description.immediate)
    {
        ActivateImmediately();
    }
}

// Works on copies taken under the lock, as SetProperties notifies listeners. ApplyConfiguration
// asks for a teardown on failure, Finish does not. Nothing is evaluated after that teardown, so
// the component stays Unsatisfied until a later change.
void ComponentManager::RefreshServiceProperties(unsigned long decidedIn, bool tearDownOnFailure)
{
    ServiceRegistrationU reg;
    ServiceProperties properties;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (generation != decidedIn || !registration)
        {
            return;
        }
        reg = registration;
        properties = RegistrationProperties();
    }
    try
    {
        reg.SetProperties(std::move(properties));
        return;
    }
    catch (...)
    {
        Log(true, "cannot update its service properties", std::current_exception());
    }
    if (!tearDownOnFailure)
    {
        return;
    }
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (generation == decidedIn)
        {
            Teardown();
        }
        taken = TakeQueue();
    }
    RunQueueIf(taken);
}

// The caller holds `mutex` and takes the queue afterwards. Raising `generation` voids what was
// decided before: a RegisterService step posted in generation 4 returns when it finds 5, and an
// activation claimed in 4 is discarded by Finish. The step that unregisters goes ahead of the one
// that deactivates, so that no new consumer finds the service once its instance is being
// deactivated.
void ComponentManager::Teardown()
{
    ++generation;
    auto reg = std::move(registration);
    registration = nullptr;
    auto deactivating = std::move(active);
    active.reset();
    serviceMap.reset();
    pendingRebinds.clear();
    if (state == State::Satisfied || state == State::Active)
    {
        state = State::Unsatisfied;
    }
    if (reg)
    {
        Post(
            [reg]() mutable
            {
                try
                {
                    reg.Unregister();
                }
                catch (std::logic_error const&)
                {
                    // Already unregistered with its bundle.
                }
            });
    }
    if (deactivating)
    {
        Post([deactivating] { deactivating->Deactivate(); });
    }
}

// Events that arrive after a stop, or from an earlier enabling, are dropped first. The cases that
// return early have posted nothing, so they need not take the queue.
void ComponentManager::ReferenceChanged(std::size_t index, unsigned long epoch,
                                        ServiceEvent const& event)
{
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (Stopped() || epoch != trackingEpoch)
        {
            return;
        }
        ReferenceReaction reaction = references[index].Update(event);
        switch (reaction.kind)
        {
        case ReferenceReaction::Kind::None:
            return;
        case ReferenceReaction::Kind::Satisfaction:
            Evaluate();
            break;
        case ReferenceReaction::Kind::Reactivate:
            if (state == State::Satisfied && registrationsPending > 0 && !active)
            {
                // Its registration is under way and it has no instance: the instance made at
                // first use binds the new set. (Tearing it down here would make two components
                // that bind each other greedily take turns for ever.)
                return;
            }
            if (state == State::Satisfied || state == State::Active)
            {
                // Together with Evaluate under the same lock this queues the steps in order:
                // unregister, deactivate, then register anew if still satisfied.
                Teardown();
            }
            Evaluate();
            break;
        case ReferenceReaction::Kind::Rebind:
            if (state == State::Active && active)
            {
                PostRebind(index, std::move(reaction.calls));
            }
            else if (state == State::Satisfied && activating)
            {
                // The instance being made binds what was bound when its activation began.
                pendingRebinds.push_back(PendingRebind{index, std::move(reaction.calls)});
            }
            // Otherwise there is no instance to call: binding happens at activation.
            break;
        }
        taken = TakeQueue();
    }
    RunQueueIf(taken);
}

// The caller holds `mutex` and `active` is set: the step keeps the instance copied here and calls
// that one, even if `active` has changed by then.
void ComponentManager::PostRebind(std::size_t reference, std::vector<BindingCall> calls)
{
    // A teardown decided meanwhile, also by the component's own Bind or Unbind, runs after this
    // step: the instance gets every call first.
    Post([this, instance = active, reference, calls = std::move(calls)]
         { instance->ApplyBindings(description.references[reference], calls); });
}

// The caller holds `mutex`. The reaction is as mild as the state allows: without an active
// instance only the service properties are refreshed, an instance with a Modified method is told,
// and any other is torn down and the component registered again.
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
        Post([this, decidedIn = generation] { RefreshServiceProperties(decidedIn, true); });
        return;
    case State::Active:
        if (active && active->HasModified())
        {
            Post([this, instance = active] { ModifyInstance(instance); });
            return;
        }
        Teardown();
        Evaluate();
        return;
    default:
        return;
    }
}

// The properties are read when the step runs, not when it was posted: of two changes queued
// together, the first step already delivers the newer values. Comparing the pointer drops a step
// whose instance is no longer the active one.
void ComponentManager::ModifyInstance(std::shared_ptr<ActiveInstance> const& instance)
{
    std::unordered_map<std::string, Any> properties;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (active != instance)
        {
            return;
        }
        properties = ComponentProperties();
    }
    try
    {
        instance->Modified(std::move(properties));
        ServiceRegistrationU reg;
        ServiceProperties registered;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (active != instance)
            {
                // Torn down by its own Modified.
                return;
            }
            reg = registration;
            registered = RegistrationProperties();
        }
        if (reg)
        {
            // A failure here is handled like one of Modified itself: the component is torn down
            // and evaluated again.
            reg.SetProperties(std::move(registered));
        }
        return;
    }
    catch (...)
    {
        Log(true, "Modified failed; the component is reactivated", std::current_exception());
    }
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (active == instance)
        {
            Teardown();
            Evaluate();
        }
        taken = TakeQueue();
    }
    RunQueueIf(taken);
}

void ComponentManager::ConfigurationChanged(std::string const& pid, AnyMap const& properties,
                                            unsigned long changeCount)
{
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (Stopped())
        {
            return;
        }
        // Counted whatever Apply answers, so that a LoadConfigurations under way notices the event
        // and reads again.
        ++configurationEvents;
        // Apply stands first so that a change during enabling is still recorded; acting on it is
        // left to the Evaluate at the end of the load.
        if (!configurations.Apply(pid, properties, changeCount) || enabling)
        {
            return;
        }
        ApplyConfiguration();
        taken = TakeQueue();
    }
    RunQueueIf(taken);
}

// A component that uses no configurations ignores the change. The lock is released before
// LoadConfigurations, which takes it again and repeats the check for a stop.
void ComponentManager::ConfigurationAdminChanged(bool available)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (Stopped() || !configurations.Used())
        {
            return;
        }
    }
    LoadConfigurations(false, available);
}

ServiceReferenceBase ComponentManager::GetServiceReference() const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!registration)
    {
        return ServiceReferenceU();
    }
    // The registration can have ended with its bundle while it is still stored here; GetReference
    // then throws, which is answered like having no registration.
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

void ComponentManager::UngetComponentService(InterfaceMapConstPtr const&)
{
    // A singleton component stays active when its last consumer lets go.
}

} // namespace cppmicroservices::ds
