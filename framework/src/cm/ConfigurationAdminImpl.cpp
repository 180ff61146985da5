/*
 * Keeps one configuration object per pid, lists those that hold data and tells listeners about
 * changes. A configuration reports its change through Notify, which posts a task to the worker;
 * that task runs Deliver, which looks up the listeners and calls them in turn. The mutex guards
 * the maps, the factory counter and the service's registration and reference. It is released
 * before the worker or a listener is called, so a listener may call back into this object.
 */
#include "ConfigurationAdminImpl.h"

#include "ConfigurationImpl.h"
#include "SafeFuture.h"

#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/LDAPFilter.h"

#include <random>

namespace cppmicroservices::cm
{

using service::cm::Configuration;
using service::cm::ConfigurationEvent;
using service::cm::ConfigurationEventType;
using service::cm::ConfigurationListener;

ConfigurationAdminImpl::ConfigurationAdminImpl(BundleContext systemContext)
    : context(std::move(systemContext)), worker(CMWorker::Create())
{
}

ConfigurationAdminImpl::~ConfigurationAdminImpl()
{
    // Needed when Stop was not called: the worker's thread holds a reference to the worker and
    // would wait on. After an earlier Stop the thread is no longer joinable, and this has nothing
    // left to join.
    worker->Stop();
}

void ConfigurationAdminImpl::Start()
{
    // shared_from_this needs an object already owned by a shared_ptr, so this cannot move into the
    // constructor.
    auto reg = context.RegisterService<service::cm::ConfigurationAdmin>(shared_from_this());
    std::lock_guard<std::mutex> lock(mutex);
    registration = reg;
    ownReference = reg.GetReference();
}

void ConfigurationAdminImpl::Stop()
{
    ServiceRegistration<service::cm::ConfigurationAdmin> reg;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Taking the registration out under the lock means that a repeated or concurrent Stop
        // finds none and skips Unregister.
        reg = registration;
        registration = nullptr;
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
    // The factory pid is what precedes the first tilde: "svc~a~b" gives "svc", and a pid without a
    // tilde gives an empty one.
    auto tilde = pid.find('~');
    std::string factoryPid = tilde == std::string::npos ? std::string() : pid.substr(0, tilde);
    auto config = std::make_shared<ConfigurationImpl>(weak_from_this(), pid, factoryPid,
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
            // The counter keeps pids made here apart, for example "svc~1_4821" and then
            // "svc~2_77". The loop repeats only when the pid is already in use, as when someone
            // asked for it by name.
            pid = factoryPid + "~" + std::to_string(++factoryCounter) + "_" +
                  std::to_string(rd() % 1000000u);
        } while (configurations.count(pid) != 0);
    }
    // GetConfiguration locks the same non-recursive mutex, so the block above must have released
    // it by now.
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
    LDAPFilter ldap = filter.empty() ? LDAPFilter() : LDAPFilter(filter);
    // Copying the pointers first means that Snapshot takes each configuration's lock without this
    // object's lock being held.
    std::vector<std::shared_ptr<ConfigurationImpl>> all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& kv : configurations)
        {
            all.push_back(kv.second);
        }
    }
    std::vector<std::shared_ptr<Configuration>> result;
    for (auto const& config : all)
    {
        auto snapshot = config->Snapshot();
        // A count of zero stands for a configuration that was never updated or has been removed;
        // neither is listed.
        if (snapshot.second == 0)
        {
            continue;
        }
        if (!filter.empty())
        {
            AnyMap props(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
            for (auto const& kv : snapshot.first)
            {
                props[kv.first] = kv.second;
            }
            props["pid"] = config->GetPid();
            if (!ldap.Match(props))
            {
                continue;
            }
        }
        result.push_back(config);
    }
    return result;
}

void ConfigurationAdminImpl::Forget(std::string const& pid, ConfigurationImpl const* config)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = configurations.find(pid);
    // Only the entry that holds this very object is erased; another configuration under the same
    // pid would stay.
    if (it != configurations.end() && it->second.get() == config)
    {
        configurations.erase(it);
    }
}

unsigned long ConfigurationAdminImpl::InstanceCount(std::string const& pid)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = instanceCounts.find(pid);
    // Counts the objects made for the pid, removed ones included, as Forget leaves this map alone.
    // Looking up with find keeps a mere question from adding an entry.
    return it == instanceCounts.end() ? 0 : it->second;
}

std::shared_ptr<ThreadpoolSafeFuture> ConfigurationAdminImpl::Notify(ConfigurationEventType type,
                                                                     std::string const& pid,
                                                                     std::string const& factoryPid)
{
    ServiceReference<service::cm::ConfigurationAdmin> ref;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ref = ownReference;
    }
    // A factory instance carries its full pid as the factory pid, with an empty pid.
    ConfigurationEvent event(ref, type, factoryPid.empty() ? std::string() : pid,
                             factoryPid.empty() ? pid : std::string());
    // A weak pointer keeps queued events from prolonging this object's life; an event whose turn
    // comes after its end is dropped.
    std::weak_ptr<ConfigurationAdminImpl> weakSelf = weak_from_this();
    std::uint64_t id = 0;
    auto future = worker->Post(
        [weakSelf, event]
        {
            if (auto self = weakSelf.lock())
            {
                self->Deliver(event);
            }
        },
        id);
    return std::make_shared<SafeFuture>(future, worker, id);
}

void ConfigurationAdminImpl::Deliver(ConfigurationEvent const& event)
{
    std::vector<ServiceReference<ConfigurationListener>> refs;
    try
    {
        // Looked up at delivery, not when the change was made, so a listener registered in between
        // hears of it too.
        refs = context.GetServiceReferences<ConfigurationListener>();
    }
    catch (std::exception const&)
    {
        // The framework is going down; nobody is left to tell.
        return;
    }
    for (auto const& ref : refs)
    {
        try
        {
            // The listener may have been unregistered since the lookup; a null result is passed
            // over.
            if (auto listener = context.GetService(ref))
            {
                listener->configurationEvent(event);
            }
        }
        catch (...)
        {
            // One failing listener must not keep the others from hearing about the change.
        }
    }
}

} // namespace cppmicroservices::cm
