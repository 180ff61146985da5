/*
 * Keeps one table of an interface's services and an index of them by property value, so that an
 * event finds its subscribers and a subscriber its services without trying each pair. Make
 * registers the listener and reads what is there; from then on ServiceChanged updates the table,
 * while Subscribe and Unsubscribe add and remove subscribers and the keys they need. The index
 * only narrows the choice: a candidate counts as a match once its whole filter has agreed. The
 * tables change under one mutex, and events are first collected under it and then delivered
 * without it.
 */
#include "manager/ServiceIndex.h"

#include "cppmicroservices/Constants.h"

#include <algorithm>
#include <cctype>
#include <list>
#include <stdexcept>

namespace cppmicroservices::ds
{

namespace
{
std::string Lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// The key and the value of a target of the form (key=value) whose value is compared as a
/// string is: no wildcard, no escape, no parentheses, no blanks in the key. Else nothing.
std::optional<std::pair<std::string, std::string>> Equality(std::string const& target)
{
    if (target.size() < 4 || target.front() != '(' || target.back() != ')')
    {
        return std::nullopt;
    }
    std::string const inner = target.substr(1, target.size() - 2);
    auto const equals = inner.find('=');
    // The first '=' splits the text, so (a=b=c) gives the key a and the value b=c. An empty key or
    // value is left to the filter alone.
    if (equals == std::string::npos || equals == 0 || equals + 1 == inner.size())
    {
        return std::nullopt;
    }
    std::string const key = inner.substr(0, equals);
    std::string const value = inner.substr(equals + 1);
    // This also turns away the other operators and nested filters: (rank>=5) would give the key
    // "rank>", and (&(a=b)(c=d)) the key "&(a".
    if (key.find_first_of("()<>=~*\\&|! \t\r\n\f\v") != std::string::npos ||
        value.find_first_of("()*\\") != std::string::npos)
    {
        return std::nullopt;
    }
    // Lower-casing lets (Color=red) and (color=red) share one KeyIndex. The value keeps its case,
    // so red and Red are different buckets.
    return std::make_pair(Lower(key), value);
}

/// What a filter's string equality compares a property value with: each string it holds.
/// Nothing when some part of it is compared otherwise (as a number or a bool).
bool AddStrings(Any const& value, std::vector<std::string>& into)
{
    // A missing property adds no string but still counts as comparable: the service then has an
    // empty list, and is in no bucket and not in `unindexed` either.
    if (value.Empty())
    {
        return true;
    }
    if (auto const* s = any_cast<std::string>(&value))
    {
        into.push_back(*s);
        return true;
    }
    if (auto const* c = any_cast<char>(&value))
    {
        into.emplace_back(1, *c);
        return true;
    }
    if (auto const* v = any_cast<std::vector<std::string>>(&value))
    {
        into.insert(into.end(), v->begin(), v->end());
        return true;
    }
    if (auto const* l = any_cast<std::list<std::string>>(&value))
    {
        into.insert(into.end(), l->begin(), l->end());
        return true;
    }
    if (auto const* anys = any_cast<std::vector<Any>>(&value))
    {
        for (auto const& element : *anys)
        {
            // For a list such as {"a", 5}, "a" is already in `into` when 5 makes this false, so
            // callers must discard what was gathered.
            if (!AddStrings(element, into))
            {
                return false;
            }
        }
        return true;
    }
    return false;
}

long ServiceId(ServiceReferenceBase const& service)
{
    Any const id = service.GetProperty(Constants::SERVICE_ID);
    auto const* value = any_cast<long>(&id);
    return value != nullptr ? *value : -1;
}
} // namespace

std::shared_ptr<ServiceIndex> ServiceIndex::Make(BundleContext context, std::string interfaceName)
{
    // The constructor is private, which rules out std::make_shared. Start is a separate step
    // because weak_from_this yields nothing until a shared_ptr owns the object.
    std::shared_ptr<ServiceIndex> index(
        new ServiceIndex(std::move(context), std::move(interfaceName)));
    index->Start();
    return index;
}

ServiceIndex::ServiceIndex(BundleContext c, std::string i)
    : context(std::move(c)), interfaceName(std::move(i))
{
}

ServiceIndex::~ServiceIndex()
{
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    try
    {
        context.RemoveListener(std::move(listenerToken));
    }
    catch (std::exception const&)
    {
        // The runtime's context is gone already, and its listeners with it.
    }
}

void ServiceIndex::Start()
{
    // A shared_ptr in the callback would keep the index alive for as long as it listens, and the
    // destructor that removes the listener would not run. Locking the weak one keeps the index
    // alive for the length of one event.
    std::weak_ptr<ServiceIndex> weakSelf = weak_from_this();
    // Held over both steps, so an event that another thread delivers meanwhile waits in
    // ServiceChanged until the table is filled.
    std::lock_guard<std::mutex> lock(mutex);
    // Listening first: a service registered meanwhile is both found and heard of, once.
    listenerToken = context.AddServiceListener(
        [weakSelf](ServiceEvent const& event)
        {
            if (auto self = weakSelf.lock())
            {
                self->ServiceChanged(event);
            }
        },
        "(" + Constants::OBJECTCLASS + "=" + interfaceName + ")");
    for (auto const& reference : context.GetServiceReferences(interfaceName))
    {
        long const id = ServiceId(reference);
        auto& service = services[id];
        service.reference = reference;
        Index(id, service);
    }
}

bool ServiceIndex::Matches(Subscriber const& subscriber, ServiceReferenceBase const& service) const
{
    return !subscriber.filter || subscriber.filter->Match(service);
}

// Moves a service to the places its present properties call for. `service.values` records where it
// was filed before, since the old property values can no longer be read: when color goes from red
// to blue, the record says to leave bucket red before entering bucket blue.
void ServiceIndex::Index(long id, Service& service)
{
    for (auto& [key, index] : keys)
    {
        std::vector<std::string> strings;
        // Stays without a value when the property is not compared as a string, which sends the
        // service to `unindexed`.
        Values values;
        if (AddStrings(service.reference.GetProperty(key), strings))
        {
            values = std::move(strings);
        }
        auto [at, fresh] = service.values.try_emplace(key);
        auto& old = at->second;
        // Most keys are untouched by a typical change, and an equal record means the buckets are
        // right already.
        if (!fresh && old == values)
        {
            continue;
        }
        if (!fresh && !old)
        {
            index.unindexed.erase(id);
        }
        else if (!fresh)
        {
            for (auto const& v : *old)
            {
                auto bucket = index.services.find(v);
                bucket->second.erase(id);
                if (bucket->second.empty())
                {
                    index.services.erase(bucket);
                }
            }
        }
        if (!values)
        {
            index.unindexed.insert(id);
        }
        else
        {
            for (auto const& v : *values)
            {
                index.services[v].insert(id);
            }
        }
        old = std::move(values);
    }
}

// Works from the recorded values, not from the service's properties, because those may have
// changed since it was filed.
void ServiceIndex::Unindex(long id, Service& service)
{
    for (auto& [key, values] : service.values)
    {
        auto it = keys.find(key);
        if (it == keys.end())
        {
            continue;
        }
        if (!values)
        {
            it->second.unindexed.erase(id);
            continue;
        }
        for (auto const& v : *values)
        {
            auto bucket = it->second.services.find(v);
            // A list may hold the same string twice; if the service was the last in that bucket,
            // the first pass has removed the bucket already.
            if (bucket != it->second.services.end())
            {
                bucket->second.erase(id);
                if (bucket->second.empty())
                {
                    it->second.services.erase(bucket);
                }
            }
        }
    }
    service.values.clear();
}

// Files all known services under a key that has just got its first subscriber. Index does the
// opposite: one service under all keys.
void ServiceIndex::IndexKey(std::string const& key, KeyIndex& index)
{
    for (auto& [id, service] : services)
    {
        std::vector<std::string> strings;
        Values values;
        if (AddStrings(service.reference.GetProperty(key), strings))
        {
            values = std::move(strings);
        }
        if (!values)
        {
            index.unindexed.insert(id);
        }
        else
        {
            for (auto const& v : *values)
            {
                index.services[v].insert(id);
            }
        }
        service.values[key] = std::move(values);
    }
}

std::set<ServiceIndex::Token>
ServiceIndex::MatchingSubscribers(ServiceReferenceBase const& service) const
{
    // Subscribers without an indexed key are candidates for any service.
    std::set<Token> candidates = unindexed;
    for (auto const& [key, index] : keys)
    {
        std::vector<std::string> strings;
        if (!AddStrings(service.GetProperty(key), strings))
        {
            // Compared otherwise than as a string: each of these subscribers has to look.
            for (auto const& [value, tokens] : index.subscribers)
            {
                candidates.insert(tokens.begin(), tokens.end());
            }
            continue;
        }
        for (auto const& s : strings)
        {
            auto it = index.subscribers.find(s);
            if (it != index.subscribers.end())
            {
                candidates.insert(it->second.begin(), it->second.end());
            }
        }
    }
    std::set<Token> matching;
    for (Token token : candidates)
    {
        // A bucket hit is not enough to count, and subscribers added for a number or a bool have
        // not been compared at all, so the filter decides.
        if (Matches(*subscribers.at(token), service))
        {
            matching.insert(token);
        }
    }
    return matching;
}

// Gives a superset of the services that match, without duplicates: for one key a service is either
// in value buckets or in `unindexed`. For (color=red) with bucket red {3, 7} and `unindexed` {9},
// the result is 3, 7, 9.
std::vector<long> ServiceIndex::Candidates(Subscriber const& subscriber) const
{
    std::vector<long> ids;
    if (subscriber.key.empty())
    {
        for (auto const& kv : services)
        {
            ids.push_back(kv.first);
        }
        return ids;
    }
    // The key exists as long as a subscriber uses it; Subscribe therefore creates it before asking
    // for candidates.
    auto const& index = keys.at(subscriber.key);
    auto bucket = index.services.find(subscriber.value);
    if (bucket != index.services.end())
    {
        ids.assign(bucket->second.begin(), bucket->second.end());
    }
    ids.insert(ids.end(), index.unindexed.begin(), index.unindexed.end());
    return ids;
}

std::pair<ServiceIndex::Token, std::vector<ServiceReferenceU>>
ServiceIndex::Subscribe(std::string const& target, Listener listener)
{
    auto subscriber = std::make_shared<Subscriber>();
    if (!target.empty())
    {
        // Parsed before the lock and before any table changes, so a malformed target throws and
        // leaves no trace.
        subscriber->filter = LDAPFilter(target);
        if (auto equality = Equality(target))
        {
            subscriber->key = std::move(equality->first);
            subscriber->value = std::move(equality->second);
        }
    }
    subscriber->listener = std::move(listener);

    std::lock_guard<std::mutex> lock(mutex);
    Token const token = nextToken++;
    subscribers.emplace(token, subscriber);
    if (subscriber->key.empty())
    {
        unindexed.insert(token);
    }
    else
    {
        auto [it, added] = keys.try_emplace(subscriber->key);
        if (added)
        {
            // Only the first subscriber of a key pays for a pass over all services.
            IndexKey(subscriber->key, it->second);
        }
        it->second.subscribers[subscriber->value].insert(token);
        ++it->second.subscriberCount;
    }
    std::vector<ServiceReferenceU> matching;
    for (long id : Candidates(*subscriber))
    {
        auto& service = services.at(id);
        if (Matches(*subscriber, service.reference))
        {
            // Noted as if an event had been delivered, so that the subscriber later hears when
            // this service stops matching or departs. As the lock covers both the entry and this
            // lookup, a service added to the table afterwards reaches the listener instead.
            service.matched.insert(token);
            matching.push_back(service.reference);
        }
    }
    return {token, matching};
}

void ServiceIndex::Unsubscribe(Token token)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = subscribers.find(token);
    if (it == subscribers.end())
    {
        return;
    }
    auto const& subscriber = *it->second;
    // Candidates reads the key's index, so this has to happen before the entries below are
    // removed.
    for (long id : Candidates(subscriber))
    {
        services.at(id).matched.erase(token);
    }
    if (subscriber.key.empty())
    {
        unindexed.erase(token);
    }
    else
    {
        auto key = keys.find(subscriber.key);
        auto& index = key->second;
        auto bucket = index.subscribers.find(subscriber.value);
        bucket->second.erase(token);
        if (bucket->second.empty())
        {
            index.subscribers.erase(bucket);
        }
        if (--index.subscriberCount == 0)
        {
            // With its last subscriber the key goes too, along with each service's record of it,
            // so later events no longer read that property.
            for (auto& kv : services)
            {
                kv.second.values.erase(subscriber.key);
            }
            keys.erase(key);
        }
    }
    // Comes last because `subscriber` refers to the object this entry may be the last to own.
    subscribers.erase(it);
}

std::vector<ServiceReferenceU> ServiceIndex::Matching(Token token) const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<ServiceReferenceU> matching;
    auto it = subscribers.find(token);
    if (it == subscribers.end())
    {
        return matching;
    }
    // Asks the filters again instead of reading `matched`, which tells only what held at the last
    // event or at Subscribe.
    for (long id : Candidates(*it->second))
    {
        auto const& service = services.at(id);
        if (Matches(*it->second, service.reference))
        {
            matching.push_back(service.reference);
        }
    }
    return matching;
}

void ServiceIndex::ForgetDeparted()
{
    if (departed.size() < departedBound)
    {
        return;
    }
    // Once its reference is invalid, nothing brings a service back anyway.
    for (auto it = departed.begin(); it != departed.end();)
    {
        it = it->second ? std::next(it) : departed.erase(it);
    }
    // Doubling keeps the sweeps rare: if 50 of 64 entries are still valid, the next sweep waits
    // for 100; if 10 are, it waits for 64 again.
    departedBound = std::max<std::size_t>(64, 2 * departed.size());
}

void ServiceIndex::ServiceChanged(ServiceEvent const& event)
{
    ServiceReferenceU const reference = event.GetServiceReference();
    // Holds the subscribers by shared_ptr, so one that is unsubscribed in the meantime still
    // exists when its listener is called.
    std::vector<std::pair<std::shared_ptr<Subscriber>, ServiceEvent>> deliveries;
    {
        std::lock_guard<std::mutex> lock(mutex);
        long const id = ServiceId(reference);
        auto deliver = [&](std::set<Token> const& tokens, ServiceEvent const& e)
        {
            for (Token token : tokens)
            {
                auto it = subscribers.find(token);
                if (it != subscribers.end())
                {
                    deliveries.emplace_back(it->second, e);
                }
            }
        };
        switch (event.GetType())
        {
        case ServiceEvent::SERVICE_REGISTERED:
        case ServiceEvent::SERVICE_MODIFIED:
        {
            // An arrival that comes after the departure of the same service is dropped here and
            // reaches nobody.
            if (!reference || departed.count(id) != 0)
            {
                return;
            }
            auto& service = services[id];
            service.reference = reference;
            Index(id, service);
            std::set<Token> now = MatchingSubscribers(reference);
            std::set<Token> ended;
            // Both sets are sorted, as set_difference requires. With `matched` {1, 4} and `now`
            // {4, 6}, subscribers 4 and 6 get the event itself and 1 gets the end of its match.
            std::set_difference(service.matched.begin(), service.matched.end(), now.begin(),
                                now.end(), std::inserter(ended, ended.end()));
            deliver(now, event);
            deliver(ended, ServiceEvent(ServiceEvent::SERVICE_MODIFIED_ENDMATCH, reference));
            service.matched = std::move(now);
            break;
        }
        case ServiceEvent::SERVICE_UNREGISTERING:
        {
            auto it = services.find(id);
            if (it == services.end())
            {
                // Its arrival is still on its way: this is what it would have matched.
                deliver(MatchingSubscribers(reference), event);
            }
            else
            {
                // Goes to those who know the service, whatever its properties say now, so nobody
                // keeps a service whose departure it missed.
                deliver(it->second.matched, event);
                // Needs the record in the entry, so it precedes the erase.
                Unindex(id, it->second);
                services.erase(it);
            }
            departed.emplace(id, reference);
            ForgetDeparted();
            break;
        }
        case ServiceEvent::SERVICE_MODIFIED_ENDMATCH:
            // Never for this listener: the interfaces of a registration do not change.
            return;
        }
    }
    std::exception_ptr failure;
    // The mutex is released by now: a listener may call Subscribe, Unsubscribe or Matching, and
    // each of them locks it.
    for (auto const& [subscriber, e] : deliveries)
    {
        try
        {
            subscriber->listener(e);
        }
        catch (...)
        {
            // The others hear of the event all the same; the framework reports the first.
            if (!failure)
            {
                failure = std::current_exception();
            }
        }
    }
    if (failure)
    {
        std::rethrow_exception(failure);
    }
}

} // namespace cppmicroservices::ds
