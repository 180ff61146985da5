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
#include "manager/WorkQueue.h"
#include "manager/WorkRunner.h"
#include "metadata/ComponentDescription.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceProperties.h"
#include "cppmicroservices/ServiceRegistration.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace cppmicroservices::ds
{

/// Drives one component configuration: UNSATISFIED -> SATISFIED (service registered) -> ACTIVE
/// (instance created on first use, or at once when immediate). Its references are tracked by one
/// ReferenceManager each, its configurations by a ConfigurationTracker; this class acts on what
/// they report: it registers, activates, rebinds and tears down.
///
/// Its lock guards its state alone and is never held while the framework or the component's
/// code runs. What an event means is decided under the lock, which changes the state at once and
/// posts the framework and user calls that follow (register, unregister, set properties,
/// Bind/Unbind, Modified, Deactivate) to the component's WorkQueue; they run after the lock is
/// released, in the order they were decided, by one thread at a time. A first use claims the
/// activation under the lock and runs it unlocked (ComponentActivation.cpp); another thread's
/// first use waits for that activation unless the activation waits for it (ActivationGraph).
class ComponentManager final : public ComponentConfiguration,
                               public ComponentServiceProvider,
                               public WorkOwner,
                               public std::enable_shared_from_this<ComponentManager>
{
public:
    ComponentManager(ComponentDescription description, Bundle bundle, BundleContext bundleContext,
                     int libraryLoadOptions, std::weak_ptr<ComponentRuntime> runtime);
    ~ComponentManager() override;

    ComponentDescription const& Description() const { return description; }
    Bundle const& GetBundle() const { return bundle; }
    long BundleId() const { return bundleId; }
    /// The component.id of its configuration: a new one each time it is enabled; 0 before.
    unsigned long ComponentId() const { return componentId; }

    /// Starts tracking references and configurations and registers the service when satisfied.
    /// Returns whether it was disabled until then (and so has a new component.id).
    bool Enable();
    /// Tears down and stops tracking.
    void Disable();
    /// Final teardown when the bundle stops or the runtime goes down.
    void Dispose();

    /// Whether it is enabled, or asked to be by the last RequestEnabled: what the runtime's
    /// introspection reports at once, before the change is made.
    bool IsEnabled() const;
    /// Records that it is to be enabled or disabled, before Enable or Disable makes it so.
    void RequestEnabled(bool enabled);

    /// What the runtime's introspection shows of its configuration; nothing while it is
    /// disabled.
    struct Snapshot
    {
        enum class State
        {
            Unsatisfied,
            Satisfied,
            Active
        };
        struct Reference
        {
            bool satisfied = false;
            /// The bound services, best first (those that match, for an unsatisfied one).
            std::vector<ServiceReferenceU> services;
        };
        State state = State::Unsatisfied;
        unsigned long id = 0;
        std::unordered_map<std::string, Any> properties;
        std::vector<Reference> references;
    };
    std::optional<Snapshot> TakeSnapshot() const;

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

    bool RunNextStep() override;

private:
    enum class State
    {
        Disabled,
        Unsatisfied,
        Satisfied,
        Active,
        Disposed
    };

    /// One claimed activation and what it has made so far (ComponentActivation.cpp).
    struct Activation;
    class Claimed;
    /// A Bind/Unbind sequence decided while the instance was being made.
    struct PendingRebind
    {
        std::size_t reference;
        std::vector<BindingCall> calls;
    };

    // Under the lock: what an event means.
    bool Stopped() const { return state == State::Disabled || state == State::Disposed; }
    bool Satisfied() const;
    bool IsOwnService(ServiceReferenceBase const& service) const;
    void Evaluate();
    void Register();
    void Teardown();
    void ApplyConfiguration();
    void Post(WorkQueue::Step step);
    /// Posts Bind/Unbind calls on the active instance.
    void PostRebind(std::size_t reference, std::vector<BindingCall> calls);
    /// Whether the decisions made under this lock gave the caller the queue to run.
    bool TakeQueue();
    std::unordered_map<std::string, Any> ComponentProperties() const;
    ServiceProperties RegistrationProperties() const;
    void StartTracking();
    void StopTracking();
    void Stop(State final);

    // With no lock held.
    void RunQueueIf(bool taken);
    void ReferenceChanged(std::size_t index, unsigned long epoch, ServiceEvent const& event);
    void LoadConfigurations(bool enabling, bool available);
    void RegisterService(unsigned long generationAtDecision);
    void RefreshServiceProperties(unsigned long generationAtDecision, bool tearDownOnFailure);
    void ModifyInstance(std::shared_ptr<ActiveInstance> const& instance);
    void Log(bool error, std::string const& message, std::exception_ptr e = nullptr) const;

    // The activation (ComponentActivation.cpp).
    /// Under the lock: claims the activation for the calling thread.
    Activation Claim();
    /// Claims the activation if the component is satisfied through `service`, its registration,
    /// and neither active nor being activated.
    std::optional<Activation> ClaimThrough(ServiceReferenceBase const& service);
    /// The component behind `service` if it is one of this runtime's that can be claimed.
    std::optional<Activation> ClaimDependency(ServiceReferenceU const& service) const;
    static InterfaceMapConstPtr RunActivations(Activation first);
    bool NextService(Activation& activation) const;
    /// Makes the instance and commits it; throws the failure, logged, with the claim released.
    InterfaceMapConstPtr Finish(Activation& activation);
    void EndActivation();
    /// The failure of this component's activation that the calling thread ran ahead of the one
    /// that binds it, if not taken yet: the framework hears of it from the factory call.
    std::exception_ptr TakeWalkFailure();
    void ActivateImmediately();

    ComponentDescription const description;
    Bundle const bundle;
    long const bundleId;
    mutable BundleContext bundleContext;
    ComponentLoader loader;
    std::weak_ptr<ComponentRuntime> const runtime;
    /// Written under the lock by Enable; read also without it.
    std::atomic<unsigned long> componentId{0};

    mutable std::mutex mutex;
    State state = State::Disabled;
    bool enableRequested;
    /// Counts teardowns: a step or an activation decided before one is out of date.
    unsigned long generation = 0;
    /// Counts the starts of tracking, so that an event of an earlier one is left alone.
    unsigned long trackingEpoch = 0;
    /// Until the first configurations are read, the component is not evaluated.
    bool enabling = false;
    /// Counts configuration events, so that a read that one overtook is read again.
    unsigned long configurationEvents = 0;
    /// Registrations decided and not yet made.
    unsigned long registrationsPending = 0;
    bool activating = false;
    std::condition_variable activationDone;
    std::vector<PendingRebind> pendingRebinds;
    /// Failures of activations run ahead of the one that binds this component, by thread.
    std::vector<std::pair<std::thread::id, std::exception_ptr>> walkFailures;
    ConfigurationTracker configurations;
    std::vector<ReferenceManager> references;
    ServiceRegistrationU registration;
    // Shared, so that a call into the instance keeps it while the component's code tears it down.
    std::shared_ptr<ActiveInstance> active;
    InterfaceMapConstPtr serviceMap;
    WorkQueue work;
    bool queueTaken = false;
};

} // namespace cppmicroservices::ds

#endif
