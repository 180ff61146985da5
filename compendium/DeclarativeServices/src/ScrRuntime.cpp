#include "ScrRuntime.h"

#include "manager/ComponentManager.h"
#include "manager/ConfigurationTracker.h"
#include "manager/ServiceIndex.h"
#include "metadata/ComponentDescription.h"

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

namespace
{
/// The runtime's ear for Configuration Admin.
class ScrConfigurationListener final : public ConfigurationListener
{
public:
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
    if (auto const* flags = any_cast<int>(&options))
    {
        return *flags;
    }
    return RTLD_LAZY | RTLD_LOCAL;
}

} // namespace

ScrRuntime::ScrRuntime(BundleContext bundleContext)
    : context(std::move(bundleContext)), libraryLoadOptions(LibraryLoadOptions(context)),
      log(context, "DeclarativeServices")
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
    listenerRegistration = context.RegisterService<ConfigurationListener>(
        std::make_shared<ScrConfigurationListener>(weakSelf));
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
    std::map<long, BundleComponents> all;
    {
        std::lock_guard<std::mutex> lock(mutex);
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
    for (auto it = all.rbegin(); it != all.rend(); ++it)
    {
        for (auto const& m : it->second.managers)
        {
            m->Dispose();
        }
    }
}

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
        auto problems = CreateComponents(b);
        if (!problems.empty())
        {
            std::string text = "Declarative Services: bundle " + b.GetSymbolicName() + ":";
            for (auto const& p : problems)
            {
                text += " " + p + ";";
            }
            text.pop_back();
            throw std::runtime_error(text);
        }
        break;
    }
    case BundleEvent::BUNDLE_STOPPING:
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
        descriptions = ParseComponentDescriptions(*scrMap, [&problems](std::string const& msg)
                                                  { problems.push_back(msg); });
    }
    catch (std::exception const& e)
    {
        problems.push_back(e.what());
        return problems;
    }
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
        if (!record.managers.empty())
        {
            return problems;
        }
        for (auto& d : descriptions)
        {
            created.push_back(std::make_shared<ComponentManager>(
                std::move(d), bundle, bundleContext, libraryLoadOptions, weak_from_this()));
            byId.emplace(created.back()->ComponentId(), created.back());
        }
        record.managers = created;
    }
    for (auto const& m : created)
    {
        if (m->Description().enabled)
        {
            m->Enable();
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
        managers.swap(it->second.managers);
        for (auto const& m : managers)
        {
            byId.erase(m->ComponentId());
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
    if (matching.empty() && !name.empty())
    {
        throw std::out_of_range("No component named " + name + " in bundle " +
                                std::to_string(bundleId));
    }
    for (auto const& m : matching)
    {
        m->Enable();
    }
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
    auto& entry = indexes[interfaceName];
    if (auto index = entry.lock())
    {
        return index;
    }
    auto index = ServiceIndex::Make(context, interfaceName);
    entry = index;
    return index;
}

std::shared_ptr<ComponentManager> ScrRuntime::FindComponent(unsigned long componentId)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = byId.find(componentId);
    return it == byId.end() ? nullptr : it->second;
}

void ScrRuntime::OnConfigurationEvent(ConfigurationEvent const& event)
{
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
        return;
    }
    AnyMap properties(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    unsigned long changeCount = 0;
    if (event.getType() == ConfigurationEventType::CM_UPDATED)
    {
        try
        {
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
    if (!available && !gone)
    {
        return;
    }
    for (auto const& m : Managers())
    {
        m->ConfigurationAdminChanged(available);
    }
}

} // namespace cppmicroservices::ds
