/*
 * Stores service properties as an array sorted by the case-insensitive hash of the key. The
 * constructors fill and sort it and refuse keys that differ only in case; the framework's keys are
 * then added or carried over, each put at its sorted place. Lookups do a binary search on the hash
 * and compare names only among entries that share it, so the sort order must hold after each
 * change.
 */
#include "service/PropertySnapshot.h"

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/Constants.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>

namespace cppmicroservices
{

namespace
{
std::size_t HashOf(std::string const& key)
{
    return detail::any_map_cihash()(key);
}

// The framework's own keys with their hashes, made once.
struct Key
{
    explicit Key(std::string const& key) : name(key), hash(HashOf(key)) {}

    // A reference, not a copy: the string given must outlive the Key.
    std::string const& name;
    std::size_t const hash;
};

struct FrameworkKeys
{
    Key const ranking{Constants::SERVICE_RANKING};
    Key const objectClass{Constants::OBJECTCLASS};
    Key const serviceId{Constants::SERVICE_ID};
    Key const scope{Constants::SERVICE_SCOPE};
};

FrameworkKeys const& Known()
{
    static FrameworkKeys const keys;
    return keys;
}

// The first key, in the caller's order, that repeats an earlier one in another case: the one
// a map of case-insensitive keys would refuse.
[[noreturn]] void ThrowCaseVariant(ServiceProperties const& properties)
{
    // Uses the same hash and equality as the check in Fill, so that the pair found there is found
    // again here.
    std::unordered_set<std::string, detail::any_map_cihash, detail::any_map_ciequal> seen;
    for (auto const& kv : properties)
    {
        if (!seen.insert(kv.first).second)
        {
            throw std::runtime_error("Properties contain case variants of the key: " + kv.first);
        }
    }
    throw std::logic_error("ThrowCaseVariant found no case variant");
}
} // namespace

PropertySnapshot::PropertySnapshot(ServiceProperties const& properties)
{
    Fill(properties);
}

PropertySnapshot::PropertySnapshot(ServiceProperties&& properties)
{
    // The named parameter is an lvalue; without std::move, Fill would take its copying branch.
    Fill(std::move(properties));
}

template <class Source>
void PropertySnapshot::Fill(Source&& properties)
{
    // Room for the keys the registry adds: objectclass, service.id, service.scope.
    entries.reserve(properties.size() + 3);
    for (auto&& kv : properties)
    {
        // Source is deduced as a reference type for an lvalue argument, and as the plain type for
        // an rvalue, whose values may be moved out.
        if constexpr (std::is_lvalue_reference_v<Source>)
        {
            entries.push_back(Entry{HashOf(kv.first), kv.first, kv.second});
        }
        else
        {
            // Only the values move: the keys stay for the message of a case variant.
            entries.push_back(Entry{HashOf(kv.first), kv.first, std::move(kv.second)});
        }
    }
    // Keys equal ignoring case have equal hashes, so sorting by hash alone brings them into one
    // run. The order within a run is left open.
    std::sort(entries.begin(), entries.end(),
              [](Entry const& a, Entry const& b) { return a.hash < b.hash; });
    detail::any_map_ciequal const equal;
    // Compares pairs only inside a run of equal hashes. With hashes 3, 7, 7, 9 the runs are 3,
    // then 7 and 7, then 9, which makes a single comparison.
    for (auto run = entries.begin(); run != entries.end();)
    {
        auto const end =
            std::find_if(run, entries.end(), [&](Entry const& e) { return e.hash != run->hash; });
        for (auto a = run; a != end; ++a)
        {
            for (auto b = run; b != a; ++b)
            {
                if (equal(a->key, b->key))
                {
                    // The entries are in hash order by now, so the key to name in the message is
                    // looked up in the caller's properties.
                    ThrowCaseVariant(properties);
                }
            }
        }
        run = end;
    }
}

// Does not look for an equal key: callers must have made sure there is none. Inserting 7 among the
// hashes 3, 7, 9 puts it at index 2, after its equal, so the array needs no new sort.
void PropertySnapshot::Insert(std::size_t hash, std::string const& key, Any value)
{
    auto const at = std::upper_bound(entries.begin(), entries.end(), hash,
                                     [](std::size_t h, Entry const& e) { return h < e.hash; });
    entries.insert(at, Entry{hash, key, std::move(value)});
}

void PropertySnapshot::AddIfMissing(std::size_t hash, std::string const& key, Any value)
{
    if (Find(key, hash) == nullptr)
    {
        Insert(hash, key, std::move(value));
    }
}

void PropertySnapshot::AddFrameworkKeys(std::vector<std::string> const& objectClass, long id,
                                        std::string const& scope)
{
    AddIfMissing(Known().objectClass.hash, Known().objectClass.name, objectClass);
    AddIfMissing(Known().serviceId.hash, Known().serviceId.name, id);
    AddIfMissing(Known().scope.hash, Known().scope.name, scope);
}

// Ranking is not among these keys, so a new snapshot can change it.
void PropertySnapshot::KeepFrameworkKeys(PropertySnapshot const& previous)
{
    detail::any_map_ciequal const equal;
    for (Key const* key : {&Known().objectClass, &Known().serviceId, &Known().scope})
    {
        // Erased before the old value goes in, otherwise the array could hold the key twice. A key
        // that `previous` lacks is left out altogether.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](Entry const& e)
                                     { return e.hash == key->hash && equal(e.key, key->name); }),
                      entries.end());
        if (auto const* value = previous.Find(key->name, key->hash))
        {
            Insert(key->hash, key->name, *value);
        }
    }
}

// `keyHash` must come from the same hash function as the entries, or the key is not found. The
// pointer returned leads into the array and holds until the entries change.
Any const* PropertySnapshot::Find(std::string const& key, std::size_t keyHash) const
{
    detail::any_map_ciequal const equal;
    // Goes to the first entry with this hash; different keys may share it, so the loop walks on
    // until the hash changes.
    auto it = std::lower_bound(entries.begin(), entries.end(), keyHash,
                               [](Entry const& e, std::size_t h) { return e.hash < h; });
    for (; it != entries.end() && it->hash == keyHash; ++it)
    {
        // The same spelling is the usual case, and the quickest to tell.
        if (it->key == key || equal(it->key, key))
        {
            return &it->value;
        }
    }
    return nullptr;
}

Any const* PropertySnapshot::Find(std::string const& key) const
{
    return Find(key, HashOf(key));
}

std::vector<std::string> PropertySnapshot::Keys() const
{
    // The keys come out in hash order, not in the caller's.
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (auto const& e : entries)
    {
        keys.push_back(e.key);
    }
    return keys;
}

int PropertySnapshot::Ranking() const
{
    auto const* ranking = Find(Known().ranking.name, Known().ranking.hash);
    // any_cast on a pointer gives null for another type, so a ranking held as a long 5 counts as
    // 0.
    auto const* value = ranking == nullptr ? nullptr : any_cast<int>(ranking);
    return value == nullptr ? 0 : *value;
}

std::vector<std::string> const* PropertySnapshot::ObjectClass() const
{
    auto const* objectClass = Find(Known().objectClass.name, Known().objectClass.hash);
    return objectClass == nullptr ? nullptr : any_cast<std::vector<std::string>>(objectClass);
}

} // namespace cppmicroservices
