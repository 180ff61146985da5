#ifndef CPPMICROSERVICES_LDAPFILTER_H
#define CPPMICROSERVICES_LDAPFILTER_H

#include "cppmicroservices/AnyMap.h"

namespace cppmicroservices
{

class Bundle;
class ServiceReferenceBase;
class LDAPFilterData;

// An RFC 1960 style filter such as "(&(objectclass=rcf::*)(mode=vela))".
//
// Operators: = (with * wildcards), =* (presence), ~= (whitespace- and case-insensitive), >=, <=,
// and the composites &, |, !. A value runs to the ')' that closes its item: balanced parentheses
// belong to it; \x stands for x. The filter value is read as the type of the property it is
// compared with: std::string and char as text (a std::vector or std::list of strings, or a
// std::vector<Any>, when any element matches), the integer types as strtol reads a number, float
// and double within their epsilon, bool by the prefix of "true"/"false". A value of another type
// matches presence only; a missing key or an empty value matches nothing.
class US_Framework_EXPORT LDAPFilter
{
public:
    // An invalid filter: operator bool is false and it matches nothing.
    LDAPFilter();
    // Throws std::invalid_argument("<reason>: <text from the fault to the end>"), also for "".
    LDAPFilter(std::string const& filter);
    LDAPFilter(LDAPFilter const& other);
    LDAPFilter& operator=(LDAPFilter const& filter);
    ~LDAPFilter();

    explicit operator bool() const;

    // Against the service's properties, keys case-insensitive.
    bool Match(ServiceReferenceBase const& reference) const;
    // Against the bundle's manifest headers, keys case-insensitive.
    bool Match(Bundle const& bundle) const;
    // Keys case-insensitive whatever the map type. A map that is not case-insensitive itself
    // and holds two keys differing only in case throws std::runtime_error("Properties contain
    // case variants of the key: <key>"), whatever the filter mentions.
    bool Match(AnyMap const& dictionary) const;
    // Keys case-sensitive; the same check of the map.
    bool MatchCase(AnyMap const& dictionary) const;

    // Canonical text of the parsed filter ("" for an invalid filter).
    std::string ToString() const;

    // Same canonical text.
    bool operator==(LDAPFilter const& other) const;

protected:
    std::shared_ptr<LDAPFilterData> d;
};

US_Framework_EXPORT std::ostream& operator<<(std::ostream& os, LDAPFilter const& filter);

} // namespace cppmicroservices

#endif // CPPMICROSERVICES_LDAPFILTER_H
