/*
 * Keeps one configuration's properties and change count, and hands each stored change to the admin
 * to be announced. The update methods all end in StoreAndNotify and the removal methods in
 * RemoveAndNotify; the public variants differ only in the future they return and in how they treat
 * equal properties. The removed flag is final: once it is set, the plain getters and updates
 * throw, while Snapshot and the admin's own conditional calls return quietly. The admin is held
 * weakly, so an object that outlives it still works but announces nothing.
 */
#include "ConfigurationImpl.h"

#include "SafeFuture.h"

#include <stdexcept>

namespace cppmicroservices::cm
{

ConfigurationImpl::ConfigurationImpl(std::weak_ptr<ConfigurationStore> a, std::string p,
                                     std::string f, unsigned long count)
    : admin(std::move(a)), pid(std::move(p)), factoryPid(std::move(f)), instanceCount(count),
      properties(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS), changeCount(0)
{
}

// Starting at 1 makes the object count as already updated: its removal is announced even if no
// update follows, and the next stored update reaches 2.
ConfigurationImpl::ConfigurationImpl(std::weak_ptr<ConfigurationStore> a, std::string p,
                                     std::string f, unsigned long count, AnyMap props)
    : admin(std::move(a)), pid(std::move(p)), factoryPid(std::move(f)), instanceCount(count),
      properties(std::move(props)), changeCount(1)
{
}

// The caller must already hold the mutex, which is not recursive, so this method cannot lock it
// itself.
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

// Both values are read under one lock. Calling GetProperties and then GetChangeCount could pair
// old properties with a newer count.
std::pair<AnyMap, unsigned long> ConfigurationImpl::Snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (removed)
    {
        return {AnyMap(AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS), 0};
    }
    return {properties, changeCount};
}

std::optional<ConfigurationImpl::Stored> ConfigurationImpl::StoreAndNotify(AnyMap&& newProperties,
                                                                           bool onlyIfDifferent)
{
    // Before the lock, so that it is released after it: it may be the last reference to the admin.
    auto const a = admin.lock();
    std::unique_lock<std::mutex> lock(mutex);
    CheckNotRemoved();
    // Compared under the lock that also covers the store, so no other update can slip in between
    // the two.
    if (onlyIfDifferent && properties == newProperties)
    {
        return std::nullopt;
    }
    properties = std::move(newProperties);
    // Copied because Notify releases the lock: if this update reaches 4 and another thread then
    // reaches 5, the caller still gets 4.
    auto const count = ++changeCount;
    if (!a)
    {
        return Stored{count, SafeFuture::Ready()};
    }
    return Stored{count,
                  a->Notify(ConfigurationChange{pid, factoryPid, instanceCount, count}, lock)};
}

std::shared_ptr<ThreadpoolSafeFuture> ConfigurationImpl::SafeUpdate(AnyMap newProperties)
{
    // With false the result always holds a value, so it can be dereferenced unchecked.
    return StoreAndNotify(std::move(newProperties), false)->notified;
}

std::shared_future<void> ConfigurationImpl::Update(AnyMap newProperties)
{
    return StoreAndNotify(std::move(newProperties), false)->notified->Future();
}

std::pair<bool, std::shared_ptr<ThreadpoolSafeFuture>>
ConfigurationImpl::SafeUpdateIfDifferent(AnyMap newProperties)
{
    auto stored = StoreAndNotify(std::move(newProperties), true);
    if (!stored)
    {
        return {false, SafeFuture::Ready()};
    }
    return {true, stored->notified};
}

std::pair<bool, std::shared_future<void>> ConfigurationImpl::UpdateIfDifferent(AnyMap newProperties)
{
    auto stored = StoreAndNotify(std::move(newProperties), true);
    if (!stored)
    {
        return {false, SafeFuture::Ready()->Future()};
    }
    return {true, stored->notified->Future()};
}

// The count returned here fits RemoveIfUnchanged: after a replacement that returned 5, a later
// update to 6 makes RemoveIfUnchanged(5) do nothing.
std::optional<unsigned long> ConfigurationImpl::ReplaceIfDifferent(AnyMap newProperties)
{
    std::optional<Stored> stored;
    try
    {
        stored = StoreAndNotify(std::move(newProperties), true);
    }
    catch (std::runtime_error const&)
    {
        // Removed meanwhile: nothing to replace.
        return std::nullopt;
    }
    if (!stored)
    {
        return std::nullopt;
    }
    return stored->changeCount;
}

std::shared_ptr<SafeFuture> ConfigurationImpl::RemoveAndNotify(std::optional<unsigned long> onlyAt)
{
    // Before the lock, so that it is released after it: it may be the last reference to the admin.
    auto const a = admin.lock();
    std::unique_lock<std::mutex> lock(mutex);
    if (onlyAt && (removed || changeCount != *onlyAt))
    {
        return SafeFuture::Ready();
    }
    CheckNotRemoved();
    // Set before Notify gives up the lock, so that a concurrent removal cannot get past the check
    // above. The change count stays as it is: a removal after update 3 is announced with count 3.
    removed = true;
    if (!a)
    {
        return SafeFuture::Ready();
    }
    // Nobody was told of a configuration that was never updated, so nobody is told now.
    auto notified =
        changeCount == 0
            ? SafeFuture::Ready()
            : a->Notify(ConfigurationChange{pid, factoryPid, instanceCount, changeCount}, lock);
    // Forgotten only once the removal is queued: the next object of the pid, and its changes,
    // come after it.
    a->Forget(pid, this);
    return notified;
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
    return RemoveAndNotify(std::nullopt)->Future();
}

// Asks the admin, so an old object also counts the later objects of its pid; its own number is
// only the fallback. It does not throw after removal, and needs no lock because the fields it
// reads are const.
unsigned long ConfigurationImpl::GetInstanceCount()
{
    if (auto a = admin.lock())
    {
        return a->InstanceCount(pid);
    }
    return instanceCount;
}

} // namespace cppmicroservices::cm
