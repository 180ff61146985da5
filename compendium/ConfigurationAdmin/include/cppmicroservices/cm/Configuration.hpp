#ifndef CPPMICROSERVICES_CM_CONFIGURATION_HPP
#define CPPMICROSERVICES_CM_CONFIGURATION_HPP

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/ThreadpoolSafeFuture.h"

#include <future>
#include <memory>
#include <string>
#include <utility>

namespace cppmicroservices::service::cm
{

// One configuration object held by ConfigurationAdmin. After Remove(), every member except
// GetInstanceCount throws std::runtime_error("This Configuration has been Removed").
class Configuration
{
public:
    virtual ~Configuration() noexcept = default;

    virtual std::string GetPid() const = 0;
    // Empty for a configuration that is not a factory instance.
    virtual std::string GetFactoryPid() const = 0;
    virtual AnyMap GetProperties() const = 0;
    // 0 for a fresh object; +1 on each update that stores.
    virtual unsigned long GetChangeCount() const = 0;

    // Stores, counts and notifies, even when unchanged. The future is ready once every listener
    // and managed service has been told. Inside one of those callbacks wait only on a Safe*
    // future: the thread that would make the pending callbacks is the waiting one, and a Safe*
    // future makes them right there (waiting for the very change being told throws
    // std::system_error, resource_deadlock_would_occur); a plain future would wait for ever.
    virtual std::shared_ptr<ThreadpoolSafeFuture>
    SafeUpdate(AnyMap properties = AnyMap{AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS}) = 0;
    virtual std::shared_future<void> Update(AnyMap properties = AnyMap{
                                                AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS}) = 0;

    // As above, but only when `properties` differ from the current ones (first = whether stored).
    virtual std::pair<bool, std::shared_ptr<ThreadpoolSafeFuture>> SafeUpdateIfDifferent(
        AnyMap properties = AnyMap{AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS}) = 0;
    virtual std::pair<bool, std::shared_future<void>>
    UpdateIfDifferent(AnyMap properties = AnyMap{AnyMap::UNORDERED_MAP_CASEINSENSITIVE_KEYS}) = 0;

    virtual std::shared_ptr<ThreadpoolSafeFuture> SafeRemove() = 0;
    virtual std::shared_future<void> Remove() = 0;

    // How many objects have existed under this pid (1 for the first).
    virtual unsigned long GetInstanceCount() = 0;
};

} // namespace cppmicroservices::service::cm

#endif // CPPMICROSERVICES_CM_CONFIGURATION_HPP
