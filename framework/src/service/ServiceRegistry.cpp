/*
 * Keeps the services of one framework in two indexes, by interface and by registering bundle, and
 * hands out counted pointers to them. Registration checks the interface map, builds the
 * properties, indexes the record and then tells the listeners; unregistering takes it out of the
 * indexes first, tells the listeners, and then lets its objects go. A lookup reads the indexes
 * under the registry lock, while getting a service works on the registration under that
 * registration's own lock. A pointer handed out carries a ServiceHolder, whose call gives the use
 * back, and a generation number tells it whether that use still exists. Factories and listeners
 * are called with both locks released, so state read before such a call is checked again after it.
 */
#include "service/ServiceRegistry.h"

#include "bundle/BundlePrivate.h"
#include "bundle/CoreBundleContext.h"
#include "ldap/LDAPExpr.h"
#include "service/HandleAccess.h"
#include "service/ServiceHooks.h"
#include "util/ExceptionText.h"

#include "cppmicroservices/Constants.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/PrototypeServiceFactory.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceException.h"
#include "cppmicroservices/ServiceFactory.h"
#include "cppmicroservices/ServiceListenerHook.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace cppmicroservices
{

namespace
{
// Service ids are unique in the process, as handles of several frameworks may meet in one map.
std::atomic<long> nextServiceId{1};

// The core is held weakly, so an event raised after the framework object is gone is dropped
// instead of keeping the framework alive.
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

// Must be called without the registration's mutex, since the factory may call back into the
// registry. A null factory (a plain service) or a null object (nothing was made) is skipped here,
// so callers pass on what they have. An exception from the factory becomes a FRAMEWORK_ERROR
// event, which lets loops over several users carry on.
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
    // Declared outside the locked block so that the last references drop after the mutex is
    // released; a service's destructor may itself release other services or this registration.
    ServiceRegistrationBasePrivate::Held held;
    InterfaceMapConstPtr service;
    std::shared_ptr<ServiceFactory> factory;
    {
        std::lock_guard<std::mutex> lock(reg->mutex);
        mark(*reg);
        held = reg->TakeUses();
        service.swap(reg->service);
        factory.swap(reg->factory);
    }
    // Threads waiting in Acquire for an object wake, find the registration gone and return
    // nothing; without this they could wait on after the uses were taken away.
    if (reg->useChanged)
    {
        reg->useChanged->notify_all();
    }
    // A use whose object is still being made has a null `cached` and is skipped by CallUnget. The
    // thread making it sees in Acquire that the registration is gone and gives the object back
    // itself.
    for (auto const& u : held.uses)
    {
        CallUnget(reg, factory, u.first, u.second.cached);
    }
    for (auto const& p : held.prototypeObjects)
    {
        CallUnget(reg, factory, p.first, p.second);
    }
}

// Returns a reference, so the empty case needs a string that outlives the call.
std::string const& FirstInterface(ServiceRegistrationBasePrivate const& reg)
{
    static std::string const none;
    return reg.interfaces.empty() ? none : reg.interfaces.front();
}
} // namespace

// The pointer argument is not needed, as the holder carries all it has to give back. `reg` is
// reset at the end, so a second call on the same holder does nothing.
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
        // Copied under the lock, because LetGo swaps the factory out of the registration when the
        // service goes away.
        factory = reg->factory;
        if (generation == PrototypeObject)
        {
            // A prototype's object is its own: given back now, unless its unregistration did.
            toUnget = reg->TakePrototypeObject(user, service);
        }
        else
        {
            auto it = reg->uses.find(user);
            // A pointer may outlive its use. Say a bundle holds two pointers of generation 1 and
            // ReleaseAll drops the use; when the bundle gets the service again, the use has
            // generation 2 and count 1. Releasing an old pointer then compares 1 with 2 and leaves
            // the new count alone. The count is lowered only after the generations match.
            if (it != reg->uses.end() && it->second.generation == generation &&
                --it->second.count <= 0)
            {
                if (factory)
                {
                    toUnget = std::move(it->second.cached);
                }
                reg->DropUse(it);
            }
        }
    }
    // Runs after the lock is released, and before `service` is reset, so the object is still alive
    // while the factory takes it back.
    CallUnget(reg, factory, user, toUnget);
    service.reset();
    reg.reset();
}

ServiceRegistry::ServiceRegistry(CoreBundleContext* c) : core(c) {}

// Ranking 10 with id 7 comes before ranking 0 with id 3; at equal rankings id 3 comes before id 7.
// Ids are unique, so two registrations never compare as equal and a set keeps both.
bool ServiceRegistry::BestFirst::operator()(Registration const& a, Registration const& b) const
{
    if (a->ranking != b->ranking)
    {
        return a->ranking > b->ranking;
    }
    return a->id < b->id;
}

bool ServiceRegistry::ById::operator()(Registration const& a, Registration const& b) const
{
    return a->id < b->id;
}

std::vector<ServiceRegistry::Registration> ServiceRegistry::AllRegistrations() const
{
    std::vector<Registration> all;
    for (auto const& own : byBundle)
    {
        all.insert(all.end(), own.second.begin(), own.second.end());
    }
    return all;
}

void ServiceRegistry::AddToIndex(Registration const& reg)
{
    // Each insertion may allocate and throw, so the entry by bundle goes in first: RemoveFromIndex
    // looks there to decide whether there is anything to undo.
    try
    {
        byBundle[reg->bundleId].insert(reg);
        // Counted with its entry by bundle, which is what RemoveFromIndex goes by.
        hooks.Registered(reg->interfaces);
        for (auto const& iface : reg->interfaces)
        {
            byInterface[iface].insert(reg);
        }
    }
    catch (...)
    {
        // Half indexed is not registered.
        RemoveFromIndex(reg);
        throw;
    }
}

void ServiceRegistry::Rerank(Registration const& reg, int ranking)
{
    // Out of its interfaces' orders under the old ranking, back in under the new one; the nodes
    // move as they are, so nothing can fail between. One that left the index (unregistering, or
    // left behind by a stopped framework) just takes the new ranking.
    std::vector<std::pair<Ranked*, Ranked::node_type>> nodes;
    // The one allocation is made before any node is taken out, so a failure here leaves the index
    // as it was.
    nodes.reserve(reg->interfaces.size());
    for (auto const& iface : reg->interfaces)
    {
        auto ranked = byInterface.find(iface);
        if (ranked != byInterface.end())
        {
            // The set finds the registration by comparing rankings, so this must happen while
            // `ranking` still has its old value. Changing 0 to 5 with the node in place would
            // leave the set out of order, and later searches could miss it.
            if (auto node = ranked->second.extract(reg))
            {
                nodes.emplace_back(&ranked->second, std::move(node));
            }
        }
    }
    reg->ranking = ranking;
    for (auto& [ranked, node] : nodes)
    {
        ranked->insert(std::move(node));
    }
}

// The entry by bundle decides: when it is missing, the registration has left already, and the hook
// counts are not lowered a second time.
bool ServiceRegistry::RemoveFromIndex(Registration const& reg)
{
    auto own = byBundle.find(reg->bundleId);
    if (own == byBundle.end() || own->second.erase(reg) == 0)
    {
        return false;
    }
    if (own->second.empty())
    {
        byBundle.erase(own);
    }
    hooks.Unregistered(reg->interfaces);
    for (auto const& iface : reg->interfaces)
    {
        auto ranked = byInterface.find(iface);
        // An interface's set goes with its last registration, as GetBestReference takes the first
        // element of any set it finds without checking for an empty one.
        if (ranked != byInterface.end() && ranked->second.erase(reg) != 0 && ranked->second.empty())
        {
            byInterface.erase(ranked);
        }
    }
    return true;
}

// Strips one leading pair of colons: "::a::B" becomes "a::B", while "a::B" and an empty id come
// back unchanged.
std::string ServiceRegistry::NormalizeInterfaceId(std::string const& id)
{
    if (id.size() >= 2 && id[0] == ':' && id[1] == ':')
    {
        return id.substr(2);
    }
    return id;
}

std::shared_ptr<PropertySnapshot>
ServiceRegistry::BuildProperties(ServiceProperties const& properties)
{
    return std::make_shared<PropertySnapshot>(properties);
}

std::shared_ptr<PropertySnapshot> ServiceRegistry::BuildProperties(ServiceProperties&& properties)
{
    return std::make_shared<PropertySnapshot>(std::move(properties));
}

// Everything that can reject the caller's input runs before the registration is indexed, so a
// throw from these checks leaves no trace in the registry.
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
        // The cast is unchecked, as the map holds untyped pointers: the entry under this key must
        // have been stored as a ServiceFactory pointer.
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
        // With a factory the other entries serve just for their ids, so their pointers may be
        // null; the objects come from the factory later.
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
    // Sorting makes the first interface, which references without a requested interface carry,
    // independent of the map's iteration order and of any stripped colons.
    std::sort(interfaces.begin(), interfaces.end());

    auto props = BuildProperties(properties);
    // Points at a constant instead of copying it, because the registration keeps a reference to
    // the scope string and needs one that outlives it.
    std::string const* scope = &Constants::SCOPE_SINGLETON;
    if (factory)
    {
        // The caller's service.scope decides; without one, a PrototypeServiceFactory is of
        // prototype scope.
        auto const* s = props->Find(Constants::SERVICE_SCOPE);
        // Any other value in the properties gives a factory's service bundle scope,
        // SCOPE_SINGLETON included.
        bool prototype =
            s != nullptr ? *s == Constants::SCOPE_PROTOTYPE
                         : std::dynamic_pointer_cast<PrototypeServiceFactory>(factory) != nullptr;
        scope = prototype ? &Constants::SCOPE_PROTOTYPE : &Constants::SCOPE_BUNDLE;
    }
    long id = nextServiceId++;
    // Needs the final scope and id, and must come before `interfaces` is moved into the
    // registration below.
    props->AddFrameworkKeys(interfaces, id, *scope);

    // A service map may hold keys with a leading "::"; lookups use the normalised ids.
    InterfaceMapConstPtr stored = service;
    // The caller's map is const and may be shared, so it is copied for normalising, and only when
    // some key needs it.
    bool needsCopy = std::any_of(service->begin(), service->end(),
                                 [](auto const& kv) { return kv.first.compare(0, 2, "::") == 0; });
    if (needsCopy)
    {
        auto copy = std::make_shared<InterfaceMap>();
        for (auto const& kv : *service)
        {
            (*copy)[NormalizeInterfaceId(kv.first)] = kv.second;
        }
        stored = copy;
    }

    std::shared_ptr<PropertySnapshot const> const shared = std::move(props);
    auto reg = std::make_shared<ServiceRegistrationBasePrivate>(
        core->weak_from_this(), bundle, id, std::move(interfaces), stored, factory, *scope, shared);
    {
        // The lock covers just the indexing. Listeners called below may look up services, which
        // takes this same non-recursive mutex.
        std::lock_guard<std::mutex> lock(mutex);
        AddToIndex(reg);
    }
    ServiceReferenceBase ref(reg, FirstInterface(*reg));
    // Passes the snapshot built here and not the registration's current one, which another thread
    // may already have replaced. There are no previous properties, hence the null.
    core->listeners.ServiceChanged(ServiceEvent(ServiceEvent::SERVICE_REGISTERED, ref), *shared,
                                   nullptr);
    if (HookRegistrations::Includes(reg->interfaces, HookRegistrations::ServiceListener))
    {
        // A listener hook learns of the listeners added before it.
        ServiceHooks::OpenListenerHook(
            *core, ServiceReferenceBase(reg, us_service_interface_iid<ServiceListenerHook>()));
    }
    return ServiceRegistrationAccess::Make(reg);
}

void ServiceRegistry::SetProperties(std::shared_ptr<ServiceRegistrationBasePrivate> const& reg,
                                    std::shared_ptr<PropertySnapshot> props)
{
    std::shared_ptr<PropertySnapshot const> previous;
    std::shared_ptr<PropertySnapshot const> current;
    {
        // Both locks are needed, as readers of `properties` and `ranking` hold just one of them.
        // The registry's lock comes first; code that took them the other way round could deadlock
        // with this.
        std::lock_guard<std::mutex> indexLock(mutex);
        std::lock_guard<std::mutex> lock(reg->mutex);
        if (!reg->available)
        {
            throw std::logic_error("Service is unregistered");
        }
        previous = reg->properties;
        // Carries the framework's own keys over from the old snapshot, which has to happen before
        // the new one becomes const and visible to readers.
        props->KeepFrameworkKeys(*previous);
        current = std::move(props);
        // Must precede any change of `reg->ranking`, which Rerank sets itself between taking the
        // nodes out and putting them back.
        if (current->Ranking() != reg->ranking)
        {
            Rerank(reg, current->Ranking());
        }
        reg->properties = current;
        if (reg->cleared)
        {
            // Left behind by a stopped framework: nobody is listening for it.
            return;
        }
    }
    ServiceReferenceBase ref(reg, FirstInterface(*reg));
    // Listeners get both states, so they can tell a service that stopped matching from one that
    // still does. The local pointers keep the two snapshots alive even if another SetProperties
    // follows at once.
    core->listeners.ServiceChanged(ServiceEvent(ServiceEvent::SERVICE_MODIFIED, ref), *current,
                                   previous.get());
}

// Works in two phases, `unregistering` and then no longer `available`, so that listeners can still
// use the service during the event. A repeated call between the two returns quietly, for instance
// from a listener; after the second it throws std::logic_error.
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
        // From here GetUsedBy and ReleaseAll pass over the registration, leaving its uses to the
        // LetGo below.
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
        RemoveFromIndex(reg);
    }
    ServiceReferenceBase ref(reg, FirstInterface(*reg));
    core->listeners.ServiceChanged(ServiceEvent(ServiceEvent::SERVICE_UNREGISTERING, ref),
                                   *reg->GetProperties(), nullptr);
    // Waits for the listeners to return. Marking and taking the uses happen under one lock, so a
    // concurrent Acquire either has its use taken here or finds the registration gone.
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
    // Parsed before locking, so a malformed filter throws without touching the registry, and the
    // filter is parsed once for all candidates.
    std::optional<ldap::LDAPExpr> const ldap =
        filter.empty() ? std::nullopt : std::optional(ldap::LDAPExpr::Parse(filter));
    std::string const id = NormalizeInterfaceId(clazz);
    // A registration in the index is available: it leaves the index before it is marked
    // unregistered. Its properties can be read under the registry lock (see `properties`), and
    // matching them calls no code of the framework's users.
    auto const matches = [&](Registration const& reg)
    { return !ldap || ldap->Evaluate(*reg->properties); };
    std::vector<ServiceReferenceBase> result;
    std::lock_guard<std::mutex> lock(mutex);
    if (id.empty())
    {
        // Collected by bundle and not by interface: a service with two interfaces stands in two
        // ranked sets but in one bundle's set, so it appears once in the result.
        auto all = AllRegistrations();
        all.erase(
            std::remove_if(all.begin(), all.end(), [&](auto const& r) { return !matches(r); }),
            all.end());
        // The bundle index is in order of bundle and service id, so this path has to sort; the
        // sets by interface below are already best first.
        std::sort(all.begin(), all.end(), BestFirst());
        result.reserve(all.size());
        for (auto const& reg : all)
        {
            result.push_back(ServiceReferenceBase(reg, FirstInterface(*reg)));
        }
        return result;
    }
    auto const ranked = byInterface.find(id);
    if (ranked == byInterface.end())
    {
        return result;
    }
    if (filter.empty())
    {
        result.reserve(ranked->second.size());
    }
    for (auto const& reg : ranked->second)
    {
        if (matches(reg))
        {
            result.push_back(ServiceReferenceBase(reg, id));
        }
    }
    return result;
}

ServiceReferenceBase ServiceRegistry::GetBestReference(std::string const& clazz) const
{
    std::string const id = NormalizeInterfaceId(clazz);
    std::lock_guard<std::mutex> lock(mutex);
    if (id.empty())
    {
        auto const all = AllRegistrations();
        // One pass finds the best without sorting the whole list.
        auto const best = std::min_element(all.begin(), all.end(), BestFirst());
        return best == all.end() ? ServiceReferenceBase()
                                 : ServiceReferenceBase(*best, FirstInterface(**best));
    }
    auto const ranked = byInterface.find(id);
    if (ranked == byInterface.end())
    {
        return ServiceReferenceBase();
    }
    return ServiceReferenceBase(*ranked->second.begin(), id);
}

// A plain service just gets its use counted. For one object per bundle, the first thread marks the
// use as `creating` and calls the factory while other threads of that bundle wait; a prototype
// object of its own skips both cache and waiting. Failures in the factory are reported as
// framework events and give an empty result, not an exception.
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
    // This copy keeps the factory alive through the unlocked call, even if the service is
    // unregistered meanwhile.
    std::shared_ptr<ServiceFactory> const factory = reg->factory;
    if (!factory)
    {
        auto& use = ServiceRegistrationBasePrivate::UseOf(reg, user);
        // A use starting from zero gets a fresh number, beginning at 1, so pointers left over from
        // an earlier use cannot lower its count.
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
        // The use is looked up anew on each round, since it may have been dropped during the wait.
        // If the creating thread failed, a woken thread finds neither an object nor a creator and
        // tries the factory itself.
        for (;;)
        {
            auto& use = ServiceRegistrationBasePrivate::UseOf(reg, user);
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
            // The factory asked for the very object it is making. Waiting would block this thread
            // on itself, so it gets nothing and the error is reported.
            if (use.creator == std::this_thread::get_id())
            {
                lock.unlock();
                SendFrameworkEvent(reg->core, FrameworkEvent::FRAMEWORK_ERROR, user,
                                   "ServiceFactory::GetService recursion for service id " +
                                       std::to_string(reg->id));
                return {};
            }
            reg->useChanged->wait(lock);
            // Checked before the loop goes round, because UseOf would otherwise add a new use to a
            // registration whose uses were already taken away.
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
        // An empty map counts as a failure just as null does; neither is cached, so a later call
        // asks the factory again.
        if (!made || made->empty())
        {
            SendFrameworkEvent(reg->core, FrameworkEvent::FRAMEWORK_ERROR, user,
                               "ServiceFactory produced no service object for service id " +
                                   std::to_string(reg->id));
            made.reset();
        }
        else
        {
            // The object must offer each registered interface, under its id with or without the
            // leading colons; one missing id rejects the whole map.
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
        // The service may have gone while the factory ran. LetGo could not know of this object, so
        // it is given back here.
        if (!made || reg->Gone())
        {
            lock.unlock();
            CallUnget(reg, factory, user, made);
            return {};
        }
        reg->prototypeObjects.emplace(user, made);
        return {made, ServiceHolder::PrototypeObject};
    }
    // LetGo may have taken the uses during the unlocked call, so the old entry cannot be relied
    // on; UseOf finds it or makes a new one.
    auto& use = ServiceRegistrationBasePrivate::UseOf(reg, user);
    use.creating = false;
    // Must happen on failure too, or the waiting threads would sleep on. They proceed once this
    // thread releases the lock, and then see the outcome.
    reg->useChanged->notify_all();
    if (!made || reg->Gone())
    {
        // Removes the entry that served just to mark the creation, so a failed call does not leave
        // the bundle noted as a user.
        if (use.count == 0 && !use.cached && !use.creating)
        {
            reg->DropUse(reg->uses.find(user));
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

// The returned pointer addresses the object of one interface, while its deleter holds the whole
// map and the counted use.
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
        // A factory's map is kept as the factory made it, so its key may still have the colons
        // that `id` lacks.
        it = got.service->find("::" + id);
    }
    ServiceHolder holder{reg, user, got.generation, got.service, std::move(id)};
    if (it == got.service->end() || !it->second)
    {
        // Acquire has already counted a use, so the deleter is run by hand to give it back when
        // there is no pointer to hand out.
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
    // Returning `got.service` itself would keep the map alive but not give the use back. Wrapping
    // the raw pointer puts the holder in charge of both.
    InterfaceMap const* raw = got.service.get();
    return InterfaceMapConstPtr(
        raw, ServiceHolder{ref.d, user, got.generation, got.service, std::string()});
}

std::vector<ServiceReferenceBase>
ServiceRegistry::GetRegisteredBy(BundlePrivate const* bundle) const
{
    std::vector<ServiceReferenceBase> result;
    std::lock_guard<std::mutex> lock(mutex);
    auto const own = byBundle.find(bundle->id);
    if (own != byBundle.end())
    {
        for (auto const& reg : own->second)
        {
            result.push_back(ServiceReferenceBase(reg, FirstInterface(*reg)));
        }
    }
    return result;
}

std::vector<ServiceReferenceBase> ServiceRegistry::GetUsedBy(BundlePrivate const* bundle) const
{
    std::vector<ServiceReferenceBase> result;
    for (auto const& reg : bundle->UsedServices())
    {
        std::lock_guard<std::mutex> regLock(reg->mutex);
        // Only what is still registered, as a lookup would find it.
        if (reg->Gone() || reg->unregistering)
        {
            continue;
        }
        for (auto const& u : reg->uses)
        {
            // A count of zero marks a use whose object the factory is still making, which does not
            // yet make the bundle a user.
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

// Works on a copy of the bundle's set, since Unregister takes the registry lock and removes
// entries from that set while this loop runs.
void ServiceRegistry::UnregisterAll(BundlePrivate const* bundle)
{
    std::vector<Registration> own;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto const registered = byBundle.find(bundle->id);
        if (registered != byBundle.end())
        {
            own.assign(registered->second.begin(), registered->second.end());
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
    // Taken out whole, without allocating: this runs at the end of every framework stop.
    decltype(byBundle) all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The registrations end up in a local, so their last references drop after the lock is
        // released.
        all.swap(byBundle);
        byInterface.clear();
        hooks.Clear();
    }
    for (auto const& own : all)
    {
        for (auto const& reg : own.second)
        {
            // Sets `cleared` but leaves `available` true: Acquire refuses the service from now on,
            // while a later Unregister through a remaining handle is still accepted and takes its
            // short path.
            LetGo(reg, [](ServiceRegistrationBasePrivate& r) { r.cleared = true; });
        }
    }
}

// Drops each use whole, whatever its count. Pointers still held keep their object alive, and
// releasing them later finds no use of their generation, so UngetService is not called twice.
void ServiceRegistry::ReleaseAll(std::shared_ptr<BundlePrivate> const& bundle)
{
    for (auto const& reg : bundle->UsedServices())
    {
        InterfaceMapConstPtr cached;
        std::shared_ptr<ServiceFactory> factory;
        {
            std::lock_guard<std::mutex> lock(reg->mutex);
            // What is unregistering gives its uses back itself.
            if (reg->Gone() || reg->unregistering)
            {
                continue;
            }
            factory = reg->factory;
            auto it = reg->uses.find(bundle);
            // While another thread is making the object there is nothing to give back yet, and
            // Acquire needs the `creating` mark to stay in place until it finishes.
            if (it == reg->uses.end() || it->second.creating)
            {
                continue;
            }
            cached = std::move(it->second.cached);
            reg->DropUse(it);
        }
        // For a plain service both factory and `cached` are null, so dropping the use was all
        // there was to do.
        CallUnget(reg, factory, bundle, cached);
    }
}

} // namespace cppmicroservices
