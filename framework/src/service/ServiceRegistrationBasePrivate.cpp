#include "service/ServiceRegistrationBasePrivate.h"

#include "bundle/BundlePrivate.h"

#include "cppmicroservices/Constants.h"

#include <algorithm>

namespace cppmicroservices
{

ServiceRegistrationBasePrivate::ServiceRegistrationBasePrivate(
    std::weak_ptr<CoreBundleContext> c, std::shared_ptr<BundlePrivate> const& b, long i,
    std::vector<std::string> ifaces, InterfaceMapConstPtr s, std::shared_ptr<ServiceFactory> f,
    std::string const& sc, std::shared_ptr<PropertySnapshot const> props)
    : core(std::move(c)), id(i), bundleId(b->id), interfaces(std::move(ifaces)), scope(sc),
      useChanged(f ? std::make_unique<std::condition_variable>() : nullptr), service(std::move(s)),
      factory(std::move(f)), properties(std::move(props)), ranking(properties->Ranking()), bundle(b)
{
}

ServiceRegistrationBasePrivate::Use&
ServiceRegistrationBasePrivate::UseOf(std::shared_ptr<ServiceRegistrationBasePrivate> const& reg,
                                      std::shared_ptr<BundlePrivate> const& user)
{
    auto it = reg->uses.find(user);
    if (it != reg->uses.end())
    {
        return it->second;
    }
    user->NoteUse(reg);
    try
    {
        return reg->uses.try_emplace(user).first->second;
    }
    catch (...)
    {
        user->ForgetUse(reg.get());
        throw;
    }
}

void ServiceRegistrationBasePrivate::DropUse(Uses::iterator use)
{
    use->first->ForgetUse(this);
    uses.erase(use);
}

InterfaceMapConstPtr
ServiceRegistrationBasePrivate::TakePrototypeObject(std::shared_ptr<BundlePrivate> const& user,
                                                    InterfaceMapConstPtr const& object)
{
    auto range = prototypeObjects.equal_range(user);
    auto kept =
        std::find_if(range.first, range.second, [&](auto const& p) { return p.second == object; });
    if (kept == range.second)
    {
        return nullptr;
    }
    InterfaceMapConstPtr taken = std::move(kept->second);
    prototypeObjects.erase(kept);
    return taken;
}

ServiceRegistrationBasePrivate::Held ServiceRegistrationBasePrivate::TakeUses()
{
    Held taken;
    taken.uses.swap(uses);
    taken.prototypeObjects.swap(prototypeObjects);
    for (auto const& u : taken.uses)
    {
        u.first->ForgetUse(this);
    }
    return taken;
}

bool ServiceRegistrationBasePrivate::IsAvailable() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return available;
}

bool ServiceRegistrationBasePrivate::IsUnregistered() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return !available;
}

bool ServiceRegistrationBasePrivate::IsReferenceValid() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Once `cleared` is set, the handles decide for an available service: with one left the
    // reference is valid, with none it is not.
    return available && (!cleared || handles.load() > 0);
}

std::shared_ptr<BundlePrivate> ServiceRegistrationBasePrivate::GetBundle() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Null once the bundle object has been freed.
    return bundle.lock();
}

Any ServiceRegistrationBasePrivate::GetProperty(std::string const& key) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto const* value = properties->Find(key);
    return value == nullptr ? Any() : *value;
}

std::vector<std::string> ServiceRegistrationBasePrivate::GetPropertyKeys() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return properties->Keys();
}

std::shared_ptr<PropertySnapshot const> ServiceRegistrationBasePrivate::GetProperties() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return properties;
}

int ServiceRegistrationBasePrivate::GetRanking() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return ranking;
}

} // namespace cppmicroservices
