#ifndef CPPMICROSERVICES_LDAPFILTER_H
#define CPPMICROSERVICES_LDAPFILTER_H

#include "cppmicroservices/AnyMap.h"
#include "cppmicroservices/GlobalConfig.h"

#include <memory>
#include <ostream>
#include <string>

namespace cppmicroservices
{

class Bundle;
class ServiceReferenceBase;
class LDAPFilterData;

namespace detail
{
class LDAPFilterAccess;
}

// An RFC 1960 style filter such as "(&(objectclass=rcf::*)(mode=vela))".
//
// Operators: = (with * wildcards), =* (presence), ~= (whitespace- and case-insensitive), >=, <=,
// and the composites &, |, !. The filter value is read as the type of the property it is compared
// with (int, long, double, bool, std::string, ...); a std::vector or std::list of strings matches
// when any element does. A missing or empty property never matches.
class US_Framework_EXPORT LDAPFilter
{
public:
    // An invalid filter: operator bool is false and it matches nothing.
    LDAPFilter();
    // Throws std::invalid_argument naming the fault and the unparsed remainder, also for "".
    LDAPFilter(std::string const& filter);
    LDAPFilter(LDAPFilter const& other);
    LDAPFilter& operator=(LDAPFilter const& filter);
    ~LDAPFilter();

    explicit operator bool() const;

    // Against the service's properties, keys case-insensitive.
    bool Match(ServiceReferenceBase const& reference) const;
    // Against the bundle's manifest headers, keys case-insensitive.
    bool Match(Bundle const& bundle) const;
    // Keys case-insensitive whatever the map type.
    bool Match(AnyMap const& dictionary) const;
    // Keys case-sensitive.
    bool MatchCase(AnyMap const& dictionary) const;

    // Canonical text of the parsed filter ("" for an invalid filter).
    std::string ToString() const;

    bool operator==(LDAPFilter const& other) const;

protected:
    friend class detail::LDAPFilterAccess;
    std::shared_ptr<LDAPFilterData const> d;
};

US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, LDAPFilter const& filter);

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_LDAPFILTER_H
