#include "service/ServiceRegistrationBasePrivate.h"

#include "cppmicroservices/Constants.h"

namespace cppmicroservices
{

ServiceRegistrationBasePrivate::ServiceRegistrationBasePrivate(
    std::weak_ptr<CoreBundleContext> c, std::shared_ptr<BundlePrivate> const& b, long i,
    std::vector<std::string> ifaces, InterfaceMapConstPtr s, std::shared_ptr<ServiceFactory> f,
    std::string sc, std::shared_ptr<AnyMap const> props)
    : core(std::move(c)), id(i), interfaces(std::move(ifaces)), scope(std::move(sc)),
      service(std::move(s)), factory(std::move(f)), properties(std::move(props)),
      ranking(RankingOf(*properties)), bundle(b)
{
}

int ServiceRegistrationBasePrivate::RankingOf(AnyMap const& properties)
{
    auto it = properties.find(Constants::SERVICE_RANKING);
    if (it == properties.end())
    {
        return 0;
    }
    auto const* ranking = any_cast<int>(&it->second);
    return ranking != nullptr ? *ranking : 0;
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
    return available && (!cleared || handles.load() > 0);
}

std::shared_ptr<BundlePrivate> ServiceRegistrationBasePrivate::GetBundle() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return bundle.lock();
}

Any ServiceRegistrationBasePrivate::GetProperty(std::string const& key) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = properties->find(key);
    return it == properties->end() ? Any() : it->second;
}

std::vector<std::string> ServiceRegistrationBasePrivate::GetPropertyKeys() const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> keys;
    for (auto const& kv : *properties)
    {
        keys.push_back(kv.first);
    }
    return keys;
}

std::shared_ptr<AnyMap const> ServiceRegistrationBasePrivate::GetProperties() const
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
