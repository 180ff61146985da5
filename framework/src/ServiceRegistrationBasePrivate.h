#ifndef CPPMICROSERVICES_SRC_SERVICEREGISTRATIONBASEPRIVATE_H
#define CPPMICROSERVICES_SRC_SERVICEREGISTRATIONBASEPRIVATE_H

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/ServiceFactory.h"
#include "cppmicroservices/ServiceInterface.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cppmicroservices
{

class BundlePrivate;
class CoreBundleContext;

/// The registry's record of one service. Everything mutable is guarded by `mutex`, which is
/// never held while user code (factories, listeners) runs.
class ServiceRegistrationBasePrivate
{
public:
    /// Per using bundle: how many handed-out pointers are alive and, for bundle scope, the
    /// object the factory made for that bundle.
    struct Use
    {
        long count = 0;
        std::uint64_t generation = 0;
        InterfaceMapConstPtr cached;
        bool creating = false;
        std::thread::id creator;
    };

    ServiceRegistrationBasePrivate(std::weak_ptr<CoreBundleContext> core,
                                   std::shared_ptr<BundlePrivate> const& bundle, long id,
                                   std::vector<std::string> interfaces,
                                   InterfaceMapConstPtr service,
                                   std::shared_ptr<ServiceFactory> factory, std::string scope,
                                   AnyMap properties);

    std::weak_ptr<CoreBundleContext> const core;
    long const id;
    std::vector<std::string> const interfaces;
    std::string const scope;

    bool IsAvailable() const;
    bool IsUnregistered() const;
    std::shared_ptr<BundlePrivate> GetBundle() const;

    Any GetProperty(std::string const& key) const;
    std::vector<std::string> GetPropertyKeys() const;
    AnyMap GetProperties() const;
    int GetRanking() const;

    mutable std::mutex mutex;
    std::condition_variable useChanged;
    // Dropped once unregistered, so that a service holding its own registration is freed.
    InterfaceMapConstPtr service;
    std::shared_ptr<ServiceFactory> factory;
    AnyMap properties;
    int ranking;
    std::weak_ptr<BundlePrivate> bundle;
    bool available = true;
    bool unregistering = false;
    std::map<std::shared_ptr<BundlePrivate>, Use> uses;
    std::uint64_t nextGeneration = 1;
};

} // namespace cppmicroservices

#endif
