/*
 * Keeps the configurations by pid and tells listeners, managed services and managed service
 * factories about their changes. A change is queued on the worker through Notify and comes out in
 * Deliver, which looks up the configuration's state at that moment and hands it on. The mutex
 * guards the maps and the registration data. Properties are read through Snapshot after it is
 * released. Start has to run on an object already owned by a shared_ptr, because the callbacks it
 * hands out hold weak references to it.
 */
#include "ConfigurationAdminImpl.h"

#include "ConfigurationImpl.h"
#include "RemoveListener.h"
#include "SafeFuture.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/LDAPFilter.h"

#include <algorithm>
#include <random>

namespace cppmicroservices::cm
{

using service::cm::Configuration;
using service::cm::ConfigurationEvent;
using service::cm::ConfigurationListener;
using service::cm::ManagedService;
using service::cm::ManagedServiceFactory;

ConfigurationAdminImpl::ConfigurationAdminImpl(BundleContext bundleContext)
    : context(std::move(bundleContext)),
      log(std::make_shared<compendium::BundleLog const>(context, "ConfigurationAdmin"))
{
    // Last, so that nothing can fail after the thread runs: only Stop ends it.
    worker = CMWorker::Create(log);
}

// Stops the worker here too, for an admin that is released without a call to Stop. Tasks still
// queued then find their weak reference expired and do nothing.
ConfigurationAdminImpl::~ConfigurationAdminImpl()
{
    worker->Stop();
    // Captures `this` because the weak references made in Start can no longer be locked once
    // destruction has begun; the lookup given to the trackers would return an empty list here.
    ConfigurationLookup current = [this](std::function<bool(std::string const&)> const& match)
    { return UpdatedConfigurations(match); };
    try
    {
        if (managedServices)
        {
            managedServices->Shutdown(current);
        }
        if (managedFactories)
        {
            managedFactories->Shutdown(current);
        }
    }
    catch (...)
    {
        log->Write(compendium::LogLevel::LOG_WARNING,
                   "the last notifications of the managed services failed",
                   std::current_exception());
    }
}

void ConfigurationAdminImpl::Start()
{
    // Weak, because the trackers that store these callbacks are owned by this object; a strong
    // reference would form a cycle and keep it alive for ever.
    std::weak_ptr<ConfigurationAdminImpl> weakSelf = weak_from_this();
    ConfigurationLookup lookup = [weakSelf](std::function<bool(std::string const&)> const& match)
    {
        auto self = weakSelf.lock();
        return self ? self->UpdatedConfigurations(match) : std::vector<ConfigurationState>();
    };
    WorkerQueue queue = [weakSelf](std::function<void()> task)
    {
        if (auto self = weakSelf.lock())
        {
            self->worker->Post(std::move(task));
        }
    };
    // All made before the service is registered: once it is, changes reach Deliver.
    workServices = std::make_shared<WorkServiceTracker>(context, worker, log);
    managedServices = std::make_shared<ManagedTargets<ManagedService>>(context, log, lookup, queue);
    managedFactories =
        std::make_shared<ManagedTargets<ManagedServiceFactory>>(context, log, lookup, queue);
    manifests = std::make_unique<ManifestConfigurations>(
        log, [this](std::string const& pid, AnyMap properties)
        { return Provide(pid, std::move(properties)); });
    // Set before the bundle listener is added, since BundleChanged compares against it.
    ownBundleId = context.GetBundle().GetBundleId();

    workServices->Open();
    auto reg = context.RegisterService<service::cm::ConfigurationAdmin>(shared_from_this());
    {
        std::lock_guard<std::mutex> lock(mutex);
        registration = reg;
        ownReference = reg.GetReference();
    }
    managedServices->Open();
    managedFactories->Open();
    // Added before the bundles are scanned below, so a bundle that becomes active in between is
    // not missed. Such a bundle may be reported by both.
    auto token = context.AddBundleListener(
        [weakSelf](BundleEvent const& event)
        {
            if (auto self = weakSelf.lock())
            {
                self->BundleChanged(event);
            }
        });
    {
        std::lock_guard<std::mutex> lock(mutex);
        bundleListener = std::move(token);
    }
    for (auto const& bundle : context.GetBundles())
    {
        if (bundle.GetBundleId() != ownBundleId && bundle.GetState() == Bundle::STATE_ACTIVE)
        {
            manifests->BundleStarted(bundle);
        }
    }
}

// Also cleans up after a Start that threw half way, hence the null checks: a tracker may not have
// been made yet. The registration is taken out under the lock and used after it, so a second call
// finds none to unregister.
void ConfigurationAdminImpl::Stop()
{
    ServiceRegistration<service::cm::ConfigurationAdmin> reg;
    ListenerToken token;
    {
        std::lock_guard<std::mutex> lock(mutex);
        reg = registration;
        registration = nullptr;
        token = std::move(bundleListener);
    }
    RemoveListener(context, std::move(token));
    if (managedServices)
    {
        managedServices->Close();
    }
    if (managedFactories)
    {
        managedFactories->Close();
    }
    if (workServices)
    {
        workServices->Close();
    }
    if (reg)
    {
        try
        {
            reg.Unregister();
        }
        catch (std::logic_error const&)
        {
            // Already gone with its bundle.
        }
    }
    // Last, so that whatever the steps above queued still runs. Later posts are dropped and their
    // futures are ready at once.
    worker->Stop();
}

std::shared_ptr<Configuration> ConfigurationAdminImpl::GetConfiguration(std::string const& pid)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = configurations.find(pid);
    if (it != configurations.end())
    {
        return it->second;
    }
    // The count belongs to the pid, not the object: Forget leaves it in place, so a pid that is
    // fetched, removed and fetched again gives instance 1, then instance 2.
    auto config = std::make_shared<ConfigurationImpl>(weak_from_this(), pid, FactoryPidOf(pid),
                                                      ++instanceCounts[pid]);
    configurations.emplace(pid, config);
    return config;
}

std::shared_ptr<Configuration>
ConfigurationAdminImpl::CreateFactoryConfiguration(std::string const& factoryPid)
{
    std::string pid;
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::random_device rd;
        do
        {
            // With factory pid "f", a counter going from 0 to 1 and a random value of 7000042, the
            // pid is "f~1_42". The loop draws again if that pid is taken.
            pid = factoryPid + "~" + std::to_string(++factoryCounter) + "_" +
                  std::to_string(rd() % 1000000u);
        } while (configurations.count(pid) != 0);
    }
    // Called after the lock is released, because GetConfiguration takes the same non-recursive
    // mutex.
    return GetConfiguration(pid);
}

std::shared_ptr<Configuration>
ConfigurationAdminImpl::GetFactoryConfiguration(std::string const& factoryPid,
                                                std::string const& instanceName)
{
    return GetConfiguration(factoryPid + "~" + instanceName);
}

std::vector<std::shared_ptr<Configuration>>
ConfigurationAdminImpl::ListConfigurations(std::string const& filter)
{
    // Parsed before anything is locked or copied, so a filter that cannot be parsed fails the call
    // up front.
    LDAPFilter ldap = filter.empty() ? LDAPFilter() : LDAPFilter(filter);
    std::vector<std::pair<std::string, std::shared_ptr<ConfigurationImpl>>> all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        all.assign(configurations.begin(), configurations.end());
    }
    std::vector<std::shared_ptr<Configuration>> result;
    for (auto const& entry : all)
    {
        auto snapshot = entry.second->Snapshot();
        if (snapshot.second == 0)
        {
            continue;
        }
        if (!filter.empty())
        {
            // Matching uses a copy whose keys ignore case, whatever kind of map the configuration
            // holds. The pid goes in last and so replaces a property of that name, even one
            // spelled "PID".
            AnyMap props(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
            for (auto const& kv : snapshot.first)
            {
                props[kv.first] = kv.second;
            }
            props["pid"] = entry.first;
            if (!ldap.Match(props))
            {
                continue;
            }
        }
        result.push_back(entry.second);
    }
    return result;
}

// Creates the configuration with these properties, or replaces those of an existing one. The
// result names the object and its change count after the store, 1 for a new object; it is empty
// when the properties were equal and nothing was stored.
std::optional<ManifestConfigurations::Provided>
ConfigurationAdminImpl::Provide(std::string const& pid, AnyMap properties)
{
    std::shared_ptr<ConfigurationImpl> existing;
    {
        std::unique_lock<std::mutex> lock(mutex);
        auto it = configurations.find(pid);
        if (it == configurations.end())
        {
            auto created = std::make_shared<ConfigurationImpl>(
                weak_from_this(), pid, FactoryPidOf(pid), ++instanceCounts[pid], properties);
            configurations.emplace(pid, created);
            // Queued before anyone else can find the object, so that its changes come after.
            Notify(ConfigurationChange{pid, FactoryPidOf(pid), created->Instance(), 1}, lock);
            return ManifestConfigurations::Provided{created, 1};
        }
        existing = it->second;
    }
    // The mutex is no longer held here; only the lookup needed it.
    if (auto count = existing->ReplaceIfDifferent(std::move(properties)))
    {
        return ManifestConfigurations::Provided{existing, *count};
    }
    return std::nullopt;
}

std::vector<ConfigurationState>
ConfigurationAdminImpl::UpdatedConfigurations(std::function<bool(std::string const&)> const& match)
{
    std::vector<std::pair<std::string, std::shared_ptr<ConfigurationImpl>>> candidates;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& entry : configurations)
        {
            // `match` runs under the mutex, so it must not call back into a method here that locks
            // it.
            if (match(entry.first))
            {
                candidates.push_back(entry);
            }
        }
    }
    std::vector<ConfigurationState> states;
    for (auto& candidate : candidates)
    {
        auto snapshot = candidate.second->Snapshot();
        if (snapshot.second > 0)
        {
            states.push_back(ConfigurationState{std::move(candidate.first),
                                                candidate.second->Instance(), snapshot.second,
                                                std::move(snapshot.first)});
        }
    }
    // Gives callers a fixed order by pid. The comparison is by character, not by number: "f~10"
    // comes before "f~2".
    std::sort(states.begin(), states.end(),
              [](ConfigurationState const& a, ConfigurationState const& b)
              { return a.pid < b.pid; });
    return states;
}

// Compares the object as well as the pid: a newer configuration may already stand under the same
// pid, and a late call for the old one must not erase it.
void ConfigurationAdminImpl::Forget(std::string const& pid, ConfigurationImpl const* config)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = configurations.find(pid);
    if (it != configurations.end() && it->second.get() == config)
    {
        configurations.erase(it);
    }
}

unsigned long ConfigurationAdminImpl::InstanceCount(std::string const& pid)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = instanceCounts.find(pid);
    return it == instanceCounts.end() ? 0 : it->second;
}

// `held` is the lock under which the caller made the change, so changes are queued in the order
// they were made. Post unlocks it before the queue can run, which matters when it is this object's
// mutex, as in Provide, because Deliver locks that too. The task holds only a weak reference; if
// the admin has gone, it does nothing and the future still becomes ready.
std::shared_ptr<SafeFuture> ConfigurationAdminImpl::Notify(ConfigurationChange change,
                                                           std::unique_lock<std::mutex>& held)
{
    std::weak_ptr<ConfigurationAdminImpl> weakSelf = weak_from_this();
    auto posted = worker->Post(
        [weakSelf, change = std::move(change)]
        {
            if (auto self = weakSelf.lock())
            {
                self->Deliver(change);
            }
        },
        held);
    return std::make_shared<SafeFuture>(std::move(posted), worker);
}

void ConfigurationAdminImpl::BundleChanged(BundleEvent const& event)
{
    auto const bundle = event.GetBundle();
    if (bundle.GetBundleId() == ownBundleId)
    {
        return;
    }
    if (event.GetType() == BundleEvent::BUNDLE_STARTED)
    {
        manifests->BundleStarted(bundle);
    }
    else if (event.GetType() == BundleEvent::BUNDLE_STOPPING)
    {
        manifests->BundleStopping(bundle);
    }
}

// Empty both when the pid has no configuration and when it has one that was never updated; Deliver
// treats the two alike.
std::optional<ConfigurationState> ConfigurationAdminImpl::CurrentState(std::string const& pid)
{
    std::shared_ptr<ConfigurationImpl> config;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = configurations.find(pid);
        if (it == configurations.end())
        {
            return std::nullopt;
        }
        config = it->second;
    }
    auto snapshot = config->Snapshot();
    if (snapshot.second == 0)
    {
        return std::nullopt;
    }
    return ConfigurationState{pid, config->Instance(), snapshot.second, std::move(snapshot.first)};
}

void ConfigurationAdminImpl::Deliver(ConfigurationChange const& change)
{
    ServiceReference<service::cm::ConfigurationAdmin> ref;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ref = ownReference;
    }
    // Read at delivery, not when the change was queued. After two quick updates both deliveries
    // may carry the second one's properties, and if the configuration has gone before an earlier
    // update is delivered, that update is reported as CM_DELETED too.
    auto const current = CurrentState(change.pid);
    auto const type = current ? service::cm::ConfigurationEventType::CM_UPDATED
                              : service::cm::ConfigurationEventType::CM_DELETED;
    // A factory instance carries its full pid as the factory pid, with an empty pid.
    bool const instance = !change.factoryPid.empty();
    ConfigurationEvent const event(ref, type, instance ? change.pid : std::string(),
                                   instance ? std::string() : change.pid);
    std::vector<ServiceReference<ConfigurationListener>> listeners;
    try
    {
        listeners = context.GetServiceReferences<ConfigurationListener>();
    }
    catch (std::exception const&)
    {
        // The bundle is stopping; its context tells of no listeners any more.
    }
    for (auto const& listener : listeners)
    {
        try
        {
            // The reference may have outlived its service, which can be unregistered after the
            // list was fetched; a null service is skipped.
            if (auto service = context.GetService(listener))
            {
                service->configurationEvent(event);
            }
        }
        catch (...)
        {
            // One failing listener must not keep the others from hearing about the change.
            log->Write(compendium::LogLevel::LOG_WARNING,
                       "a ConfigurationListener failed on the change of " + change.pid,
                       std::current_exception());
        }
    }
    // Both get the same state the event type was taken from, and run in the same task as the
    // listeners, so the change's future is not ready until they have been told.
    managedServices->Deliver(change, current);
    managedFactories->Deliver(change, current);
}

} // namespace cppmicroservices::cm
