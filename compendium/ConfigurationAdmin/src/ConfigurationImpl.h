#ifndef CPPMICROSERVICES_CM_CONFIGURATIONIMPL_H
#define CPPMICROSERVICES_CM_CONFIGURATIONIMPL_H

#include "ConfigurationStore.h"

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/cm/Configuration.hpp"
#include "cppmicroservices/cm/ConfigurationListener.hpp"

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace cppmicroservices::cm
{

/// One configuration object. Its own lock guards properties, change count and the removed flag;
/// each change is queued for its notifications under it, so that the changes of one
/// configuration are told in the order they were made.
class ConfigurationImpl final : public service::cm::Configuration
{
public:
    /// A fresh object: no properties, change count 0.
    ConfigurationImpl(std::weak_ptr<ConfigurationStore> admin, std::string pid,
                      std::string factoryPid, unsigned long instanceCount);
    /// An object created with properties: change count 1.
    ConfigurationImpl(std::weak_ptr<ConfigurationStore> admin, std::string pid,
                      std::string factoryPid, unsigned long instanceCount, AnyMap properties);

    std::string GetPid() const override;
    std::string GetFactoryPid() const override;
    AnyMap GetProperties() const override;
    unsigned long GetChangeCount() const override;
    std::shared_ptr<ThreadpoolSafeFuture> SafeUpdate(AnyMap properties) override;
    std::shared_future<void> Update(AnyMap properties) override;
    std::pair<bool, std::shared_ptr<ThreadpoolSafeFuture>>
    SafeUpdateIfDifferent(AnyMap properties) override;
    std::pair<bool, std::shared_future<void>> UpdateIfDifferent(AnyMap properties) override;
    std::shared_ptr<ThreadpoolSafeFuture> SafeRemove() override;
    std::shared_future<void> Remove() override;
    unsigned long GetInstanceCount() override;

    /// Properties and change count together, or change count 0 once removed.
    std::pair<AnyMap, unsigned long> Snapshot() const;
    /// Which object of its pid this is: 1 for the first.
    unsigned long Instance() const { return instanceCount; }

    /// UpdateIfDifferent for the admin itself: the change count it stored, or none when the
    /// properties were equal or the object is removed.
    std::optional<unsigned long> ReplaceIfDifferent(AnyMap properties);
    /// Remove, with its notifications, only while the change count is still `changeCount`.
    void RemoveIfUnchanged(unsigned long changeCount);

private:
    /// A stored change: the change count it reached, and the future of its notifications.
    struct Stored
    {
        unsigned long changeCount;
        std::shared_ptr<SafeFuture> notified;
    };

    void CheckNotRemoved() const;
    /// Stores and announces when `onlyIfDifferent` is false or the properties differ; none when
    /// it did not store. Throws when the object is removed.
    std::optional<Stored> StoreAndNotify(AnyMap&& properties, bool onlyIfDifferent);
    /// Marks the object removed (unless `onlyAt` is given and the change count differs) and
    /// announces it; throws when it already was removed and `onlyAt` is not given.
    std::shared_ptr<SafeFuture> RemoveAndNotify(std::optional<unsigned long> onlyAt);

    std::weak_ptr<ConfigurationStore> const admin;
    std::string const pid;
    std::string const factoryPid;
    unsigned long const instanceCount;

    mutable std::mutex mutex;
    AnyMap properties;
    unsigned long changeCount;
    bool removed = false;
};

} // namespace cppmicroservices::cm

#endif
