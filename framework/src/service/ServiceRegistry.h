#ifndef CPPMICROSERVICES_SRC_SERVICEREGISTRY_H
#define CPPMICROSERVICES_SRC_SERVICEREGISTRY_H

#include "service/HookRegistrations.h"
#include "service/ServiceRegistrationBasePrivate.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceProperties.h"
#include "cppmicroservices/ServiceReferenceBase.h"
#include "cppmicroservices/ServiceRegistrationBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace cppmicroservices
{

class BundlePrivate;
class CoreBundleContext;

/// Deleter of every pointer GetService hands out: it keeps the service object alive and gives
/// the use back to the registration when the last copy goes.
struct ServiceHolder
{
    /// The generation of a prototype's object of its own, made for ServiceObjects: counted
    /// uses start at 1.
    static constexpr std::uint64_t PrototypeObject = 0;

    std::shared_ptr<ServiceRegistrationBasePrivate> reg;
    std::shared_ptr<BundlePrivate> user;
    std::uint64_t generation;
    InterfaceMapConstPtr service;
    std::string interfaceId;

    void operator()(void const*);
};

/// All services of one framework, indexed by interface (best first) and by registering bundle, so
/// that a lookup walks only the registrations of its interface and a bundle's stop only its own.
/// The registry lock guards the indexes and is never held while factories or listeners run.
class ServiceRegistry
{
public:
    explicit ServiceRegistry(CoreBundleContext* core);

    ServiceRegistrationBase RegisterService(std::shared_ptr<BundlePrivate> const& bundle,
                                            InterfaceMapConstPtr const& service,
                                            ServiceProperties const& properties);
    /// Replaces the user properties with `properties`, made by BuildProperties.
    void SetProperties(std::shared_ptr<ServiceRegistrationBasePrivate> const& reg,
                       std::shared_ptr<PropertySnapshot> properties);
    /// The caller's properties as a registration holds them; throws for case variants of one
    /// key.
    static std::shared_ptr<PropertySnapshot> BuildProperties(ServiceProperties const& properties);
    static std::shared_ptr<PropertySnapshot> BuildProperties(ServiceProperties&& properties);
    void Unregister(std::shared_ptr<ServiceRegistrationBasePrivate> const& reg);

    /// Best first (highest ranking, then lowest id). Empty clazz = every interface. Throws
    /// std::invalid_argument for a malformed filter.
    std::vector<ServiceReferenceBase> GetReferences(std::string const& clazz,
                                                    std::string const& filter) const;
    /// The first of GetReferences(clazz, ""), or an invalid reference.
    ServiceReferenceBase GetBestReference(std::string const& clazz) const;

    /// A prototype service makes a `prototypeObject` of its own for each call (ServiceObjects);
    /// otherwise one object per using bundle, as a bundle-scope service.
    std::shared_ptr<void> GetService(std::shared_ptr<BundlePrivate> const& user,
                                     ServiceReferenceBase const& ref, bool prototypeObject = false);
    InterfaceMapConstPtr GetServiceMap(std::shared_ptr<BundlePrivate> const& user,
                                       ServiceReferenceBase const& ref,
                                       bool prototypeObject = false);

    std::vector<ServiceReferenceBase> GetRegisteredBy(BundlePrivate const* bundle) const;
    std::vector<ServiceReferenceBase> GetUsedBy(BundlePrivate const* bundle) const;
    static std::vector<Bundle> GetUsingBundles(ServiceRegistrationBasePrivate const& reg);

    /// Unregisters everything a stopping bundle registered.
    void UnregisterAll(BundlePrivate const* bundle);
    /// Gives back every service a stopping bundle still uses.
    void ReleaseAll(std::shared_ptr<BundlePrivate> const& bundle);
    /// At framework stop, after every other bundle stopped: the system bundle's services leave
    /// the registry without being unregistered (no events), as with the library, and their
    /// objects are let go. A reference stays valid while its registration handle is held.
    void Clear();

    /// Strips a leading "::" from an interface id, as ids are stored without it.
    static std::string NormalizeInterfaceId(std::string const& id);

    /// The hooks among the indexed registrations, counted as they enter and leave the index.
    HookRegistrations hooks;

private:
    using Registration = std::shared_ptr<ServiceRegistrationBasePrivate>;

    /// Highest ranking first, then lowest id. Reads `ranking`, which changes only under the
    /// registry lock, and then with the registration taken out of the index and put back.
    struct BestFirst
    {
        bool operator()(Registration const& a, Registration const& b) const;
    };
    struct ById
    {
        bool operator()(Registration const& a, Registration const& b) const;
    };
    using Ranked = std::set<Registration, BestFirst>;

    struct Acquired
    {
        InterfaceMapConstPtr service;
        std::uint64_t generation = 0;
    };

    /// Under the lock: every registration, in no particular order.
    std::vector<Registration> AllRegistrations() const;
    /// Under the lock: indexes a new registration, whole or (throwing) not at all.
    void AddToIndex(Registration const& reg);
    /// Under the lock: takes the registration out of the indexes; false if it was not in them.
    bool RemoveFromIndex(Registration const& reg);
    /// Under the lock: gives the registration its new ranking and its place for it.
    void Rerank(Registration const& reg, int ranking);

    /// Gets the service of ref for user (nothing once it is unregistered); throws
    /// std::invalid_argument for a default-constructed reference.
    Acquired Acquire(std::shared_ptr<BundlePrivate> const& user, ServiceReferenceBase const& ref,
                     bool prototypeObject);

    CoreBundleContext* const core;
    mutable std::mutex mutex;
    std::unordered_map<std::string, Ranked> byInterface;
    /// By bundle id, in registration order.
    std::map<long, std::set<Registration, ById>> byBundle;
};

} // namespace cppmicroservices

#endif
