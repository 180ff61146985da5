#include "service/PropertySnapshot.h"

#include <algorithm>

namespace cppmicroservices
{

PropertySnapshot::PropertySnapshot(AnyMap properties) : map(std::move(properties))
{
    detail::any_map_cihash const hash;
    byHash.reserve(map.size());
    for (auto const& kv : map)
    {
        byHash.push_back(Entry{hash(kv.first), &kv});
    }
    std::sort(byHash.begin(), byHash.end(),
              [](Entry const& a, Entry const& b) { return a.hash < b.hash; });
}

Any const* PropertySnapshot::Find(std::string const& key, std::size_t keyHash) const
{
    detail::any_map_ciequal const equal;
    // A handful of entries: a scan beats a search.
    for (auto const& e : byHash)
    {
        if (e.hash == keyHash && equal(e.entry->first, key))
        {
            return &e.entry->second;
        }
        if (e.hash > keyHash)
        {
            break;
        }
    }
    return nullptr;
}

} // namespace cppmicroservices
