/*
 * Holds the properties and change count of one configuration and reports its changes to the admin.
 * An update stores under the mutex, releases it and only then calls Notify, which reaches the
 * admin through a weak pointer. Removal sets a flag that is never cleared; from then on the
 * getters that check it and all updates throw. The Safe variants and RemoveAndNotify do the work,
 * and the plain ones unwrap the future these return.
 */
#include "ConfigurationImpl.h"

#include "ConfigurationAdminImpl.h"
#include "SafeFuture.h"

#include <stdexcept>

namespace cppmicroservices::cm
{

using service::cm::ConfigurationEventType;

namespace
{
std::shared_future<void> PlainFuture(std::shared_ptr<ThreadpoolSafeFuture> const& f)
{
    // The cast is unchecked and relies on where the futures come from: the admin's Notify, which
    // makes a SafeFuture, or SafeFuture::Ready. Another kind of future must not be passed in.
    return std::static_pointer_cast<SafeFuture>(f)->Future();
}
} // namespace

ConfigurationImpl::ConfigurationImpl(std::weak_ptr<ConfigurationAdminImpl> a, std::string p,
                                     std::string f, unsigned long count)
    : admin(std::move(a)), pid(std::move(p)), factoryPid(std::move(f)), instanceCount(count),
      properties(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS)
{
}

// The caller must hold the mutex, as the flag is read here without locking.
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
        // Does not throw, because ListConfigurations walks a copied list in which a configuration
        // may have been removed meanwhile; the zero count makes it skip this one.
        return {AnyMap(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS), 0};
    }
    return {properties, changeCount};
}

bool ConfigurationImpl::Store(AnyMap&& newProperties, bool onlyIfDifferent)
{
    std::lock_guard<std::mutex> lock(mutex);
    CheckNotRemoved();
    // Comparing and storing under one lock means that of two concurrent calls with the same new
    // properties one stores and the other returns false. A plain update skips the comparison, so
    // equal properties still raise the count, say from 3 to 4.
    if (onlyIfDifferent && properties == newProperties)
    {
        return false;
    }
    properties = std::move(newProperties);
    ++changeCount;
    return true;
}

std::shared_ptr<ThreadpoolSafeFuture> ConfigurationImpl::Notify(ConfigurationEventType type)
{
    // A configuration can outlive the admin. Its changes are still stored, but nobody is told and
    // the future is ready at once.
    if (auto a = admin.lock())
    {
        return a->Notify(type, pid, factoryPid);
    }
    return SafeFuture::Ready();
}

std::shared_ptr<ThreadpoolSafeFuture> ConfigurationImpl::SafeUpdate(AnyMap newProperties)
{
    // Throws when the configuration was removed, so no event follows.
    Store(std::move(newProperties), false);
    return Notify(ConfigurationEventType::CM_UPDATED);
}

std::shared_future<void> ConfigurationImpl::Update(AnyMap newProperties)
{
    return PlainFuture(SafeUpdate(std::move(newProperties)));
}

std::pair<bool, std::shared_ptr<ThreadpoolSafeFuture>>
ConfigurationImpl::SafeUpdateIfDifferent(AnyMap newProperties)
{
    if (!Store(std::move(newProperties), true))
    {
        return {false, SafeFuture::Ready()};
    }
    return {true, Notify(ConfigurationEventType::CM_UPDATED)};
}

std::pair<bool, std::shared_future<void>> ConfigurationImpl::UpdateIfDifferent(AnyMap newProperties)
{
    auto result = SafeUpdateIfDifferent(std::move(newProperties));
    return {result.first, PlainFuture(result.second)};
}

std::shared_ptr<ThreadpoolSafeFuture> ConfigurationImpl::RemoveAndNotify()
{
    bool wasUpdated = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        CheckNotRemoved();
        // Check and flag share one lock, so of two concurrent removals one goes on and the other
        // throws.
        removed = true;
        wasUpdated = changeCount > 0;
    }
    auto a = admin.lock();
    if (!a)
    {
        return SafeFuture::Ready();
    }
    // Comes before the event, so a listener that asks for the pid on CM_DELETED gets a new object
    // and not this removed one.
    a->Forget(pid, this);
    // Listeners never heard of a configuration that was not updated, so they hear nothing now.
    return wasUpdated ? a->Notify(ConfigurationEventType::CM_DELETED, pid, factoryPid)
                      : SafeFuture::Ready();
}

std::shared_ptr<ThreadpoolSafeFuture> ConfigurationImpl::SafeRemove()
{
    return RemoveAndNotify();
}

std::shared_future<void> ConfigurationImpl::Remove()
{
    return PlainFuture(RemoveAndNotify());
}

unsigned long ConfigurationImpl::GetInstanceCount()
{
    if (auto a = admin.lock())
    {
        // This count grows with each new object for the pid: a handle created as number 1 returns
        // 2 once the pid was removed and requested again. Without the admin, the number given at
        // creation is returned.
        return a->InstanceCount(pid);
    }
    return instanceCount;
}

} // namespace cppmicroservices::cm
