#ifndef CPPMICROSERVICES_SRC_SERVICE_PROPERTYSNAPSHOT_H
#define CPPMICROSERVICES_SRC_SERVICE_PROPERTYSNAPSHOT_H

#include "ldap/LDAPExpr.h"

#include "cppmicroservices/Any.h"
#include "cppmicroservices/ServiceProperties.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cppmicroservices
{

/// A registration's properties, keys compared ignoring case, in one array ordered by the hash of
/// the key (detail::any_map_cihash): a filter finds a value with the hash it made at parse, and a
/// registration costs one allocation for all its keys. Filled while the registry builds it, then
/// shared and never changed: SetProperties makes a new one.
class PropertySnapshot final : public ldap::LDAPExpr::Properties
{
public:
    /// The caller's properties. Throws std::runtime_error("Properties contain case variants of
    /// the key: <key>").
    explicit PropertySnapshot(ServiceProperties const& properties);
    explicit PropertySnapshot(ServiceProperties&& properties);
    PropertySnapshot(PropertySnapshot const&) = delete;
    PropertySnapshot& operator=(PropertySnapshot const&) = delete;

    /// The keys the framework sets, objectclass, service.id and service.scope, each unless the
    /// caller gave it in any case: a caller's own value is kept.
    void AddFrameworkKeys(std::vector<std::string> const& objectClass, long id,
                          std::string const& scope);
    /// The framework's keys as `previous` holds them, in place of whatever the caller gave under
    /// any spelling of them: SetProperties cannot change them.
    void KeepFrameworkKeys(PropertySnapshot const& previous);

    Any const* Find(std::string const& key, std::size_t keyHash) const override;
    Any const* Find(std::string const& key) const;
    std::vector<std::string> Keys() const;

    /// service.ranking when it is an int, else 0, as in the library (which takes a ranking of any
    /// type).
    int Ranking() const;
    /// objectclass as the registry makes it, or nullptr when it is missing or a caller gave a
    /// value of another type.
    std::vector<std::string> const* ObjectClass() const;

private:
    struct Entry
    {
        std::size_t hash;
        std::string key;
        Any value;
    };

    template <class Source>
    void Fill(Source&& properties);
    void Insert(std::size_t hash, std::string const& key, Any value);
    void AddIfMissing(std::size_t hash, std::string const& key, Any value);

    std::vector<Entry> entries;
};

} // namespace cppmicroservices

#endif
