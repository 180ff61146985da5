#ifndef CPPMICROSERVICES_SRC_SERVICEREGISTRATIONBASEPRIVATE_H
#define CPPMICROSERVICES_SRC_SERVICEREGISTRATIONBASEPRIVATE_H

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/ServiceFactory.h"
#include "cppmicroservices/ServiceInterface.h"

#include <atomic>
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
    /// Per using bundle: how many handed-out pointers are alive and, for bundle scope (and a
    /// prototype got through the context), the object the factory made for that bundle.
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
                                   std::shared_ptr<AnyMap const> properties);

    /// The service.ranking of `properties` when it is an int, else 0, as in the library (which
    /// takes a ranking of any type).
    static int RankingOf(AnyMap const& properties);

    std::weak_ptr<CoreBundleContext> const core;
    long const id;
    std::vector<std::string> const interfaces;
    std::string const scope;

    bool IsAvailable() const;
    bool IsUnregistered() const;
    /// What a reference's operator bool says: available, and still in the registry or, once the
    /// registry let it go at framework stop, held through a registration handle.
    bool IsReferenceValid() const;
    /// Under `mutex`: no service can be had from it any more.
    bool Gone() const { return !available || cleared; }
    std::shared_ptr<BundlePrivate> GetBundle() const;

    Any GetProperty(std::string const& key) const;
    std::vector<std::string> GetPropertyKeys() const;
    /// The current properties. They are never changed in place (SetProperties replaces them), so
    /// the snapshot stays as it is while it is read or matched.
    std::shared_ptr<AnyMap const> GetProperties() const;
    int GetRanking() const;

    mutable std::mutex mutex;
    std::condition_variable useChanged;
    // Dropped once unregistered, so that a service holding its own registration is freed.
    InterfaceMapConstPtr service;
    std::shared_ptr<ServiceFactory> factory;
    std::shared_ptr<AnyMap const> properties;
    int ranking;
    std::weak_ptr<BundlePrivate> bundle;
    bool available = true;
    bool unregistering = false;
    // Set when the framework stopped with the service still registered.
    bool cleared = false;
    // Live ServiceRegistrationBase handles of this registration.
    std::atomic<long> handles{0};
    std::map<std::shared_ptr<BundlePrivate>, Use> uses;
    /// The objects a prototype's ServiceObjects made, by using bundle, each until its pointer is
    /// released or the service is unregistered (or the bundle stops). They do not make the
    /// bundle one of the service's users, as in the library.
    std::multimap<std::shared_ptr<BundlePrivate>, InterfaceMapConstPtr> prototypeObjects;
    std::uint64_t nextGeneration = 1;
};

} // namespace cppmicroservices

#endif
