#ifndef CPPMICROSERVICES_SRC_LDAP_LDAPFILTERACCESS_H
#define CPPMICROSERVICES_SRC_LDAP_LDAPFILTERACCESS_H

// Internal hook for matching an LDAPFilter against properties that are not held in an AnyMap,
// e.g. a service registration's properties or a bundle's headers:
//
//     bool LDAPFilter::Match(ServiceReferenceBase const& ref) const
//     {
//         auto props = ...; // keep them alive and unchanged for the call
//         return detail::LDAPFilterAccess::MatchProperties(*this, [&](std::string const& key) {
//             return props.FindCaseInsensitive(key); // Any const* or nullptr
//         });
//     }
//
// The lookup decides key case handling. It is called synchronously, only during the call, possibly
// several times for one key; a returned pointer must stay valid until MatchProperties returns.
// An invalid (default-constructed) filter matches nothing and the lookup is not called.

#include "cppmicroservices/Any.h"
#include "cppmicroservices/LDAPFilter.h"

#include <functional>
#include <string>

namespace cppmicroservices::detail
{

// Property value for `key`, or nullptr when there is none.
using LDAPPropertyLookup = std::function<Any const*(std::string const& key)>;

class LDAPFilterAccess
{
public:
    static bool MatchProperties(LDAPFilter const& filter, LDAPPropertyLookup const& lookup);
};

} // namespace cppmicroservices::detail

#endif // CPPMICROSERVICES_SRC_LDAP_LDAPFILTERACCESS_H
