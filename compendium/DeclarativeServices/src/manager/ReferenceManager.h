#ifndef CPPMICROSERVICES_DS_MANAGER_REFERENCEMANAGER_H
#define CPPMICROSERVICES_DS_MANAGER_REFERENCEMANAGER_H

#include "manager/ComponentContextImpl.h"
#include "manager/ServiceIndex.h"
#include "metadata/ComponentDescription.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceReference.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cppmicroservices::ds
{

/// One Bind<Name> or Unbind<Name> call on an active component with a dynamic reference.
struct BindingCall
{
    enum class Kind
    {
        Bind,
        Unbind
    };
    Kind kind;
    ServiceReferenceU service;
};

/// What a change among the matching services means for the component.
struct ReferenceReaction
{
    enum class Kind
    {
        None,
        /// The reference became satisfied or unsatisfied: the component is evaluated again.
        Satisfaction,
        /// A static reference's bound set changed: the component is torn down and started again.
        Reactivate,
        /// A dynamic reference's bound set changed: `calls` go to the instance, in order.
        Rebind
    };
    Kind kind = Kind::None;
    std::vector<BindingCall> calls;
};

/// The service object of one service as `context`'s bundle gets it; null when it yields none or
/// is gone.
InterfaceMapConstPtr ServiceObject(BundleContext context, ServiceReferenceU const& service);

/// Tracks the services that match one reference of a component configuration and keeps its
/// bound set: the best matching services (ranking descending, then lower service id), at most one
/// for a unary reference, excluding the component's own service. How the set follows arrivals and
/// departures depends on policy and option (static reluctant ignores better arrivals, greedy
/// follows them, dynamic rebinds while active); each change says what the component must do.
///
/// Not locked itself: its owner calls it under the component's lock, also from the listener. It
/// finds and hears of its services through the runtime's ServiceIndex of their interface, which
/// runs no other code and waits for nothing.
class ReferenceManager
{
public:
    /// Whether a service is one the component itself registered.
    using OwnServiceTest = std::function<bool(ServiceReferenceBase const&)>;

    ReferenceManager(ReferenceDescription description, OwnServiceTest isOwn);
    /// Stops following its services, if it still does.
    ~ReferenceManager();
    ReferenceManager(ReferenceManager&&) = default;
    ReferenceManager(ReferenceManager const&) = delete;
    ReferenceManager& operator=(ReferenceManager const&) = delete;
    ReferenceManager& operator=(ReferenceManager&&) = delete;

    ReferenceDescription const& Description() const { return description; }

    /// Subscribes to the reference's services in `index` (events go to `onEvent`) and binds the
    /// best ones. Throws what Subscribe throws.
    void Start(std::shared_ptr<ServiceIndex> index,
               std::function<void(ServiceEvent const&)> onEvent);
    /// Stops listening and forgets the bound set.
    void Stop();

    /// At least as many services bound as the cardinality's minimum.
    bool Satisfied() const;
    /// The bound services, best first.
    std::vector<ServiceReferenceU> const& Bound() const { return bound; }

    /// Applies one service event to the bound set.
    ReferenceReaction Update(ServiceEvent const& event);

private:
    /// Matching services now, best first, without the component's own and the departed ones
    /// (a departing service is among those before its departure is handled).
    std::vector<ServiceReferenceU> Matching() const;
    bool IsBound(ServiceReferenceBase const& service) const;
    bool Departed(ServiceReferenceBase const& service) const;
    /// The best of `matching` become the bound set.
    void BindBest(std::vector<ServiceReferenceU> matching);
    void Insert(ServiceReferenceU const& service);
    ReferenceReaction Arrival(ServiceReferenceU const& service);
    ReferenceReaction Departure(ServiceReferenceU const& service);

    ReferenceDescription const description;
    OwnServiceTest const isOwn;
    std::shared_ptr<ServiceIndex> index;
    ServiceIndex::Token token = 0;
    std::vector<ServiceReferenceU> bound;
    /// Services whose departure was seen while they are still registered.
    mutable std::vector<ServiceReferenceU> departed;
};

} // namespace cppmicroservices::ds

#endif
