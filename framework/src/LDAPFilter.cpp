/*
 * Holds a parsed filter behind a shared pointer and evaluates it against property maps. The text
 * is parsed once, in the constructor; each match then goes through MatchProperties with a lookup
 * function that decides how keys are compared. Copies share the same constant data. A
 * default-constructed filter has no data and matches nothing.
 */
#include "cppmicroservices/LDAPFilter.h"

#include "ldap/LDAPExpr.h"
#include "ldap/LDAPFilterAccess.h"

#include <utility>

namespace cppmicroservices
{

class LDAPFilterData
{
public:
    // Members initialise in declaration order, so expr must stay declared above text, which is
    // rendered from it.
    explicit LDAPFilterData(std::string const& filter)
        : expr(ldap::LDAPExpr::Parse(filter)), text(expr.ToString())
    {
    }

    ldap::LDAPExpr const expr;
    std::string const text;
};

namespace
{

// Case-insensitive lookup whatever the map's own key handling.
Any const* FindIgnoringCase(AnyMap const& map, std::string const& key)
{
    auto it = map.find(key);
    if (it != map.end())
    {
        return &it->second;
    }
    // Such a map has already ignored case in find, so a miss is final and the scan below is not
    // needed.
    if (map.GetType() == any_map::UNORDERED_MAP_CASEINSENSITIVE_KEYS)
    {
        return nullptr;
    }
    detail::any_map_ciequal const equal;
    // If several keys differ only in case, the first in iteration order wins; an exact spelling
    // was preferred above.
    for (auto const& entry : map)
    {
        if (equal(entry.first, key))
        {
            return &entry.second;
        }
    }
    return nullptr;
}

Any const* FindExactCase(AnyMap const& map, std::string const& key)
{
    auto it = map.find(key);
    // A case-insensitive map finds other spellings too; they do not count here.
    if (it == map.end() || it->first != key)
    {
        return nullptr;
    }
    return &it->second;
}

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
    return detail::LDAPFilterAccess::MatchProperties(*this, [&dictionary](std::string const& key)
                                                     { return FindIgnoringCase(dictionary, key); });
}

bool LDAPFilter::MatchCase(AnyMap const& dictionary) const
{
    return detail::LDAPFilterAccess::MatchProperties(*this, [&dictionary](std::string const& key)
                                                     { return FindExactCase(dictionary, key); });
}

std::string LDAPFilter::ToString() const
{
    return d ? d->text : std::string();
}

bool LDAPFilter::operator==(LDAPFilter const& other) const
{
    // Compares the text rendered from the parsed expressions, not the strings passed in. Two empty
    // filters are equal.
    return ToString() == other.ToString();
}

std::ostream& operator<<(std::ostream& os, LDAPFilter const& filter)
{
    return os << filter.ToString();
}

bool detail::LDAPFilterAccess::MatchProperties(LDAPFilter const& filter,
                                               LDAPPropertyLookup const& lookup)
{
    if (!filter.d)
    {
        return false;
    }
    return filter.d->expr.Evaluate(lookup);
}

} // namespace cppmicroservices
