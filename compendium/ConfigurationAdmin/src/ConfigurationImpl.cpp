#include "ConfigurationImpl.h"

#include "SafeFuture.h"

#include <stdexcept>

namespace cppmicroservices::cm
{

using service::cm::ConfigurationEventType;

namespace
{
std::shared_future<void> PlainFuture(std::shared_ptr<ThreadpoolSafeFuture> const& f)
{
    return std::static_pointer_cast<SafeFuture>(f)->Future();
}
} // namespace

ConfigurationImpl::ConfigurationImpl(std::weak_ptr<ConfigurationStore> a, std::string p,
                                     std::string f, unsigned long count)
    : admin(std::move(a)), pid(std::move(p)), factoryPid(std::move(f)), instanceCount(count),
      properties(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS), changeCount(0)
{
}

ConfigurationImpl::ConfigurationImpl(std::weak_ptr<ConfigurationStore> a, std::string p,
                                     std::string f, unsigned long count, AnyMap props)
    : admin(std::move(a)), pid(std::move(p)), factoryPid(std::move(f)), instanceCount(count),
      properties(std::move(props)), changeCount(1)
{
}

void ConfigurationImpl::CheckNotRemoved() const
{
    if (removed)
    {
        throw std::runtime_error("This Configuration has been Removed");
    }
}

std::string ConfigurationImpl::GetPid() const
{
    std::lock_guard<std::mutex> lock(mutex);
    CheckNotRemoved();
    return pid;
}

std::string ConfigurationImpl::GetFactoryPid() const
{
    std::lock_guard<std::mutex> lock(mutex);
    CheckNotRemoved();
    return factoryPid;
}

AnyMap ConfigurationImpl::GetProperties() const
{
    std::lock_guard<std::mutex> lock(mutex);
    CheckNotRemoved();
    return properties;
}

unsigned long ConfigurationImpl::GetChangeCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    CheckNotRemoved();
    return changeCount;
}

std::pair<AnyMap, unsigned long> ConfigurationImpl::Snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (removed)
    {
        return {AnyMap(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS), 0};
    }
    return {properties, changeCount};
}

std::optional<ConfigurationChange> ConfigurationImpl::Store(AnyMap&& newProperties,
                                                            bool onlyIfDifferent)
{
    std::lock_guard<std::mutex> lock(mutex);
    CheckNotRemoved();
    if (onlyIfDifferent && properties == newProperties)
    {
        return std::nullopt;
    }
    properties = std::move(newProperties);
    ++changeCount;
    return ConfigurationChange{ConfigurationEventType::CM_UPDATED, pid, factoryPid, changeCount,
                               properties};
}

std::shared_ptr<ThreadpoolSafeFuture> ConfigurationImpl::Notify(ConfigurationChange change)
{
    if (auto a = admin.lock())
    {
        return a->Notify(std::move(change));
    }
    return SafeFuture::Ready();
}

std::shared_ptr<ThreadpoolSafeFuture> ConfigurationImpl::SafeUpdate(AnyMap newProperties)
{
    return Notify(*Store(std::move(newProperties), false));
}

std::shared_future<void> ConfigurationImpl::Update(AnyMap newProperties)
{
    return PlainFuture(SafeUpdate(std::move(newProperties)));
}

std::pair<bool, std::shared_ptr<ThreadpoolSafeFuture>>
ConfigurationImpl::SafeUpdateIfDifferent(AnyMap newProperties)
{
    auto change = Store(std::move(newProperties), true);
    if (!change)
    {
        return {false, SafeFuture::Ready()};
    }
    return {true, Notify(std::move(*change))};
}

std::pair<bool, std::shared_future<void>> ConfigurationImpl::UpdateIfDifferent(AnyMap newProperties)
{
    auto result = SafeUpdateIfDifferent(std::move(newProperties));
    return {result.first, PlainFuture(result.second)};
}

std::optional<unsigned long> ConfigurationImpl::ReplaceIfDifferent(AnyMap newProperties)
{
    std::optional<ConfigurationChange> change;
    try
    {
        change = Store(std::move(newProperties), true);
    }
    catch (std::runtime_error const&)
    {
        // Removed meanwhile: nothing to replace.
        return std::nullopt;
    }
    if (!change)
    {
        return std::nullopt;
    }
    auto const count = change->changeCount;
    Notify(std::move(*change));
    return count;
}

std::shared_ptr<ThreadpoolSafeFuture>
ConfigurationImpl::RemoveAndNotify(std::optional<unsigned long> onlyAt)
{
    bool wasUpdated = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (onlyAt && (removed || changeCount != *onlyAt))
        {
            return SafeFuture::Ready();
        }
        CheckNotRemoved();
        removed = true;
        wasUpdated = changeCount > 0;
    }
    auto a = admin.lock();
    if (!a)
    {
        return SafeFuture::Ready();
    }
    a->Forget(pid, this);
    // Nobody was told of a configuration that was never updated, so nobody is told now.
    if (!wasUpdated)
    {
        return SafeFuture::Ready();
    }
    return a->Notify(ConfigurationChange{ConfigurationEventType::CM_DELETED, pid, factoryPid, 0,
                                         AnyMap(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS)});
}

void ConfigurationImpl::RemoveIfUnchanged(unsigned long expectedChangeCount)
{
    RemoveAndNotify(expectedChangeCount);
}

std::shared_ptr<ThreadpoolSafeFuture> ConfigurationImpl::SafeRemove()
{
    return RemoveAndNotify(std::nullopt);
}

std::shared_future<void> ConfigurationImpl::Remove()
{
    return PlainFuture(RemoveAndNotify(std::nullopt));
}

unsigned long ConfigurationImpl::GetInstanceCount()
{
    if (auto a = admin.lock())
    {
        return a->InstanceCount(pid);
    }
    return instanceCount;
}

} // namespace cppmicroservices::cm
