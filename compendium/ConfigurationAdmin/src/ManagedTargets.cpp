/*
 * Tracks the registered services of one kind and calls them when configurations matching their pid
 * change. A new service goes through Add, which looks up the existing configurations and queues a
 * first task that ends in TellRegistered; later changes come in through Deliver, which picks the
 * targets with Matching. Both paths meet in TellUpdated, where the last told instance and change
 * count of each pid filter out repeats. One mutex guards the target map and the targets' changing
 * state, and it is released before a service is called. Open starts the tracking, Close ends it
 * but keeps the targets, and Shutdown takes them out and tells them of removals.
 */
#include "ManagedTargets.h"

#include "RemoveListener.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/cm/ManagedService.hpp"
#include "cppmicroservices/cm/ManagedServiceFactory.hpp"

namespace cppmicroservices::cm
{

using service::cm::ManagedService;
using service::cm::ManagedServiceFactory;

namespace
{

// What differs between the two kinds of managed service.
bool Matches(ManagedService const*, std::string const& servicePid, std::string const& pid)
{
    // The whole pid must be equal: a service registered for "db" is not told of "db~east".
    return pid == servicePid;
}

// Only the text before the first '~' counts: "db~east~1" belongs to the factory "db".
bool Matches(ManagedServiceFactory const*, std::string const& servicePid, std::string const& pid)
{
    // A pid without '~' has no factory pid, and matches none.
    return !servicePid.empty() && FactoryPidOf(pid) == servicePid;
}

void CallUpdated(ManagedService& service, std::string const&, AnyMap const& properties)
{
    service.Updated(properties);
}

void CallUpdated(ManagedServiceFactory& service, std::string const& pid, AnyMap const& properties)
{
    service.Updated(pid, properties);
}

void CallRemoved(ManagedService& service, std::string const&)
{
    // This interface is told of a removal through Updated with an empty map, so to the service it
    // looks the same as an update to empty properties.
    service.Updated(AnyMap(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS));
}

void CallRemoved(ManagedServiceFactory& service, std::string const& pid)
{
    service.Removed(pid);
}

char const* KindName(ManagedService const*)
{
    return "ManagedService";
}

char const* KindName(ManagedServiceFactory const*)
{
    return "ManagedServiceFactory";
}

// The tag that picks the overloads above for a service type.
template <class Service>
constexpr Service const* Kind()
{
    // Only the pointer's type matters, for overload resolution; it is never dereferenced.
    return nullptr;
}

std::string StringOrEmpty(Any const& value)
{
    // The pointer form of any_cast gives null for an empty value or another type, where the
    // reference form would throw.
    auto const* text = any_cast<std::string>(&value);
    return text != nullptr ? *text : std::string();
}

// A value that is no map, a missing key and an entry that is no string all give an empty string,
// which lets PidOf go on to its next candidate.
std::string MapEntry(Any const& value, std::string const& key)
{
    auto const* map = any_cast<AnyMap>(&value);
    if (map == nullptr)
    {
        return {};
    }
    auto it = map->find(key);
    return it == map->end() ? std::string() : StringOrEmpty(it->second);
}

// The pid a managed service is registered for: the first non-empty string of these.
std::string PidOf(ServiceReferenceBase const& reference)
{
    // The order is the precedence: with no nested entries, a "service.pid" of "a" and a
    // "component.name" of "b" give "a". An empty string counts as absent.
    for (auto const& pid : {MapEntry(reference.GetProperty("service"), "pid"),
                            MapEntry(reference.GetProperty("component"), "name"),
                            StringOrEmpty(reference.GetProperty("service.pid")),
                            StringOrEmpty(reference.GetProperty("component.name"))})
    {
        if (!pid.empty())
        {
            return pid;
        }
    }
    return {};
}

} // namespace

template <class Service>
ManagedTargets<Service>::ManagedTargets(BundleContext c,
                                        std::shared_ptr<compendium::BundleLog const> l,
                                        ConfigurationLookup lk, WorkerQueue q)
    : context(std::move(c)), log(std::move(l)), lookup(std::move(lk)), queue(std::move(q))
{
}

// The object must already be owned by a shared_ptr, or the weak self is empty and events are
// dropped. The listener is added before the existing services are listed, so one registered in
// between is not missed; if it is seen twice, Add keeps the first target.
template <class Service>
void ManagedTargets<Service>::Open()
{
    std::weak_ptr<ManagedTargets> weakSelf = this->weak_from_this();
    auto token = context.AddServiceListener(
        [weakSelf](ServiceEvent const& event)
        {
            if (auto self = weakSelf.lock())
            {
                self->ServiceChanged(event);
            }
        },
        "(" + Constants::OBJECTCLASS + "=" + us_service_interface_iid<Service>() + ")");
    {
        std::lock_guard<std::mutex> lock(mutex);
        listener = std::move(token);
    }
    for (auto const& reference : context.GetServiceReferences<Service>())
    {
        Add(reference);
    }
}

template <class Service>
void ManagedTargets<Service>::Close()
{
    ListenerToken token;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set together with taking the token, so an Add still running on another thread drops its
        // target instead of storing it. Targets already stored stay, and Deliver still reaches
        // them.
        closed = true;
        token = std::move(listener);
    }
    // Called without the mutex, which a listener callback running at the same time may need.
    RemoveListener(context, std::move(token));
}

template <class Service>
void ManagedTargets<Service>::ServiceChanged(ServiceEvent const& event)
{
    switch (event.GetType())
    {
    case ServiceEvent::SERVICE_REGISTERED:
        Add(event.GetServiceReference<Service>());
        break;
    case ServiceEvent::SERVICE_UNREGISTERING:
        Drop(any_cast<long>(event.GetServiceReference().GetProperty(Constants::SERVICE_ID)));
        break;
    default:
        // The pid was read at registration; later changes of the properties do not count.
        break;
    }
}

template <class Service>
void ManagedTargets<Service>::Add(ServiceReference<Service> const& reference)
{
    if (!reference)
    {
        return;
    }
    auto const serviceId = any_cast<long>(reference.GetProperty(Constants::SERVICE_ID));
    auto const what =
        std::string(KindName(Kind<Service>())) + " (service.id=" + std::to_string(serviceId) + ")";
    auto pid = PidOf(reference);
    if (pid.empty())
    {
        log->Write(compendium::LogLevel::LOG_WARNING, "the " + what + " has no pid; it is ignored");
        return;
    }
    std::shared_ptr<Service> service;
    try
    {
        // Done before the mutex is taken, since getting a service can run code of the bundle that
        // provides it.
        service = context.GetService(reference);
    }
    catch (...)
    {
        log->Write(compendium::LogLevel::LOG_WARNING, "cannot get the " + what,
                   std::current_exception());
        return;
    }
    if (!service)
    {
        log->Write(compendium::LogLevel::LOG_WARNING,
                   "the " + what + " is not available; it is ignored");
        return;
    }
    // The empty set is not the same as no set: while it is present, Matching records in it the
    // pids whose changes arrive before the first task.
    auto target = std::make_shared<Target>(
        Target{serviceId, pid, std::move(service), {}, std::set<std::string>(), true});
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A duplicate service id leaves the first target in place, and the new one is discarded
        // without a lookup.
        if (closed || !targets.emplace(serviceId, target).second)
        {
            return;
        }
    }
    // Tracked before the lookup: an update stored after the lookup finds the target when its
    // task runs, and one stored before is in the lookup; the change counts keep it to one call.
    // A change that reaches the target before the task (a removal queued after the lookup, say)
    // makes the lookup of its pid stale: the task leaves that pid alone.
    auto states = lookup([&pid](std::string const& configurationPid)
                         { return Matches(Kind<Service>(), pid, configurationPid); });
    if (states.empty())
    {
        // No first task will run to end the recording, so it is ended here; otherwise Matching
        // would go on adding pids to the set.
        std::lock_guard<std::mutex> lock(mutex);
        target->overtaken.reset();
        return;
    }
    // The task owns the target but not this object, so it does nothing if this object is gone by
    // the time it runs.
    std::weak_ptr<ManagedTargets> weakSelf = this->weak_from_this();
    queue(
        [weakSelf, target, states = std::move(states)]
        {
            if (auto self = weakSelf.lock())
            {
                self->TellRegistered(*target, states);
            }
        });
}

template <class Service>
void ManagedTargets<Service>::Drop(long serviceId)
{
    std::shared_ptr<Target> gone;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = targets.find(serviceId);
        if (it == targets.end())
        {
            return;
        }
        gone = std::move(it->second);
        // Changed under the mutex because TellUpdated and TellRemoved check it there just before
        // calling. A call that is already past that check still runs to its end.
        gone->tracked = false;
        targets.erase(it);
    }
    // Released here, unlocked; a queued task may hold the target a moment longer but no longer
    // calls it.
}

// Besides selecting, this marks the pid as overtaken in targets whose first task is pending. It
// returns shared pointers so that Deliver can call the services unlocked, even if Drop erases a
// target meanwhile.
template <class Service>
std::vector<std::shared_ptr<typename ManagedTargets<Service>::Target>>
ManagedTargets<Service>::Matching(std::string const& configurationPid)
{
    std::vector<std::shared_ptr<Target>> matching;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto const& entry : targets)
    {
        if (Matches(Kind<Service>(), entry.second->pid, configurationPid))
        {
            if (entry.second->overtaken)
            {
                entry.second->overtaken->insert(configurationPid);
            }
            matching.push_back(entry.second);
        }
    }
    return matching;
}

// If the lookup found "a" and "b" and a removal of "b" was delivered first, only "a" is told. The
// change counts alone would not stop "b", because TellRemoved erased its entry. Taking the set out
// also ends the recording.
template <class Service>
void ManagedTargets<Service>::TellRegistered(Target& target,
                                             std::vector<ConfigurationState> const& states)
{
    std::set<std::string> overtaken;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (target.overtaken)
        {
            overtaken = std::move(*target.overtaken);
            target.overtaken.reset();
        }
    }
    for (auto const& state : states)
    {
        if (overtaken.count(state.pid) == 0)
        {
            TellUpdated(target, state);
        }
    }
}

// With updates 2 and 3 of instance 1 queued and 3 current, the first delivery tells count 2 and
// the second count 3, both with the properties of 3; using the current count at once would
// suppress the second call. If instance 2 at count 1 is current instead, a leftover change of
// instance 1 tells (2, 1), and the queued change (2, 1) is then skipped as already told.
template <class Service>
void ManagedTargets<Service>::Deliver(ConfigurationChange const& change,
                                      std::optional<ConfigurationState> const& current)
{
    for (auto const& target : Matching(change.pid))
    {
        if (!current)
        {
            TellRemoved(*target, change.pid, true);
        }
        else if (current->instance == change.instance)
        {
            // One call per change of the object, each with its latest properties.
            TellUpdated(*target, ConfigurationState{change.pid, change.instance, change.changeCount,
                                                    current->properties});
        }
        else
        {
            // A change of an earlier object: the next one is what there is to tell.
            TellUpdated(*target, *current);
        }
    }
}

template <class Service>
void ManagedTargets<Service>::TellUpdated(Target& target, ConfigurationState const& state)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A pid not told before starts at (0, 0), below the first instance's updates. Pairs
        // compare by instance first, so (2, 1) is newer than (1, 7).
        auto& told = target.told[state.pid];
        auto const change = std::make_pair(state.instance, state.changeCount);
        if (!target.tracked || change <= told)
        {
            return;
        }
        // Recorded before the call, so a service that throws is not called again for the same
        // change.
        told = change;
    }
    // A failing service is logged and passed over, so the loops in Deliver and TellRegistered go
    // on to the next call.
    try
    {
        CallUpdated(*target.service, state.pid, state.properties);
    }
    catch (...)
    {
        log->Write(compendium::LogLevel::LOG_ERROR,
                   "the " + std::string(KindName(Kind<Service>())) + " for pid " + target.pid +
                       " failed in Updated for " + state.pid,
                   std::current_exception());
    }
}

// Unlike updates, removals are not filtered by change count. With `forget` the pid's entry is
// erased even if the target is no longer tracked.
template <class Service>
void ManagedTargets<Service>::TellRemoved(Target& target, std::string const& configurationPid,
                                          bool forget)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (forget)
        {
            target.told.erase(configurationPid);
        }
        if (!target.tracked)
        {
            return;
        }
    }
    try
    {
        CallRemoved(*target.service, configurationPid);
    }
    catch (...)
    {
        log->Write(compendium::LogLevel::LOG_ERROR,
                   "the " + std::string(KindName(Kind<Service>())) + " for pid " + target.pid +
                       " failed in the removal of " + configurationPid,
                   std::current_exception());
    }
}

template <class Service>
void ManagedTargets<Service>::Shutdown(ConfigurationLookup const& current)
{
    std::map<long, std::shared_ptr<Target>> all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        // Swapped out so that the services are called without the mutex, and a later Deliver finds
        // no targets.
        all.swap(targets);
    }
    for (auto const& entry : all)
    {
        auto& target = *entry.second;
        // The lookup is asked once per target, and the removals are told on the calling thread
        // rather than through the queue.
        for (auto const& state : current([&target](std::string const& pid)
                                         { return Matches(Kind<Service>(), target.pid, pid); }))
        {
            TellRemoved(target, state.pid, false);
        }
    }
}

// The member templates are defined in this source file, so other sources can link only to these
// two instantiations. Another service kind needs its own line here and its own overloads of
// Matches, CallUpdated, CallRemoved and KindName.
template class ManagedTargets<ManagedService>;
template class ManagedTargets<ManagedServiceFactory>;

} // namespace cppmicroservices::cm
