#ifndef CPPMICROSERVICES_SRC_SERVICEREGISTRATIONBASEPRIVATE_H
#define CPPMICROSERVICES_SRC_SERVICEREGISTRATIONBASEPRIVATE_H

#include "service/PropertySnapshot.h"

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

    using Uses = std::map<std::shared_ptr<BundlePrivate>, Use>;
    /// The objects a prototype's ServiceObjects made, by using bundle, each until its pointer is
    /// released or the service is unregistered; the bundle's stop leaves them to their holders.
    /// They do not make the bundle one of the service's users. Both as in the library.
    using PrototypeObjects = std::multimap<std::shared_ptr<BundlePrivate>, InterfaceMapConstPtr>;
    /// What the registration held for its users.
    struct Held
    {
        Uses uses;
        PrototypeObjects prototypeObjects;
    };

    ServiceRegistrationBasePrivate(std::weak_ptr<CoreBundleContext> core,
                                   std::shared_ptr<BundlePrivate> const& bundle, long id,
                                   std::vector<std::string> interfaces,
                                   InterfaceMapConstPtr service,
                                   std::shared_ptr<ServiceFactory> factory,
                                   std::string const& scope,
                                   std::shared_ptr<PropertySnapshot const> properties);

    std::weak_ptr<CoreBundleContext> const core;
    long const id;
    /// The registering bundle's id, for the registry's index of what each bundle registered.
    long const bundleId;
    std::vector<std::string> const interfaces;
    /// One of the Constants::SCOPE_* strings.
    std::string const& scope;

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
    std::shared_ptr<PropertySnapshot const> GetProperties() const;
    int GetRanking() const;

    /// Under `mutex`: the use of `user`, made when missing and then noted with the user, so
    /// that the user's stop finds what it uses without a walk of every registration.
    static Use& UseOf(std::shared_ptr<ServiceRegistrationBasePrivate> const& reg,
                      std::shared_ptr<BundlePrivate> const& user);
    /// Under `mutex`: drops a use, and its note with the user.
    void DropUse(Uses::iterator use);
    /// Under `mutex`: takes back `object` of `user`; null when it is no longer kept.
    InterfaceMapConstPtr TakePrototypeObject(std::shared_ptr<BundlePrivate> const& user,
                                             InterfaceMapConstPtr const& object);
    /// Under `mutex`: every use and prototype object, taken away with the users' notes.
    Held TakeUses();

    mutable std::mutex mutex;
    /// For a factory's service only: where a bundle waits while another thread of it has the
    /// factory make its object.
    std::unique_ptr<std::condition_variable> const useChanged;
    // Dropped once unregistered, so that a service holding its own registration is freed.
    InterfaceMapConstPtr service;
    std::shared_ptr<ServiceFactory> factory;
    // These two change under both `mutex` and the registry's lock, so holding either one reads
    // them: the registry matches and orders its index without locking each registration.
    std::shared_ptr<PropertySnapshot const> properties;
    int ranking;
    std::weak_ptr<BundlePrivate> bundle;
    bool available = true;
    bool unregistering = false;
    // Set when the framework stopped with the service still registered.
    bool cleared = false;
    // Live ServiceRegistrationBase handles of this registration.
    std::atomic<long> handles{0};
    // Changed through UseOf, DropUse and TakeUses only, which keep the users' notes.
    Uses uses;
    PrototypeObjects prototypeObjects;
    std::uint64_t nextGeneration = 1;
};

} // namespace cppmicroservices

#endif
