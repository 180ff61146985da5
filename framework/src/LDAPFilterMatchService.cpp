/*
 * Matches a filter against the properties of a service reference or the headers of a bundle. Both
 * overloads wrap a map lookup in a lambda and pass it to LDAPFilterAccess::MatchProperties, after
 * returning false for an invalid reference or bundle. Key case is left to the map's own find,
 * without the scan that Match on an AnyMap falls back to.
 */
#include "cppmicroservices/LDAPFilter.h"

#include "HandleAccess.h"
#include "ServiceRegistrationBasePrivate.h"
#include "ldap/LDAPFilterAccess.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/ServiceReferenceBase.h"

namespace cppmicroservices
{

bool LDAPFilter::Match(ServiceReferenceBase const& reference) const
{
    auto const& reg = ServiceReferenceAccess::Get(reference);
    if (!reg)
    {
        return false;
    }
    // A snapshot, so that a concurrent SetProperties cannot change values under the matcher.
    AnyMap const props = reg->GetProperties();
    return detail::LDAPFilterAccess::MatchProperties(*this,
                                                     [&props](std::string const& key) -> Any const*
                                                     {
                                                         auto it = props.find(key);
                                                         // Null stands for an absent key. A found value is
                                                         // returned by address, so props must outlive the
                                                         // evaluation.
                                                         return it == props.end() ? nullptr
                                                                                  : &it->second;
                                                     });
}

bool LDAPFilter::Match(Bundle const& bundle) const
{
    if (!bundle)
    {
        return false;
    }
    AnyMap const& headers = bundle.GetHeaders();
    return detail::LDAPFilterAccess::MatchProperties(
        *this,
        [&headers](std::string const& key) -> Any const*
        {
            auto it = headers.find(key);
            return it == headers.end() ? nullptr : &it->second;
        });
}

} // namespace cppmicroservices
