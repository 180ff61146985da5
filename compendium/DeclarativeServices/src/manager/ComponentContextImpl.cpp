/*
 * Keeps one component instance's properties and bound services, and answers the instance's lookups
 * from that store instead of from the service registry. One mutex guards the validity flag, the
 * properties and the bound services, and rebinding, lookups and invalidation all go through it.
 * After Invalidate, property reads, lookups and enable or disable requests throw
 * ComponentException, while the bundle context and the service reference are still answered.
 * Requests to the component configuration go through a weak pointer, so a context does not keep
 * its configuration alive.
 */
#include "manager/ComponentContextImpl.h"

#include "metadata/ComponentDescription.h"

#include "cppmicroservices/servicecomponent/ComponentException.hpp"

#include <algorithm>
#include <utility>

namespace cppmicroservices::ds
{

using service::component::ComponentException;

namespace
{
/// The entry of interface `type` in a bound service's map, also found under `type` without its
/// leading "::"; null when the map has neither.
InterfaceMap::value_type const* FindInterface(InterfaceMapConstPtr const& map,
                                              std::string const& type)
{
    if (!map)
    {
        return nullptr;
    }
    // The name is tried as given first: "::a::IFoo" is looked up as such, then as "a::IFoo". An
    // entry holding a null service is still returned, so callers can tell "interface absent" from
    // "interface present without a service".
    auto it = map->find(type);
    if (it == map->end())
    {
        it = map->find(StripColons(type));
    }
    return it == map->end() ? nullptr : &*it;
}
} // namespace

ComponentContextImpl::ComponentContextImpl(std::weak_ptr<ComponentConfiguration> c,
                                           BundleContext ctx,
                                           std::unordered_map<std::string, Any> props,
                                           std::vector<BoundReference> b)
    : configuration(std::move(c)), bundleContext(std::move(ctx)), properties(std::move(props)),
      bound(std::move(b))
{
}

// The caller must hold the mutex, since `valid` is a plain bool that Invalidate may change from
// another thread.
void ComponentContextImpl::CheckValid() const
{
    if (!valid)
    {
        throw ComponentException("Context is invalid");
    }
}

// The caller must hold the mutex for as long as it uses the result: the pointer leads into
// `bound`, which Invalidate empties.
BoundReference const* ComponentContextImpl::Find(std::string const& name) const
{
    for (auto const& b : bound)
    {
        if (b.name == name)
        {
            return &b;
        }
    }
    return nullptr;
}

BoundReference* ComponentContextImpl::Find(std::string const& name)
{
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting const away is allowed because this object is not const here.
    return const_cast<BoundReference*>(std::as_const(*this).Find(name));
}

std::unordered_map<std::string, Any> ComponentContextImpl::GetProperties() const
{
    std::lock_guard<std::mutex> lock(mutex);
    CheckValid();
    return properties;
}

BundleContext ComponentContextImpl::GetBundleContext() const
{
    return bundleContext;
}

Bundle ComponentContextImpl::GetUsingBundle() const
{
    return Bundle();
}

void ComponentContextImpl::EnableComponent(std::string const& name)
{
    {
        // The lock ends with this block, because the configuration is called below and may come
        // back to this context on the same thread; the mutex is not recursive.
        std::lock_guard<std::mutex> lock(mutex);
        CheckValid();
    }
    if (auto m = configuration.lock())
    {
        m->EnableComponentOfBundle(name);
    }
}

void ComponentContextImpl::DisableComponent(std::string const& name)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        CheckValid();
    }
    // An empty name is refused here, whereas EnableComponent passes it on. The validity check
    // comes first, so an invalidated context reports ComponentException even for an empty name.
    if (name.empty())
    {
        throw std::out_of_range("DisableComponent needs a component name");
    }
    if (auto m = configuration.lock())
    {
        m->DisableComponentOfBundle(name);
    }
}

ServiceReferenceBase ComponentContextImpl::GetServiceReference() const
{
    // No validity check: an expired configuration gives an empty reference instead of an
    // exception.
    if (auto m = configuration.lock())
    {
        return m->GetServiceReference();
    }
    return ServiceReferenceU();
}

void ComponentContextImpl::SetProperties(std::unordered_map<std::string, Any> props)
{
    std::lock_guard<std::mutex> lock(mutex);
    properties = std::move(props);
}

void ComponentContextImpl::Invalidate()
{
    // Declared outside the locked block so that it outlives the lock: destroying the last owner of
    // a service can run foreign code that calls this context again. A second Invalidate swaps in
    // an empty list and changes nothing.
    std::vector<BoundReference> released;
    {
        std::lock_guard<std::mutex> lock(mutex);
        valid = false;
        released.swap(bound);
    }
    // `released` goes out of scope here, outside the lock: the services are given back.
}

void ComponentContextImpl::AddBound(std::string const& refName, BoundReference::Service service)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto* b = Find(refName);
    // An unknown reference name ends here, and so does a call after Invalidate, when `bound` is
    // empty; the service is then simply dropped.
    if (b == nullptr)
    {
        return;
    }
    auto& services = b->services;
    for (auto const& s : services)
    {
        if (s.reference == service.reference)
        {
            return;
        }
    }
    // The comparison is reversed to keep the list in descending order: with services ranked 30 and
    // 10, a new one ranked 20 goes before the 10. LocateService relies on this when it takes the
    // front element.
    auto at =
        std::upper_bound(services.begin(), services.end(), service,
                         [](BoundReference::Service const& a, BoundReference::Service const& b)
                         { return b.reference < a.reference; });
    services.insert(at, std::move(service));
}

InterfaceMapConstPtr ComponentContextImpl::FindBound(std::string const& refName,
                                                     ServiceReferenceBase const& ref) const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (auto const* b = Find(refName))
    {
        for (auto const& s : b->services)
        {
            if (s.reference == ref)
            {
                // The caller shares ownership of the map, so it stays usable after RemoveBound has
                // taken the entry out.
                return s.service;
            }
        }
    }
    return nullptr;
}

void ComponentContextImpl::RemoveBound(std::string const& refName, ServiceReferenceBase const& ref)
{
    // Declared before the lock, so it is destroyed after the mutex is unlocked; the service is let
    // go without holding it.
    InterfaceMapConstPtr released;
    std::lock_guard<std::mutex> lock(mutex);
    if (auto* b = Find(refName))
    {
        for (auto it = b->services.begin(); it != b->services.end(); ++it)
        {
            if (it->reference == ref)
            {
                released = std::move(it->service);
                b->services.erase(it);
                // The erase invalidated `it`, so the loop must end here. AddBound admits a
                // reference once, so there is no second match to look for.
                break;
            }
        }
    }
}

std::shared_ptr<void> ComponentContextImpl::LocateService(std::string const& name,
                                                          std::string const& type) const
{
    std::lock_guard<std::mutex> lock(mutex);
    CheckValid();
    auto const* b = Find(name);
    if (b == nullptr || b->services.empty())
    {
        return nullptr;
    }
    auto const* entry = FindInterface(b->services.front().service, type);
    if (entry == nullptr)
    {
        return nullptr;
    }
    // The interface is known but its service is null: an error for a mandatory reference, a plain
    // null result for an optional one.
    if (!entry->second && b->mandatory)
    {
        throw ComponentException("The service bound to mandatory reference " + name +
                                 " is not available");
    }
    return entry->second;
}

std::shared_ptr<void> ComponentContextImpl::LocateService(std::string const& refName,
                                                          ServiceReferenceBase const& sRef) const
{
    std::lock_guard<std::mutex> lock(mutex);
    CheckValid();
    auto const* b = Find(refName);
    if (b == nullptr)
    {
        return nullptr;
    }
    for (auto const& s : b->services)
    {
        // No interface is named in this overload, so the first entry of the map stands for the
        // service.
        if (s.reference == sRef && s.service && !s.service->empty())
        {
            return s.service->begin()->second;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<void>>
ComponentContextImpl::LocateServices(std::string const& name, std::string const& type) const
{
    std::lock_guard<std::mutex> lock(mutex);
    CheckValid();
    std::vector<std::shared_ptr<void>> result;
    auto const* b = Find(name);
    if (b == nullptr)
    {
        return result;
    }
    // Results keep the best-first order but can be fewer than the bound services: those without
    // the interface are skipped, as are null ones of an optional reference. A null one of a
    // mandatory reference abandons the whole result.
    for (auto const& s : b->services)
    {
        auto const* entry = FindInterface(s.service, type);
        if (entry == nullptr)
        {
            continue;
        }
        if (!entry->second && b->mandatory)
        {
            throw ComponentException("A service bound to mandatory reference " + name +
                                     " is not available");
        }
        if (entry->second)
        {
            result.push_back(entry->second);
        }
    }
    return result;
}

} // namespace cppmicroservices::ds
