#ifndef CPPMICROSERVICES_CM_MANAGEDTARGETS_H
#define CPPMICROSERVICES_CM_MANAGEDTARGETS_H

#include "BundleLog.h"
#include "ConfigurationStore.h"

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/ListenerToken.h"
#include "cppmicroservices/ServiceEvent.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cppmicroservices::cm
{

/// A configuration updated at least once, as it is now: which object of its pid it is (1 for the
/// first), its change count and its properties.
struct ConfigurationState
{
    std::string pid;
    unsigned long instance;
    unsigned long changeCount;
    AnyMap properties;
};

/// The configurations updated at least once whose pid `match` accepts, in ascending byte order
/// of the pid.
using ConfigurationLookup = std::function<std::vector<ConfigurationState>(
    std::function<bool(std::string const&)> const& match)>;
/// Queues a task on Configuration Admin's worker, behind the changes queued before it.
using WorkerQueue = std::function<void(std::function<void()>)>;

/// The ManagedService (or ManagedServiceFactory) services Configuration Admin calls. Each is
/// tracked from its registration to its unregistration under the pid read from its properties
/// at registration ("service" map's "pid", "component" map's "name", "service.pid",
/// "component.name": the first non-empty string); one without a pid is ignored for good.
///
/// Every service remembers, per configuration pid, the object and the change count it was last
/// told; a change reaches it only when it is of a later object or has a greater count, so a
/// registration racing an update yields one call, not two. A removal always reaches it and
/// forgets what it was told. The configurations looked up
/// at its registration are told by a task queued then; a pid whose change reached the service
/// before that task ran is left to the changes, as its lookup may be older than a removal.
template <class Service>
class ManagedTargets : public std::enable_shared_from_this<ManagedTargets<Service>>
{
public:
    ManagedTargets(BundleContext context, std::shared_ptr<compendium::BundleLog const> log,
                   ConfigurationLookup lookup, WorkerQueue queue);

    /// Tracks the services registered now and from now on; a service whose configurations were
    /// updated is told of them on the worker, one task for all of them.
    void Open();
    /// Tracks no more services; those tracked stay for Shutdown.
    void Close();

    /// On the worker: tells every matching service of `change`, with `current`, the state of its
    /// pid now (none when the pid has no updated configuration).
    void Deliver(ConfigurationChange const& change,
                 std::optional<ConfigurationState> const& current);
    /// Here and now: tells every tracked service that its configurations in `current` are
    /// gone, then lets go of the services.
    void Shutdown(ConfigurationLookup const& current);

private:
    struct Target
    {
        long serviceId;
        std::string pid;
        std::shared_ptr<Service> service;
        // The object and the change count last told, per pid.
        std::map<std::string, std::pair<unsigned long, unsigned long>> told;
        // Until the task that tells it the configurations looked up at its registration has
        // run: the pids of the changes that reached it first, which make the lookup's stale.
        std::optional<std::set<std::string>> overtaken;
        bool tracked = true;
    };

    void ServiceChanged(ServiceEvent const& event);
    void Add(ServiceReference<Service> const& reference);
    void Drop(long serviceId);
    /// The targets `configurationPid` reaches, marking it overtaken for those whose registration
    /// task has not run yet.
    std::vector<std::shared_ptr<Target>> Matching(std::string const& configurationPid);
    void TellRegistered(Target& target, std::vector<ConfigurationState> const& states);
    void TellUpdated(Target& target, ConfigurationState const& state);
    void TellRemoved(Target& target, std::string const& configurationPid, bool forget);

    BundleContext context;
    std::shared_ptr<compendium::BundleLog const> const log;
    ConfigurationLookup const lookup;
    WorkerQueue const queue;

    std::mutex mutex;
    ListenerToken listener;
    bool closed = false;
    std::map<long, std::shared_ptr<Target>> targets;
};

} // namespace cppmicroservices::cm

#endif
