#ifndef CPPMICROSERVICES_SRC_SERVICE_PROPERTYSNAPSHOT_H
#define CPPMICROSERVICES_SRC_SERVICE_PROPERTYSNAPSHOT_H

#include "ldap/LDAPExpr.h"

#include "cppmicroservices/AnyMap.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cppmicroservices
{

/// A registration's properties as lookups and listeners match them: a case-insensitive map that
/// never changes once made (SetProperties makes a new one), and its entries ordered by the hash
/// of their keys, so that a filter finds a value without a lookup in the map.
class PropertySnapshot final : public ldap::LDAPExpr::Properties
{
public:
    /// `properties` has case-insensitive keys, as the registry builds them.
    explicit PropertySnapshot(AnyMap properties);
    PropertySnapshot(PropertySnapshot const&) = delete;
    PropertySnapshot& operator=(PropertySnapshot const&) = delete;

    Any const* Find(std::string const& key, std::size_t keyHash) const override;

    AnyMap const map;

private:
    struct Entry
    {
        std::size_t hash;
        AnyMap::value_type const* entry;
    };
    // Points into `map`, which is why a snapshot is neither copied nor moved.
    std::vector<Entry> byHash;
};

} // namespace cppmicroservices

#endif
