#include "service/ServiceRegistry.h"

#include "bundle/BundlePrivate.h"
#include "bundle/CoreBundleContext.h"
#include "service/HandleAccess.h"
#include "util/ExceptionText.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/PrototypeServiceFactory.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceException.h"
#include "cppmicroservices/ServiceFactory.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <type_traits>

namespace cppmicroservices
{

namespace
{
// Service ids are unique in the process, as handles of several frameworks may meet in one map.
std::atomic<long> nextServiceId{1};

bool BetterThan(std::shared_ptr<ServiceRegistrationBasePrivate> const& a,
                std::shared_ptr<ServiceRegistrationBasePrivate> const& b)
{
    int ra = a->GetRanking();
    int rb = b->GetRanking();
    if (ra != rb)
    {
        return ra > rb;
    }
    return a->id < b->id;
}

void SendFrameworkEvent(std::weak_ptr<CoreBundleContext> const& weakCore, FrameworkEvent::Type type,
                        std::shared_ptr<BundlePrivate> const& bundle, std::string const& message,
                        std::exception_ptr e = nullptr)
{
    if (auto core = weakCore.lock())
    {
        core->listeners.SendFrameworkEvent(
            FrameworkEvent(type, BundlePrivate::MakeBundle(bundle), message, e));
    }
}

void CallUnget(std::shared_ptr<ServiceRegistrationBasePrivate> const& reg,
               std::shared_ptr<ServiceFactory> const& factory,
               std::shared_ptr<BundlePrivate> const& user, InterfaceMapConstPtr const& service)
{
    if (!factory || !service)
    {
        return;
    }
    try
    {
        factory->UngetService(BundlePrivate::MakeBundle(user), ServiceRegistrationAccess::Make(reg),
                              service);
    }
    catch (...)
    {
        SendFrameworkEvent(reg->core, FrameworkEvent::FRAMEWORK_ERROR, user,
                           "ServiceFactory::UngetService threw: " +
                               ExceptionText(std::current_exception()),
                           std::current_exception());
    }
}

// Marks the registration under its lock (unregistered, or left behind by a stopped framework),
// then lets its objects and every bundle's use go, calling the factory's UngetService for each.
template <class Mark>
void LetGo(std::shared_ptr<ServiceRegistrationBasePrivate> const& reg, Mark const& mark)
{
    std::map<std::shared_ptr<BundlePrivate>, ServiceRegistrationBasePrivate::Use> uses;
    std::multimap<std::shared_ptr<BundlePrivate>, InterfaceMapConstPtr> prototypeObjects;
    InterfaceMapConstPtr service;
    std::shared_ptr<ServiceFactory> factory;
    {
        std::lock_guard<std::mutex> lock(reg->mutex);
        mark(*reg);
        uses.swap(reg->uses);
        prototypeObjects.swap(reg->prototypeObjects);
        service.swap(reg->service);
        factory.swap(reg->factory);
    }
    reg->useChanged.notify_all();
    for (auto const& u : uses)
    {
        CallUnget(reg, factory, u.first, u.second.cached);
    }
    for (auto const& p : prototypeObjects)
    {
        CallUnget(reg, factory, p.first, p.second);
    }
}

std::string FirstInterface(ServiceRegistrationBasePrivate const& reg)
{
    return reg.interfaces.empty() ? std::string() : reg.interfaces.front();
}
} // namespace

void ServiceHolder::operator()(void const*)
{
    if (!reg)
    {
        return;
    }
    InterfaceMapConstPtr toUnget;
    std::shared_ptr<ServiceFactory> factory;
    {
        std::lock_guard<std::mutex> lock(reg->mutex);
        factory = reg->factory;
        if (generation == PrototypeObject)
        {
            // A prototype's object is its own: given back now, unless its unregistration (or
            // its bundle's stop) did.
            auto range = reg->prototypeObjects.equal_range(user);
            for (auto p = range.first; p != range.second; ++p)
            {
                if (p->second == service)
                {
                    toUnget = std::move(p->second);
                    reg->prototypeObjects.erase(p);
                    break;
                }
            }
        }
        else
        {
            auto it = reg->uses.find(user);
            if (it != reg->uses.end() && it->second.generation == generation &&
                --it->second.count <= 0)
            {
                if (factory)
                {
                    toUnget = std::move(it->second.cached);
                }
                reg->uses.erase(it);
            }
        }
    }
    CallUnget(reg, factory, user, toUnget);
    service.reset();
    reg.reset();
}

ServiceRegistry::ServiceRegistry(CoreBundleContext* c) : core(c) {}

std::string ServiceRegistry::NormalizeInterfaceId(std::string const& id)
{
    if (id.size() >= 2 && id[0] == ':' && id[1] == ':')
    {
        return id.substr(2);
    }
    return id;
}

namespace
{
// Copies or moves the caller's properties into a case-insensitive map, refusing case variants of
// one key.
template <class Properties>
AnyMap CheckedProperties(Properties&& properties)
{
    AnyMap props(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS);
    for (auto&& kv : properties)
    {
        bool inserted = false;
        if constexpr (std::is_lvalue_reference_v<Properties>)
        {
            inserted = props.emplace(kv.first, kv.second).second;
        }
        else
        {
            inserted = props.emplace(kv.first, std::move(kv.second)).second;
        }
        if (!inserted)
        {
            throw std::runtime_error("Properties contain case variants of the key: " + kv.first);
        }
    }
    return props;
}
} // namespace

AnyMap ServiceRegistry::BuildProperties(ServiceProperties const& properties)
{
    return CheckedProperties(properties);
}

AnyMap ServiceRegistry::BuildProperties(ServiceProperties&& properties)
{
    return CheckedProperties(std::move(properties));
}

ServiceRegistrationBase
ServiceRegistry::RegisterService(std::shared_ptr<BundlePrivate> const& bundle,
                                 InterfaceMapConstPtr const& service,
                                 ServiceProperties const& properties)
{
    if (!service || service->empty())
    {
        throw std::invalid_argument("Can't register an empty InterfaceMap as a service");
    }
    std::shared_ptr<ServiceFactory> factory;
    auto f = service->find(detail::ServiceFactoryKey());
    if (f != service->end())
    {
        factory = std::static_pointer_cast<ServiceFactory>(f->second);
        if (!factory)
        {
            throw std::invalid_argument("The service factory in the InterfaceMap is null");
        }
    }
    std::vector<std::string> interfaces;
    for (auto const& kv : *service)
    {
        if (kv.first == detail::ServiceFactoryKey())
        {
            continue;
        }
        if (kv.first.empty())
        {
            throw std::invalid_argument("Can't register a service under an empty interface id");
        }
        if (!factory && !kv.second)
        {
            throw std::invalid_argument("Can't register a null service object for interface " +
                                        kv.first);
        }
        interfaces.push_back(NormalizeInterfaceId(kv.first));
    }
    if (interfaces.empty())
    {
        throw std::invalid_argument("Can't register a service factory without an interface id");
    }
    std::sort(interfaces.begin(), interfaces.end());

    AnyMap props = BuildProperties(properties);
    std::string scope = Constants::SCOPE_SINGLETON;
    if (factory)
    {
        // The caller's service.scope decides; without one, a PrototypeServiceFactory is of
        // prototype scope.
        auto s = props.find(Constants::SERVICE_SCOPE);
        bool prototype =
            s != props.end()
                ? s->second == Constants::SCOPE_PROTOTYPE
                : std::dynamic_pointer_cast<PrototypeServiceFactory>(factory) != nullptr;
        scope = prototype ? Constants::SCOPE_PROTOTYPE : Constants::SCOPE_BUNDLE;
    }
    long id = nextServiceId++;
    // Inserted without overwriting: a caller's own value of these keys is kept.
    props.emplace(Constants::OBJECTCLASS, interfaces);
    props.emplace(Constants::SERVICE_ID, id);
    props.emplace(Constants::SERVICE_SCOPE, scope);

    // A service map may hold keys with a leading "::"; lookups use the normalised ids.
    InterfaceMapConstPtr stored = service;
    bool needsCopy =
        std::any_of(service->begin(), service->end(),
                    [](auto const& kv) { return NormalizeInterfaceId(kv.first) != kv.first; });
    if (needsCopy)
    {
        auto copy = std::make_shared<InterfaceMap>();
        for (auto const& kv : *service)
        {
            (*copy)[NormalizeInterfaceId(kv.first)] = kv.second;
        }
        stored = copy;
    }

    auto const shared = std::make_shared<AnyMap const>(std::move(props));
    auto reg = std::make_shared<ServiceRegistrationBasePrivate>(
        core->weak_from_this(), bundle, id, interfaces, stored, factory, scope, shared);
    {
        std::lock_guard<std::mutex> lock(mutex);
        registrations.push_back(reg);
    }
    ServiceReferenceBase ref(reg, FirstInterface(*reg));
    core->listeners.ServiceChanged(ServiceEvent(ServiceEvent::SERVICE_REGISTERED, ref), *shared,
                                   nullptr);
    return ServiceRegistrationAccess::Make(reg);
}

void ServiceRegistry::SetProperties(std::shared_ptr<ServiceRegistrationBasePrivate> const& reg,
                                    AnyMap props)
{
    std::shared_ptr<AnyMap const> previous;
    std::shared_ptr<AnyMap const> current;
    {
        std::lock_guard<std::mutex> lock(reg->mutex);
        if (!reg->available)
        {
            throw std::logic_error("Service is unregistered");
        }
        previous = reg->properties;
        for (auto const* key :
             {&Constants::OBJECTCLASS, &Constants::SERVICE_ID, &Constants::SERVICE_SCOPE})
        {
            props.erase(*key);
            props.emplace(*key, previous->at(*key));
        }
        reg->ranking = ServiceRegistrationBasePrivate::RankingOf(props);
        current = std::make_shared<AnyMap const>(std::move(props));
        reg->properties = current;
        if (reg->cleared)
        {
            // Left behind by a stopped framework: nobody is listening for it.
            return;
        }
    }
    ServiceReferenceBase ref(reg, FirstInterface(*reg));
    core->listeners.ServiceChanged(ServiceEvent(ServiceEvent::SERVICE_MODIFIED, ref), *current,
                                   previous.get());
}

void ServiceRegistry::Unregister(std::shared_ptr<ServiceRegistrationBasePrivate> const& reg)
{
    {
        std::lock_guard<std::mutex> lock(reg->mutex);
        if (!reg->available)
        {
            throw std::logic_error("Service is unregistered");
        }
        if (reg->unregistering)
        {
            return;
        }
        reg->unregistering = true;
        if (reg->cleared)
        {
            // Left behind by a stopped framework: its objects are gone already, and the
            // listeners of a later start never saw it registered.
            reg->available = false;
            reg->bundle.reset();
            return;
        }
    }
    // No lookup finds the service from here on, but listeners still get it through the event's
    // reference while it is available, so that they can let it go.
    {
        std::lock_guard<std::mutex> lock(mutex);
        registrations.erase(std::remove(registrations.begin(), registrations.end(), reg),
                            registrations.end());
    }
    ServiceReferenceBase ref(reg, FirstInterface(*reg));
    core->listeners.ServiceChanged(ServiceEvent(ServiceEvent::SERVICE_UNREGISTERING, ref),
                                   *reg->GetProperties(), nullptr);
    LetGo(reg,
          [](ServiceRegistrationBasePrivate& r)
          {
              r.available = false;
              r.bundle.reset();
          });
}

std::vector<ServiceReferenceBase> ServiceRegistry::GetReferences(std::string const& clazz,
                                                                 std::string const& filter) const
{
    LDAPFilter ldap = filter.empty() ? LDAPFilter() : LDAPFilter(filter);
    std::string const id = NormalizeInterfaceId(clazz);
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> found;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& reg : registrations)
        {
            if (!id.empty() && std::find(reg->interfaces.begin(), reg->interfaces.end(), id) ==
                                   reg->interfaces.end())
            {
                continue;
            }
            found.push_back(reg);
        }
    }
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> matching;
    for (auto const& reg : found)
    {
        if (!reg->IsAvailable())
        {
            continue;
        }
        if (!filter.empty() && !ldap.Match(*reg->GetProperties()))
        {
            continue;
        }
        matching.push_back(reg);
    }
    std::stable_sort(matching.begin(), matching.end(), BetterThan);
    std::vector<ServiceReferenceBase> result;
    for (auto const& reg : matching)
    {
        result.push_back(ServiceReferenceBase(reg, id.empty() ? FirstInterface(*reg) : id));
    }
    return result;
}

ServiceRegistry::Acquired ServiceRegistry::Acquire(std::shared_ptr<BundlePrivate> const& user,
                                                   ServiceReferenceBase const& ref,
                                                   bool prototypeObject)
{
    if (!ref)
    {
        throw std::invalid_argument(
            "Default constructed ServiceReference is not a valid input to GetService()");
    }
    auto const& reg = ref.d;
    std::unique_lock<std::mutex> lock(reg->mutex);
    if (reg->Gone())
    {
        return {};
    }
    std::shared_ptr<ServiceFactory> const factory = reg->factory;
    if (!factory)
    {
        auto& use = reg->uses[user];
        if (use.count == 0)
        {
            use.generation = reg->nextGeneration++;
        }
        ++use.count;
        return {reg->service, use.generation};
    }
    // Through the context, a prototype is as a bundle-scope service: one object per bundle.
    bool const prototype = prototypeObject && reg->scope == Constants::SCOPE_PROTOTYPE;
    if (!prototype)
    {
        for (;;)
        {
            auto& use = reg->uses[user];
            if (use.cached)
            {
                ++use.count;
                return {use.cached, use.generation};
            }
            if (!use.creating)
            {
                use.creating = true;
                use.creator = std::this_thread::get_id();
                break;
            }
            if (use.creator == std::this_thread::get_id())
            {
                lock.unlock();
                SendFrameworkEvent(reg->core, FrameworkEvent::FRAMEWORK_ERROR, user,
                                   "ServiceFactory::GetService recursion for service id " +
                                       std::to_string(reg->id));
                return {};
            }
            reg->useChanged.wait(lock);
            if (reg->Gone())
            {
                return {};
            }
        }
    }
    lock.unlock();

    InterfaceMapConstPtr made;
    try
    {
        made = factory->GetService(BundlePrivate::MakeBundle(user),
                                   ServiceRegistrationAccess::Make(reg));
        if (!made || made->empty())
        {
            SendFrameworkEvent(reg->core, FrameworkEvent::FRAMEWORK_ERROR, user,
                               "ServiceFactory produced no service object for service id " +
                                   std::to_string(reg->id));
            made.reset();
        }
        else
        {
            for (auto const& iface : reg->interfaces)
            {
                if (made->find(iface) == made->end() && made->find("::" + iface) == made->end())
                {
                    SendFrameworkEvent(reg->core, FrameworkEvent::FRAMEWORK_WARNING, user,
                                       "ServiceFactory produced an object without interface " +
                                           iface + " for service id " + std::to_string(reg->id));
                    made.reset();
                    break;
                }
            }
        }
    }
    catch (...)
    {
        SendFrameworkEvent(reg->core, FrameworkEvent::FRAMEWORK_ERROR, user,
                           "ServiceFactory::GetService threw: " +
                               ExceptionText(std::current_exception()),
                           std::current_exception());
        made.reset();
    }

    lock.lock();
    if (prototype)
    {
        if (!made || reg->Gone())
        {
            lock.unlock();
            CallUnget(reg, factory, user, made);
            return {};
        }
        reg->prototypeObjects.emplace(user, made);
        return {made, ServiceHolder::PrototypeObject};
    }
    auto& use = reg->uses[user];
    use.creating = false;
    reg->useChanged.notify_all();
    if (!made || reg->Gone())
    {
        if (use.count == 0 && !use.cached && !use.creating)
        {
            reg->uses.erase(user);
        }
        lock.unlock();
        CallUnget(reg, factory, user, made);
        return {};
    }
    if (use.count == 0)
    {
        use.generation = reg->nextGeneration++;
    }
    use.cached = made;
    ++use.count;
    return {made, use.generation};
}

std::shared_ptr<void> ServiceRegistry::GetService(std::shared_ptr<BundlePrivate> const& user,
                                                  ServiceReferenceBase const& ref,
                                                  bool prototypeObject)
{
    Acquired got = Acquire(user, ref, prototypeObject);
    if (!got.service)
    {
        return nullptr;
    }
    auto const& reg = ref.d;
    std::string id = ref.interfaceId.empty() ? FirstInterface(*reg) : ref.interfaceId;
    auto it = got.service->find(id);
    if (it == got.service->end())
    {
        it = got.service->find("::" + id);
    }
    ServiceHolder holder{reg, user, got.generation, got.service, std::move(id)};
    if (it == got.service->end() || !it->second)
    {
        holder(nullptr);
        return nullptr;
    }
    return std::shared_ptr<void>(it->second.get(), std::move(holder));
}

InterfaceMapConstPtr ServiceRegistry::GetServiceMap(std::shared_ptr<BundlePrivate> const& user,
                                                    ServiceReferenceBase const& ref,
                                                    bool prototypeObject)
{
    Acquired got = Acquire(user, ref, prototypeObject);
    if (!got.service)
    {
        return nullptr;
    }
    InterfaceMap const* raw = got.service.get();
    return InterfaceMapConstPtr(
        raw, ServiceHolder{ref.d, user, got.generation, got.service, std::string()});
}

std::vector<ServiceReferenceBase>
ServiceRegistry::GetRegisteredBy(BundlePrivate const* bundle) const
{
    std::vector<ServiceReferenceBase> result;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto const& reg : registrations)
    {
        if (reg->GetBundle().get() == bundle)
        {
            result.push_back(ServiceReferenceBase(reg, FirstInterface(*reg)));
        }
    }
    return result;
}

std::vector<ServiceReferenceBase> ServiceRegistry::GetUsedBy(BundlePrivate const* bundle) const
{
    std::vector<ServiceReferenceBase> result;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto const& reg : registrations)
    {
        std::lock_guard<std::mutex> regLock(reg->mutex);
        for (auto const& u : reg->uses)
        {
            if (u.first.get() == bundle && u.second.count > 0)
            {
                result.push_back(ServiceReferenceBase(reg, FirstInterface(*reg)));
                break;
            }
        }
    }
    return result;
}

std::vector<Bundle> ServiceRegistry::GetUsingBundles(ServiceRegistrationBasePrivate const& reg)
{
    std::vector<Bundle> result;
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (auto const& u : reg.uses)
    {
        if (u.second.count > 0)
        {
            result.push_back(BundlePrivate::MakeBundle(u.first));
        }
    }
    return result;
}

void ServiceRegistry::UnregisterAll(BundlePrivate const* bundle)
{
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> own;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& reg : registrations)
        {
            if (reg->GetBundle().get() == bundle)
            {
                own.push_back(reg);
            }
        }
    }
    for (auto const& reg : own)
    {
        try
        {
            Unregister(reg);
        }
        catch (std::logic_error const&)
        {
            // Someone else unregistered it meanwhile.
        }
    }
}

void ServiceRegistry::Clear()
{
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        all.swap(registrations);
    }
    for (auto const& reg : all)
    {
        LetGo(reg, [](ServiceRegistrationBasePrivate& r) { r.cleared = true; });
    }
}

void ServiceRegistry::ReleaseAll(std::shared_ptr<BundlePrivate> const& bundle)
{
    std::vector<std::shared_ptr<ServiceRegistrationBasePrivate>> all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        all = registrations;
    }
    for (auto const& reg : all)
    {
        std::vector<InterfaceMapConstPtr> objects;
        std::shared_ptr<ServiceFactory> factory;
        {
            std::lock_guard<std::mutex> lock(reg->mutex);
            factory = reg->factory;
            auto range = reg->prototypeObjects.equal_range(bundle);
            for (auto p = range.first; p != range.second; ++p)
            {
                objects.push_back(std::move(p->second));
            }
            reg->prototypeObjects.erase(range.first, range.second);
            auto it = reg->uses.find(bundle);
            if (it != reg->uses.end() && !it->second.creating)
            {
                objects.push_back(std::move(it->second.cached));
                reg->uses.erase(it);
            }
        }
        for (auto const& object : objects)
        {
            CallUnget(reg, factory, bundle, object);
        }
    }
}

} // namespace cppmicroservices
