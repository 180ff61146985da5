#include "cppmicroservices/LDAPFilter.h"

#include "ldap/LDAPFilterData.h"

#include "cppmicroservices/Bundle.h"

#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace cppmicroservices
{

namespace
{

// Keys that differ only in case would make a case-insensitive match ambiguous: such a map is
// refused whatever the filter asks for, naming the first key (in the map's order) that has a
// variant.
void RejectCaseVariants(AnyMap const& map)
{
    if (map.GetType() == any_map::UNORDERED_MAP_CASEINSENSITIVE_KEYS || map.size() < 2)
    {
        return;
    }
    std::unordered_map<std::string, std::size_t, detail::any_map_cihash, detail::any_map_ciequal>
        spellings;
    for (auto const& entry : map)
    {
        ++spellings[entry.first];
    }
    if (spellings.size() == map.size())
    {
        return;
    }
    for (auto const& entry : map)
    {
        if (spellings[entry.first] > 1)
        {
            throw std::runtime_error("Properties contain case variants of the key: " + entry.first);
        }
    }
}

// Exact spelling first, then any spelling; after RejectCaseVariants there is at most one.
class IgnoringCase final : public ldap::LDAPExpr::Properties
{
public:
    explicit IgnoringCase(AnyMap const& map) : map(map) {}

    Any const* Find(std::string const& key, std::size_t) const override
    {
        auto it = map.find(key);
        if (it != map.end())
        {
            return &it->second;
        }
        if (map.GetType() == any_map::UNORDERED_MAP_CASEINSENSITIVE_KEYS)
        {
            return nullptr;
        }
        detail::any_map_ciequal const equal;
        for (auto const& entry : map)
        {
            if (equal(entry.first, key))
            {
                return &entry.second;
            }
        }
        return nullptr;
    }

private:
    AnyMap const& map;
};

class ExactCase final : public ldap::LDAPExpr::Properties
{
public:
    explicit ExactCase(AnyMap const& map) : map(map) {}

    Any const* Find(std::string const& key, std::size_t) const override
    {
        auto it = map.find(key);
        // A case-insensitive map finds other spellings too; they do not count here.
        if (it == map.end() || it->first != key)
        {
            return nullptr;
        }
        return &it->second;
    }

private:
    AnyMap const& map;
};

} // namespace

LDAPFilter::LDAPFilter() = default;

LDAPFilter::LDAPFilter(std::string const& filter) : d(std::make_shared<LDAPFilterData>(filter)) {}

LDAPFilter::LDAPFilter(LDAPFilter const& other) = default;
LDAPFilter& LDAPFilter::operator=(LDAPFilter const& filter) = default;
LDAPFilter::~LDAPFilter() = default;

LDAPFilter::operator bool() const
{
    return d != nullptr;
}

bool LDAPFilter::Match(AnyMap const& dictionary) const
{
    if (!d)
    {
        return false;
    }
    RejectCaseVariants(dictionary);
    return d->expr.Evaluate(IgnoringCase(dictionary));
}

bool LDAPFilter::MatchCase(AnyMap const& dictionary) const
{
    if (!d)
    {
        return false;
    }
    RejectCaseVariants(dictionary);
    return d->expr.Evaluate(ExactCase(dictionary));
}

bool LDAPFilter::Match(Bundle const& bundle) const
{
    if (!d)
    {
        return false;
    }
    // An invalid bundle throws std::invalid_argument here, as its every member does.
    return Match(bundle.GetHeaders());
}

std::string LDAPFilter::ToString() const
{
    return d ? d->text : std::string();
}

bool LDAPFilter::operator==(LDAPFilter const& other) const
{
    return ToString() == other.ToString();
}

std::ostream& operator<<(std::ostream& os, LDAPFilter const& filter)
{
    return os << filter.ToString();
}

} // namespace cppmicroservices
