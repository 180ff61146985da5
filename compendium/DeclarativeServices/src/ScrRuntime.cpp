/*
 * Turns the component descriptions in bundle manifests into component managers and steers them
 * from bundle start to bundle stop. Bundle events create and dispose managers; Configuration Admin
 * events are passed to the managers naming the pid, or create instances of component factories.
 * `bundles` owns the managers per bundle, and `byId` finds the enabled ones by component id. One
 * mutex guards these maps, `indexes` and `running`. Managers are enabled, disabled, disposed and
 * told of changes outside it, on copied lists, because such calls can come back into the runtime.
 */
#include "ScrRuntime.h"

#include "manager/ComponentManager.h"
#include "manager/ConfigurationTracker.h"
#include "manager/ServiceIndex.h"
#include "metadata/ComponentDescription.h"
#include "runtime/RuntimeWorker.h"
#include "runtime/ServiceComponentRuntimeImpl.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/servicecomponent/ComponentConstants.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

namespace cppmicroservices::ds
{

using service::cm::ConfigurationAdmin;
using service::cm::ConfigurationEvent;
using service::cm::ConfigurationEventType;
using service::cm::ConfigurationListener;
using service::component::runtime::ServiceComponentRuntime;

namespace
{
/// The runtime's ear for Configuration Admin.
class ScrConfigurationListener final : public ConfigurationListener
{
public:
    // Held weakly, so the registered listener does not keep the runtime alive; events after its
    // end do nothing.
    explicit ScrConfigurationListener(std::weak_ptr<ScrRuntime> r) : runtime(std::move(r)) {}

    void configurationEvent(ConfigurationEvent const& event) override
    {
        if (auto r = runtime.lock())
        {
            r->OnConfigurationEvent(event);
        }
    }

private:
    std::weak_ptr<ScrRuntime> const runtime;
};

int LibraryLoadOptions(BundleContext const& context)
{
    auto options = context.GetProperty(Constants::LIBRARY_LOAD_OPTIONS);
    // Only a property of type int counts. When it is absent or of another type, functions are
    // bound at first use and the library's symbols stay private to it.
    if (auto const* flags = any_cast<int>(&options))
    {
        return *flags;
    }
    return RTLD_LAZY | RTLD_LOCAL;
}

} // namespace

// The later initializers read the member `context`, as the parameter has been moved from. Members
// are initialized in declaration order, so `context` has to be declared before them.
ScrRuntime::ScrRuntime(BundleContext bundleContext)
    : context(std::move(bundleContext)), libraryLoadOptions(LibraryLoadOptions(context)),
      log(context, "DeclarativeServices"), worker(std::make_shared<RuntimeWorker>())
{
}

ScrRuntime::~ScrRuntime() = default;

void ScrRuntime::Log(bool error, std::string const& message, std::exception_ptr e)
{
    log.Write(error ? "error" : "warning", message, e);
}

void ScrRuntime::Start()
{
    std::weak_ptr<ScrRuntime> weakSelf = weak_from_this();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set before the listeners are added: `EnableComponentsOf` creates nothing while this is
        // false, and a bundle event may arrive at once.
        running = true;
    }
    bundleListener = context.AddBundleListener(
        [weakSelf](BundleEvent const& event)
        {
            if (auto self = weakSelf.lock())
            {
                self->BundleChanged(event);
            }
        });
    configAdminListener = context.AddServiceListener(
        [weakSelf](ServiceEvent const& event)
        {
            if (auto self = weakSelf.lock())
            {
                self->ConfigAdminChanged(event);
            }
        },
        "(" + Constants::OBJECTCLASS + "=" + us_service_interface_iid<ConfigurationAdmin>() + ")");
    runtimeRegistration = context.RegisterService<ServiceComponentRuntime>(
        std::make_shared<ServiceComponentRuntimeImpl>(weakSelf));
    listenerRegistration = context.RegisterService<ConfigurationListener>(
        std::make_shared<ScrConfigurationListener>(weakSelf));
    // Bundles active before the listener existed are picked up here. One that starts meanwhile may
    // be seen twice; the check for existing managers in `EnableComponentsOf` keeps its components
    // single. Id 0 is the system bundle, which is skipped.
    for (auto const& b : context.GetBundles())
    {
        if (b.GetBundleId() != 0 && b.GetState() == Bundle::STATE_ACTIVE)
        {
            // Logged there; nobody else is to hear of them here.
            CreateComponents(b);
        }
    }
}

void ScrRuntime::Stop()
{
    // What the introspection service was asked to do is done first; it asks nothing more.
    if (runtimeRegistration)
    {
        try
        {
            runtimeRegistration.Unregister();
        }
        catch (std::logic_error const&)
        {
            // Unregistered with the bundle already.
        }
    }
    // Stopped while the bundle records are still in place, before the managers are taken away
    // below.
    worker->Stop();
    std::map<long, BundleComponents> all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Changed under the same lock as the swap, so no manager can be added to `bundles`
        // afterwards. Events still arriving find no managers, and `Services` throws from here on.
        running = false;
        all.swap(bundles);
        byId.clear();
    }
    try
    {
        context.RemoveListener(std::move(bundleListener));
        context.RemoveListener(std::move(configAdminListener));
    }
    catch (std::exception const&)
    {
        // The system context is already invalid; its listeners are gone with it.
    }
    if (listenerRegistration)
    {
        try
        {
            listenerRegistration.Unregister();
        }
        catch (std::logic_error const&)
        {
        }
    }
    // Goes from the highest bundle id to the lowest, so bundles installed later lose their
    // components first. Within a bundle the stored order is kept.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
    {
        for (auto const& m : it->second.managers)
        {
            m->Dispose();
        }
    }
}

// Callers see one answer, null, both when no Configuration Admin is registered and when the
// context can no longer be used.
std::shared_ptr<ConfigurationAdmin> ScrRuntime::GetConfigAdmin()
{
    try
    {
        auto ref = context.GetServiceReference<ConfigurationAdmin>();
        if (!ref)
        {
            return nullptr;
        }
        return context.GetService(ref);
    }
    catch (std::exception const&)
    {
        return nullptr;
    }
}

// Gives a snapshot, so callers can call the managers without the mutex and while `bundles`
// changes. The shared pointers keep the managers alive, but one may have been disposed by the time
// it is used.
std::vector<std::shared_ptr<ComponentManager>> ScrRuntime::Managers()
{
    std::vector<std::shared_ptr<ComponentManager>> result;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto const& kv : bundles)
    {
        result.insert(result.end(), kv.second.managers.begin(), kv.second.managers.end());
    }
    return result;
}

void ScrRuntime::BundleChanged(BundleEvent const& event)
{
    Bundle b = event.GetBundle();
    if (!b || b.GetBundleId() == 0)
    {
        return;
    }
    switch (event.GetType())
    {
    case BundleEvent::BUNDLE_STARTED:
    {
        // Components without problems are already created and enabled when the exception below is
        // thrown; it reports the rest and undoes nothing.
        auto problems = CreateComponents(b);
        if (!problems.empty())
        {
            std::string text = "Declarative Services: bundle " + b.GetSymbolicName() + ":";
            for (auto const& p : problems)
            {
                text += " " + p + ";";
            }
            // Drops the semicolon after the last problem: "p1" and "p2" end the text as "p1; p2".
            text.pop_back();
            throw std::runtime_error(text);
        }
        break;
    }
    case BundleEvent::BUNDLE_STOPPING:
        // A stopped bundle keeps an empty record, which its next start fills again; an uninstalled
        // one loses the record too.
        DisposeComponents(b.GetBundleId(), false);
        break;
    case BundleEvent::BUNDLE_UNINSTALLED:
        DisposeComponents(b.GetBundleId(), true);
        break;
    default:
        break;
    }
}

std::vector<std::string> ScrRuntime::CreateComponents(Bundle const& bundle)
{
    auto problems = EnableComponentsOf(bundle);
    for (auto const& problem : problems)
    {
        Log(true, "bundle " + bundle.GetSymbolicName() + ": " + problem, nullptr);
    }
    return problems;
}

std::vector<std::string> ScrRuntime::EnableComponentsOf(Bundle const& bundle)
{
    std::vector<std::string> problems;
    AnyMap const& headers = bundle.GetHeaders();
    auto scr = headers.find(service::component::ComponentConstants::SERVICE_COMPONENT);
    if (scr == headers.end())
    {
        return problems;
    }
    auto const* scrMap = any_cast<AnyMap>(&scr->second);
    if (scrMap == nullptr)
    {
        problems.push_back("\"scr\" must be an object");
        return problems;
    }
    std::vector<ComponentDescription> descriptions;
    try
    {
        // Problems passed to the callback leave the returned descriptions usable, whereas an
        // exception gives up all components of the bundle.
        descriptions = ParseComponentDescriptions(*scrMap, [&problems](std::string const& msg)
                                                  { problems.push_back(msg); });
    }
    catch (std::exception const& e)
    {
        problems.push_back(e.what());
        return problems;
    }
    // Without a valid context the bundle is no longer running, so there is nothing to create and
    // nothing to report.
    BundleContext bundleContext = bundle.GetBundleContext();
    if (!bundleContext)
    {
        return problems;
    }
    std::vector<std::shared_ptr<ComponentManager>> created;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!running)
        {
            return problems;
        }
        auto& record = bundles[bundle.GetBundleId()];
        // Managers are here already when both the scan in `Start` and the bundle's event bring the
        // same bundle; a second set would duplicate its components.
        if (!record.managers.empty())
        {
            return problems;
        }
        for (auto& d : descriptions)
        {
            created.push_back(std::make_shared<ComponentManager>(
                std::move(d), bundle, bundleContext, libraryLoadOptions, weak_from_this()));
        }
        // All are recorded before the first is enabled. `Enable` enters only recorded managers in
        // `byId`, and `EnableComponents` called meanwhile must find the siblings by name.
        record.managers = created;
    }
    for (auto const& m : created)
    {
        // The others stay recorded but disabled until `EnableComponents` or `RequestEnabled` asks
        // for them.
        if (m->Description().enabled)
        {
            Enable(m);
        }
    }
    return problems;
}

void ScrRuntime::DisposeComponents(long bundleId, bool forget)
{
    std::vector<std::shared_ptr<ComponentManager>> managers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = bundles.find(bundleId);
        if (it == bundles.end())
        {
            return;
        }
        // Taken out under the lock before being disposed, so that an `Enable` or
        // `CreateFactoryInstance` running at the same time sees that the managers are gone and
        // adds nothing for them.
        managers.swap(it->second.managers);
        for (auto id = byId.begin(); id != byId.end();)
        {
            // Erasing returns the next iterator, so the loop has no step of its own; advancing an
            // erased iterator would be undefined.
            id = id->second->BundleId() == bundleId ? byId.erase(id) : std::next(id);
        }
        if (forget)
        {
            bundles.erase(it);
        }
    }
    for (auto const& m : managers)
    {
        m->Dispose();
    }
}

void ScrRuntime::EnableComponents(long bundleId, std::string const& name)
{
    std::vector<std::shared_ptr<ComponentManager>> matching;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = bundles.find(bundleId);
        if (it != bundles.end())
        {
            for (auto const& m : it->second.managers)
            {
                if (name.empty() || m->Description().name == name)
                {
                    matching.push_back(m);
                }
            }
        }
    }
    // Only a name that matches nothing is an error. An empty name means all components, and a
    // bundle without components is then left as it is.
    if (matching.empty() && !name.empty())
    {
        throw std::out_of_range("No component named " + name + " in bundle " +
                                std::to_string(bundleId));
    }
    for (auto const& m : matching)
    {
        Enable(m);
    }
}

void ScrRuntime::Enable(std::shared_ptr<ComponentManager> const& component)
{
    // Read before enabling, since the component may come out with another id. If it goes from 7 to
    // 9, entry 7 is dropped below and 9 is added.
    unsigned long const before = component->ComponentId();
    if (!component->Enable())
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        byId.erase(before);
        auto it = bundles.find(component->BundleId());
        // The bundle may have stopped while the component was being enabled. An entry made then
        // would outlive the cleanup in `DisposeComponents` and keep a disposed manager findable.
        if (it != bundles.end() && std::find(it->second.managers.begin(), it->second.managers.end(),
                                             component) != it->second.managers.end())
        {
            byId[component->ComponentId()] = component;
        }
    }
    if (component->Description().MakesFactoryInstances())
    {
        CreateFactoryInstances(component);
    }
}

void ScrRuntime::CreateFactoryInstances(std::shared_ptr<ComponentManager> const& factory)
{
    auto admin = GetConfigAdmin();
    // Nothing is lost without a Configuration Admin: `ConfigAdminChanged` comes back to the
    // enabled factories when one is registered.
    if (!admin)
    {
        return;
    }
    std::vector<std::string> pids;
    try
    {
        // The pids are gathered before any instance is made, so a listing that fails halfway
        // creates none. The empty filter asks for all configurations.
        for (auto const& config : admin->ListConfigurations(std::string()))
        {
            pids.push_back(config->GetPid());
        }
    }
    catch (...)
    {
        Log(false,
            "cannot list the configurations of component factory " + factory->Description().name,
            std::current_exception());
        return;
    }
    auto const& factoryPids = factory->Description().configurationPids;
    for (auto const& pid : pids)
    {
        if (std::find(factoryPids.begin(), factoryPids.end(), FactoryPidOf(pid)) !=
            factoryPids.end())
        {
            CreateFactoryInstance(factory, pid);
        }
    }
}

void ScrRuntime::CreateFactoryInstance(std::shared_ptr<ComponentManager> const& factory,
                                       std::string const& pid)
{
    auto description = FactoryInstance(factory->Description(), pid);
    std::shared_ptr<ComponentManager> made;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = bundles.find(factory->BundleId());
        // Checked again under the lock because the caller worked on a snapshot: the runtime may
        // have stopped or the bundle may have been forgotten since.
        if (!running || it == bundles.end())
        {
            return;
        }
        auto& managers = it->second.managers;
        if (std::find(managers.begin(), managers.end(), factory) == managers.end())
        {
            // Disposed with its bundle meanwhile.
            return;
        }
        for (auto const& m : managers)
        {
            // The same pid can arrive from a listing and from an update event; comparing names
            // makes the second arrival do nothing.
            if (m->Description().name == description.name)
            {
                return;
            }
        }
        made = std::make_shared<ComponentManager>(std::move(description), factory->GetBundle(),
                                                  factory->GetBundle().GetBundleContext(),
                                                  libraryLoadOptions, weak_from_this());
        // Recorded before `Enable` runs, which would otherwise leave the instance out of `byId`.
        managers.push_back(made);
    }
    Enable(made);
}

std::vector<long> ScrRuntime::BundlesWithComponents()
{
    std::vector<long> ids;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto const& kv : bundles)
    {
        // Records of stopped bundles, or of bundles whose section described no component, are
        // empty and left out. The ids come out ascending, in map order.
        if (!kv.second.managers.empty())
        {
            ids.push_back(kv.first);
        }
    }
    return ids;
}

std::vector<std::shared_ptr<ComponentManager>> ScrRuntime::ComponentsOf(long bundleId)
{
    std::vector<std::shared_ptr<ComponentManager>> managers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = bundles.find(bundleId);
        if (it == bundles.end())
        {
            return managers;
        }
        managers = it->second.managers;
    }
    // All managers of a record belong to one bundle, so the first one's state stands for all. A
    // bundle that is still starting or is stopping shows no components.
    if (managers.empty() || managers.front()->GetBundle().GetState() != Bundle::STATE_ACTIVE)
    {
        return {};
    }
    // Sorts the copy only; the record keeps the order in which the components were created.
    std::sort(managers.begin(), managers.end(),
              [](auto const& a, auto const& b)
              { return a->Description().name < b->Description().name; });
    return managers;
}

std::shared_ptr<ComponentManager> ScrRuntime::ComponentNamed(long bundleId, std::string const& name)
{
    for (auto const& m : ComponentsOf(bundleId))
    {
        if (m->Description().name == name)
        {
            return m;
        }
    }
    return nullptr;
}

std::shared_future<void>
ScrRuntime::RequestEnabled(std::shared_ptr<ComponentManager> const& component, bool enable)
{
    // The wish is noted at once on the caller's thread, while the work follows on the worker; the
    // returned future belongs to that work.
    component->RequestEnabled(enable);
    std::weak_ptr<ScrRuntime> weakSelf = weak_from_this();
    return worker->Post(
        [weakSelf, component]
        {
            auto self = weakSelf.lock();
            if (!self)
            {
                return;
            }
            // Goes by the component's state when the task runs, not by `enable`, so a later
            // request also decides what an earlier task still in the queue does.
            if (component->IsEnabled())
            {
                self->Enable(component);
            }
            else
            {
                component->Disable();
            }
        });
}

void ScrRuntime::DisableComponents(long bundleId, std::string const& name)
{
    std::vector<std::shared_ptr<ComponentManager>> matching;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = bundles.find(bundleId);
        if (it != bundles.end())
        {
            for (auto const& m : it->second.managers)
            {
                // An empty name has no special meaning here, unlike in `EnableComponents`: it is
                // compared like any other and normally ends in the exception.
                if (m->Description().name == name)
                {
                    matching.push_back(m);
                }
            }
        }
    }
    if (matching.empty())
    {
        throw std::out_of_range("No component named " + name + " in bundle " +
                                std::to_string(bundleId));
    }
    for (auto const& m : matching)
    {
        m->Disable();
    }
}

std::shared_ptr<ServiceIndex> ScrRuntime::Services(std::string const& interfaceName)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!running)
    {
        throw std::logic_error("Declarative Services is stopped");
    }
    // The map holds indexes weakly: one lives as long as somebody uses it and is made anew after
    // that.
    auto& entry = indexes[interfaceName];
    if (auto index = entry.lock())
    {
        return index;
    }
    // Made under the mutex so that two callers asking at once share one index. The mutex is not
    // recursive, so `Make` must not call back into this runtime on the same thread. If it throws,
    // the entry stays empty and the next call tries again.
    auto index = ServiceIndex::Make(context, interfaceName);
    entry = index;
    return index;
}

std::shared_ptr<ComponentManager> ScrRuntime::FindComponent(unsigned long componentId)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Filled by `Enable` alone, so a component that was never enabled is not found.
    auto it = byId.find(componentId);
    return it == byId.end() ? nullptr : it->second;
}

void ScrRuntime::OnConfigurationEvent(ConfigurationEvent const& event)
{
    // An event without a pid is matched by its factory pid instead.
    std::string const pid = event.getPid().empty() ? event.getFactoryPid() : event.getPid();
    std::vector<std::shared_ptr<ComponentManager>> interested;
    for (auto const& m : Managers())
    {
        auto const& pids = m->Description().configurationPids;
        if (std::find(pids.begin(), pids.end(), pid) != pids.end())
        {
            interested.push_back(m);
        }
    }
    if (interested.empty())
    {
        if (event.getType() == ConfigurationEventType::CM_UPDATED)
        {
            // No component names this pid itself, but it may belong to a component factory that
            // has no instance for it yet. Events of other types need no instance and end here.
            CreateInstancesFor(pid);
        }
        return;
    }
    // For events other than an update, these go out as they are: no properties and change count 0.
    AnyMap properties(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    unsigned long changeCount = 0;
    if (event.getType() == ConfigurationEventType::CM_UPDATED)
    {
        try
        {
            // Asks the Configuration Admin that sent the event, not whichever `GetConfigAdmin`
            // would return. The properties are those of now, which may be newer than the event.
            auto const& ref = event.getReference();
            auto admin = ref ? context.GetService(ref) : nullptr;
            if (!admin)
            {
                return;
            }
            auto config = ConfigurationTracker::Find(*admin, pid);
            if (!config)
            {
                // Removed again meanwhile: its deletion event follows.
                return;
            }
            properties = config->GetProperties();
            changeCount = config->GetChangeCount();
        }
        catch (...)
        {
            // Removed again meanwhile: its deletion event follows.
            return;
        }
    }
    for (auto const& m : interested)
    {
        m->ConfigurationChanged(pid, properties, changeCount);
    }
}

void ScrRuntime::ConfigAdminChanged(ServiceEvent const& event)
{
    bool available = event.GetType() == ServiceEvent::SERVICE_REGISTERED;
    bool gone = event.GetType() == ServiceEvent::SERVICE_UNREGISTERING;
    // A mere change of the service's properties is neither an arrival nor a departure and is
    // ignored.
    if (!available && !gone)
    {
        return;
    }
    for (auto const& m : Managers())
    {
        m->ConfigurationAdminChanged(available);
    }
    if (available)
    {
        // Runs after every manager has heard of the new Configuration Admin, on a fresh snapshot
        // that includes components added meanwhile. Instances created in the loop go into
        // `bundles`, not into the list being walked.
        for (auto const& m : Managers())
        {
            if (m->Description().MakesFactoryInstances() && m->IsEnabled())
            {
                CreateFactoryInstances(m);
            }
        }
    }
}

void ScrRuntime::CreateInstancesFor(std::string const& pid)
{
    std::string const factoryPid = FactoryPidOf(pid);
    // An empty result means the pid belongs to no factory, so no component can need an instance
    // for it.
    if (factoryPid.empty())
    {
        return;
    }
    for (auto const& m : Managers())
    {
        auto const& pids = m->Description().configurationPids;
        // Disabled factories are passed over; `Enable` lists the existing configurations when they
        // are enabled later.
        if (m->Description().MakesFactoryInstances() && m->IsEnabled() &&
            std::find(pids.begin(), pids.end(), factoryPid) != pids.end())
        {
            CreateFactoryInstance(m, pid);
        }
    }
}

} // namespace cppmicroservices::ds
