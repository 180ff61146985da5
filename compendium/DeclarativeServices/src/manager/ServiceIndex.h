#ifndef CPPMICROSERVICES_DS_MANAGER_SERVICEINDEX_H
#define CPPMICROSERVICES_DS_MANAGER_SERVICEINDEX_H

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/LDAPFilter.h"
#include "cppmicroservices/ListenerToken.h"
#include "cppmicroservices/ServiceEvent.h"
#include "cppmicroservices/ServiceReference.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cppmicroservices::ds
{

/// The services of one interface, for every reference of the runtime's components that tracks
/// it: one framework listener and one lookup in all, instead of a listener and a lookup per
/// reference, each matching every service of the interface. A reference subscribes with its
/// target filter and hears the events a framework listener with the interface and that filter
/// would hear (also SERVICE_MODIFIED_ENDMATCH), and looks up the services the filter matches.
/// A target of the form (key=value) is found through an index of the services by the values of
/// that key, so that an event or a lookup costs in proportion to what matches, not to the
/// services of the interface; any other target is matched against each service.
///
/// The lock guards the index alone; nothing but the framework's property reads and filter matches
/// runs under it, and subscribers are called after it is released.
class ServiceIndex : public std::enable_shared_from_this<ServiceIndex>
{
public:
    using Listener = std::function<void(ServiceEvent const&)>;
    using Token = std::uint64_t;

    /// Listens through `context` for the services of `interfaceName` and reads those registered
    /// now. Throws what AddServiceListener throws.
    static std::shared_ptr<ServiceIndex> Make(BundleContext context, std::string interfaceName);
    ~ServiceIndex();
    ServiceIndex(ServiceIndex const&) = delete;
    ServiceIndex& operator=(ServiceIndex const&) = delete;

    /// From now on `listener` hears the events of the services that `target` (empty: any)
    /// matches; returned with the services it matches now. Throws std::invalid_argument for a
    /// malformed target.
    std::pair<Token, std::vector<ServiceReferenceU>> Subscribe(std::string const& target,
                                                               Listener listener);
    void Unsubscribe(Token token);
    /// The services that the subscription's target matches now.
    std::vector<ServiceReferenceU> Matching(Token token) const;

private:
    struct Subscriber
    {
        std::optional<LDAPFilter> filter;
        /// For a target (key=value): the key, lower-cased, and the value; else empty.
        std::string key;
        std::string value;
        Listener listener;
    };
    /// The string values a service has for one key, or none when its value is of a type whose
    /// comparison is not a string's.
    using Values = std::optional<std::vector<std::string>>;
    struct Service
    {
        ServiceReferenceU reference;
        /// The subscribers its last event was delivered to.
        std::set<Token> matched;
        std::unordered_map<std::string, Values> values;
    };
    /// The subscribers and the services with one key of a (key=value) target, by value.
    struct KeyIndex
    {
        std::unordered_map<std::string, std::set<Token>> subscribers;
        std::size_t subscriberCount = 0;
        std::unordered_map<std::string, std::set<long>> services;
        std::set<long> unindexed;
    };

    ServiceIndex(BundleContext context, std::string interfaceName);
    void Start();
    void ServiceChanged(ServiceEvent const& event);
    bool Matches(Subscriber const& subscriber, ServiceReferenceBase const& service) const;
    /// The subscribers whose target matches `service` now, in the order they subscribed.
    std::set<Token> MatchingSubscribers(ServiceReferenceBase const& service) const;
    std::vector<long> Candidates(Subscriber const& subscriber) const;
    void Index(long id, Service& service);
    void Unindex(long id, Service& service);
    void IndexKey(std::string const& key, KeyIndex& index);
    void ForgetDeparted();

    BundleContext context;
    std::string const interfaceName;
    ListenerToken listenerToken;

    mutable std::mutex mutex;
    Token nextToken = 1;
    std::map<Token, std::shared_ptr<Subscriber>> subscribers;
    /// Subscribers without a (key=value) target: matched against every service.
    std::set<Token> unindexed;
    std::unordered_map<std::string, KeyIndex> keys;
    std::unordered_map<long, Service> services;
    /// Services whose departure was seen while their reference is still valid: an arrival that
    /// another thread delivers after it is not to bring them back.
    std::unordered_map<long, ServiceReferenceU> departed;
    std::size_t departedBound = 64;
};

} // namespace cppmicroservices::ds

#endif
