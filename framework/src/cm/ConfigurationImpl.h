#ifndef CPPMICROSERVICES_SRC_CM_CONFIGURATIONIMPL_H
#define CPPMICROSERVICES_SRC_CM_CONFIGURATIONIMPL_H

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/cm/Configuration.hpp"
#include "cppmicroservices/cm/ConfigurationListener.hpp"

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace cppmicroservices::cm
{

class ConfigurationAdminImpl;

/// One configuration object. Its own lock guards properties, change count and the removed flag;
/// notifications are queued after the lock is released.
class ConfigurationImpl final : public service::cm::Configuration
{
public:
    ConfigurationImpl(std::weak_ptr<ConfigurationAdminImpl> admin, std::string pid,
                      std::string factoryPid, unsigned long instanceCount);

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

private:
    void CheckNotRemoved() const;
    /// Stores when `onlyIfDifferent` is false or the properties differ; returns whether it stored.
    bool Store(AnyMap&& properties, bool onlyIfDifferent);
    std::shared_ptr<ThreadpoolSafeFuture> Notify(service::cm::ConfigurationEventType type);
    std::shared_ptr<ThreadpoolSafeFuture> RemoveAndNotify();

    std::weak_ptr<ConfigurationAdminImpl> const admin;
    std::string const pid;
    std::string const factoryPid;
    unsigned long const instanceCount;

    mutable std::mutex mutex;
    AnyMap properties;
    unsigned long changeCount = 0;
    bool removed = false;
};

} // namespace cppmicroservices::cm

#endif
